// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/NNTDisk.h"

#include "core/Text.h"
#include "dicom/DicomWriter.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::vendor {
namespace {

// Builds NNT documents and slices byte by byte in memory and checks how NNTDisk reads, recognises
// and converts them. NntDocumentSource and SliceSource hold field values with readable defaults; a
// test changes a field, calls bytes() and passes the result on, either as a view through
// nntBytesOf or as a file in a TempDir. The record layouts live in the two bytes() methods, so the
// offsets used in the header test have to follow any change there.
std::span<const std::uint8_t> nntBytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A Unicode string record: FF FE FF, the length (FF and 16 bits when long), UTF-16LE.
std::string cstring(std::string_view utf8)
{
    // The length written below counts UTF-16 units, not bytes: "Анна" is 8 bytes of UTF-8 but 4
    // units.
    const auto units = core::utf8ToUtf16(utf8).value();
    test::Bytes out;
    out.raw("\xFF\xFE\xFF");
    // 255 itself takes the long form, because a length byte of FF is the mark that 16 bits follow.
    // 254 units still fit the short form; 300 units are written as FF 2C 01.
    if (units.size() < 0xFF)
        out.u8(static_cast<std::uint8_t>(units.size()));
    else
        out.u8(0xFF).u16(static_cast<std::uint16_t>(units.size()));
    for (const char16_t unit : units)
        out.u16(unit);
    return out.data;
}

std::string utf16(std::string_view ascii)
{
    test::Bytes out;
    for (const char c : ascii)
        out.u16(static_cast<std::uint16_t>(c));
    return out.data;
}

// Days count from 1899-12-30 and the fraction is the time of day: 45293 is 2024-01-02 and .5 is
// noon.
constexpr double scanDay = 45293.5;  // 2024-01-02 12:00 UTC
constexpr double birthDay = 29358;   // 1980-05-17

struct NntDocumentSource {
    std::string family = "  Иванова ";
    std::string given = "Анна";
    std::string sex = "F";
    bool withSex = true;
    std::string patientID = "NT-42";
    double scan = scanDay;
    std::string model = "NewTom VGi|extra";

    std::string bytes() const
    {
        test::Bytes out;
        out.raw(NNTDisk::documentSignature).zeros(40);
        out.raw("CDatiAnagraficiPaziente").raw(cstring(family)).raw(cstring(given));
        // The birth date sits after strings of varying length, so its offset moves with the names
        // before it and a reader has to walk the records.
        out.raw(cstring("a")).raw(cstring("b")).raw(cstring("c")).zeros(4).f64(birthDay);
        out.raw(cstring("d")).raw(cstring("e"));
        // Without this record, ten zero bytes stand where the sex string would start, so the
        // reader meets no string marker there.
        if (withSex)
            out.raw(cstring(sex));
        out.zeros(10).raw("CCoppiaIDPazientiDB").raw(cstring(patientID));
        out.raw("CDatiScansioneDoc").zeros(22).raw(cstring("x")).raw(cstring("y")).raw(cstring("z")).zeros(8).f64(scan);
        out.zeros(6).raw(utf16("DeviceModel_Name=" + model)).zeros(2);
        return out.data;
    }
};

struct SliceSource {
    std::uint32_t width = 3;
    std::uint32_t height = 2;
    float voxel[3] = {0.25f, 0.5f, 0.3f};
    float z = 10;
    float rotation = 1; // first matrix entry
    std::uint32_t version = 7;
    int pixelBase = 0;

    std::string pixels() const
    {
        test::Bytes out;
        for (std::uint32_t i = 0; i < width * height; ++i)
            out.u16(static_cast<std::uint16_t>(pixelBase + static_cast<int>(i)));
        return out.data;
    }

    std::string bytes() const
    {
        test::Bytes out;
        // The signature takes 13 bytes, so the version is at offset 13, the pixel byte count at 17
        // and the pixels at 21. For 3 x 2 pixels the count is 12.
        out.raw(NNTDisk::sliceSignature).u32(version).u32(width * height * 2).raw(pixels());
        out.zeros(4).u32(width).u32(height).u16(16).u16(2).zeros(2);
        out.raw(std::string_view("\xFF\xFF\x03\x00\x10\x00", 6)).raw("CParamImmagineRT");
        out.f32(voxel[0]).f32(voxel[1]).f32(voxel[2]);
        out.raw(std::string_view("\xFF\xFF\x01\x00\x11\x00", 6)).raw("CMatriceRotazione");
        // Indices 0, 4 and 8 are the diagonal of a 3 x 3 matrix, so rotation 1 gives the identity
        // and 0.99 a matrix that is slightly off.
        for (int i = 0; i < 9; ++i)
            out.f32(i == 0 ? rotation : i % 4 == 0 ? 1.0f : 0.0f);
        out.raw(std::string_view("\x03\x80", 2));
        for (int i = 0; i < 9; ++i)
            out.f32(i % 4 == 0 ? 1.0f : 0.0f);
        out.f32(z);
        return out.data;
    }
};

std::string nntDetailOf(const std::expected<std::int64_t, VendorConversionError>& result)
{
    if (result)
        return "<converted>";
    return result.error().kind() == VendorConversionError::Case::failure ? result.error().detail()
                                                                         : result.error().message();
}

TEST(NNTDiskTest, ReadsUnicodeStringRecords)
{
    std::size_t position = 0;
    const std::string shortRecord = cstring("Анна") + "tail";
    EXPECT_EQ(NNTDisk::readCString(nntBytesOf(shortRecord), position), "Анна");
    // Three marker bytes and one length byte, then four units of two bytes; the tail is left
    // unread.
    EXPECT_EQ(position, 4u + 8u);

    const std::string longText(300, 'q');
    const std::string longRecord = cstring(longText);
    position = 0;
    EXPECT_EQ(NNTDisk::readCString(nntBytesOf(longRecord), position), longText);
    EXPECT_EQ(position, longRecord.size());

    // In order: a wrong third marker byte, a text cut two bytes short, no length at all, and a
    // long form with one of its two length bytes. A failed read has to leave position where it
    // was, so another record can be tried from the same place.
    for (const std::string& bad : {std::string("\xFF\xFE\xFE\x01\x41\x00", 6), shortRecord.substr(0, 10),
                                   std::string("\xFF\xFE\xFF", 3), std::string("\xFF\xFE\xFF\xFF\x01", 5)}) {
        position = 0;
        EXPECT_FALSE(NNTDisk::readCString(nntBytesOf(bad), position));
        EXPECT_EQ(position, 0u);
    }
}

TEST(NNTDiskTest, DayCountsBecomeUTCDatesAndTimes)
{
    const auto noon = NNTDisk::dateStrings(scanDay);
    ASSERT_TRUE(noon);
    EXPECT_EQ(noon->first, "20240102");
    EXPECT_EQ(noon->second, "120000");
    EXPECT_EQ(NNTDisk::dateStrings(1)->first, "18991231");
    EXPECT_EQ(NNTDisk::dateStrings(25569.75)->second, "180000");
    // 0.5 lies before day 1 and 73051 would be 2100-01-01; both are outside the accepted range.
    // NaN compares false with any bound, so a check that merely refuses "too small" and "too
    // large" would let it through.
    for (const double invalid : {0.5, 73051.0, -3.0, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(NNTDisk::dateStrings(invalid)) << invalid;
}

TEST(NNTDiskTest, ReadsPatientScanAndModelRecords)
{
    const NntDocumentSource source;
    const auto info = NNTDisk::readDocumentInfo(nntBytesOf(source.bytes()));
    EXPECT_EQ(info.familyName, "Иванова");
    EXPECT_EQ(info.givenName, "Анна");
    EXPECT_EQ(info.sex, "F");
    EXPECT_EQ(info.birthDate, "19800517");
    EXPECT_EQ(info.patientID, "NT-42");
    EXPECT_EQ(info.studyDate, "20240102");
    EXPECT_EQ(info.studyTime, "120000");
    // The stamp is the bit pattern of the scan day, so two scans at different times of one day get
    // different stamps.
    EXPECT_EQ(info.studyStamp, std::bit_cast<std::uint64_t>(scanDay));
    EXPECT_EQ(info.model, "NewTom VGi");

    NntDocumentSource noSex;
    noSex.withSex = false;
    // A scan day with no valid date leaves date, time and stamp empty or zero; the other records
    // are still read.
    noSex.scan = 0.5;
    noSex.patientID = std::string(70, '7');
    noSex.model = std::string(80, 'M'); // no terminator within 64 units
    const auto partial = NNTDisk::readDocumentInfo(nntBytesOf(noSex.bytes()));
    EXPECT_EQ(partial.sex, "");
    EXPECT_EQ(partial.familyName, "Иванова");
    EXPECT_EQ(partial.birthDate, "19800517");
    EXPECT_EQ(partial.patientID, std::string(64, '7'));
    EXPECT_EQ(partial.studyDate, "");
    EXPECT_EQ(partial.studyTime, "");
    EXPECT_EQ(partial.studyStamp, 0u);
    EXPECT_EQ(partial.model, std::string(64, 'M'));

    // A model text that runs to the end of the file.
    const std::string cutModel = std::string(NNTDisk::documentSignature) + utf16("DeviceModel_Name=VG");
    EXPECT_EQ(NNTDisk::readDocumentInfo(nntBytesOf(cutModel)).model, "VG");
    EXPECT_EQ(NNTDisk::readDocumentInfo(nntBytesOf(std::string(NNTDisk::documentSignature))), NNTDisk::DocumentInfo{});
}

TEST(NNTDiskTest, RecognisesSliceFilesAndCompanions)
{
    // The letter after the dot may be in either case and two digits are too few, while the stem
    // has to match in case as well.
    EXPECT_TRUE(NNTDisk::isSliceFileName("name.a001", "name"));
    EXPECT_TRUE(NNTDisk::isSliceFileName("name.A1234", "name"));
    EXPECT_FALSE(NNTDisk::isSliceFileName("name.a01", "name"));
    EXPECT_FALSE(NNTDisk::isSliceFileName("name.b001", "name"));
    EXPECT_FALSE(NNTDisk::isSliceFileName("other.a001", "name"));
    EXPECT_FALSE(NNTDisk::isSliceFileName("Name.a001", "name"));
    EXPECT_FALSE(NNTDisk::isSliceFileName("name.a00x", "name"));

    const quor::test::TempDir dir;
    const auto document = dir.write("name.vdh", NntDocumentSource().bytes());
    dir.write("plain.vdh", "not a document");
    EXPECT_TRUE(NNTDisk::detect(document));
    EXPECT_FALSE(NNTDisk::detect(dir / "plain.vdh"));
    // A name counts as a companion when a real document with the same stem lies beside it. That is
    // why plain.a001 is refused: plain.vdh exists but is not detected. The companion files are not
    // created here, so the answer rests on the name and its neighbour.
    EXPECT_FALSE(NNTDisk::isCompanionFile(document));
    EXPECT_TRUE(NNTDisk::isCompanionFile(dir / "name.a001"));
    EXPECT_TRUE(NNTDisk::isCompanionFile(dir / "name.txt"));
    EXPECT_FALSE(NNTDisk::isCompanionFile(dir / "plain.a001"));
    EXPECT_FALSE(NNTDisk::isCompanionFile(dir / "name"));
}

TEST(NNTDiskTest, ConvertsSlicesSortedByTheirOrdinal)
{
    const quor::test::TempDir dir;
    const auto document = dir.write("study/name.vdh", NntDocumentSource().bytes());
    // Listed in any order; written in the order of their stored ordinals 10, 11, 12.
    const std::vector<std::pair<std::string, float>> files{{"name.a003", 10}, {"name.a001", 12}, {"name.a002", 11}};
    for (const auto& [name, z] : files) {
        SliceSource slice;
        slice.z = z;
        slice.pixelBase = static_cast<int>(z) * 100;
        dir.write("study/" + name, slice.bytes());
    }
    dir.write("study/name.a01", "ignored");
    dir.write("study/other.a001", "ignored");

    const auto converted = NNTDisk::convert(document, dir / "out");
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(*converted, 3);
    // The seed joins the document's stem, the scan stamp, the slice count, columns x rows and both
    // names. Changing a part or the order gives the same study other UIDs.
    const std::string base = dicom::derivedDicomUID("name|" + std::to_string(std::bit_cast<std::uint64_t>(scanDay))
                                             + "|3|3x2|Иванова|Анна");
    for (int k = 0; k < 3; ++k) {
        const auto file = quor::test::WrittenFile::parse(test::readBytes(dir / "out" / ("NNT0000" + std::to_string(k + 1) + ".dcm")));
        SliceSource expected;
        expected.pixelBase = (10 + k) * 100;
        // A row is 3 pixels of 2 bytes, so bytes 6 to 11 are the second stored row. For k = 0 the
        // output must hold 1003, 1004, 1005, then 1000, 1001, 1002.
        const auto stored = expected.pixels();
        // The file keeps the bottom row first: the rows come out reversed.
        EXPECT_EQ(file.pixels(), stored.substr(6, 6) + stored.substr(0, 6)) << k;
        // The voxel size is stored as a float, so the expected value widens 0.3f and does not use
        // 0.3. The in-plane origin centres the slice: -(3 x 0.25) / 2 = -0.375 and -(2 x 0.5) / 2
        // = -0.5.
        const std::string z = dicom::formatDecimalString(static_cast<double>(0.3f) * (10 + k));
        EXPECT_EQ(file.text(0x00200032), "-0.375\\-0.5\\" + z);
        EXPECT_EQ(file.text(0x00201041), z);
        EXPECT_EQ(file.text(0x00080018), base + ".4." + std::to_string(k + 1));
    }
    const auto first = quor::test::WrittenFile::parse(test::readBytes(dir / "out/NNT00001.dcm"));
    const std::vector<std::pair<std::uint32_t, std::string>> values{
        {0x00080020, "20240102"}, {0x00080030, "120000"},     {0x00080070, "NNT"},
        {0x0008103E, "Диск NNTViewer"}, {0x00081090, "NewTom VGi"}, {0x00100010, "Иванова^Анна"},
        {0x00100020, "NT-42"},    {0x00100030, "19800517"},   {0x00100040, "F"},
        {0x00280030, "0.5\\0.25"}, {0x00281050, "1048"},      {0x00281051, "4096"},
        {0x00281052, "-1000"},    {0x00281053, "1"}};
    for (const auto& [tag, value] : values)
        EXPECT_EQ(first.text(tag), value) << std::hex << tag;
    EXPECT_EQ(first.us(0x00280010), 2);
    EXPECT_EQ(first.us(0x00280011), 3);
    test::expectIndependentReadersAccept(dir / "out/NNT00002.dcm", dir.path());

    // A second run must give the same bytes, so nothing in a slice may depend on the clock, the
    // output path or a random value.
    ASSERT_TRUE(NNTDisk::convert(document, dir / "again"));
    EXPECT_EQ(test::readBytes(dir / "out/NNT00003.dcm"), test::readBytes(dir / "again/NNT00003.dcm"));
}

TEST(NNTDiskTest, RefusesIrregularOrForeignSlices)
{
    struct Case {
        std::string name;
        std::vector<SliceSource> slices;
        std::string detail;
    };
    const auto stack = [](std::initializer_list<float> ordinals) {
        std::vector<SliceSource> slices;
        for (const float z : ordinals) {
            SliceSource slice;
            slice.z = z;
            slices.push_back(slice);
        }
        return slices;
    };
    // The edits after this table pick cases by index, so a new row belongs at the end. Equal steps
    // are not enough: 0, 2, 4 is refused, while 10 to 13 passes, so the step must be 1 but the
    // first ordinal need not be 0. In 0, 1.2, 2 the ends fit and the middle is 0.2 off.
    std::vector<Case> cases{
        {"one slice", stack({0}), "в документе нет срезов"},
        {"step two", stack({0, 2, 4}), "неровный шаг срезов"},
        {"off the line", stack({0, 1.2f, 2}), "неровный шаг срезов"},
        {"voxel size", stack({0, 1, 2}), "срезы разного размера"},
        {"width", stack({0, 1}), "срезы разного размера"},
        {"rotated", stack({0, 1}), "объём повёрнут"},
        {"version", stack({0, 1}), "другая версия формата"},
        {"voxel range", stack({0, 1}), "другая версия формата"},
        {"ordinals from ten", stack({10, 11, 12, 13}), "<converted>"},
    };
    cases[3].slices[1].voxel[0] = 0.2f;
    cases[4].slices[1].width = 4;
    cases[5].slices[0].rotation = 0.99f;
    cases[6].slices[1].version = 8;
    cases[7].slices[0].voxel[2] = 6;
    // All slices get the same 6, so they agree in size and the refusal has to come from the range
    // check.
    for (auto& slice : cases[7].slices)
        slice.voxel[2] = 6;

    for (const auto& [name, slices, detail] : cases) {
        const quor::test::TempDir dir;
        const auto document = dir.write("d.vdh", NntDocumentSource().bytes());
        for (std::size_t i = 0; i < slices.size(); ++i)
            dir.write("d.a00" + std::to_string(i + 1), slices[i].bytes());
        EXPECT_EQ(nntDetailOf(NNTDisk::convert(document, dir / "out")), detail) << name;
        if (detail != "<converted>") {
            EXPECT_FALSE(std::filesystem::exists(dir / "out")) << name;
        }
    }
}

TEST(NNTDiskTest, HeaderChecksAndShortPixelData)
{
    const SliceSource good;
    const std::string bytes = good.bytes();
    // The block starts after the 12 pixel bytes and is 153 bytes long, so first(20) and first(152)
    // below are each one byte short. Both views point into bytes, which has to outlive them.
    const auto header = nntBytesOf(bytes).first(21);
    const auto block = nntBytesOf(bytes).subspan(21 + 12);
    ASSERT_TRUE(NNTDisk::parseSliceHeader(header, block));
    EXPECT_EQ(NNTDisk::parseSliceHeader(header.first(20), block).error().detail(), "другая версия формата");
    EXPECT_EQ(NNTDisk::parseSliceHeader(header, block.first(152)).error().detail(), "другая версия формата");
    std::string wrongSize = bytes;
    wrongSize[17] = 13; // P no longer width x height x 2
    EXPECT_EQ(NNTDisk::parseSliceHeader(nntBytesOf(wrongSize).first(21), block).error().detail(), "другая версия формата");
    std::string wrongClass = bytes;
    // Block offset 30 is the seventh letter of CParamImmagineRT, which follows 24 bytes of other
    // fields.
    wrongClass[21 + 12 + 30] = 'X';
    EXPECT_EQ(NNTDisk::parseSliceHeader(header, nntBytesOf(wrongClass).subspan(21 + 12)).error().detail(),
              "другая версия формата");

    // A header claiming pixels beyond the end of the file is not a slice.
    const quor::test::TempDir dir;
    std::string claimsMore = bytes.substr(0, 21);
    // The count becomes 2147483647 in a file of 21 bytes, so it has to be compared with the file
    // size before it serves as an offset.
    claimsMore[17] = static_cast<char>(0xFF);
    claimsMore[18] = static_cast<char>(0xFF);
    claimsMore[19] = static_cast<char>(0xFF);
    claimsMore[20] = static_cast<char>(0x7F);
    EXPECT_EQ(NNTDisk::readSliceHeader(dir.write("huge.a001", claimsMore)).error().detail(), "другая версия формата");

    auto slice = NNTDisk::readSliceHeader(dir.write("s.a001", bytes));
    ASSERT_TRUE(slice);
    // The header comes from a whole file and is then pointed at a copy with 4 of the 12 pixel
    // bytes, as if the file had been cut between the two reads.
    slice->url = dir.write("cut.a001", bytes.substr(0, 25));
    EXPECT_EQ(NNTDisk::readSlicePixels(*slice).error().detail(), "срез обрезан");
}

} // namespace
} // namespace quor::vendor
