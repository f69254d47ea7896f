// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomWriter.h"

#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quor::dicom {
namespace {

// Copies byte for byte, NULs included, so expected strings that contain NUL bytes must be built
// with an explicit length.
std::string asString(const std::vector<std::uint8_t>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

TEST(DicomWriterTest, ValueDataPadsToEvenLengthWithTheVRsPadByte)
{
    struct Case {
        std::string text;
        std::string vr;
        std::string expected;
    };
    const std::string cyrillicName = "Петров^Иван"; // 21 bytes of UTF-8
    // UI values are padded with NUL and text with a space, and only when the length is odd: the
    // first UID has 25 characters and becomes 26 bytes, while "QUOR" stays at 4. Length counts
    // bytes, not letters, so the Cyrillic name of 21 bytes gets one space.
    const std::vector<Case> cases{
        {"1.2.840.10008.5.1.4.1.1.2", "UI", std::string("1.2.840.10008.5.1.4.1.1.2\0", 26)},
        {"1.2.840.10008.1.2.1", "UI", std::string("1.2.840.10008.1.2.1\0", 20)},
        {"QUOR", "SH", "QUOR"},
        {cyrillicName, "PN", cyrillicName + " "},
        {"Иванов^Пётр^Ильич", "PN", "Иванов^Пётр^Ильич"}, // 32 bytes: no padding
        {"", "LO", ""},
    };
    // The padding case needs an odd byte count: ten Cyrillic letters of two bytes and the caret
    // make 21. This stops the test if the literal is not stored as UTF-8.
    ASSERT_EQ(cyrillicName.size(), 21u);
    for (const auto& [text, vr, expected] : cases) {
        EXPECT_EQ(asString(dicomValueData(text, vr)), expected) << text;
    }
}

TEST(DicomWriterTest, FormatsDecimalStrings)
{
    // Values are rounded to six decimals and then lose trailing zeros, but only behind the point,
    // so 12.5000004 becomes "12.5" while 100 keeps its zeros. A negative value that rounds to zero
    // also loses its sign, so -0.0000001 gives "0" and not "-0".
    const std::vector<std::pair<double, std::string>> cases{
        {0.25, "0.25"},    {2, "2"},         {-1024, "-1024"}, {0.1234567, "0.123457"}, {-0.0000001, "0"},
        {0.3, "0.3"},      {1048, "1048"},   {-0.5, "-0.5"},   {100.0, "100"},          {-0.0, "0"},
        {1e-7, "0"},       {12.5000004, "12.5"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(formatDecimalString(value), expected) << value;
}

TEST(DicomWriterTest, ElementHeadersUseShortOrLongLengthByVR)
{
    std::vector<std::uint8_t> buffer;
    const std::array<std::uint8_t, 2> version{0x00, 0x01};
    ASSERT_TRUE(appendDicomElement(buffer, 0x0002, 0x0001, "OB", version));
    // The long form takes 14 bytes here: four for the tag with the low byte first, two for the VR,
    // two reserved zeros, a four-byte length and the two value bytes.
    EXPECT_EQ(asString(buffer), std::string("\x02\x00\x01\x00OB\x00\x00\x02\x00\x00\x00\x00\x01", 14));

    // Elements are appended to what the buffer already holds, so it is emptied before the next
    // header is compared from its start.
    buffer.clear();
    const std::array<std::uint8_t, 2> one{0x01, 0x00};
    ASSERT_TRUE(appendDicomElement(buffer, 0x0028, 0x0002, "US", one));
    // The short form has no reserved bytes and a two-byte length, so the header takes 8 bytes and
    // the element 10.
    EXPECT_EQ(asString(buffer).substr(0, 8), std::string("\x28\x00\x02\x00US\x02\x00", 8));
    EXPECT_EQ(buffer.size(), 10u);

    // The newer long VRs (UC, UR, UV, OD, ...) take a 32-bit length too, as readers expect.
    buffer.clear();
    ASSERT_TRUE(appendDicomElement(buffer, 0x0008, 0x0120, "UR", one));
    EXPECT_EQ(asString(buffer), std::string("\x08\x00\x20\x01UR\x00\x00\x02\x00\x00\x00\x01\x00", 14));
}

TEST(DicomWriterTest, RefusesValuesThatDoNotFitTheirLengthField)
{
    std::vector<std::uint8_t> buffer;
    // 65536 is one more than a 16-bit length can hold, so LO refuses it and leaves the buffer
    // untouched. 65534, the largest even length that fits, is accepted, and OB takes the full size
    // because its length field has 32 bits. A one-letter VR is refused even with an empty value.
    const std::vector<std::uint8_t> big(65536, 'A');
    EXPECT_FALSE(appendDicomElement(buffer, 0x0008, 0x103E, "LO", big));
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(appendDicomElement(buffer, 0x0008, 0x103E, "L", std::span<const std::uint8_t>()));
    EXPECT_TRUE(appendDicomElement(buffer, 0x0008, 0x103E, "LO", std::span(big).first(65534)));
    EXPECT_TRUE(appendDicomElement(buffer, 0x7FE0, 0x0010, "OB", big));
}

TEST(DicomWriterTest, DecimalStringElementsJoinAndPad)
{
    Part10Buffers buffers;
    const std::array<double, 2> pair{0.3, 0.3};
    appendDecimalStringElement(buffers, 0x0028, 0x0030, pair);
    // The two numbers and the backslash between them make 7 characters, so one space brings the
    // length field to 8.
    EXPECT_EQ(asString(buffers.dataSet), std::string("\x28\x00\x30\x00" "DS\x08\x00" "0.3\\0.3 ", 16));

    buffers.dataSet.clear();
    const std::array<double, 1> tiny{-0.0000001};
    appendDecimalStringElement(buffers, 0x0018, 0x0050, tiny);
    EXPECT_EQ(asString(buffers.dataSet), std::string("\x18\x00\x50\x00" "DS\x02\x00" "0 ", 10));
}

TEST(DicomWriterTest, PixelDataIsOWWithEvenLength)
{
    Part10Buffers odd;
    const std::vector<std::uint8_t> seven{1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(appendPixelDataElement(odd, seven));
    // Seven bytes get one zero byte of padding, and the length field holds 8, the padded size.
    EXPECT_EQ(asString(odd.dataSet),
              std::string("\xE0\x7F\x10\x00OW\x00\x00\x08\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x00", 20));

    Part10Buffers large;
    const std::vector<std::uint8_t> pixels(524288, 0x11);
    ASSERT_TRUE(appendPixelDataElement(large, pixels));
    // 524288 is 0x00080000, which reads 00 00 08 00 with the low byte first and would not fit a
    // 16-bit length.
    EXPECT_EQ(asString(large.dataSet).substr(0, 12), std::string("\xE0\x7F\x10\x00OW\x00\x00\x00\x00\x08\x00", 12));
    EXPECT_EQ(large.dataSet.size(), 12u + 524288u);
}

TEST(DicomWriterTest, FileStartsWithPreambleMagicAndGroupLength)
{
    const auto empty = part10FileData({}, {});
    // Even with no content the file holds 128 preamble bytes, the 4 magic bytes and a 12-byte
    // group length element whose value is 0.
    ASSERT_EQ(empty.size(), 144u);
    EXPECT_EQ(asString(empty), std::string(128, '\0') + "DICM" + std::string("\x02\x00\x00\x00UL\x04\x00\x00\x00\x00\x00", 12));

    const auto meta = makeFileMetaGroup(ctImageStorageUID, "1.2.3.4", quorImplementationClassUID);
    EXPECT_TRUE(meta.dataSet.empty());
    const auto file = part10FileData(meta.fileMeta, {});
    const auto parsed = quor::test::WrittenFile::parse(asString(file));
    const std::vector<std::uint32_t> expectedOrder{0x00020000, 0x00020001, 0x00020002, 0x00020003,
                                                   0x00020010, 0x00020012, 0x00020013};
    EXPECT_EQ(parsed.order, expectedOrder);
    EXPECT_EQ(parsed.text(0x00020002), "1.2.840.10008.5.1.4.1.1.2");
    EXPECT_EQ(parsed.text(0x00020003), "1.2.3.4");
    EXPECT_EQ(parsed.text(0x00020010), "1.2.840.10008.1.2.1");
    EXPECT_EQ(parsed.text(0x00020013), "QUOR");
    const auto& groupLength = parsed.elements.at(0x00020000).second;
    std::uint32_t length = 0;
    std::memcpy(&length, groupLength.data(), 4);
    // The group length counts the bytes that follow its own element up to the end of the group.
    // makeFileMetaGroup leaves that element out, and part10FileData puts it in front, so the value
    // equals the size of fileMeta.
    EXPECT_EQ(length, meta.fileMeta.size());
}

TEST(DicomWriterTest, DerivedUIDsAreStableSha256Decimals)
{
    // Fixed results pin the mapping from text to UID: a change in the derivation would give the
    // same source text a new identity.
    EXPECT_EQ(derivedDicomUID("abc"), "2.25.247859944228867399418143717509236138531");
    EXPECT_EQ(derivedDicomUID(""), "2.25.302652579918965577886386472538583578916");
    EXPECT_EQ(derivedDicomUID("Иванов"), derivedDicomUID("Иванов"));
    EXPECT_NE(derivedDicomUID("a"), derivedDicomUID("b"));
    for (const char* text : {"", "abc", "galileos|x_vol_0||512x512x400", "длинный текст 🦷"}) {
        const auto uid = derivedDicomUID(text);
        // The prefix "2.25." takes 5 characters and a 128-bit number at most 39 decimal digits,
        // which makes 44. Index 5 is the first digit after the prefix, and a UID component of
        // several digits must not start with zero.
        EXPECT_LE(uid.size(), 44u);
        EXPECT_TRUE(uid.starts_with("2.25."));
        EXPECT_NE(uid[5], '0');
    }
}

TEST(DicomWriterTest, WrittenFileIsReadByIndependentTools)
{
    const quor::test::TempDir dir;
    auto buffers = makeFileMetaGroup(ctImageStorageUID, "2.25.1.4.1", quorImplementationClassUID);
    const auto text = [&](std::uint16_t group, std::uint16_t element, const char* vr, std::string_view value) {
        appendDicomElement(buffers.dataSet, group, element, vr, dicomValueData(value, vr));
    };
    const auto us = [&](std::uint16_t group, std::uint16_t element, std::uint16_t value) {
        // The low byte goes first, as the explicit little-endian syntax requires: 16 becomes 10 00
        // in hex.
        const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        appendDicomElement(buffers.dataSet, group, element, "US", bytes);
    };
    text(0x0008, 0x0005, "CS", "ISO_IR 192");
    text(0x0008, 0x0016, "UI", ctImageStorageUID);
    text(0x0008, 0x0018, "UI", "2.25.1.4.1");
    text(0x0008, 0x0060, "CS", "CT");
    text(0x0010, 0x0010, "PN", "Петров^Иван");
    text(0x0020, 0x000D, "UI", "2.25.1.1");
    text(0x0020, 0x000E, "UI", "2.25.1.2");
    us(0x0028, 0x0002, 1);
    text(0x0028, 0x0004, "CS", "MONOCHROME2");
    us(0x0028, 0x0010, 2);
    us(0x0028, 0x0011, 3);
    us(0x0028, 0x0100, 16);
    us(0x0028, 0x0101, 16);
    us(0x0028, 0x0102, 15);
    us(0x0028, 0x0103, 0);
    // Two rows of three columns at 16 bits take 2 * 3 * 2 = 12 bytes, in step with the elements
    // above.
    const std::vector<std::uint8_t> pixels(12, 0x42);
    appendPixelDataElement(buffers, pixels);
    const auto bytes = part10FileData(buffers.fileMeta, buffers.dataSet);
    const auto path = dir / "written.dcm";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // another program opens the file. Binary mode keeps bytes that look like line ends unchanged.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));

    if (quor::test::toolInstalled("dcmdump")) {
        const auto [status, output] = quor::test::runTool("dcmdump +E '" + path.string() + "'", dir.path());
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("LittleEndianExplicit"), std::string::npos) << output;
        EXPECT_NE(output.find("QUOR"), std::string::npos) << output;
        EXPECT_NE(output.find("Петров^Иван"), std::string::npos) << output;
        // The tool can exit with status 0 and still print warnings, which its log marks with "W:
        // ", so the output is searched for them too.
        EXPECT_EQ(output.find("W: "), std::string::npos) << output;
    }
}

} // namespace
} // namespace quor::dicom
