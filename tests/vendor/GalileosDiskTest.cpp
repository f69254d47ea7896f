// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/GalileosDisk.h"

#include "dicom/DicomWriter.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

namespace quor::vendor {
namespace {

// The tests build small GALILEOS volumes on disk, a gzipped XML-like header plus gzipped 16-bit
// slices, and run detection, header parsing, inflation and conversion to DICOM on them. Helpers
// produce the header text and pixels from the dimensions, so a test can recompute the expected
// pixels instead of storing them. Failures are compared by their Russian detail text, and several
// checks also require that a refused conversion leaves no output folder.
constexpr std::string_view otherVersionText = "другая версия формата";

// The three voxel sizes differ, so a mix-up of axes shows in the converted tags. An empty time
// stamp omits its tag altogether.
std::string headerText(int x, int y, int z, std::string_view timeStamp = "")
{
    std::string text = "<FBPParams><VolSizeX>" + std::to_string(x) + "</VolSizeX><VolSizeY>" + std::to_string(y)
        + "</VolSizeY><VolSizeZ>" + std::to_string(z)
        + "</VolSizeZ><VoxelSizeX>0.25</VoxelSizeX><VoxelSizeY>0.5</VoxelSizeY><VoxelSizeZ>0.3</VoxelSizeZ>";
    if (!timeStamp.empty())
        text += "<TimeStamp>" + std::string(timeStamp) + "</TimeStamp>";
    return text + "<Other>ignored</Other></FBPParams>";
}

// Values encode slice and position: pixel 0 of slice 1 is 1100, pixel 5 is 1105. Slices of up to
// 100 pixels share no values, so a slice in the wrong place is noticed.
std::string slicePixels(int x, int y, int k)
{
    test::Bytes pixels;
    for (int i = 0; i < x * y; ++i)
        pixels.u16(static_cast<std::uint16_t>(1000 + 100 * k + i));
    return pixels.data;
}

// A volume folder "<folder>/x_vol_0" with a header and slices 0 ... z-1.
std::filesystem::path writeVolume(const quor::test::TempDir& dir, const std::string& folder, int x, int y, int z,
                                  std::string_view timeStamp = "")
{
    // The header carries the same name as its folder and the slices add "_k" to it; detection and
    // slice lookup depend on this naming. The returned header path is what convert takes.
    const std::string volume = folder + "/x_vol_0/";
    const auto header = dir.write(volume + "x_vol_0", test::gzip(headerText(x, y, z, timeStamp)));
    for (int k = 0; k < z; ++k)
        dir.write(volume + "x_vol_0_" + std::to_string(k), test::gzip(slicePixels(x, y, k)));
    return header;
}

// Folds the outcome into one string so a test needs a single comparison: a marker on success, the
// bare detail for a failure, and the full message for other error kinds.
std::string failureDetail(const std::expected<std::int64_t, VendorConversionError>& result)
{
    if (result)
        return "<converted>";
    return result.error().kind() == VendorConversionError::Case::failure ? result.error().detail()
                                                                         : result.error().message();
}

TEST(GalileosDiskTest, DetectsHeaderFilesNamedLikeTheirVolumeFolder)
{
    const quor::test::TempDir dir;
    // The text inside is an unfinished header, so detection must rest on the names and the gzip
    // form, not on a full parse.
    const auto gz = test::gzip("<FBPParams>");
    EXPECT_TRUE(GalileosDisk::detect(dir.write("x_vol_0/x_vol_0", gz)));
    // The number is taken after the last "_vol_", so the name before it may contain the same
    // marker.
    EXPECT_TRUE(GalileosDisk::detect(dir.write("a_vol_b_vol_12/a_vol_b_vol_12", gz)));
    EXPECT_FALSE(GalileosDisk::detect(dir.write("other/x_vol_0", gz)));
    // The name must end in digits: a trailing letter or a missing number rules the file out.
    EXPECT_FALSE(GalileosDisk::detect(dir.write("x_vol_0a/x_vol_0a", gz)));
    EXPECT_FALSE(GalileosDisk::detect(dir.write("x_vol_/x_vol_", gz)));
    EXPECT_FALSE(GalileosDisk::detect(dir.write("y_vol_1/y_vol_1", "plain text")));
    EXPECT_FALSE(GalileosDisk::detect(dir / "missing_vol_1" / "missing_vol_1"));
}

TEST(GalileosDiskTest, RecognisesCompanionFiles)
{
    const quor::test::TempDir dir;
    const auto header = writeVolume(dir, "disk", 2, 2, 2);
    // The header is the volume's entry point and so is not its own companion.
    EXPECT_FALSE(GalileosDisk::isCompanionFile(header));
    EXPECT_TRUE(GalileosDisk::isCompanionFile(dir / "disk/x_vol_0/x_vol_0_1"));
    // A file that shares the volume's "x_" prefix is claimed even though it is no slice; one
    // without the prefix is not.
    EXPECT_TRUE(GalileosDisk::isCompanionFile(dir.write("disk/x_vol_0/x_notes.txt", "n")));
    EXPECT_FALSE(GalileosDisk::isCompanionFile(dir.write("disk/x_vol_0/other.txt", "n")));
    EXPECT_TRUE(GalileosDisk::isCompanionFile(dir.write("disk/patient.gwg", "GWG1 and more")));
    EXPECT_FALSE(GalileosDisk::isCompanionFile(dir.write("disk/other.GWG", "GWG2")));
    // Without an accepted header beside them, look-alike files are not claimed.
    EXPECT_FALSE(GalileosDisk::isCompanionFile(dir.write("plain_vol_3/plain_vol_3_0", "x")));
}

TEST(GalileosDiskTest, ConvertsAVolumeIntoOrderedCTSlices)
{
    const quor::test::TempDir dir;
    // The exam folder's name is skipped for the patient name, which comes from "Case12" above it.
    const auto header = writeVolume(dir, "Case12/GWG20190314-1205", 3, 2, 4, "201903141205");
    const auto output = dir / "out";
    const auto converted = GalileosDisk::convert(header, output);
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(*converted, 4);

    // The UID seed joins the volume name, the raw time stamp and the dimensions, so the same
    // source yields the same UIDs.
    const std::string base = dicom::derivedDicomUID("galileos|x_vol_0|201903141205|3x2x4");
    for (int k = 0; k < 4; ++k) {
        // Source slices count from 0, while output files and instance numbers count from 1. The
        // fixed zeros suit single-digit numbers, enough for four slices.
        const auto name = "GAL0000" + std::to_string(k + 1) + ".dcm";
        const auto file = quor::test::WrittenFile::parse(test::readBytes(output / name));
        EXPECT_EQ(file.pixels(), slicePixels(3, 2, k)) << name;
        EXPECT_EQ(file.text(0x00200013), std::to_string(k + 1));
        EXPECT_EQ(file.text(0x00080018), base + ".4." + std::to_string(k + 1));
        // Centred in x and y, starting half the depth below the origin.
        const std::string z = k == 0 ? "-0.6" : k == 1 ? "-0.3" : k == 2 ? "0" : "0.3";
        EXPECT_EQ(file.text(0x00200032), "-0.375\\-0.5\\" + z);
        EXPECT_EQ(file.text(0x00201041), z);
    }
    const auto first = quor::test::WrittenFile::parse(test::readBytes(output / "GAL00001.dcm"));
    // The twelve-digit stamp splits into a date and a time, with seconds filled in as 00. DICOM
    // pixel spacing lists the row distance first, hence y (0.5) before x (0.25).
    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {0x00080020, "20190314"}, {0x00080030, "120500"},  {0x00080070, "Sirona"},
        {0x0008103E, "Диск GALILEOS"}, {0x00081090, "GALILEOS"}, {0x00100010, "Case12"},
        {0x00100020, ""},         {0x00180050, "0.3"},     {0x00280030, "0.5\\0.25"},
        {0x00281050, "1024"},     {0x00281051, "4096"},    {0x00281052, "-1024"},
        {0x00281053, "1"},        {0x0020000E, base + ".2"},
    };
    for (const auto& [tag, value] : expected)
        EXPECT_EQ(first.text(tag), value) << std::hex << tag;
    // Rows come from the y size and columns from the x size.
    EXPECT_EQ(first.us(0x00280010), 2);
    EXPECT_EQ(first.us(0x00280011), 3);
    test::expectIndependentReadersAccept(output / "GAL00001.dcm", dir.path());

    // The same source converts to the same bytes.
    ASSERT_TRUE(GalileosDisk::convert(header, dir / "again"));
    for (const char* name : {"GAL00001.dcm", "GAL00004.dcm"})
        EXPECT_EQ(test::readBytes(output / name), test::readBytes(dir / "again" / name));
}

TEST(GalileosDiskTest, SlicesMustBeExactlyZeroToDepthMinusOne)
{
    const quor::test::TempDir dir;
    const auto header = writeVolume(dir, "disk", 2, 2, 3);
    dir.write("disk/x_vol_0/x_vol_0_notes", "ignored");
    ASSERT_TRUE(GalileosDisk::convert(header, dir / "ok")) << "a non-numbered side file is ignored";

    // Depth 3 allows indices 0 to 2, so a slice 3 is one too many; it gets the same message as a
    // missing slice.
    dir.write("disk/x_vol_0/x_vol_0_3", test::gzip(slicePixels(2, 2, 3)));
    EXPECT_EQ(failureDetail(GalileosDisk::convert(header, dir / "extra")), "не хватает срезов");
    EXPECT_FALSE(std::filesystem::exists(dir / "extra"));

    // The extra slice goes first, so the gap at index 1 is the one thing wrong in the next
    // attempt.
    std::filesystem::remove(dir / "disk/x_vol_0/x_vol_0_3");
    std::filesystem::remove(dir / "disk/x_vol_0/x_vol_0_1");
    EXPECT_EQ(failureDetail(GalileosDisk::convert(header, dir / "missing")), "не хватает срезов");

    // Leading zeros are read as the number: x_vol_0_001 is slice 1.
    dir.write("disk/x_vol_0/x_vol_0_001", test::gzip(slicePixels(2, 2, 1)));
    const auto converted = GalileosDisk::convert(header, dir / "zeros");
    ASSERT_TRUE(converted) << converted.error().message();
    // Slice 1 becomes the second output file, so its pixels are looked up in GAL00002.
    EXPECT_EQ(quor::test::WrittenFile::parse(test::readBytes(dir / "zeros/GAL00002.dcm")).pixels(), slicePixels(2, 2, 1));
}

TEST(GalileosDiskTest, RefusesHeadersOfAnotherVariant)
{
    // Covers text before the root tag, a space before a number, sizes 1 and 4097, missing voxel
    // sizes, and voxel sizes of 5.01 and nan. The position for each edit is found in a second,
    // identical headerText call, since the string being changed is a temporary.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<Other>" + headerText(2, 2, 2), std::string(otherVersionText)},
        {headerText(2, 2, 2).replace(headerText(2, 2, 2).find("<VolSizeX>2<"), 12, "<VolSizeX> 2<"),
         std::string(otherVersionText)},
        {headerText(1, 2, 2), std::string(otherVersionText)},
        {headerText(4097, 2, 2), std::string(otherVersionText)},
        {"<FBPParams><VolSizeX>2</VolSizeX><VolSizeY>2</VolSizeY><VolSizeZ>2</VolSizeZ></FBPParams>",
         std::string(otherVersionText)},
        {headerText(2, 2, 2).replace(headerText(2, 2, 2).find("0.25"), 4, "5.01"), std::string(otherVersionText)},
        {headerText(2, 2, 2).replace(headerText(2, 2, 2).find("0.25"), 4, "nan"), std::string(otherVersionText)},
    };
    for (const auto& [text, detail] : cases) {
        const auto header = GalileosDisk::parseHeader(text);
        // The check must stop the test here, because reading error() from a successful result is
        // undefined.
        ASSERT_FALSE(header) << text;
        EXPECT_EQ(header.error().detail(), detail) << text;
    }
    // Three different sizes reveal swapped axes.
    const auto good = GalileosDisk::parseHeader(headerText(512, 400, 300, "2019"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->volSizeX, 512);
    EXPECT_EQ(good->volSizeY, 400);
    EXPECT_EQ(good->volSizeZ, 300);
    EXPECT_DOUBLE_EQ(good->voxelSizeY, 0.5);
    EXPECT_EQ(good->timeStamp, "2019");
    // A leading plus is accepted, although a leading space is refused above.
    ASSERT_TRUE(GalileosDisk::parseHeader(headerText(2, 2, 2).replace(headerText(2, 2, 2).find("<VolSizeX>2<"), 12,
                                                                        "<VolSizeX>+2<")));
}

TEST(GalileosDiskTest, InflationRefusesOversizedOrMisshapenStreams)
{
    const quor::test::TempDir dir;
    // A header that inflates past 1 MiB is refused before it is parsed.
    const auto big = dir.write("big_vol_0/big_vol_0", test::gzip(headerText(2, 2, 2) + std::string(2 << 20, ' ')));
    EXPECT_EQ(failureDetail(GalileosDisk::convert(big, dir / "o1")), "срез не распаковывается");
    // A zlib (not gzip) stream is refused.
    const std::string zlibStream("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    const auto raw = dir.write("z_vol_0/z_vol_0", zlibStream);
    EXPECT_EQ(failureDetail(GalileosDisk::convert(raw, dir / "o2")), "срез не распаковывается");

    const auto expected = std::size_t{8};
    const auto oneMore = test::gzip(std::string(9, 'a'));
    const auto oneLess = test::gzip(std::string(7, 'a'));
    const auto twoMore = test::gzip(std::string(10, 'a'));
    // The span only views the string, so the string must outlive its use; a temporary lasts just
    // until the end of the full expression.
    const auto asBytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    // With 8 bytes expected, 9 or 7 are reported as a wrong length, while 10 already count as a
    // stream that cannot be unpacked.
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(oneMore), expected).error().detail(), "срез обрезан");
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(oneLess), expected).error().detail(), "срез обрезан");
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(twoMore), expected).error().detail(), "срез не распаковывается");
    const auto exact = GalileosDisk::gunzip(asBytes(test::gzip(std::string(8, 'a'))), expected);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 8u);
    // Without an expected length the limit is 1 MiB exactly.
    const auto atLimit = test::gzip(std::string(GalileosDisk::maxHeaderBytes, 'h'));
    const auto overLimit = test::gzip(std::string(GalileosDisk::maxHeaderBytes + 1, 'h'));
    ASSERT_TRUE(GalileosDisk::gunzip(asBytes(atLimit), std::nullopt));
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(atLimit), std::nullopt)->size(), GalileosDisk::maxHeaderBytes);
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(overLimit), std::nullopt).error().detail(), "срез не распаковывается");
    // A gzip header alone takes ten bytes, so twelve leave at most two of compressed data and no
    // trailer.
    const std::string cut = test::gzip(std::string(8, 'a')).substr(0, 12);
    EXPECT_EQ(GalileosDisk::gunzip(asBytes(cut), expected).error().detail(), "срез не распаковывается");
}

TEST(GalileosDiskTest, ASliceOfTheWrongLengthStopsTheConversionWithoutLeftovers)
{
    const quor::test::TempDir dir;
    const auto header = writeVolume(dir, "disk", 2, 2, 5);
    // A 2x2 slice is 8 bytes and the extra "x" makes it 9. Slices 0 to 2 are good, so the error
    // lies behind valid data and nothing of them may remain.
    dir.write("disk/x_vol_0/x_vol_0_3", test::gzip(slicePixels(2, 2, 3) + "x"));
    EXPECT_EQ(failureDetail(GalileosDisk::convert(header, dir / "out")), "срез обрезан");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    // The full message wraps the same detail in a sentence for the user.
    const auto message = GalileosDisk::convert(header, dir / "out").error().message();
    EXPECT_EQ(message, "Снимок с диска Sirona GALILEOS не прочитан: срез обрезан. Попросите клинику записать снимок в DICOM.");
}

TEST(GalileosDiskTest, TenDigitTimeStampWritesNoDateButStillSeedsTheUIDs)
{
    const quor::test::TempDir dir;
    // Ten digits stop at the hour. Date and time are then both left empty rather than half filled,
    // while the UID seed still takes the stamp as written.
    const auto header = writeVolume(dir, "disk", 2, 2, 2, "2019031412");
    ASSERT_TRUE(GalileosDisk::convert(header, dir / "out"));
    const auto file = quor::test::WrittenFile::parse(test::readBytes(dir / "out/GAL00001.dcm"));
    EXPECT_EQ(file.text(0x00080020), "");
    EXPECT_EQ(file.text(0x00080030), "");
    EXPECT_EQ(file.text(0x0020000D), dicom::derivedDicomUID("galileos|x_vol_0|2019031412|2x2x2") + ".1");
}

TEST(GalileosDiskTest, PatientNameComesFromTheFolderAboveTheExamFolders)
{
    EXPECT_EQ(GalileosDisk::patientName("/data/Case12/GWG20190314-1205"), "Case12");
    // Nested exam folders are all skipped, and a trailing slash does not matter.
    EXPECT_EQ(GalileosDisk::patientName("/data/Case12/GWG20190314-1205/GWG20190315-0800/"), "Case12");
    EXPECT_EQ(GalileosDisk::patientName("/data/Иванов И.И."), "Иванов И.И.");
    // General-purpose folders, the root and a UUID-named import folder yield no name. The last
    // path resolves ".." first and ends at Desktop.
    for (const char* folder : {"/home/u/Documents", "/tmp", "/", "/cache/imports",
                               "/cache/imports/0B8E2F4C-6B1D-4E55-9A4B-1E0F6D3C2A19", "/data/GWG20190314-1205/../Desktop"})
        EXPECT_FALSE(GalileosDisk::patientName(folder)) << folder;
    // The first match wins, and a tag that is never closed gives no value.
    EXPECT_EQ(GalileosDisk::tagText("A", "<A>1</A><A>2</A>"), "1");
    EXPECT_FALSE(GalileosDisk::tagText("A", "<A>1"));
}

} // namespace
} // namespace quor::vendor
