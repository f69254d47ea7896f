// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomError.h"
#include "dicom/TransferSyntax.h"

#include <gtest/gtest.h>

namespace quor::dicom {
namespace {

// Pins the exact Russian sentences that DicomError produces and the results of the transfer syntax
// lookups. The error tests build values through the static factories, then read them back as text,
// as a kind and as a typed payload. The lookup tests pass UID strings to two free functions, one
// giving a display name and the other the decoding flags or nothing. The cases share no state, so
// they can run in any order. A change of wording in the library has to be repeated in the table
// here.
const char* const kTruncatedAdvice =
    ". Скорее всего, снимок недокачан или архив повреждён — попросите прислать его заново.";

TEST(DicomErrorTest, SentencesOfEveryCase)
{
    struct Case {
        DicomError error;
        std::string sentence;
    };
    const Case cases[] = {
        {DicomError::notADicomFile("/data/scans/IM0001.dcm"), "Файл не является DICOM: IM0001.dcm"},
        {DicomError::unsupportedTransferSyntax("1.2.840.10008.1.2.4.80"),
         "DICOM в формате JPEG-LS (1.2.840.10008.1.2.4.80) пока не поддерживается. "
         "Попросите экспорт в виде «несжатый DICOM»."},
        {DicomError::unsupportedTransferSyntax("1.2.840.10008.1.2.4.51"),
         "DICOM в формате JPEG Extended (1.2.840.10008.1.2.4.51) пока не поддерживается. "
         "Попросите экспорт в виде «несжатый DICOM»."},
        {DicomError::unsupportedTransferSyntax("1.2.3.4"),
         "DICOM в формате 1.2.3.4 (1.2.3.4) пока не поддерживается. "
         "Поддерживаются: несжатый DICOM, JPEG/JPEG 2000 (Lossless и Baseline), RLE."},
        {DicomError::missingRequiredTag(0x0028, 0x0010), "Нет обязательного тэга (0028,0010)"},
        {DicomError::missingRequiredTag(0x7FE0, 0x0010), "Нет обязательного тэга (7FE0,0010)"},
        {DicomError::missingRequiredTag(0x00ab, 0x000c), "Нет обязательного тэга (00AB,000C)"},
        {DicomError::invalidPixelData("rows=0, cols=0, bytes=1024"),
         "Некорректные пиксельные данные: rows=0, cols=0, bytes=1024"},
        {DicomError::readFailed("/x/slice.dcm", std::make_error_code(std::errc::permission_denied)),
         "Не удалось прочитать slice.dcm: отказано в доступе"},
        {DicomError::readFailed("/x/slice.dcm", std::string("диск отключён")),
         "Не удалось прочитать slice.dcm: диск отключён"},
        {DicomError::noImage("/x/DICOMDIR"), "Служебный файл DICOM без изображения: DICOMDIR"},
        {DicomError::truncatedPixelData(0, 1), std::string("Файл снимка обрезан: изображение неполное") + kTruncatedAdvice},
        {DicomError::truncatedPixelData(37, 120),
         std::string("Файл снимка обрезан: целых кадров 37 из 120") + kTruncatedAdvice},
        {DicomError::unexpectedEndOfData(), "Файл оборван: данные закончились раньше времени"},
    };
    for (const auto& c : cases) {
        // Both accessors must give the same text. EXPECT rather than ASSERT lets the loop go on,
        // so one run reports all the sentences that differ.
        EXPECT_EQ(c.error.message(), c.sentence);
        EXPECT_EQ(c.error.errorDescription(), c.sentence);
    }
}

TEST(DicomErrorTest, KindFollowsCaseOrderAndPayloadsAreReadable)
{
    EXPECT_EQ(DicomError::notADicomFile("a").kind(), DicomError::Kind::notADicomFile);
    EXPECT_EQ(DicomError::unexpectedEndOfData().kind(), DicomError::Kind::unexpectedEndOfData);
    const auto truncated = DicomError::truncatedPixelData(4, 10);
    EXPECT_EQ(truncated.kind(), DicomError::Kind::truncatedPixelData);
    // as<T>() gives a null pointer when the error holds another payload, as the InvalidPixelData
    // query below shows. The ASSERT stops the test before the next line would dereference null.
    ASSERT_NE(truncated.as<DicomError::TruncatedPixelData>(), nullptr);
    EXPECT_EQ(truncated.as<DicomError::TruncatedPixelData>()->framesPresent, 4);
    EXPECT_EQ(truncated.as<DicomError::InvalidPixelData>(), nullptr);
    const auto failed = DicomError::readFailed("/a/b.dcm", std::make_error_code(std::errc::no_such_file_or_directory));
    // An error_code is compared with a std::errc condition here, so the match is by meaning and
    // not by a platform's raw number.
    EXPECT_EQ(failed.as<DicomError::ReadFailed>()->underlying, std::errc::no_such_file_or_directory);
    // Equality is by value: a copy, payload included, equals its source. Other tests rely on this
    // when they compare whole errors.
    const auto copy = failed;
    EXPECT_EQ(copy, failed);
}

TEST(TransferSyntaxTest, DisplayNamesMatchWholeStrings)
{
    // The two uncompressed little-endian syntaxes have no display name, so their UID comes back
    // unchanged.
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.1"), "1.2.840.10008.1.2.1");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2"), "1.2.840.10008.1.2");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.2"), "Big Endian");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.4.57"), "JPEG Lossless");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.4.70"), "JPEG Lossless");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.4.91"), "JPEG 2000");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.5"), "RLE Lossless");
    // "...4.5" is a prefix of the known "...4.50", and the next UID extends it by ".1". Both must
    // come back as they are, which a prefix or substring match would break.
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.4.5"), "1.2.840.10008.1.2.4.5");
    EXPECT_EQ(transferSyntaxName("1.2.840.10008.1.2.4.50.1"), "1.2.840.10008.1.2.4.50.1");
}

TEST(TransferSyntaxTest, AcceptsExactlyTheNineSyntaxes)
{
    // The nine are the six compressed syntaxes looped over below plus implicit little endian,
    // explicit little endian and explicit big endian.
    EXPECT_EQ(acceptedTransferSyntaxes().size(), 9u);
    // The lookup does not trim: explicit little endian with one trailing space is refused, so
    // padding has to be removed before the call.
    for (const char* rejected : {"1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81",
                                 "1.2.840.10008.1.2.1.99", "1.2.840.10008.1.2.1 ", ""})
        EXPECT_FALSE(acceptedTransferSyntax(rejected)) << rejected;
    const auto implicitVR = acceptedTransferSyntax("1.2.840.10008.1.2");
    ASSERT_TRUE(implicitVR);
    EXPECT_FALSE(implicitVR->explicitVR);
    const auto bigEndian = acceptedTransferSyntax("1.2.840.10008.1.2.2");
    ASSERT_TRUE(bigEndian);
    EXPECT_TRUE(bigEndian->bigEndian && bigEndian->explicitVR && !bigEndian->compressed);
    for (const char* compressed : {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70",
                                   "1.2.840.10008.1.2.4.90", "1.2.840.10008.1.2.4.91", "1.2.840.10008.1.2.5"}) {
        const auto info = acceptedTransferSyntax(compressed);
        ASSERT_TRUE(info) << compressed;
        EXPECT_TRUE(info->compressed && info->explicitVR && !info->bigEndian);
    }
}

} // namespace
} // namespace quor::dicom
