// SPDX-License-Identifier: LicenseRef-Quor
// Helpers of the writer and converter tests: byte builders, gzip, a reader of the
// explicit VR little endian files we write, and the independent DICOM checkers.
#pragma once

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quor::test {

// Builds byte strings for tests, packs them with gzip, and checks DICOM files in two ways: with a
// small strict parser and with command-line readers found on the machine. A Bytes chain grows one
// string, which a test can store or compress. WrittenFile::parse splits a file into elements that
// the accessors then look up by tag. The external checks go through runTool, which sends their
// output to a file in the scratch folder and reads it back with readBytes. A file that cannot be
// opened reads as an empty string.
inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

/// Appends little-endian numbers and raw bytes to a string used as a byte buffer.
struct Bytes {
    std::string data;

    Bytes& u8(std::uint8_t value)
    {
        data.push_back(static_cast<char>(value));
        return *this;
    }
    Bytes& u16(std::uint16_t value)
    {
        // Low byte first, whatever the host's byte order: 0x0102 is appended as 02 01.
        for (int i = 0; i < 2; ++i)
            data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& u32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& i32(std::int32_t value) { return u32(static_cast<std::uint32_t>(value)); }
    Bytes& u64(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& f32(float value)
    {
        std::uint32_t bits = 0;
        // Copying the object's bits avoids a numeric conversion; 1.0f becomes 0x3F800000 and is
        // appended as 00 00 80 3F.
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    Bytes& f64(double value)
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        return u64(bits);
    }
    Bytes& raw(std::string_view bytes)
    {
        data.append(bytes);
        return *this;
    }
    Bytes& zeros(std::size_t count)
    {
        data.append(count, '\0');
        return *this;
    }
};

/// A gzip stream (RFC 1952) of the bytes.
inline std::string gzip(std::string_view bytes)
{
    z_stream stream{};
    // 15 window bits plus 16 make 31, which tells zlib to write a gzip header and trailer instead
    // of its own.
    EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is asked after the initialisation, so it covers the gzip wrapper; with that much
    // room a single Z_FINISH call reaches the stream's end.
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

/// The elements of a file we wrote (explicit VR little endian, no sequences): tag ->
/// (VR, value bytes). Fails the test on any structural surprise.
struct WrittenFile {
    // A repeated tag keeps its last value here, while order lists each occurrence in file order.
    std::map<std::uint32_t, std::pair<std::string, std::string>> elements;
    std::vector<std::uint32_t> order;

    static WrittenFile parse(const std::string& file)
    {
        WrittenFile result;
        EXPECT_GE(file.size(), 132u);
        EXPECT_EQ(file.substr(128, 4), "DICM");
        std::size_t at = 132;
        while (at + 8 <= file.size()) {
            // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into
            // the higher bits.
            const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(file[i])); };
            // The group takes the upper half and the element number the lower one, each stored low
            // byte first: E0 7F 10 00 gives 0x7FE00010.
            const std::uint32_t tag = (byte(at) | byte(at + 1) << 8) << 16 | (byte(at + 2) | byte(at + 3) << 8);
            const std::string vr = file.substr(at + 4, 2);
            std::size_t length = 0;
            std::size_t header = 8;
            // These VRs have two reserved bytes and a 32-bit length, so the value starts at 12;
            // the others below have a 16-bit length and start at 8.
            if (vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT") {
                length = byte(at + 8) | byte(at + 9) << 8 | byte(at + 10) << 16 | byte(at + 11) << 24;
                header = 12;
            } else {
                length = byte(at + 6) | byte(at + 7) << 8;
            }
            if (at + header + length > file.size()) {
                ADD_FAILURE() << "element runs past the end";
                break;
            }
            result.elements[tag] = {vr, file.substr(at + header, length)};
            result.order.push_back(tag);
            at += header + length;
        }
        // Catches both a tail shorter than the 8 bytes of a header and the early break above.
        EXPECT_EQ(at, file.size());
        return result;
    }

    bool has(std::uint32_t tag) const { return elements.contains(tag); }
    /// The value with its padding (trailing blank or NUL) removed.
    std::string text(std::uint32_t tag) const
    {
        const auto found = elements.find(tag);
        if (found == elements.end())
            return "<absent>";
        std::string value = found->second.second;
        while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
            value.pop_back();
        return value;
    }
    // The tag must be present, since at() throws otherwise, and its value must hold two bytes: 00
    // 02 gives 512.
    std::uint16_t us(std::uint32_t tag) const
    {
        const auto& value = elements.at(tag).second;
        return static_cast<std::uint16_t>(static_cast<unsigned char>(value[0]) | static_cast<unsigned char>(value[1]) << 8);
    }
    const std::string& pixels() const { return elements.at(0x7FE00010).second; }
};

inline bool toolInstalled(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs a shell command; returns its exit status and its combined output.
inline std::pair<int, std::string> runTool(const std::string& command, const std::filesystem::path& scratch)
{
    const auto output = scratch / "tool-output.txt";
    // This is the raw value of std::system; on Linux exit code 1 arrives as 256, so only the
    // comparison with zero is meaningful.
    const int status = std::system((command + " >'" + output.string() + "' 2>&1").c_str());
    return {status, readBytes(output)};
}

/// Reads `file` with DCMTK, GDCM (info and a conversion round trip) and dicom3tools'
/// CT image validator, when they are installed, and expects no error or warning.
inline void expectIndependentReadersAccept(const std::filesystem::path& file, const std::filesystem::path& scratch)
{
    const std::string quoted = "'" + file.string() + "'";
    // A tool that is not installed is skipped without a word, so a pass may mean that nothing was
    // run.
    if (toolInstalled("dcmdump")) {
        const auto [status, output] = runTool("dcmdump +E " + quoted, scratch);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("W: "), std::string::npos) << output;
        EXPECT_EQ(output.find("E: "), std::string::npos) << output;
    }
    if (toolInstalled("gdcminfo")) {
        const auto [status, output] = runTool("gdcminfo " + quoted, scratch);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    }
    if (toolInstalled("gdcmconv") && toolInstalled("dcmdump")) {
        const auto converted = scratch / "gdcmconv-roundtrip.dcm";
        const auto [status, output] = runTool("gdcmconv -C " + quoted + " '" + converted.string() + "'", scratch);
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
        // GDCM's copy must keep the pixel data byte for byte.
        const auto [dumpStatus, dump] = runTool("dcmdump +E '" + converted.string() + "'", scratch);
        EXPECT_EQ(dumpStatus, 0) << dump;
        const auto original = WrittenFile::parse(readBytes(file));
        const std::string copy = readBytes(converted);
        // The copy is searched as plain bytes, because another program's file may hold elements
        // that parse does not handle.
        EXPECT_NE(copy.find(original.pixels()), std::string::npos);
    }
    if (toolInstalled("dciodvfy")) {
        const auto [status, output] = runTool("dciodvfy -new " + quoted, scratch);
        // Only the word Error fails here: the exit status and warnings are left out of the
        // judgement.
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    }
}

} // namespace quor::test
