// SPDX-License-Identifier: LicenseRef-Quor
// Files written and converted by independent tools (DCMTK, GDCM) read the same
// way as those tools' own dump reports them.
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "DicomFileBuilder.h"
#include "core/MappedFile.h"
#include "support/TempDir.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::test;

// The shell's command -v exits with 0 if the name can be run. SetUp uses the answer to skip tests,
// and CompressedFramesMatchTheFragments uses it to leave out a codec.
bool haveTool(const char* name)
{
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The command goes to the shell as it stands, so its arguments must need no quoting. Tool output
// is thrown away; a failing tool shows up only as the false that callers assert on.
bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A conformant 3-frame CT image in explicit VR little endian, tags in order.
std::string conformantFile(std::uint16_t rows, std::uint16_t columns, int frames)
{
    const Encoder e;
    // Widening rows first keeps the product out of int arithmetic. 48 by 64 with 3 frames at 2
    // bytes a sample gives 18432.
    const std::size_t bytes = std::size_t{rows} * columns * 2 * static_cast<std::size_t>(frames);
    // expectHeaderMatches looks tags up with at(), so removing one that it uses makes the
    // comparison throw. The tags must stay in ascending order, as DICOM demands, because other
    // programs read the result.
    return part10(kExplicitLE,
                  e.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL") +
                      e.element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7", '\0') +
                      e.element(0x0008, 0x0018, "UI", "1.2.826.0.1.3680043.2.1125.7", '\0') +
                      e.element(0x0008, 0x0020, "DA", "20240131") + e.element(0x0008, 0x0060, "CS", "CT") +
                      e.element(0x0008, 0x1030, "LO", "Head CBCT") + e.element(0x0010, 0x0010, "PN", "Doe^Jane") +
                      e.element(0x0010, 0x0020, "LO", "PID-42") + e.element(0x0010, 0x0040, "CS", "F") +
                      e.element(0x0018, 0x0050, "DS", "0.3") +
                      e.element(0x0020, 0x000D, "UI", "1.2.826.0.1.3680043.2.1125.5", '\0') +
                      e.element(0x0020, 0x000E, "UI", "1.2.826.0.1.3680043.2.1125.6", '\0') +
                      e.element(0x0020, 0x0011, "IS", "4") + e.element(0x0020, 0x0013, "IS", "12") +
                      e.element(0x0020, 0x0032, "DS", "-80.5\\-92\\14.25") +
                      e.element(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0") + e.us(0x0028, 0x0002, 1) +
                      e.element(0x0028, 0x0004, "CS", "MONOCHROME2") +
                      e.element(0x0028, 0x0008, "IS", std::to_string(frames)) + e.us(0x0028, 0x0010, rows) +
                      e.us(0x0028, 0x0011, columns) + e.element(0x0028, 0x0030, "DS", "0.3\\0.3") +
                      e.us(0x0028, 0x0100, 16) + e.us(0x0028, 0x0101, 16) + e.us(0x0028, 0x0102, 15) +
                      e.us(0x0028, 0x0103, 0) + e.element(0x0028, 0x1050, "DS", "400") +
                      e.element(0x0028, 0x1051, "DS", "2000") + e.element(0x0028, 0x1052, "DS", "-1024") +
                      e.element(0x0028, 0x1053, "DS", "1") +
                      e.header(0x7FE0, 0x0010, "OW", static_cast<std::uint32_t>(bytes)) + patternBytes(bytes));
}

// What dcmdump says: the value text of every top-level element, and the
// lengths of the items inside encapsulated Pixel Data (the offset table first).
struct Dump {
    std::map<std::string, std::string> values;
    std::vector<std::size_t> pixelItems;
};

// One dcmdump run gives two results: the text listing, redirected to dump.txt and parsed here, and
// the raw pixel data, which +W writes into rawFolder. That folder must exist before the call. -Un
// keeps UIDs as numbers, so they can be compared with the parsed ones.
Dump dumpOf(const std::filesystem::path& file, const std::filesystem::path& rawFolder)
{
    const auto text = rawFolder / "dump.txt";
    EXPECT_EQ(std::system(("dcmdump -q -Un +W " + rawFolder.string() + " " + file.string() + " > " + text.string())
                              .c_str()),
              0);
    Dump dump;
    std::ifstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // "(0028,0010) US 48   # 2, 1 Rows" or "(0010,0010) PN [Doe^Jane]   # 8, 1 PatientName"
        if (line.size() > 15 && line[0] == '(' && line[5] == ',' && line[10] == ')') {
            // The value starts at column 15, after the tag (11 characters), a space, the
            // two-letter VR and another space. Nested elements are indented, so requiring a
            // parenthesis in column 0 leaves them out.
            const std::string rest = line.substr(15);
            // Three shapes occur: [text] is taken up to the first closing bracket, =name loses its
            // sign, and a bare value ends at the first space, so "48   # 2" gives 48.
            std::string value;
            if (rest.starts_with('['))
                value = rest.substr(1, rest.find(']') - 1);
            else
                value = rest.substr(rest.starts_with('=') ? 1 : 0, rest.find(' ') - (rest.starts_with('=') ? 1 : 0));
            // The key is the nine characters between the parentheses, such as 0020,000d, with the
            // hex digits in lower case as dcmdump prints them.
            dump.values[line.substr(1, 9)] = value;
        } else if (line.starts_with("  (fffe,e000) pi") && line.find('#') != std::string::npos) {
            // "  (fffe,e000) pi 00\...   # 1234, 1 Item"
            dump.pixelItems.push_back(std::stoul(line.substr(line.find('#') + 1)));
        }
    }
    return dump;
}

// Splits at backslashes, so -80.5\-92\14.25 gives three numbers. std::stod throws on text that is
// no number, which fails the test. Empty text gives an empty vector, so callers that index the
// result need a filled value.
std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> out;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, '\\'))
        out.push_back(std::stod(part));
    return out;
}

// gtest builds a new fixture for each test, so each starts with its own base file. The tests let
// an outside tool convert a file, parse the result with DicomParser and compare that with what the
// tool made of the same data.
class DicomToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also keeps the test body from running, so the tests can take these
        // three tools for granted. dcmcjpeg and gdcmconv are optional and are looked for where
        // they are used.
        if (!haveTool("dcmdump") || !haveTool("dcmconv") || !haveTool("dcmcrle"))
            GTEST_SKIP() << "DCMTK's tools are not installed";
        base = dir.write("base.dcm", conformantFile(48, 64, 3));
    }

    // Passes true for the shared flag, so large pixel data may stay in the mapped bytes instead of
    // being copied. A failed parse returns null, which callers assert on before they use the file.
    DicomFilePtr parseFile(const std::filesystem::path& path)
    {
        auto bytes = core::MappedFile::map(path);
        EXPECT_TRUE(bytes);
        auto file = DicomParser::parse(*bytes, path, true);
        EXPECT_TRUE(file) << path << ": " << file.error().message();
        return file ? *file : nullptr;
    }

    void expectHeaderMatches(const DicomMetadata& h, const Dump& dump)
    {
        const auto& v = dump.values;
        EXPECT_EQ(h.patientName, v.at("0010,0010"));
        EXPECT_EQ(h.patientID, v.at("0010,0020"));
        EXPECT_EQ(h.studyInstanceUID, v.at("0020,000d"));
        EXPECT_EQ(h.seriesInstanceUID, v.at("0020,000e"));
        EXPECT_EQ(h.sopInstanceUID, v.at("0008,0018"));
        EXPECT_EQ(h.studyDescription, v.at("0008,1030"));
        EXPECT_EQ(h.imageType, v.at("0008,0008"));
        EXPECT_EQ(h.modality, v.at("0008,0060"));
        EXPECT_EQ(h.studyDate, v.at("0008,0020"));
        // Integers are compared as text, so the base file must write them plainly, without a plus
        // sign or leading zeros: 12 matches, 012 would not.
        EXPECT_EQ(std::to_string(h.instanceNumber), v.at("0020,0013"));
        EXPECT_EQ(std::to_string(h.seriesNumber), v.at("0020,0011"));
        EXPECT_EQ(std::to_string(h.numberOfFrames), v.at("0028,0008"));
        EXPECT_EQ(std::to_string(h.pixelFormat.rows), v.at("0028,0010"));
        EXPECT_EQ(std::to_string(h.pixelFormat.columns), v.at("0028,0011"));
        EXPECT_EQ(std::to_string(h.pixelFormat.bitsAllocated), v.at("0028,0100"));
        const auto position = numbersIn(v.at("0020,0032"));
        EXPECT_EQ(h.imagePosition, (core::Vec3{position[0], position[1], position[2]}));
        const auto orientation = numbersIn(v.at("0020,0037"));
        EXPECT_EQ(h.imageOrientationCol, (core::Vec3{orientation[3], orientation[4], orientation[5]}));
        const auto spacing = numbersIn(v.at("0028,0030"));
        EXPECT_EQ(h.pixelSpacing, (Spacing2{spacing[0], spacing[1]}));
        EXPECT_EQ(h.sliceThickness, numbersIn(v.at("0018,0050"))[0]);
        EXPECT_EQ(h.rescaleIntercept, numbersIn(v.at("0028,1052"))[0]);
        EXPECT_EQ(h.windowWidth, numbersIn(v.at("0028,1051"))[0]);
    }

    quor::test::TempDir dir;
    std::filesystem::path base;
};

TEST_F(DicomToolsTest, NativeLayoutsMatchTheDump)
{
    const std::pair<const char*, const char*> layouts[] = {
        {"+te", "1.2.840.10008.1.2.1"}, {"+ti", "1.2.840.10008.1.2"}, {"+tb", "1.2.840.10008.1.2.2"}};
    for (const auto& [option, uid] : layouts) {
        SCOPED_TRACE(uid);
        const auto converted = dir / (std::string("native") + option + ".dcm");
        ASSERT_TRUE(run("dcmconv " + std::string(option) + " " + base.string() + " " + converted.string()));
        const auto file = parseFile(converted);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->transferSyntax(), uid);
        const auto rawFolder = dir / (std::string("raw") + option);
        std::filesystem::create_directories(rawFolder);
        const Dump dump = dumpOf(converted, rawFolder);
        expectHeaderMatches(file->metadata(), dump);
        // dcmdump writes the samples in the machine's (little-endian) byte order;
        // the reader keeps the file's order.
        const bool bigEndian = std::string(option) == "+tb";
        EXPECT_EQ(file->metadata().pixelFormat.isBigEndian, bigEndian);
        std::string raw = quor::test::TempDir::read(rawFolder / (converted.filename().string() + ".0.raw"));
        // Samples have 16 bits, so swapping the two bytes of each pair brings the dump back to the
        // big-endian order that the parser leaves untouched.
        if (bigEndian) {
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
                std::swap(raw[i], raw[i + 1]);
        }
        ASSERT_EQ(file->pixelData().size(), raw.size());
        // Comparing inside EXPECT_TRUE keeps a mismatch down to this short message; EXPECT_EQ
        // would print both 18432-byte strings.
        EXPECT_TRUE(file->pixelData().view() == raw) << "pixel bytes differ from dcmdump's";
    }
}

TEST_F(DicomToolsTest, CompressedFramesMatchTheFragments)
{
    struct Variant {
        std::string name;
        std::string command;
        std::string uid;
    };
    // RLE is always tested, because SetUp skips the test without dcmcrle. The other codecs join
    // when their tool is installed, so coverage depends on the machine.
    std::vector<Variant> variants{{"rle", "dcmcrle", "1.2.840.10008.1.2.5"}};
    if (haveTool("dcmcjpeg"))
        variants.push_back({"jpegls1", "dcmcjpeg +e1", "1.2.840.10008.1.2.4.70"});
    if (haveTool("gdcmconv"))
        variants.push_back({"j2k", "gdcmconv --j2k", "1.2.840.10008.1.2.4.90"});
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        const auto converted = dir / (variant.name + ".dcm");
        ASSERT_TRUE(run(variant.command + " " + base.string() + " " + converted.string()));
        const auto file = parseFile(converted);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->transferSyntax(), variant.uid);
        EXPECT_TRUE(file->isCompressed());
        const auto rawFolder = dir / ("raw-" + variant.name);
        std::filesystem::create_directories(rawFolder);
        const Dump dump = dumpOf(converted, rawFolder);
        expectHeaderMatches(file->metadata(), dump);
        // The tools write one fragment per frame after the offset table.
        ASSERT_EQ(dump.pixelItems.size(), 4u);
        ASSERT_TRUE(file->encapsulatedFrames());
        ASSERT_EQ(file->encapsulatedFrames()->size(), 3u);
        // Item 0 of the dump is the offset table, so frame 0 belongs to item 1. Lengths are
        // compared, not bytes.
        for (std::size_t frame = 0; frame < 3; ++frame)
            EXPECT_EQ((*file->encapsulatedFrames())[frame].size(), dump.pixelItems[frame + 1]) << frame;
        // For a compressed file pixelData gives the first frame alone, not all three joined
        // together.
        EXPECT_EQ(file->pixelData(), file->encapsulatedFrames()->front());
    }
}

TEST_F(DicomToolsTest, CyrillicNamesMatchDcmtksUtf8Conversion)
{
    // "Иванов^Пётр" and "КТ челюсти" in ISO 8859-5, declared as such.
    const Encoder e;
    // Each Cyrillic letter is a single byte in this encoding, so И is 0xB8; in UTF-8 it takes two.
    const std::string name = "\xB8\xD2\xD0\xDD\xDE\xD2^\xBF\xF1\xE2\xE0";
    const std::string description = "\xBA\xC2 \xE7\xD5\xDB\xEE\xE1\xE2\xD8";
    const auto original = dir.write("cyrillic.dcm", part10(kExplicitLE, e.element(0x0008, 0x0005, "CS", "ISO_IR 144") +
                                                                         e.element(0x0008, 0x1030, "LO", description) +
                                                                         e.element(0x0010, 0x0010, "PN", name) +
                                                                         image(e, 2, 2, patternBytes(8))));
    const auto utf8 = dir / "cyrillic-utf8.dcm";
    ASSERT_TRUE(run("dcmconv +U8 " + original.string() + " " + utf8.string()));
    const auto fromIso = parseFile(original);
    const auto fromUtf8 = parseFile(utf8);
    ASSERT_TRUE(fromIso && fromUtf8);
    // The literals pin the parser's own decoding of ISO_IR 144. The last two comparisons add
    // DCMTK's conversion; agreement between the two files alone would not reveal a mistake made in
    // both.
    EXPECT_EQ(fromIso->metadata().patientName, "Иванов^Пётр");
    EXPECT_EQ(fromIso->metadata().studyDescription, "КТ челюсти");
    EXPECT_EQ(fromUtf8->metadata().patientName, fromIso->metadata().patientName);
    EXPECT_EQ(fromUtf8->metadata().studyDescription, fromIso->metadata().studyDescription);
}

} // namespace
} // namespace quor::dicom
