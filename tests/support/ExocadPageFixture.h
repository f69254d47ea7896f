// SPDX-License-Identifier: LicenseRef-Quor
// Exocad pages and OpenCTM files made in code, for the scan reader and scan library tests.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quor::test {

using Bytes = std::vector<std::uint8_t>;

// Builds binary scenes, the meshes inside them and the HTML pages around them, all in memory. The
// word helpers append little-endian values to a byte vector, and triangleCTM and SceneWriter are
// built on them. A test fills in a SceneWriter, takes its bytes, turns them into text with base64
// and passes that text to exocadPage as a payload. SceneWriter keeps its output a multiple of four
// bytes long after each field, which the padding helpers rely on.
inline void appendWord(Bytes& out, std::uint32_t value)
{
    // Lowest byte first, whatever the host's byte order: 5 becomes 05 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void appendFloatWord(Bytes& out, float value)
{
    // Keeps the bit pattern instead of converting the number: 1.0f is stored as 00 00 80 3F.
    appendWord(out, std::bit_cast<std::uint32_t>(value));
}

/// A valid RAW OpenCTM file of one triangle, shifted by `offset` along x.
inline Bytes triangleCTM(float offset = 0)
{
    // The order of the parts is fixed by the format: header, then the indices, then the vertices.
    // The first two counts in the header, 3 and 1, must match the three indices and nine floats
    // that follow.
    Bytes out{'O', 'C', 'T', 'M'};
    appendWord(out, 5);
    out.insert(out.end(), {'R', 'A', 'W', 0});
    for (const std::uint32_t v : {3u, 1u, 0u, 0u, 0u, 0u})
        appendWord(out, v);
    out.insert(out.end(), {'I', 'N', 'D', 'X'});
    for (const std::uint32_t i : {0u, 1u, 2u})
        appendWord(out, i);
    out.insert(out.end(), {'V', 'E', 'R', 'T'});
    for (const float f : {offset, 0.0f, 0.0f, offset + 1.0f, 0.0f, 0.0f, offset, 1.0f, 0.0f})
        appendFloatWord(out, f);
    return out;
}

// One mesh entry as SceneWriter writes it. The image extension is written only when the image has
// bytes, and visible only from version 3 on.
struct SceneMesh {
    std::string name = "Upper jaw";
    bool textured = false;
    std::string imageExtension = "JPEG";
    Bytes image;
    std::uint32_t visible = 1;
    Bytes ctm; ///< the OpenCTM blob; a short stand-in when empty
};

inline SceneMesh named(std::string name, std::uint32_t visible = 1)
{
    SceneMesh m;
    m.name = std::move(name);
    m.visible = visible;
    return m;
}

inline SceneMesh textured(bool flag, std::string extension, Bytes image)
{
    SceneMesh m;
    m.textured = flag;
    m.imageExtension = std::move(extension);
    m.image = std::move(image);
    return m;
}

/// Writes a scene of `version` in the layout the reader walks.
struct SceneWriter {
    // Decides which optional fields bytes() writes, with steps at versions 2, 3, 4, 5 and 6.
    std::uint32_t version = 6;
    std::string protection;
    std::vector<SceneMesh> meshes{SceneMesh{}};
    Bytes out;

    void word(std::uint32_t v) { appendWord(out, v); }
    // The length word counts the bytes without their padding. Five bytes get three zeros, (4 - 1)
    // % 4; the outer remainder keeps a multiple of four from getting four more.
    void padded(const Bytes& bytes)
    {
        word(static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
        out.resize(out.size() + (4 - bytes.size() % 4) % 4, 0);
    }
    void string(std::string_view text) { padded(Bytes(text.begin(), text.end())); }
    void colour(std::uint8_t r, std::uint8_t g, std::uint8_t b) { out.insert(out.end(), {r, g, b, 0}); }
    // Written column by column, an identity matrix but for the x translation, which lands in the
    // thirteenth float.
    void matrix(float translation)
    {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                appendFloatWord(out, c == 3 && r == 0 ? translation : (c == r ? 1.0f : 0.0f));
    }
    // An empty image is a single zero word, with neither extension nor data. Otherwise the data's
    // length comes before the extension, not next to the data it counts.
    void image(const std::string& extension, const Bytes& data)
    {
        word(static_cast<std::uint32_t>(data.size()));
        if (data.empty())
            return;
        string(extension);
        out.insert(out.end(), data.begin(), data.end());
        out.resize(out.size() + (4 - data.size() % 4) % 4, 0);
    }

    Bytes bytes()
    {
        // Lets the same writer be changed and asked again without the earlier scene staying in
        // front.
        out.clear();
        word(version);
        if (version >= 2)
            string("scene");
        // These fields stand between the scene name and the protection text, so a version below 6
        // moves everything after them forward.
        if (version >= 6) {
            word(0);
            string("a");
            string("b");
        }
        string(protection);
        if (version >= 2)
            string("x");
        string("y");
        out.resize(out.size() + 72, 0);
        image("png", {});
        word(1); // a matrix list with one entry
        string("m");
        matrix(0);
        word(0);
        word(1); // the first list
        if (version >= 4)
            padded({1, 2, 3});
        string("entry");
        for (int k = 0; k < 6; ++k)
            word(0);
        colour(1, 2, 3);
        word(0);
        if (version >= 3)
            word(0);
        word(static_cast<std::uint32_t>(meshes.size()));
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const SceneMesh& m = meshes[i];
            word(0);
            word(0);
            word(m.textured ? 1 : 0);
            colour(0, 0, 0);
            // The only one of the mesh's colours that is not black, so a reader that takes the
            // wrong one shows it.
            colour(255, 0, 51);
            colour(0, 0, 0);
            colour(0, 0, 0);
            word(0);
            word(0);
            word(0);
            colour(0, 0, 0);
            word(0);
            // Each mesh gets its own x translation, 1 for the first and 2 for the second, so
            // mixed-up matrices can be told apart.
            matrix(static_cast<float>(i + 1));
            padded(m.ctm.empty() ? Bytes{'O', 'C', 'T', 'M', static_cast<std::uint8_t>(i)} : m.ctm);
            image(m.imageExtension, m.image);
            word(0);
            word(2); // a name list of two; the last name counts
            string("first");
            colour(0, 0, 0);
            string(m.name);
            colour(0, 0, 0);
            if (version >= 3)
                word(m.visible);
            if (version >= 5) {
                word(0);
                word(0);
            }
        }
        return out;
    }
};

inline std::string base64(const Bytes& data)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        // Three bytes make 24 bits, read as four groups of six; bytes past the end count as zero
        // and their characters become =. The single byte 0x4D gives the groups 19 and 16, hence
        // TQ==.
        const std::uint32_t chunk = static_cast<std::uint32_t>(data[i]) << 16 |
                                    (i + 1 < data.size() ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                                    (i + 2 < data.size() ? data[i + 2] : 0);
        out += alphabet[chunk >> 18 & 63];
        out += alphabet[chunk >> 12 & 63];
        out += i + 1 < data.size() ? alphabet[chunk >> 6 & 63] : '=';
        out += i + 2 < data.size() ? alphabet[chunk & 63] : '=';
        if (out.size() % 77 == 76)
            out += "\r\n"; // characters outside the alphabet are skipped
    }
    return out;
}

// Each payload gets an assignment of its own, in the order given. The text goes in without
// escaping, so it must not hold a quote or a backslash.
inline Bytes exocadPage(const std::vector<std::string>& payloads)
{
    std::string html = "<html><head><script>/* exocad GmbH */ var DentalWebGL = {};\n";
    for (const std::string& p : payloads)
        html += "DentalWebGL.m_Data = {\"data\": \"" + p + "\"};\n";
    html += "</script></head></html>";
    return Bytes(html.begin(), html.end());
}

} // namespace quor::test
