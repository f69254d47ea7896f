// SPDX-License-Identifier: LicenseRef-Quor
// Damaged and crafted files end in a DicomError or a header with defaults:
// never a crash, a hang or an allocation of a length the file merely claims.
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DicomFileBuilder.h"
#include "core/MappedFile.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::test;

std::expected<DicomFilePtr, DicomError> parseHostile(const std::string& bytes)
{
    return DicomParser::parse(bufferOf(bytes), "/hostile.dcm", true);
}

// A file that uses every structure the reader walks.
std::string richFile()
{
    const Encoder enc;
    const std::string nested = enc.sequence(0x0008, 0x1140, {enc.item(enc.element(0x0008, 0x1150, "UI", "1.2"))});
    const std::string skipped = enc.sequence(0x0008, 0x1115, {enc.item(nested, true)}, true);
    const std::string pvt = enc.sequence(0x0028, 0x9145, {enc.item(enc.element(0x0028, 0x1052, "DS", "-1024") +
                                                                   enc.element(0x0028, 0x1053, "DS", "1"))});
    const std::string shared = enc.sequence(0x5200, 0x9229, {enc.item(pvt, true)}, true);
    return part10(kRLE, enc.element(0x0008, 0x0005, "CS", "ISO_IR 192") + skipped +
                            enc.element(0x0010, 0x0010, "PN", "\xD0\x98\xD0\xB2") +
                            enc.element(0x0028, 0x0008, "IS", "2") + enc.us(0x0028, 0x0010, 4) +
                            enc.us(0x0028, 0x0011, 4) + shared +
                            encapsulatedPixelData(enc, {0, 14}, {"frame1", "frame2"}));
}

TEST(DicomHostileInputTest, EveryPrefixOfAFileEndsCleanly)
{
    const std::string full = richFile();
    ASSERT_TRUE(parseHostile(full));
    for (std::size_t length = 0; length < full.size(); ++length) {
        auto result = parseHostile(full.substr(0, length));
        if (length < 132) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind(), DicomError::Kind::notADicomFile) << length;
        } else if (result) {
            // A cut inside trailing structures may still leave a whole image.
            EXPECT_FALSE((*result)->pixelData().empty()) << length;
        }
    }
}

TEST(DicomHostileInputTest, EveryPrefixOfANativeImageIsRefusedOrPadded)
{
    const Encoder enc;
    const std::string pixels = patternBytes(64 * 64 * 2);
    const std::string full = part10(kExplicitLE, image(enc, 64, 64, pixels));
    const std::size_t pixelStart = full.size() - pixels.size();
    for (std::size_t length = 132; length < full.size(); ++length) {
        auto result = parseHostile(full.substr(0, length));
        if (length >= full.size() - 16 && length >= pixelStart) {
            ASSERT_TRUE(result) << length;
            EXPECT_EQ((*result)->pixelData().size(), pixels.size());
        } else {
            ASSERT_FALSE(result) << length;
        }
    }
}

TEST(DicomHostileInputTest, AbsurdLengthsAreClampedToTheFile)
{
    const Encoder enc;
    const std::string rowsCols = enc.us(0x0028, 0x0010, 512) + enc.us(0x0028, 0x0011, 512);
    // A text element and the pixel data both claiming nearly 4 GiB.
    auto pixel = parseHostile(part10(kExplicitLE, rowsCols + enc.header(0x7FE0, 0x0010, "OW", 0xFFFFFFF0u) + "abcd"));
    ASSERT_FALSE(pixel);
    EXPECT_EQ(pixel.error(), DicomError::truncatedPixelData(0, 1));
    auto text = parseHostile(part10(kExplicitLE, rowsCols + enc.header(0x0010, 0x0010, "UT", 0xFFFFFFF0u) + "Doe"));
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), DicomError::invalidPixelData("rows=512, cols=512, bytes=0"));
    // An offset table and a fragment claiming more than there is.
    auto table = parseHostile(part10(kRLE, rowsCols + enc.header(0x7FE0, 0x0010, "OB", kUndefined) +
                                             encapsulatedItem(0xE000, 0xFFFFFFF0u) + "abcd"));
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error(), DicomError::unexpectedEndOfData());
    // A frame count far beyond the offset table: refused without a frame list of that size.
    auto frames = parseHostile(part10(kRLE, enc.element(0x0028, 0x0008, "IS", "2000000000") + rowsCols +
                                              encapsulatedPixelData(enc, {}, {"a", "b"})));
    ASSERT_FALSE(frames);
    EXPECT_EQ(frames.error().kind(), DicomError::Kind::invalidPixelData);
    // A meta group length of nearly 4 GiB.
    std::string meta = part10(kExplicitLE, "");
    std::fill_n(meta.begin() + 140, 4, '\xFF');
    EXPECT_EQ(parseHostile(meta).error(), DicomError::unexpectedEndOfData());
}

// `depth` sequences of undefined length, each in an item of undefined length.
std::string deepSequences(const Encoder& enc, std::uint16_t group, std::uint16_t element, std::size_t depth)
{
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < depth; ++i) {
        open += enc.header(group, element, "SQ", kUndefined) + enc.itemTag(0xE000, kUndefined);
        close += enc.itemTag(0xE00D, 0) + enc.itemTag(0xE0DD, 0);
    }
    return open + close;
}

TEST(DicomHostileInputTest, DeepNestingNeitherOverflowsTheStackNorLosesTheImage)
{
    for (const auto syntax : {kExplicitLE, kImplicitLE}) {
        const Encoder enc = encoderFor(syntax);
        const std::size_t depth = 200000;
        const std::string skipped = deepSequences(enc, 0x0008, 0x1115, depth);
        auto file = parseHostile(part10(syntax, skipped + image(enc, 2, 3, patternBytes(12))));
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ((*file)->metadata().pixelFormat.rows, 2);

        // The same depth inside a per-frame functional group item.
        const std::string perFrame = enc.header(0x5200, 0x9230, "SQ", kUndefined) + enc.itemTag(0xE000, kUndefined) +
                                     deepSequences(enc, 0x0020, 0x9113, depth) + enc.itemTag(0xE00D, 0) +
                                     enc.itemTag(0xE0DD, 0);
        auto groups = parseHostile(part10(syntax, perFrame + image(enc, 2, 3, patternBytes(12))));
        ASSERT_TRUE(groups) << groups.error().message();
        EXPECT_EQ((*groups)->pixelData().view(), patternBytes(12));
    }
}

TEST(DicomHostileInputTest, ZeroByteAndForeignFiles)
{
    EXPECT_EQ(parseHostile("").error(), DicomError::notADicomFile("/hostile.dcm"));
    EXPECT_EQ(parseHostile(std::string(4096, '\xFF')).error().kind(), DicomError::Kind::notADicomFile);
    std::string png = "\x89PNG\r\n\x1A\n" + std::string(300, 'x');
    EXPECT_EQ(parseHostile(png).error().kind(), DicomError::Kind::notADicomFile);
    // Bytes after "DICM" that are no elements at all.
    auto garbage = parseHostile(std::string(128, '\0') + "DICM" + patternBytes(5000));
    ASSERT_FALSE(garbage);
}

// Inputs the fuzzer generated, one for each way the reader can end, replayed
// with the outcome they had when they were kept (expected.tsv: file name, tab,
// "ok" or the error sentence).
TEST(DicomHostileInputTest, FuzzRegressionFixtures)
{
    const std::filesystem::path folder = std::filesystem::path(QUOR_TEST_DATA_DIR) / "dicom" / "fuzz";
    std::ifstream manifest(folder / "expected.tsv");
    ASSERT_TRUE(manifest) << "missing " << (folder / "expected.tsv");
    std::string line;
    std::size_t count = 0;
    while (std::getline(manifest, line)) {
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string name = line.substr(0, tab);
        const std::string expected = line.substr(tab + 1);
        auto bytes = core::MappedFile::readWhole(folder / name);
        ASSERT_TRUE(bytes) << name;
        for (const bool shared : {false, true}) {
            auto result = DicomParser::parse(*bytes, "/fuzz/input.dcm", shared);
            EXPECT_EQ(result ? std::string("ok") : result.error().message(), expected) << name;
            if (result) {
                EXPECT_GT((*result)->metadata().pixelFormat.rows, 0) << name;
                EXPECT_FALSE((*result)->pixelData().empty()) << name;
            }
        }
        ++count;
    }
    EXPECT_GE(count, 30u);
}

} // namespace
} // namespace quor::dicom
