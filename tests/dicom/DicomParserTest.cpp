// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomParser.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DicomFileBuilder.h"

namespace quor::dicom {
namespace {

using namespace quor::dicom::test;

const std::filesystem::path kUrl = "/scans/case/IM0001.dcm";

// The buffer made here is a temporary, so a returned file must keep its pixel bytes readable after
// it is gone. Tests about shared storage call DicomParser::parse themselves, because they need the
// same buffer again for sharesStorageWith.
std::expected<DicomFilePtr, DicomError> parseBytes(const std::string& bytes, bool shared = false)
{
    return DicomParser::parse(bufferOf(bytes), kUrl, shared);
}

// For parses that must fail. gtest's ASSERT macros do not work in a function that returns a value,
// so this uses EXPECT and carries on: after an unexpected success the test is already marked
// failed, and noImage is returned so that error() is not called on a result that holds a file.
DicomError::Kind kindOf(const std::string& bytes)
{
    auto result = parseBytes(bytes);
    EXPECT_FALSE(result.has_value());
    return result ? DicomError::Kind::noImage : result.error().kind();
}

// The 12 bytes are 2 rows by 3 columns at 2 bytes a sample. The encoder comes from the same syntax
// that part10 declares, so meta group and data set agree. Extra elements go ahead of the image.
std::string smallImage(std::string_view syntax = kExplicitLE, const std::string& extra = {})
{
    const Encoder enc = encoderFor(syntax);
    return part10(syntax, extra + image(enc, 2, 3, patternBytes(12)));
}

TEST(DicomParserTest, RefusesFilesWithoutPreambleAndMagic)
{
    // At 204 bytes the file is long enough; what is wrong is the place of the magic, offset 0
    // instead of 128.
    std::string dicmAtZero = "DICM" + std::string(200, '\0');
    std::string dicx = std::string(128, '\0') + "DICX" + std::string(100, '\0');
    // 131 zero bytes are one short of the 128-byte preamble plus the 4-byte magic, and the empty
    // string is the extreme. Each input must give notADicomFile with the path, not an end-of-data
    // error.
    for (const auto& bytes : {std::string(131, '\0'), dicmAtZero, dicx, std::string()}) {
        auto result = parseBytes(bytes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DicomError::notADicomFile(kUrl));
    }
    // With exactly 132 bytes the magic is accepted, so the missing meta group counts as truncated
    // data and no longer as a foreign file.
    EXPECT_EQ(kindOf(std::string(128, '\0') + "DICM"), DicomError::Kind::unexpectedEndOfData);
    EXPECT_EQ(kindOf(part10(kExplicitLE, "")), DicomError::Kind::noImage);
    EXPECT_EQ(parseBytes(part10(kExplicitLE, "")).error().message(),
              "Служебный файл DICOM без изображения: IM0001.dcm");
}

TEST(DicomParserTest, MetaGroupRules)
{
    // A meta group that does not start with its group length: read as explicit
    // VR little endian, whatever (0002,0010) says.
    const Encoder le{true, false};
    // The group begins at (0002,0001) instead of (0002,0000). The two version bytes need an
    // explicit length, since a C string that starts with a zero byte would come out empty.
    std::string noLength = std::string(128, '\0') + "DICM" +
                           le.element(0x0002, 0x0001, "OB", std::string("\0\1", 2)) +
                           le.element(0x0002, 0x0010, "UI", std::string(kImplicitLE), '\0') +
                           image(le, 2, 3, patternBytes(12));
    auto file = parseBytes(noLength);
    ASSERT_TRUE(file) << file.error().message();
    // The file declares implicit VR, 1.2.840.10008.1.2, yet explicit VR little endian is reported.
    // Rows coming out as 2 shows that the data set was decoded that way too.
    EXPECT_EQ((*file)->transferSyntax(), "1.2.840.10008.1.2.1");
    EXPECT_EQ((*file)->metadata().pixelFormat.rows, 2);

    // A group length that points past the end of the file.
    std::string pastEnd = part10(kExplicitLE, "");
    // Offset 140 is the preamble (128), the magic (4) and the 8-byte explicit header of the group
    // length element. Writing 0x40 and 0x01 makes the low half of the little-endian length 0x0140,
    // or 320, which reaches beyond this short file.
    pastEnd[128 + 4 + 8] = static_cast<char>(0x40);
    pastEnd[128 + 4 + 9] = static_cast<char>(0x01);
    EXPECT_EQ(kindOf(pastEnd), DicomError::Kind::unexpectedEndOfData);
}

TEST(DicomParserTest, TransferSyntaxes)
{
    // JPEG Extended, JPEG-LS lossless and deflated explicit VR are refused. The error carries the
    // UID, so it must come from the syntax check and not from reading the data set.
    for (const char* uid : {"1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.1.99"}) {
        auto result = parseBytes(part10(uid, image(Encoder{}, 2, 3, patternBytes(12))));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DicomError::unsupportedTransferSyntax(uid));
    }
    // The single fragment is just a JPEG start marker, so parsing can succeed only if it leaves
    // the frame undecoded and hands on the fragment's bytes.
    const std::string jpeg = part10("1.2.840.10008.1.2.4.70", Encoder{}.us(0x0028, 0x0010, 2) +
                                                                   Encoder{}.us(0x0028, 0x0011, 2) +
                                                                   encapsulatedPixelData(Encoder{}, {}, {"\xFF\xD8"}));
    auto compressed = parseBytes(jpeg);
    ASSERT_TRUE(compressed) << compressed.error().message();
    EXPECT_TRUE((*compressed)->isCompressed());
    EXPECT_EQ((*compressed)->transferSyntax(), "1.2.840.10008.1.2.4.70");
    EXPECT_EQ((*compressed)->pixelData().view(), "\xFF\xD8");
    EXPECT_FALSE((*compressed)->encapsulatedFrames());
}

TEST(DicomParserTest, ReadsAllThreeUncompressedLayouts)
{
    for (const auto syntax : {kExplicitLE, kImplicitLE, kExplicitBE}) {
        SCOPED_TRACE(std::string(syntax));
        const Encoder enc = encoderFor(syntax);
        // These sizes expose a wrong byte order: 512 is 0x0200 and 2 is 0x0002, so a swapped read
        // would exchange rows and columns. The product would stay the same and the 2048 bytes
        // would still fit, so both dimensions are checked separately below.
        const std::string pixels = patternBytes(512 * 2 * 2);
        const std::string dataSet = enc.element(0x0008, 0x0060, "CS", "CT") +
                                    enc.element(0x0010, 0x0010, "PN", "Doe^John") +
                                    enc.element(0x0020, 0x0013, "IS", "17") + image(enc, 512, 2, pixels);
        auto file = parseBytes(part10(syntax, dataSet));
        ASSERT_TRUE(file) << file.error().message();
        const auto& header = (*file)->metadata();
        EXPECT_EQ(header.modality, "CT");
        EXPECT_EQ(header.patientName, "Doe^John");
        EXPECT_EQ(header.instanceNumber, 17);
        EXPECT_EQ(header.pixelFormat.rows, 512);
        EXPECT_EQ(header.pixelFormat.columns, 2);
        EXPECT_EQ(header.pixelFormat.isBigEndian, syntax == kExplicitBE);
        EXPECT_FALSE((*file)->isCompressed());
        EXPECT_EQ((*file)->transferSyntax(), syntax);
        EXPECT_EQ((*file)->pixelData().view(), pixels); // file order, never swapped
    }
}

TEST(DicomParserTest, SixteenBitValuesFromBinaryOrText)
{
    // Big endian Rows stored as 0x02 0x00 are 512.
    const Encoder be{true, true};
    std::string rows = be.header(0x0028, 0x0010, "US", 2) + std::string("\x02\x00", 2);
    auto file = parseBytes(part10(kExplicitBE, rows + be.us(0x0028, 0x0011, 1) + be.us(0x0028, 0x0100, 8) +
                                                   be.header(0x7FE0, 0x0010, "OB", 512) + patternBytes(512)));
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ((*file)->metadata().pixelFormat.rows, 512);
    EXPECT_EQ((*file)->metadata().pixelFormat.bitsAllocated, 8);

    // A non-conforming explicit file writing Rows and Columns as IS text.
    const Encoder le;
    // The VR written in the file decides how a value is read: US holds two binary bytes, IS holds
    // decimal digits. A leading plus and a trailing space are accepted, so "+3 " gives 3.
    auto text = parseBytes(part10(kExplicitLE, le.element(0x0028, 0x0010, "IS", "2") +
                                                   le.element(0x0028, 0x0011, "IS", "+3 ") +
                                                   le.element(0x0028, 0x0100, "IS", "abc") +
                                                   le.header(0x7FE0, 0x0010, "OW", 6) + patternBytes(6)));
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ((*text)->metadata().pixelFormat.rows, 2);
    EXPECT_EQ((*text)->metadata().pixelFormat.columns, 3);
    // Zero replaces the 16 that a default DicomMetadata holds, and the file is still accepted with
    // six bytes for its six pixels.
    EXPECT_EQ((*text)->metadata().pixelFormat.bitsAllocated, 0); // unparsable text gives 0
}

TEST(DicomParserTest, HeaderAttributes)
{
    const Encoder enc;
    // The three UIDs have odd lengths (7, 5 and 7 characters), so they take the zero byte that
    // DICOM uses to make UI values even. The expectations hold the bare UIDs, so the parser must
    // drop it.
    const std::string dataSet =
        enc.element(0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY\\AXIAL") + enc.element(0x0008, 0x0018, "UI", "1.2.3.4", '\0') +
        enc.element(0x0008, 0x0020, "DA", "20240131") + enc.element(0x0008, 0x1030, "LO", " Head CBCT ") +
        enc.element(0x0008, 0x103E, "LO", "Volume\r\n") + enc.element(0x0010, 0x0020, "LO", "ID-77") +
        enc.element(0x0010, 0x0040, "CS", "F") + enc.element(0x0018, 0x0050, "DS", "0.3") +
        enc.element(0x0018, 0x1114, "DS", "1.1") + enc.element(0x0018, 0x1164, "DS", "0.1\\0.2") +
        enc.element(0x0020, 0x000D, "UI", "1.2.3", '\0') + enc.element(0x0020, 0x000E, "UI", "1.2.3.5", '\0') +
        enc.element(0x0020, 0x0011, "IS", "3") + enc.element(0x0020, 0x0032, "DS", "1.5\\-2\\3e1") +
        enc.element(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1") + enc.element(0x0020, 0x1041, "DS", "-12.5") +
        enc.element(0x0028, 0x0004, "CS", "monochrome1") + enc.element(0x0028, 0x0030, "DS", "0.25\\0.25\\9") +
        enc.us(0x0028, 0x0102, 0) + enc.us(0x0028, 0x0103, 1) + enc.element(0x0028, 0x0A02, "CS", "geometry") +
        enc.element(0x0028, 0x1050, "DS", "40\\400") + enc.element(0x0028, 0x1051, "DS", "350") +
        enc.element(0x0028, 0x1052, "DS", "-1024") + enc.element(0x0028, 0x1053, "DS", "2") +
        image(enc, 2, 3, patternBytes(12));
    auto file = parseBytes(part10(kExplicitLE, dataSet));
    ASSERT_TRUE(file) << file.error().message();
    const auto& h = (*file)->metadata();
    EXPECT_EQ(h.imageType, "ORIGINAL\\PRIMARY\\AXIAL");
    EXPECT_EQ(h.sopInstanceUID, "1.2.3.4");
    EXPECT_EQ(h.studyDate, "20240131");
    EXPECT_EQ(h.studyDescription, "Head CBCT");
    EXPECT_EQ(h.seriesDescription, "Volume");
    EXPECT_EQ(h.patientID, "ID-77");
    EXPECT_EQ(h.patientSex, "F");
    EXPECT_DOUBLE_EQ(h.sliceThickness, 0.3);
    EXPECT_TRUE(h.hasSliceThickness);
    EXPECT_EQ(h.radiographicMagnification, 1.1);
    EXPECT_EQ(h.imagerPixelSpacing, (Spacing2{0.1, 0.2}));
    EXPECT_EQ(h.studyInstanceUID, "1.2.3");
    EXPECT_EQ(h.seriesInstanceUID, "1.2.3.5");
    EXPECT_EQ(h.seriesNumber, 3);
    EXPECT_EQ(h.imagePosition, (core::Vec3{1.5, -2, 30}));
    EXPECT_TRUE(h.hasImagePositionPatient);
    EXPECT_EQ(h.imageOrientationRow, (core::Vec3{0, 1, 0}));
    EXPECT_EQ(h.imageOrientationCol, (core::Vec3{0, 0, -1}));
    EXPECT_TRUE(h.hasImageOrientationPatient);
    EXPECT_EQ(h.sliceLocation, -12.5);
    EXPECT_EQ(h.photometricInterpretation, "MONOCHROME1");
    EXPECT_TRUE(h.isMonochrome1);
    // The third number, 9, is ignored. A position with a surplus separator is refused instead, as
    // UnusableValuesKeepDefaults shows.
    EXPECT_EQ(h.pixelSpacing, (Spacing2{0.25, 0.25}));
    EXPECT_TRUE(h.hasPixelSpacing);
    EXPECT_EQ(h.highBit, 0);
    EXPECT_TRUE(h.pixelFormat.isSigned);
    EXPECT_EQ(h.pixelSpacingCalibrationType, "GEOMETRY");
    EXPECT_EQ(h.windowCenter, 40.0);
    EXPECT_EQ(h.windowWidth, 350.0);
    EXPECT_EQ(h.rescaleIntercept, -1024.0);
    EXPECT_EQ(h.rescaleSlope, 2.0);
}

TEST(DicomParserTest, UnusableValuesKeepDefaults)
{
    const Encoder enc;
    struct Case {
        std::string element;
        bool positionSet;
        bool spacingSet;
    };
    // A position needs exactly three finite numbers: two are too few, a trailing backslash adds an
    // empty fourth value, and inf is refused, while spaces around numbers are fine. Spacing skips
    // text that is no number, so x\0.4\0.5 yields 0.4 and 0.5, but a zero or a lone number is not
    // usable.
    const Case cases[] = {
        {enc.element(0x0020, 0x0032, "DS", "1\\2"), false, false},
        {enc.element(0x0020, 0x0032, "DS", "1\\2\\3\\"), false, false},
        {enc.element(0x0020, 0x0032, "DS", "1\\2\\inf"), false, false},
        {enc.element(0x0020, 0x0032, "DS", " 1 \\ 2\\3 "), true, false},
        {enc.element(0x0028, 0x0030, "DS", "0\\0.25"), false, false},
        {enc.element(0x0028, 0x0030, "DS", "0.5"), false, false},
        {enc.element(0x0028, 0x0030, "DS", "x\\0.4\\0.5"), false, true},
    };
    for (const auto& c : cases) {
        auto file = parseBytes(part10(kExplicitLE, c.element + image(enc, 2, 3, patternBytes(12))));
        ASSERT_TRUE(file);
        const auto& h = (*file)->metadata();
        EXPECT_EQ(h.hasImagePositionPatient, c.positionSet);
        EXPECT_EQ(h.hasPixelSpacing, c.spacingSet);
        EXPECT_EQ(h.pixelSpacing, (c.spacingSet ? Spacing2{0.4, 0.5} : Spacing2{1, 1}));
        EXPECT_EQ(h.imagePosition, (c.positionSet ? core::Vec3{1, 2, 3} : core::Vec3{}));
    }
}

TEST(DicomParserTest, NumberOfFrames)
{
    const Encoder enc;
    const std::pair<std::string, std::int64_t> cases[] = {{"1", 1}, {"0", 1}, {"-3", 1}, {"many", 1}, {"120", 120}};
    for (const auto& [text, frames] : cases) {
        // The data is sized for the expected count, 12 bytes a frame and so 1440 for 120 frames;
        // with less, the larger count would fail as truncated.
        const std::string pixels = patternBytes(12 * static_cast<std::size_t>(frames));
        auto file = parseBytes(part10(kExplicitLE, enc.element(0x0028, 0x0008, "IS", text) + image(enc, 2, 3, pixels)));
        ASSERT_TRUE(file) << text;
        EXPECT_EQ((*file)->metadata().numberOfFrames, frames) << text;
    }
}

TEST(DicomParserTest, RescaleValuesMustBeFiniteNumbers)
{
    const Encoder enc;
    // Unlike a bad position or spacing, a rescale value that is present but unusable rejects the
    // file, and an empty value counts as unusable. Slope and intercept are applied to stored
    // samples, so NaN or infinity would carry over into the results.
    const std::pair<std::string, std::string> cases[] = {
        {enc.element(0x0028, 0x1052, "DS", ""), "Rescale Intercept содержит недопустимое число"},
        {enc.element(0x0028, 0x1052, "DS", "nan"), "Rescale Intercept содержит недопустимое число"},
        {enc.element(0x0028, 0x1053, "DS", "Infinity"), "Rescale Slope содержит недопустимое число"},
        {enc.element(0x0028, 0x1053, "DS", "one"), "Rescale Slope содержит недопустимое число"},
    };
    for (const auto& [element, reason] : cases) {
        auto result = parseBytes(part10(kExplicitLE, element + image(enc, 2, 3, patternBytes(12))));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DicomError::invalidPixelData(reason));
    }
    // Absent is not the same as empty: with neither element in the file, slope 1 and intercept 0
    // leave the samples unchanged.
    auto plain = parseBytes(smallImage());
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)->metadata().rescaleIntercept, 0.0);
    EXPECT_EQ((*plain)->metadata().rescaleSlope, 1.0);
}

TEST(DicomParserTest, LaterWindowCenterWithoutNumberClearsIt)
{
    const Encoder enc;
    // Duplicate elements are out of order in a real file, but the reader keeps the later value.
    const std::string dataSet = enc.element(0x0028, 0x1050, "DS", "40\\400") + enc.element(0x0028, 0x1050, "DS", "x");
    auto file = parseBytes(part10(kExplicitLE, dataSet + image(enc, 2, 3, patternBytes(12))));
    ASSERT_TRUE(file);
    // The second element overwrites the first even though it holds no number, so the center is
    // empty and not the 40 read earlier.
    EXPECT_FALSE((*file)->metadata().windowCenter);
}

TEST(DicomParserTest, NativePixelDataAmount)
{
    const Encoder enc;
    const auto parseSized = [&](std::size_t bytes, const std::string& frames = "") {
        std::string extra = frames.empty() ? "" : enc.element(0x0028, 0x0008, "IS", frames);
        return parseBytes(part10(kExplicitLE, extra + image(enc, 512, 512, patternBytes(bytes))));
    };
    // One frame is 512 * 512 * 2 = 524288 bytes. Being 16 bytes short is tolerated, and the gap is
    // filled with zeros so that the frame has its full size.
    auto padded = parseSized(524272);
    ASSERT_TRUE(padded) << padded.error().message();
    ASSERT_EQ((*padded)->pixelData().size(), 524288u);
    EXPECT_EQ((*padded)->pixelData().view().substr(0, 524272), patternBytes(524272));
    EXPECT_EQ((*padded)->pixelData().view().substr(524272), std::string(16, '\0'));

    // DICOM values have even lengths, so 18 is the next possible shortage after 16, and it is
    // refused. The error gives the whole frames present, 0, and the frames expected, 1.
    auto shortBy18 = parseSized(524270);
    ASSERT_FALSE(shortBy18);
    EXPECT_EQ(shortBy18.error(), DicomError::truncatedPixelData(0, 1));

    // This is 2359296 bytes, four and a half frames out of ten. The half frame does not count, so
    // the error says 4 of 10.
    auto halfFrames = parseSized(524288 * 9 / 2, "10");
    ASSERT_FALSE(halfFrames);
    EXPECT_EQ(halfFrames.error(), DicomError::truncatedPixelData(4, 10));

    auto extra = parseSized(524288 + 100);
    ASSERT_TRUE(extra);
    EXPECT_EQ((*extra)->pixelData().size(), 524388u);
}

TEST(DicomParserTest, AbsurdFrameCountIsTruncatedNotAccepted)
{
    // 2^62 frames of 512 x 512 x 2 bytes cannot even be counted in 64 bits.
    const Encoder enc;
    // 2^62 * 2^19 is 2^81, which wraps to 0 in 64-bit arithmetic and would make any amount of data
    // look sufficient. The data holds one whole frame, so the error must say 1 of 2^62.
    auto result = parseBytes(part10(kExplicitLE, enc.element(0x0028, 0x0008, "IS", "4611686018427387904") +
                                                     image(enc, 512, 512, patternBytes(524288))));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), DicomError::truncatedPixelData(1, 4611686018427387904LL));
}

TEST(DicomParserTest, UnusablePixelMatrix)
{
    const Encoder enc;
    // A missing dimension appears as 0 in the reason text. The last case has no pixel element at
    // all, yet it does not give noImage as the empty data set does: with Rows and Columns present,
    // the file is treated as an image that lacks its data.
    const std::pair<std::string, std::string> cases[] = {
        {enc.header(0x7FE0, 0x0010, "OW", 1024) + patternBytes(1024), "rows=0, cols=0, bytes=1024"},
        {enc.us(0x0028, 0x0010, 4) + enc.header(0x7FE0, 0x0010, "OW", 8) + patternBytes(8), "rows=4, cols=0, bytes=8"},
        {enc.us(0x0028, 0x0010, 4) + enc.us(0x0028, 0x0011, 4), "rows=4, cols=4, bytes=0"},
    };
    for (const auto& [dataSet, reason] : cases) {
        auto result = parseBytes(part10(kExplicitLE, dataSet));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), DicomError::invalidPixelData(reason));
    }
}

TEST(DicomParserTest, SkipsSequencesAndReadsWhatFollows)
{
    for (const auto syntax : {kExplicitLE, kImplicitLE}) {
        const Encoder enc = encoderFor(syntax);
        // Undefined-length items, each with a nested defined-length sequence that
        // holds a Rows element which must not be read.
        const std::string nested = enc.sequence(0x0008, 0x1140, {enc.item(enc.us(0x0028, 0x0010, 99))});
        // The outer sequence and its items state no length, so the reader has to follow the
        // nesting to their delimiters, while the nested sequence can be passed over by its length.
        // Losing the place here would garble the image elements that follow.
        const std::string outer = enc.sequence(0x0008, 0x1115, {enc.item(nested, true), enc.item(nested, true)}, true);
        auto file = parseBytes(part10(syntax, outer + image(enc, 2, 3, patternBytes(12))));
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ((*file)->metadata().pixelFormat.rows, 2);
        EXPECT_EQ((*file)->pixelData().view(), patternBytes(12));
    }
}

TEST(DicomParserTest, SecondPixelDataWinsAndTrailingElementsAreHarmless)
{
    const Encoder enc;
    // Both pixel elements hold 12 bytes, so only the content tells them apart: the letter a marks
    // the one that must lose. (FFFC,FFFC) is DICOM's trailing padding.
    const std::string dataSet = image(enc, 2, 3, std::string(12, 'a')) + enc.header(0x7FE0, 0x0010, "OW", 12) +
                                patternBytes(12) + enc.element(0xFFFC, 0xFFFC, "OB", std::string(64, '\0'));
    auto file = parseBytes(part10(kExplicitLE, dataSet));
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)->pixelData().view(), patternBytes(12));
}

TEST(DicomParserTest, PixelDataSharesStorageOnlyWhenAskedAndLargeEnough)
{
    const Encoder enc;
    for (const std::size_t size : {4094u, 4096u}) {
        const auto data = bufferOf(part10(kExplicitLE, image(enc, 1, static_cast<std::uint16_t>(size / 2),
                                                             patternBytes(size))));
        for (const bool temporary : {false, true}) {
            auto file = DicomParser::parse(data, kUrl, temporary);
            ASSERT_TRUE(file);
            EXPECT_EQ((*file)->pixelData().view(), patternBytes(size));
            // Both conditions are needed: 4094 bytes are copied even when sharing is allowed, and
            // 4096 are copied when it is not. The content is the same either way.
            EXPECT_EQ((*file)->pixelData().sharesStorageWith(data), temporary && size >= 4096) << size;
        }
    }
}

TEST(DicomParserTest, SharedSliceRule)
{
    const auto big = bufferOf(patternBytes(10000));
    EXPECT_FALSE(DicomParser::sharedSlice(big, 100, 4095).sharesStorageWith(big));
    // The limit is inclusive and applies to the slice, not to the buffer: of the 10000 bytes, 4095
    // are copied but 4096 are shared.
    EXPECT_TRUE(DicomParser::sharedSlice(big, 100, 4096).sharesStorageWith(big));
    EXPECT_EQ(DicomParser::sharedSlice(big, 100, 4096).view(), patternBytes(10000).substr(100, 4096));
    // Only 1000 bytes remain after offset 9000, and the limit is applied to that shortened length.
    EXPECT_EQ(DicomParser::sharedSlice(big, 9000, 4096).size(), 1000u); // clamped, then copied
    const auto small = bufferOf(patternBytes(4000));
    EXPECT_FALSE(DicomParser::sharedSlice(small, 0, 4000).sharesStorageWith(small));
}

TEST(DicomParserTest, TemporaryLocations)
{
    const auto temp = std::filesystem::temp_directory_path();
    // Neither the folder nor the file is created here, so the answer must not depend on their
    // existence.
    EXPECT_TRUE(DicomParser::isAppTemporaryLocation(temp / "quor-import" / "IM1.dcm"));
    EXPECT_FALSE(DicomParser::isAppTemporaryLocation("/usr/share/doc/IM1.dcm"));
    // A sibling whose name only starts like the temporary folder is not inside it.
    EXPECT_FALSE(DicomParser::isAppTemporaryLocation(temp.string() + "-other/IM1.dcm"));
}

} // namespace
} // namespace quor::dicom
