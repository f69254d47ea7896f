// SPDX-License-Identifier: LicenseRef-Quor
#include "MeshFixtures.h"
#include "scans/OpenCTMDecoder.h"
#include "scans/ScanMeshLoader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace quor::scans {
namespace {

using test::appendFloat;
using test::appendU32;
using test::Bytes;

// Checks the OpenCTM decoder against two sources: files that the external ctmconv tool makes from
// a known wavy grid, and small RAW files that RawCTM assembles byte by byte. The grid is a
// formula, so a decoded vertex can be checked from its own position without knowing the order in
// which it was stored. Damage tests start from a good file and change chosen bytes, which ties
// their offsets to the layout that RawCTM or ctmconv writes.
constexpr int gridSize = 24;

// Used both to write the grid and to check it after decoding, so the two sides cannot drift apart.
// Heights stay between -3 and 3.
float heightAt(int i, int j)
{
    return 3.0f * std::sin(0.4f * static_cast<float>(i)) * std::cos(0.3f * static_cast<float>(j));
}

/// A wavy grid with texture coordinates as OBJ, and with vertex colours as PLY.
void writeGrid(const quor::test::TempDir& dir)
{
    std::ostringstream obj, ply;
    const int n = gridSize;
    // The counts in the header have to match the rows written below: for a grid of 24 that is 576
    // vertices and 2 * 23 * 23 = 1058 triangles.
    ply << "ply\nformat ascii 1.0\nelement vertex " << n * n
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\nproperty uchar green\n"
           "property uchar blue\nelement face "
        << 2 * (n - 1) * (n - 1) << "\nproperty list uchar int vertex_indices\nend_header\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // Dividing by n - 1 makes the texture coordinates run from 0 to exactly 1 at the last
            // column and row.
            obj << "v " << i << ' ' << j << ' ' << heightAt(i, j) << "\nvt " << static_cast<float>(i) / (n - 1) << ' '
                << static_cast<float>(j) / (n - 1) << '\n';
            // The largest colour value is 23 * 10 = 230, so the remainder by 256 changes nothing
            // at this grid size.
            ply << i << ' ' << j << ' ' << heightAt(i, j) << ' ' << (i * 10) % 256 << ' ' << (j * 10) % 256 << " 128\n";
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // OBJ counts vertices from 1, hence the + 1 here and the - 1 in the PLY rows. The
            // first cell has a = 1, b = 2, c = 25, d = 26 and is cut into a b d and a d c, both
            // counter-clockwise seen from above.
            const int a = j * n + i + 1, b = a + 1, c = a + n, d = c + 1;
            obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << d << '/' << d << '\n';
            obj << "f " << a << '/' << a << ' ' << d << '/' << d << ' ' << c << '/' << c << '\n';
            ply << "3 " << a - 1 << ' ' << b - 1 << ' ' << d - 1 << "\n3 " << a - 1 << ' ' << d - 1 << ' ' << c - 1 << '\n';
        }
    dir.write("grid.obj", obj.str());
    dir.write("grid.ply", ply.str());
}

Bytes readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The stream buffer iterators take the bytes as they are, without skipping white space. A file
    // that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OpenCTMDecoder, ReadsWhatTheReferenceConverterWritesInEveryMethod)
{
    quor::test::TempDir dir;
    writeGrid(dir);
    for (const char* method : {"RAW", "MG1", "MG2"}) {
        SCOPED_TRACE(method);
        const auto textured = dir / (std::string("grid-") + method + ".ctm");
        const auto coloured = dir / (std::string("colour-") + method + ".ctm");
        std::string output;
        // This needs ctmconv on the path; if it is missing or fails, the status is not 0 and its
        // output is shown. Positions are stored to a precision of 0.001, so the checks below allow
        // 0.002.
        ASSERT_EQ(test::run("ctmconv '" + (dir / "grid.obj").string() + "' '" + textured.string() + "' --method " + method +
                                " --vprec 0.001 --tprec 0.0001", &output), 0) << output;
        ASSERT_EQ(test::run("ctmconv '" + (dir / "grid.ply").string() + "' '" + coloured.string() + "' --method " + method +
                                " --vprec 0.001 --cprec 0.001", &output), 0) << output;

        const auto mesh = ScanMeshLoader::load(textured);
        ASSERT_TRUE(mesh) << mesh.error().message();
        EXPECT_EQ(mesh->triangleCount(), static_cast<std::size_t>(2 * (gridSize - 1) * (gridSize - 1)));
        EXPECT_EQ(mesh->vertices.size(), static_cast<std::size_t>(gridSize * gridSize));
        ASSERT_TRUE(mesh->textureCoordinates);
        // Either direction of v is accepted, but just one of these flags may be set in the end.
        // This works because 23 is odd: no row has v = 0.5, where both directions agree. The
        // closest row, 11, has 0.478 against 0.522, well outside the tolerance. An odd gridSize
        // would put a row at 0.5 and set both flags.
        bool flippedV = false, keptV = false;
        for (std::size_t v = 0; v < mesh->vertices.size(); ++v) {
            const Float3 p = mesh->vertices[v];
            // The converter may store vertices in another order, so rounding x and y tells which
            // grid point this is. The expected height, texture coordinate and colour all follow
            // from it.
            const auto i = static_cast<int>(std::lround(p.x)), j = static_cast<int>(std::lround(p.y));
            EXPECT_NEAR(p.x, static_cast<float>(i), 2e-3);
            EXPECT_NEAR(p.z, heightAt(i, j), 2e-3);
            const Float2 uv = (*mesh->textureCoordinates)[v];
            EXPECT_NEAR(uv.x, static_cast<float>(i) / (gridSize - 1), 2e-3);
            const float expectedV = static_cast<float>(j) / (gridSize - 1);
            keptV = keptV || std::fabs(uv.y - expectedV) < 2e-3f;
            flippedV = flippedV || std::fabs(uv.y - (1 - expectedV)) < 2e-3f;
        }
        EXPECT_NE(keptV, flippedV) << "v must follow one rule for every vertex";
        // Every triangle faces up (+z side of the wave), as written.
        for (std::size_t t = 0; t < mesh->triangleCount(); ++t) {
            const Float3 a = mesh->vertices[mesh->indices[3 * t]], b = mesh->vertices[mesh->indices[3 * t + 1]],
                         c = mesh->vertices[mesh->indices[3 * t + 2]];
            // With a, b, c counter-clockwise seen from above, the z part of the cross product is
            // positive. A decoder that swapped two corners would make it negative.
            ASSERT_GT((b - a).cross(c - a).z, 0.0f) << "triangle " << t;
        }

        const auto withColour = ScanMeshLoader::load(coloured);
        ASSERT_TRUE(withColour) << withColour.error().message();
        ASSERT_TRUE(withColour->colors);
        for (std::size_t v = 0; v < withColour->vertices.size(); ++v) {
            const auto i = std::lround(withColour->vertices[v].x), j = std::lround(withColour->vertices[v].y);
            const Float4 c = (*withColour->colors)[v];
            // Colour bytes come back as fractions of 255. The tolerance of 0.003 is wider than the
            // stored precision of 0.001 but below one colour step, 1 / 255 = 0.0039, so a value
            // off by one step fails.
            EXPECT_NEAR(c.x, static_cast<float>((i * 10) % 256) / 255.0f, 3e-3);
            EXPECT_NEAR(c.y, static_cast<float>((j * 10) % 256) / 255.0f, 3e-3);
            EXPECT_NEAR(c.z, 128.0f / 255.0f, 3e-3);
        }
    }
}

/// A RAW file made by hand: a header, then the sections in order.
struct RawCTM {
    // The length is given because the method field is four bytes including the zero; without it
    // the string would end after "RAW" and move all later fields.
    std::string method = std::string("RAW\0", 4);
    // The defaults describe one valid triangle, so a test changes just the field it is about.
    std::vector<Float3> vertices{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<std::uint32_t> indices{0, 1, 2};
    bool normals = false;
    std::vector<std::vector<float>> textureMaps;
    std::vector<std::pair<std::string, std::vector<float>>> attributeMaps;

    // Offsets that the damage tests rely on: magic 0, version 4, method 8, vertex count 12,
    // triangle count 16, texture maps 20, attribute maps 24, flags 28, comment length 32. The
    // seven-letter comment starts at 36 and the index tag at 43, so indices begin at 47 and the
    // second one is at 51. Changing the comment's length moves everything from the tag on.
    Bytes bytes() const
    {
        Bytes out = test::bytesOf("OCTM");
        appendU32(out, 5);
        out.insert(out.end(), method.begin(), method.end());
        appendU32(out, static_cast<std::uint32_t>(vertices.size()));
        appendU32(out, static_cast<std::uint32_t>(indices.size() / 3));
        appendU32(out, static_cast<std::uint32_t>(textureMaps.size()));
        appendU32(out, static_cast<std::uint32_t>(attributeMaps.size()));
        appendU32(out, normals ? 1 : 0);
        string(out, "comment");
        out.insert(out.end(), {'X', 'X', 'X', 'X'}); // tags are not compared
        for (const std::uint32_t i : indices)
            appendU32(out, i);
        out.insert(out.end(), {'V', 'E', 'R', 'T'});
        for (const Float3& v : vertices)
            for (const float c : {v.x, v.y, v.z})
                appendFloat(out, c);
        if (normals) {
            out.insert(out.end(), {'N', 'O', 'R', 'M'});
            // All normals are (1, 0, 0), which is wrong for a triangle in the z = 0 plane, so a
            // test can tell the file's normals from computed ones.
            for (std::size_t k = 0; k < vertices.size(); ++k)
                for (const float c : {1.0f, 0.0f, 0.0f})
                    appendFloat(out, c);
        }
        for (const auto& map : textureMaps) {
            out.insert(out.end(), {'T', 'E', 'X', 'C'});
            string(out, "uv");
            // A texture map carries a second string after its name, and an attribute map does not.
            // An empty string still takes its four-byte zero length; leaving that out would shift
            // the floats that follow.
            string(out, "");
            for (const float f : map)
                appendFloat(out, f);
        }
        for (const auto& [name, values] : attributeMaps) {
            out.insert(out.end(), {'A', 'T', 'T', 'R'});
            string(out, name);
            for (const float f : values)
                appendFloat(out, f);
        }
        return out;
    }
    static void string(Bytes& out, std::string_view text)
    {
        // Strings are a length word followed by the bytes, with no closing zero.
        appendU32(out, static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
};

TEST(OpenCTMDecoder, RawMapsNormalsAndTrailingBytes)
{
    RawCTM raw;
    raw.normals = true;
    // Two floats for each of the three vertices. The NaN belongs to the second vertex of the first
    // map and must rule out that whole map, not just one coordinate.
    raw.textureMaps = {{0, 0, NAN, 1, 0, 1}, {0, 0, 1, 0, 0, 1}};
    // Attribute maps hold four floats per vertex, so three vertices need twelve. The first name
    // marks a colour map, and "weights" must not be taken for one.
    raw.attributeMaps = {{"Vertex Color", {0, 0, 0, 1, 255, 128, 0, 255, 10, 20, 30, 255}}, {"weights", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}};
    Bytes bytes = raw.bytes();
    bytes.insert(bytes.end(), 17, 0x5A); // ignored
    const auto mesh = decodeOpenCTM(bytes);
    ASSERT_TRUE(mesh) << mesh.error().message();
    EXPECT_EQ(mesh->normals[0], (Float3{0, 0, 1})); // computed, not the file's (1, 0, 0)
    ASSERT_TRUE(mesh->textureCoordinates);
    EXPECT_EQ((*mesh->textureCoordinates)[1], (Float2{1, 0})); // the second map: the first holds a NaN
    ASSERT_TRUE(mesh->colors);
    // A value above 1 means the map is on the 0 to 255 scale, so it is multiplied by about 1 /
    // 255: 128 becomes roughly 0.502 and 255 becomes exactly 1.
    EXPECT_EQ((*mesh->colors)[1], (Float4{1, 128.0f * 0.003921569f, 0, 1}));

    // Nothing here exceeds 1, so the values are not rescaled: 0.5 stays as it is and -0.5 is
    // raised to 0.
    raw.attributeMaps = {{"color", {-0.5f, 0.5f, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}}};
    const auto clamped = decodeOpenCTM(raw.bytes());
    ASSERT_TRUE(clamped);
    EXPECT_EQ((*clamped->colors)[0], (Float4{0, 0.5f, 1, 1}));

    // Both names must count as colour, whatever their case and in either spelling; otherwise the
    // second map could not affect the first.
    raw.attributeMaps = {{"color", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, {"COLOUR", {NAN, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}}};
    const auto dropped = decodeOpenCTM(raw.bytes());
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(dropped->colors); // the later, bad colour map replaces the good one
}

TEST(OpenCTMDecoder, RefusesDamagedFiles)
{
    // Overwrites four bytes of the default file, lowest first, at a byte offset that need not be a
    // multiple of four.
    const auto withHeaderWord = [](std::size_t offset, std::uint32_t value) {
        Bytes b = RawCTM().bytes();
        for (int k = 0; k < 4; ++k)
            b[offset + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
        return b;
    };
    const auto malformed = [](const char* detail) { return ScanMeshError::malformed(detail); };
    Bytes truncated = RawCTM().bytes();
    // The last byte belongs to a vertex coordinate, so the final float cannot be read in full.
    truncated.resize(truncated.size() - 1);
    RawCTM mg2x;
    // Only the fourth byte differs from the real method name, which ends in a zero. A reader
    // comparing three letters would take it for MG2.
    mg2x.method = "MG2x";
    struct Case {
        const char* name;
        Bytes bytes;
        ScanMeshError expected;
    };
    // The magic case spells "NCTM". The size cases go one above a round number: 20,000,000
    // vertices, 12,000,000 triangles, 128 maps and 100,000,000 comment bytes. They must be refused
    // from the number alone, since the file has nowhere near that much data. Index 3 is the first
    // one out of range for three vertices.
    const Case cases[] = {
        {"magic", withHeaderWord(0, 0x4D54434E), malformed("неверный OpenCTM заголовок")},
        {"fourth method byte", mg2x.bytes(), malformed("неизвестный метод сжатия OpenCTM")},
        {"too many vertices", withHeaderWord(12, 20'000'001), malformed("неправильный размер OpenCTM")},
        {"too many triangles", withHeaderWord(16, 12'000'001), malformed("неправильный размер OpenCTM")},
        {"too many maps", withHeaderWord(24, 129), malformed("неправильный размер OpenCTM")},
        {"zero vertices", withHeaderWord(12, 0), ScanMeshError::of(ScanMeshError::Kind::empty)},
        {"huge comment", withHeaderWord(32, 100'000'001), malformed("неправильный размер OpenCTM")},
        {"truncated", truncated, malformed("OpenCTM обрезан")},
        {"index out of range", withHeaderWord(51, 3), ScanMeshError::of(ScanMeshError::Kind::invalidIndices)},
    };
    for (const Case& c : cases) {
        const auto mesh = decodeOpenCTM(c.bytes);
        ASSERT_FALSE(mesh) << c.name;
        EXPECT_EQ(mesh.error(), c.expected) << c.name << ": " << mesh.error().message();
    }
}

TEST(OpenCTMDecoder, RefusesDamagedPackedData)
{
    quor::test::TempDir dir;
    writeGrid(dir);
    const auto mg2 = dir / "grid.ctm";
    // Without texture coordinates the file has just three packed blocks, which the checks on the
    // order of failures depend on.
    ASSERT_EQ(test::run("ctmconv '" + (dir / "grid.obj").string() + "' '" + mg2.string() + "' --method MG2 --no-texcoords"), 0);
    const Bytes good = readBytes(mg2);
    ASSERT_TRUE(decodeOpenCTM(good));
    // The comment length is the word at 32; the MG2 header follows the comment.
    const std::size_t mg2h = 36 + static_cast<std::size_t>(good[32]) + (static_cast<std::size_t>(good[33]) << 8);
    // Confirms the computed offset before it is used, as all the edits below count from it. Only
    // the low two bytes of the comment length were read, so this holds for comments shorter than
    // 65,536 bytes.
    ASSERT_EQ(std::string(good.begin() + static_cast<long>(mg2h), good.begin() + static_cast<long>(mg2h) + 4), "MG2H");

    Bytes noHeader = good;
    noHeader[mg2h] = 'X';
    EXPECT_EQ(decodeOpenCTM(noHeader).error(), ScanMeshError::malformed("нет MG2 заголовка"));

    Bytes zeroDivision = good;
    // Skips the four-byte tag and eight header words to reach the grid division along x. A grid of
    // zero divisions has no cells to place vertices in.
    std::fill_n(zeroDivision.begin() + static_cast<long>(mg2h + 4 + 8 * 4), 4, 0);
    EXPECT_EQ(decodeOpenCTM(zeroDivision).error(), ScanMeshError::malformed("неправильная MG2 сетка"));

    // The product is 10^14, which would wrap to 276,447,232 in 32 bits and look far smaller than
    // it is. The decoder must therefore find the true size without 32-bit overflow.
    Bytes hugeGrid = good;
    for (const std::size_t k : {8u, 9u}) // divisions x and y of 10,000,000: their product exceeds 32 bits
        for (int b = 0; b < 4; ++b)
            hugeGrid[mg2h + 4 + 4 * k + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(10'000'000u >> (8 * b));
    EXPECT_EQ(decodeOpenCTM(hugeGrid).error(), ScanMeshError::malformed("неправильный размер OpenCTM"));

    // Flip bytes inside the first packed block: the LZMA stream no longer ends where it must.
    Bytes damaged = good;
    // Counts past the MG2H tag (4), its eleven words (44), the block's own tag (4), the packed
    // size (4) and the five LZMA property bytes, arriving at the first byte of compressed data.
    // The sizes and properties stay intact, so the failure has to come from unpacking.
    const std::size_t firstBlock = mg2h + 4 + 44 + 4 + 4 + 5;
    for (std::size_t k = 0; k < 6 && firstBlock + k < damaged.size(); ++k)
        damaged[firstBlock + k] ^= 0xFF;
    const auto broken = decodeOpenCTM(damaged);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), ScanMeshError::malformed("ошибка распаковки OpenCTM"));

    // The three blocks are unpacked together, yet failures are told in file order: a
    // damaged first block before a cut inside the triangle block, the cut alone as a cut.
    const std::string_view text(reinterpret_cast<const char*>(good.data()), good.size());
    // The search starts at the first block, so the comment and the header cannot supply a match.
    const std::size_t triangles = text.find("INDX", firstBlock);
    ASSERT_NE(triangles, std::string_view::npos);
    // Twelve bytes keep the tag, the packed size and four of the five property bytes, so the file
    // ends inside the triangle block's properties. The first block is damaged as well, and its
    // error must win.
    const Bytes damagedAndCut(damaged.begin(), damaged.begin() + static_cast<long>(triangles + 12));
    EXPECT_EQ(decodeOpenCTM(damagedAndCut).error(), ScanMeshError::malformed("ошибка распаковки OpenCTM"));
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(triangles + 12));
    EXPECT_EQ(decodeOpenCTM(cut).error(), ScanMeshError::malformed("OpenCTM обрезан"));
}

TEST(OpenCTMDecoder, BlockRoutineRefusesBadArguments)
{
    std::uint8_t out[4];
    const std::uint8_t props[5] = {0x5D, 0, 0, 1, 0};
    // Each of these four calls spoils one argument: a null input, an input shorter than the five
    // property bytes, an output size of zero and a null output. The other arguments stay the same,
    // so each check is tested separately.
    EXPECT_FALSE(decompressOpenCTMBlock(nullptr, 5, out, 4));
    EXPECT_FALSE(decompressOpenCTMBlock(props, 4, out, 4));
    EXPECT_FALSE(decompressOpenCTMBlock(props, 5, out, 0));
    EXPECT_FALSE(decompressOpenCTMBlock(props, 5, nullptr, 4));
    EXPECT_FALSE(decompressOpenCTMBlock(props, 5, out, 4)); // no data for four bytes
}

} // namespace
} // namespace quor::scans
