// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/MoritaVolume.h"

#include "dicom/DicomWriter.h"
#include "vendor/VendorVolumeWriter.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

namespace quor::vendor {
namespace {

// Builds synthetic volume files and checks how MoritaVolume detects them, maps device values,
// reads study data and writes DICOM slices. VolumeSource turns its fields into file bytes, and
// tests alter one field or one piece of this calibrated header to provoke a given refusal.
// Expected pixels are computed from VolumeSource::sample and MoritaVolume::valueTable, so the
// conversion test relies on the table test for the mapping itself.
const std::string calibratedHeader = R"(<JmHeader><tfXGridSize value="0.2"/><tfYGridSize value="0.25"/>)"
                                     R"(<tfZGridSize value="0.3"/><tfA value="1"/><tfB value="0"/>)"
                                     R"(<tfSystemV2HuSlope value="1"/><tfSystemV2HuIntercept value="-1000"/></JmHeader>)";

struct VolumeSource {
    std::string version = "JmVolumeVersion=1";
    std::string header = calibratedHeader;
    std::string arrayType = "CArray3D";
    // First and last index of each axis, both inclusive and possibly negative. The conversion test
    // shows that the starts also shift the slice positions.
    std::array<std::int32_t, 6> ranges{-1, 1, 4, 5, 10, 13}; // X = 3, Y = 2, Z = 4
    int extraBytes = 0;                                     // negative cuts the voxels short

    // The + 1 counts both ends: 10 to 13 gives 4.
    int size(std::size_t axis) const { return ranges[2 * axis + 1] - ranges[2 * axis] + 1; }
    // The indices count from 0, whatever the ranges say. Within a slice of the test volumes the
    // values are distinct: at k = 0 they are 1000, 1010, 1100, 1110, 1200 and 1210.
    static std::int16_t sample(int i, int j, int k) { return static_cast<std::int16_t>(1000 + 100 * i + 10 * j + k); }

    std::string bytes() const
    {
        test::Bytes out;
        // The three texts each carry their own length in front, and their order is fixed.
        for (const auto* text : {&version, &header, &arrayType})
            out.i32(static_cast<std::int32_t>(text->size())).raw(*text);
        for (const auto range : ranges)
            out.i32(range);
        const int x = size(0), y = size(1), z = size(2);
        // Z runs fastest, so one slice is scattered over the file: its sample (i, j) is number (i
        // * y + j) * z + k. A converter has to gather it from there.
        for (int i = 0; i < x; ++i)
            for (int j = 0; j < y; ++j)
                for (int k = 0; k < z; ++k)
                    out.u16(static_cast<std::uint16_t>(sample(i, j, k)));
        if (extraBytes > 0)
            out.zeros(static_cast<std::size_t>(extraBytes));
        // The value is negated before the cast, so -1 removes one byte and leaves the last sample
        // incomplete.
        if (extraBytes < 0)
            out.data.resize(out.data.size() - static_cast<std::size_t>(-extraBytes));
        return out.data;
    }
};

std::string moritaDetailOf(const std::expected<std::int64_t, VendorConversionError>& result)
{
    if (result)
        return "<converted>";
    return result.error().kind() == VendorConversionError::Case::failure ? result.error().detail()
                                                                         : result.error().message();
}

TEST(MoritaVolumeTest, DetectsVolumeFilesByExtensionAndVersionText)
{
    const quor::test::TempDir dir;
    // 17 is the length of the version text, so this start is consistent.
    const std::string start = test::Bytes().i32(17).raw("JmVolumeVersion=2").data;
    EXPECT_TRUE(MoritaVolume::detect(dir.write("a.vol", start)));
    // Detection ignores the stated length and needs no version number after the equals sign.
    EXPECT_TRUE(MoritaVolume::detect(dir.write("b.VOL", test::Bytes().i32(999).raw("JmVolumeVersion=").data)));
    EXPECT_FALSE(MoritaVolume::detect(dir.write("c.dat", start)));
    // 4 length bytes and 15 characters, which ends just before the equals sign.
    EXPECT_FALSE(MoritaVolume::detect(dir.write("d.vol", start.substr(0, 19))));
    // The version text is case-sensitive, unlike the extension.
    EXPECT_FALSE(MoritaVolume::detect(dir.write("e.vol", test::Bytes().i32(17).raw("JmVolumeVersioN=1").data)));
    EXPECT_FALSE(MoritaVolume::detect(dir / "missing.vol"));
    // Detected, but version 2 is another variant.
    EXPECT_EQ(moritaDetailOf(MoritaVolume::convert(dir / "a.vol", dir / "out")), "другая версия формата");
}

TEST(MoritaVolumeTest, RecognisesCompanionFilesBelowAStudyFolder)
{
    const quor::test::TempDir dir;
    EXPECT_TRUE(MoritaVolume::isCompanionFile(dir.write("P_1.SL/a.pak", "x")));
    // The case of the folder suffix and of the file extension does not matter.
    EXPECT_TRUE(MoritaVolume::isCompanionFile(dir.write("P_1.sl/CT/x/b.DAT", "x")));
    // Two folders between the study folder and the file are accepted; the next case has three and
    // is refused.
    EXPECT_TRUE(MoritaVolume::isCompanionFile(dir.write("P_1.SL/a/b/c.jmd", "x")));
    EXPECT_FALSE(MoritaVolume::isCompanionFile(dir.write("P_1.SL/a/b/c/d.csv", "x")));
    EXPECT_FALSE(MoritaVolume::isCompanionFile(dir.write("P_1.SL/a.txt", "x")));
    EXPECT_FALSE(MoritaVolume::isCompanionFile(dir.write("plain/a.pak", "x")));
}

TEST(MoritaVolumeTest, ValueTableMapsDeviceValuesToShiftedHounsfieldUnits)
{
    // The index is the raw 16-bit pattern, read as a signed number, and the result is the
    // Hounsfield value plus 1024, limited to 0 to 65535. Raw 1000 gives 1000 - 1000 + 1024 = 1024.
    const auto table = MoritaVolume::valueTable(1, 0, 1, -1000);
    EXPECT_EQ(table[0x8000], 0);       // -32768: no data
    EXPECT_EQ(table[0], 24);           // -1000 HU
    EXPECT_EQ(table[40000], 0);        // read as -25536
    EXPECT_EQ(table[1000], 1024);      // 0 HU
    const auto halves = MoritaVolume::valueTable(0.5, 0, 1, 0);
    EXPECT_EQ(halves[1], 1025);        // 0.5 rounds away from zero
    // Rounding has to come before the shift: -0.5 becomes -1 and then 1023, while rounding 1023.5
    // would give 1024.
    EXPECT_EQ(halves[0xFFFF], 1023);   // -0.5 too
    const auto steep = MoritaVolume::valueTable(100, 0, 1, 0);
    // 3276700 is cut to the largest 16-bit value; the next case, -3276700, is cut to 0.
    EXPECT_EQ(steep[32767], 65535);
    EXPECT_EQ(steep[0x8001], 0);
}

TEST(MoritaVolumeTest, RefusesBrokenOrUncalibratedFiles)
{
    const auto withHeader = [](std::string header) {
        VolumeSource source;
        source.header = std::move(header);
        return source;
    };
    // Replaces the first match. The text must contain it, because std::string::replace throws when
    // find returns npos.
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    std::vector<std::pair<VolumeSource, std::string>> cases;
    VolumeSource longer, shorter, arrayType, flat, huge;
    longer.extraBytes = 1;
    shorter.extraBytes = -1;
    arrayType.arrayType = "CArray2D";
    // A single X position, 0 to 0, is too flat to count as a volume.
    flat.ranges = {0, 0, 0, 3, 0, 3};
    // 0 to 4096 is 4097 positions, as both ends count.
    huge.ranges = {0, 4096, 0, 3, 0, 3};
    // One byte too many gives the same message as one too few, so the size has to match exactly.
    cases.emplace_back(longer, "файл обрезан");
    cases.emplace_back(shorter, "файл обрезан");
    cases.emplace_back(arrayType, "другая версия формата");
    cases.emplace_back(flat, "другая версия формата");
    cases.emplace_back(huge, "другая версия формата");
    cases.emplace_back(withHeader(replace(calibratedHeader, R"(<tfZGridSize value="0.3"/>)", "")), "другая версия формата");
    cases.emplace_back(withHeader(replace(calibratedHeader, "0.25", "6")), "другая версия формата");
    // A zero or missing calibration value has its own message, apart from the one for a missing or
    // implausible grid size.
    cases.emplace_back(withHeader(replace(calibratedHeader, R"(tfA value="1")", R"(tfA value="0")")),
                       "нет пересчёта в единицы Хаунсфилда");
    cases.emplace_back(withHeader(replace(calibratedHeader, R"(<tfB value="0"/>)", "")),
                       "нет пересчёта в единицы Хаунсфилда");
    cases.emplace_back(withHeader(replace(calibratedHeader, R"(HuSlope value="1")", R"(HuSlope value="0")")),
                       "нет пересчёта в единицы Хаунсфилда");
    for (const auto& [source, detail] : cases) {
        const auto bytes = source.bytes();
        const auto layout = MoritaVolume::readLayout(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        // Stops the test on an unexpected success, because error() must not be called on a result
        // that holds a value.
        ASSERT_FALSE(layout) << detail;
        EXPECT_EQ(layout.error().detail(), detail);
    }
    // A text length beyond the file or above 1 MiB.
    const auto badLength = test::Bytes().i32(17).raw("JmVolumeVersion=1").i32(2 << 20).raw("<h/>").data;
    EXPECT_FALSE(MoritaVolume::readLayout(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(badLength.data()), badLength.size())));
}

TEST(MoritaVolumeTest, ConvertsInChunksWithTheRightSliceLayout)
{
    const quor::test::TempDir dir;
    VolumeSource source;
    source.ranges = {-1, 1, 4, 5, 10, 79}; // X = 3 rows, Y = 2 columns, Z = 70 slices
    // There is no ver_ctrl.txt here, so the name, date and time come from the folder name.
    const auto volumeFile = dir.write("PAT_20240102101500.SL/CT/volume.vol", source.bytes());
    const auto output = dir / "out";
    const auto converted = MoritaVolume::convert(volumeFile, output);
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(*converted, 70);
    EXPECT_TRUE(std::filesystem::exists(output / "MOR00070.dcm"));
    EXPECT_FALSE(std::filesystem::exists(output / "MOR00071.dcm"));

    // The part from PAT to the 14 digits is the study key that the folder name yields, with an
    // empty middle field for the missing patient ID.
    const std::string base = dicom::derivedDicomUID("morita|PAT||20240102101500|20240102|3x2x70|1.0|0.0");
    const auto table = MoritaVolume::valueTable(1, 0, 1, -1000);
    // Slices 31 and 32 lie on both sides of the first chunk border, and 69 is the last slice of
    // the short chunk.
    for (const int k : {0, 6, 31, 32, 69}) { // across the chunks of 32, 32 and 6
        const auto file = quor::test::WrittenFile::parse(test::readBytes(output / VendorVolumeWriter::sliceFileName(VendorFormat::morita, k + 1)));
        EXPECT_EQ(file.text(0x00200013), std::to_string(k + 1));
        EXPECT_EQ(file.text(0x00080018), base + ".4." + std::to_string(k + 1));
        test::Bytes expected;
        // X gives the rows and Y the columns, so i is the outer loop.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j)
                expected.u16(table[static_cast<std::uint16_t>(VolumeSource::sample(i, j, k))]);
        EXPECT_EQ(file.pixels(), expected.data) << k;
        // Z starts at index 10, so the first slice lies at 0.3 * 10 = 3. In the plane the axes
        // swap: Y start 4 * 0.25 gives the 1, and X start -1 * 0.2 gives the -0.2.
        const auto z = dicom::formatDecimalString(0.3 * (10 + k));
        EXPECT_EQ(file.text(0x00200032), "1\\-0.2\\" + z);
    }
    const auto first = quor::test::WrittenFile::parse(test::readBytes(output / "MOR00001.dcm"));
    EXPECT_EQ(first.us(0x00280010), 3);
    EXPECT_EQ(first.us(0x00280011), 2);
    // The intercept of -1024 undoes the shift of the value table: a stored 24 reads as -1000.
    const std::vector<std::pair<std::uint32_t, std::string>> values{
        {0x00080020, "20240102"}, {0x00080030, "101500"},   {0x00080070, "J. Morita"},
        {0x0008103E, "Снимок J. Morita"}, {0x00100010, "PAT"}, {0x00100020, ""},
        {0x00280030, "0.2\\0.25"}, {0x00180050, "0.3"},     {0x00281052, "-1024"}};
    for (const auto& [tag, value] : values)
        EXPECT_EQ(first.text(tag), value) << std::hex << tag;
    EXPECT_FALSE(first.has(0x00081090));
    test::expectIndependentReadersAccept(output / "MOR00007.dcm", dir.path());

    // A second run must give identical bytes, so nothing in a slice may depend on the time or on
    // chance. Slice 33 opens the second chunk.
    ASSERT_TRUE(MoritaVolume::convert(volumeFile, dir / "again"));
    EXPECT_EQ(test::readBytes(output / "MOR00033.dcm"), test::readBytes(dir / "again/MOR00033.dcm"));
}

TEST(MoritaVolumeTest, StudyInfoFromVersionControlFileAndFolderName)
{
    const auto fromFolder = MoritaVolume::studyInfoFrom(std::nullopt, "PAT_20240102101500.SL");
    EXPECT_EQ(fromFolder, (MoritaVolume::StudyInfo{"PAT", "", "20240102", "101500", "PAT||20240102101500"}));

    // Windows-1251: "Иванов" and "Пётр".
    const std::string cp1251 = "PatientStdFamilyName = \"\xC8\xE2\xE0\xED\xEE\xE2\"\r\n"
                               "PatientStdGivenName=\"\xCF\xB8\xF2\xF0\"\n\n"
                               "PatientID=\" 77 \"\rCTTaskID=\"T1\"\nCTTaskID=\"T2\"\n"
                               "PhotoDate=\"202401021015\"\nBroken line without quotes\n";
    const auto fromFile = MoritaVolume::studyInfoFrom(cp1251, "X_20230101000000.SL");
    // The last CTTaskID wins and becomes the study key. The incomplete PhotoDate leaves date and
    // time empty; the date in the folder name does not step in.
    EXPECT_EQ(fromFile, (MoritaVolume::StudyInfo{"Иванов^Пётр", "77", "", "", "T2"}));

    const auto nameOnly = MoritaVolume::studyInfoFrom("PatientName=\"Smith\"\n", "study.SL");
    // Without a CTTaskID the key is made of name, ID and date, and the empty parts keep their
    // separators.
    EXPECT_EQ(nameOnly, (MoritaVolume::StudyInfo{"Smith", "", "", "", "Smith||"}));

    const quor::test::TempDir dir;
    dir.write("S_1.SL/ver_ctrl.txt", "PatientName=\"Ann\"\nPhotoDate=\"20240102101500\"\n");
    // Takes the path of the volume and finds ver_ctrl.txt in the study folder above CT. All 14
    // digits are present this time, so they split into date and time.
    const auto read = MoritaVolume::readStudyInfo(dir / "S_1.SL/CT/v.vol");
    EXPECT_EQ(read, (MoritaVolume::StudyInfo{"Ann", "", "20240102", "101500", "Ann||20240102101500"}));
}

} // namespace
} // namespace quor::vendor
