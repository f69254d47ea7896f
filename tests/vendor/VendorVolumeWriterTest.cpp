// SPDX-License-Identifier: LicenseRef-Quor
#include "vendor/VendorVolumeWriter.h"

#include "core/MappedFile.h"
#include "core/Text.h"
#include "dicom/DicomParser.h"
#include "vendor/GalileosDisk.h"
#include "vendor/NNTDisk.h"
#include "dicom/DicomWriter.h"
#include "support/TempDir.h"
#include "support/VendorTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace quor::vendor {
namespace {

// Checks VendorVolumeWriter from the bytes of one slice up to a whole series on disk, together
// with the source-file helpers and the error sentences. sampleVolume and samplePixels supply a
// small volume, and sliceOf turns them into one parsed slice without touching the disk. Tests that
// write follow the writer's life: create, writeSlice for each slice, then finish. A writer
// destroyed without a successful finish removes what it made, so some tests give it a block of its
// own and look at the folder afterwards.
VendorVolume sampleVolume()
{
    VendorVolume volume;
    volume.format = VendorFormat::morita;
    volume.uidSeed = "morita|task|20240102|3x2x4|1.0|0.0";
    volume.rows = 2;
    volume.columns = 3;
    volume.rowSpacingMM = 0.25;
    volume.columnSpacingMM = 0.125;
    volume.sliceSpacingMM = 0.3;
    volume.windowCenter = 1024;
    volume.windowWidth = 4096;
    volume.rescaleIntercept = -1024;
    volume.rescaleSlope = 1;
    volume.seriesDescription = "Снимок J. Morita";
    volume.patientName = "Петров^Иван";
    volume.studyDate = "20240102";
    volume.studyTime = "101500";
    volume.manufacturer = "J. Morita";
    volume.patientID = "P-17";
    return volume;
}

// 12 bytes are 2 rows of 3 pixels at 2 bytes each, the size sampleVolume needs. The sum is cut to
// a byte, so seeds above 244 wrap round to 0.
std::vector<std::uint8_t> samplePixels(std::uint8_t seed)
{
    std::vector<std::uint8_t> pixels(12);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(seed + i);
    return pixels;
}

quor::test::WrittenFile sliceOf(const VendorVolume& volume, std::int64_t n, const std::array<double, 3>& position)
{
    const auto uids = VendorVolumeUIDs::fromSeed(volume.uidSeed);
    const auto bytes = VendorVolumeWriter::sliceFileData(volume, uids, n, position, samplePixels(1));
    return quor::test::WrittenFile::parse(std::string(bytes.begin(), bytes.end()));
}

TEST(VendorVolumeWriterTest, SliceDataSetHoldsTheFrameValuesInTagOrder)
{
    const auto volume = sampleVolume();
    const auto file = sliceOf(volume, 7, {-12.5, 3, 0.9});
    const std::string base = dicom::derivedDicomUID(volume.uidSeed);

    EXPECT_TRUE(std::is_sorted(file.order.begin(), file.order.end()));
    // The file meta header and the data set (0x00080018 below) must carry the same instance UID:
    // the seed's base, .4. and the slice number. The suffixes .1, .2 and .3 belong to the study,
    // the series and the frame of reference.
    EXPECT_EQ(file.text(0x00020003), base + ".4.7");
    EXPECT_EQ(file.text(0x00020013), "QUOR");
    // 0x00280030 lists the row spacing before the column spacing; the two differ in sampleVolume,
    // so a swap shows here.
    const std::vector<std::pair<std::uint32_t, std::string>> expected{
        {0x00080005, "ISO_IR 192"},      {0x00080008, "DERIVED\\SECONDARY\\AXIAL"},
        {0x00080016, std::string(dicom::ctImageStorageUID)},
        {0x00080018, base + ".4.7"},     {0x00080020, "20240102"},
        {0x00080030, "101500"},          {0x00080060, "CT"},
        {0x00080070, "J. Morita"},       {0x0008103E, "Снимок J. Morita"},
        {0x00100010, "Петров^Иван"},     {0x00100020, "P-17"},
        {0x00180050, "0.3"},             {0x00185100, "HFS"},
        {0x0020000D, base + ".1"},       {0x0020000E, base + ".2"},
        {0x00200011, "1"},               {0x00200013, "7"},
        {0x00200032, "-12.5\\3\\0.9"},   {0x00200037, "1\\0\\0\\0\\1\\0"},
        {0x00200052, base + ".3"},       {0x00201041, "0.9"},
        {0x00280004, "MONOCHROME2"},     {0x00280030, "0.25\\0.125"},
        {0x00281050, "1024"},            {0x00281051, "4096"},
        {0x00281052, "-1024"},           {0x00281053, "1"},
    };
    for (const auto& [tag, value] : expected)
        EXPECT_EQ(file.text(tag), value) << std::hex << tag;
    const std::vector<std::pair<std::uint32_t, std::uint16_t>> numbers{
        {0x00280002, 1}, {0x00280010, 2}, {0x00280011, 3}, {0x00280100, 16},
        {0x00280101, 16}, {0x00280102, 15}, {0x00280103, 0}};
    for (const auto& [tag, value] : numbers)
        EXPECT_EQ(file.us(tag), value) << std::hex << tag;
    EXPECT_EQ(file.elements.at(0x7FE00010).first, "OW");
    const auto pixels = samplePixels(1);
    EXPECT_EQ(file.pixels(), std::string(pixels.begin(), pixels.end()));
    EXPECT_FALSE(file.has(0x00081090)); // no model name: absent, not empty
}

TEST(VendorVolumeWriterTest, MissingValuesOfRequiredAttributesAreWrittenEmpty)
{
    auto volume = sampleVolume();
    volume.patientName.clear();
    volume.studyDate.clear();
    volume.studyTime.clear();
    volume.manufacturer.clear();
    volume.patientID.clear();
    volume.modelName = "GALILEOS";
    const auto file = sliceOf(volume, 1, {0, 0, 0});
    // These tags have to exist even when the value is unknown, so an empty source text gives an
    // element of length zero. The model name follows another rule: it is left out when empty.
    for (const std::uint32_t tag : {0x00080020u, 0x00080030u, 0x00080050u, 0x00080070u, 0x00080090u, 0x00100010u,
                                    0x00100020u, 0x00100030u, 0x00100040u, 0x00180060u, 0x00200010u, 0x00200012u,
                                    0x00200060u, 0x00201040u}) {
        ASSERT_TRUE(file.has(tag)) << std::hex << tag;
        EXPECT_TRUE(file.elements.at(tag).second.empty()) << std::hex << tag;
    }
    EXPECT_EQ(file.text(0x00081090), "GALILEOS");
}

TEST(VendorVolumeWriterTest, SourceTextsAreCleanedAndCutAtCharacterBoundaries)
{
    auto volume = sampleVolume();
    std::string longName;
    for (int i = 0; i < 40; ++i)
        longName += "Ж"; // 80 bytes
    volume.patientName = longName;
    volume.patientID = "ID\\with\ttab";
    volume.seriesDescription = std::string(70, 'x');
    volume.manufacturer = "Завод " + longName;
    const auto file = sliceOf(volume, 1, {0, 0, 0});

    const auto name = file.text(0x00100010);
    EXPECT_EQ(name.size(), 64u);
    EXPECT_TRUE(core::isValidUtf8(name));
    // A backslash separates values in DICOM text, so one left in the ID would split it in two, and
    // the tab is a control character. Each becomes a space.
    EXPECT_EQ(file.text(0x00100020), "ID with tab");
    EXPECT_EQ(file.text(0x0008103E), std::string(64, 'x'));
    const auto maker = file.text(0x00080070);
    // The first word and its space take 11 bytes, so byte 64 falls inside a letter: 11 + 26 x 2 =
    // 63. The length is therefore checked as a limit, not as an exact number.
    EXPECT_LE(maker.size(), 64u);
    EXPECT_TRUE(core::isValidUtf8(maker));
}

TEST(VendorVolumeWriterTest, FileNamesFollowEachFormatsPattern)
{
    EXPECT_EQ(VendorVolumeWriter::sliceFileName(VendorFormat::galileos, 1), "GAL00001.dcm");
    EXPECT_EQ(VendorVolumeWriter::sliceFileName(VendorFormat::inVivo, 12), "INV00012.dcm");
    EXPECT_EQ(VendorVolumeWriter::sliceFileName(VendorFormat::morita, 7), "MOR00007.dcm");
    // Numbers are padded to five digits, and a sixth digit widens the name; cutting it would let
    // two slices share a file.
    EXPECT_EQ(VendorVolumeWriter::sliceFileName(VendorFormat::nnt, 123456), "NNT123456.dcm");
}

TEST(VendorVolumeWriterTest, WritesSlicesAndSameSourceGivesSameBytes)
{
    const quor::test::TempDir dir;
    for (const char* name : {"first", "second"}) {
        auto writer = VendorVolumeWriter::create(sampleVolume(), dir / name / "deep");
        ASSERT_TRUE(writer) << writer.error().message();
        for (std::int64_t n = 1; n <= 3; ++n)
            ASSERT_TRUE(writer->writeSlice(n, {0, 0, 0.3 * static_cast<double>(n)}, samplePixels(static_cast<std::uint8_t>(n))));
        // finish returns the number of slices written and makes them stay: the files are read
        // below after the writer is gone.
        EXPECT_EQ(writer->finish(), 3);
    }
    for (const char* file : {"MOR00001.dcm", "MOR00002.dcm", "MOR00003.dcm"}) {
        const auto first = test::readBytes(dir / "first" / "deep" / file);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first, test::readBytes(dir / "second" / "deep" / file));
    }
    // What the writer puts on disk is exactly the slice file's bytes.
    const auto volume = sampleVolume();
    // The loop above computed this position as 0.3 x 2, which is exactly the double 0.6 because
    // doubling changes just the exponent. Slice 3 would not do, as 0.3 x 3 is not the double 0.9.
    const auto expected = VendorVolumeWriter::sliceFileData(volume, VendorVolumeUIDs::fromSeed(volume.uidSeed), 2,
                                                            {0, 0, 0.6}, samplePixels(2));
    EXPECT_EQ(test::readBytes(dir / "first/deep/MOR00002.dcm"), std::string(expected.begin(), expected.end()));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "first" / "deep"))
        ++entries;
    EXPECT_EQ(entries, 3u); // no temporary files left
}

TEST(VendorVolumeWriterTest, FailureLeavesNoHalfWrittenSeries)
{
    const quor::test::TempDir dir;
    const auto output = dir / "out";
    {
        auto writer = VendorVolumeWriter::create(sampleVolume(), output);
        ASSERT_TRUE(writer);
        for (std::int64_t n = 1; n <= 4; ++n)
            ASSERT_TRUE(writer->writeSlice(n, {0, 0, 0}, samplePixels(0)));
        // A folder where slice 5 should go makes its write fail.
        std::filesystem::create_directory(output / "MOR00005.dcm");
        const auto failed = writer->writeSlice(5, {0, 0, 0}, samplePixels(0));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), VendorConversionError::Case::fileSystem);
        EXPECT_EQ(failed.error().operation(), VendorConversionError::Operation::writeFile);
        // rfind with start 0 tests for a prefix; the text after it describes the system's error
        // and is left open.
        EXPECT_EQ(failed.error().message().rfind("Не удалось записать файл «MOR00005.dcm»: ", 0), 0u)
            << failed.error().message();
        // A failed write does not clean up by itself: the earlier slices stay until the writer is
        // destroyed.
        EXPECT_TRUE(std::filesystem::exists(output / "MOR00004.dcm"));
    }
    EXPECT_FALSE(std::filesystem::exists(output)); // the writer made it, so it goes

    // In a folder that existed before, only the writer's own files are removed.
    const auto existing = dir / "existing";
    std::filesystem::create_directory(existing);
    const auto keep = dir.write("existing/keep.txt", "x");
    {
        auto writer = VendorVolumeWriter::create(sampleVolume(), existing);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeSlice(1, {0, 0, 0}, samplePixels(0)));
    }
    EXPECT_TRUE(std::filesystem::exists(keep));
    EXPECT_FALSE(std::filesystem::exists(existing / "MOR00001.dcm"));
}

TEST(VendorVolumeWriterTest, OutputFolderThatCannotBeMadeIsAFileSystemError)
{
    const quor::test::TempDir dir;
    // A regular file stands where a parent folder is needed, so creation fails whatever rights the
    // user has.
    const auto blocker = dir.write("file", "x");
    const auto writer = VendorVolumeWriter::create(sampleVolume(), blocker / "out");
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error().operation(), VendorConversionError::Operation::createFolder);
    EXPECT_EQ(writer.error().message(), "Не удалось создать папку «out»: путь ведёт не в папку.");
}

TEST(VendorVolumeWriterTest, FailureSentencesCarryEachConvertersPrefix)
{
    const std::vector<std::pair<VendorFormat, std::string>> cases{
        {VendorFormat::galileos, "Снимок с диска Sirona GALILEOS не прочитан: "},
        {VendorFormat::inVivo, "Снимок InVivo (Anatomage) не прочитан: "},
        {VendorFormat::morita, "Снимок J. Morita (OneVolumeViewer) не прочитан: "},
        {VendorFormat::nnt, "Снимок с диска NNTViewer (NewTom, MyRay) не прочитан: "},
    };
    for (const auto& [format, prefix] : cases) {
        EXPECT_EQ(VendorConversionError::failure(format, "не хватает срезов").message(),
                  prefix + "не хватает срезов. Попросите клинику записать снимок в DICOM.");
    }
    // The error code is made by hand, so the full-disk sentence is tested without filling a disk.
    // The path is shortened to its file name.
    const auto full = VendorConversionError::fileSystem(VendorFormat::nnt, VendorConversionError::Operation::writeFile,
                                                        "/x/NNT00001.dcm", std::make_error_code(std::errc::no_space_on_device));
    EXPECT_EQ(full.message(), "Не удалось записать файл «NNT00001.dcm»: на диске не хватает места.");
}

// A source that another program shortens while slices are read from it reads as
// zeros past its new end: the writer refuses to keep such a volume.
TEST(VendorVolumeWriterTest, SourceThatShrankWhileReadFailsTheVolume)
{
    const quor::test::TempDir dir;
    const auto sourcePath = dir / "source.raw";
    {
        // The stream is a temporary that closes at the end of the statement, so all 65536 bytes
        // are in the file before it is mapped.
        std::ofstream(sourcePath, std::ios::binary) << std::string(16 * 4096, '\x11');
    }
    auto source = core::MappedFile::open(sourcePath);
    ASSERT_TRUE(source);
    {
        auto writer = VendorVolumeWriter::create(sampleVolume(), dir / "out");
        ASSERT_TRUE(writer);
        // The pixels written below come from samplePixels, so this call is what ties the writer to
        // the mapped file and lets finish notice that it shrank.
        writer->watchSource(*source);
        ASSERT_TRUE(writer->writeSlice(1, {0, 0, 0}, samplePixels(1)));
        // The slice is already written when the file is cut, so writeSlice succeeds and the loss
        // has to be reported by finish.
        std::filesystem::resize_file(sourcePath, 4096);
        // Offset 32768 lies whole pages past the new end at 4096. Bytes in the rest of the last
        // page would read as zero without a fault and so would not show the loss. Storing into a
        // volatile keeps the compiler from dropping the read.
        volatile std::uint8_t sink = (*source)->data()[8 * 4096]; // a read past the new end
        (void)sink;
        const auto finished = writer->finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().message(),
                  VendorConversionError::fileSystem(VendorFormat::morita, VendorConversionError::Operation::readSource,
                                                    sourcePath, core::MappedFile::shrunkError())
                      .message());
    } // the unfinished writer removes what it wrote
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

TEST(VendorVolumeWriterTest, IndependentReadersAcceptSliceFiles)
{
    const quor::test::TempDir dir;
    // Changing the format also changes the file name, GAL00001.dcm beside MOR00001.dcm, so both
    // volumes can be written to one folder.
    auto minimal = sampleVolume();
    minimal.format = VendorFormat::galileos;
    minimal.patientName.clear();
    minimal.studyDate.clear();
    minimal.studyTime.clear();
    minimal.patientID.clear();
    for (const auto& volume : {sampleVolume(), minimal}) {
        auto writer = VendorVolumeWriter::create(volume, dir.path());
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->writeSlice(1, {-10, -20, 5}, samplePixels(3)));
        writer->finish();
        test::expectIndependentReadersAccept(dir / VendorVolumeWriter::sliceFileName(volume.format, 1), dir.path());
    }
}

TEST(VendorVolumeWriterTest, PipesNamedLikeSourceFilesNeverBlock)
{
    const quor::test::TempDir dir;
    const auto pipe = dir / "x_vol_0" / "x_vol_0_1";
    std::filesystem::create_directories(pipe.parent_path());
    // Opening a pipe for reading normally waits until someone opens it for writing. No one does
    // here, so a plain blocking open in the calls below would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(fileStartsWith(pipe, "\x1F\x8B"));
    EXPECT_FALSE(readFilePrefix(pipe, 4));
    EXPECT_EQ(mapSourceFile(pipe).error(), std::make_error_code(std::errc::invalid_argument));
    EXPECT_EQ(mapSourceFile(dir.path()).error(), std::make_error_code(std::errc::is_a_directory));

    // A GALILEOS volume whose slice 1 is a pipe stops with a file-system error.
    dir.write("x_vol_0/x_vol_0", test::gzip("<FBPParams><VolSizeX>2</VolSizeX><VolSizeY>2</VolSizeY><VolSizeZ>2</VolSizeZ>"
                                            "<VoxelSizeX>1</VoxelSizeX><VoxelSizeY>1</VoxelSizeY><VoxelSizeZ>1</VoxelSizeZ>"));
    // Slice 0 is whole, 2 x 2 pixels of 2 bytes, so the pipe in place of slice 1 is what stops the
    // conversion. The output folder must be gone all the same.
    dir.write("x_vol_0/x_vol_0_0", test::gzip(std::string(8, '\0')));
    const auto galileos = GalileosDisk::convert(dir / "x_vol_0/x_vol_0", dir / "out");
    ASSERT_FALSE(galileos);
    EXPECT_EQ(galileos.error().kind(), VendorConversionError::Case::fileSystem);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));

    const auto slice = NNTDisk::readSliceHeader(pipe);
    ASSERT_FALSE(slice);
    // The kind is fileSystem and not failure: the file could not be read, so the error says
    // nothing about its format.
    EXPECT_EQ(slice.error().kind(), VendorConversionError::Case::fileSystem);
}

TEST(VendorVolumeWriterTest, OurReaderReadsTheSlicesBack)
{
    const quor::test::TempDir dir;
    auto writer = VendorVolumeWriter::create(sampleVolume(), dir.path());
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->writeSlice(2, {-12.5, 3, 0.6}, samplePixels(9)));
    writer->finish();
    const auto path = dir / "MOR00002.dcm";
    const auto bytes = core::MappedFile::readWhole(path);
    ASSERT_TRUE(bytes);
    const auto file = dicom::DicomParser::parse(*bytes, path, false);
    ASSERT_TRUE(file) << file.error().message();
    const auto& metadata = (*file)->metadata();
    EXPECT_EQ((*file)->transferSyntax(), "1.2.840.10008.1.2.1");
    EXPECT_EQ(metadata.patientName, "Петров^Иван");
    EXPECT_EQ(metadata.patientID, "P-17");
    EXPECT_EQ(metadata.modality, "CT");
    EXPECT_EQ(metadata.seriesDescription, "Снимок J. Morita");
    EXPECT_EQ(metadata.sopInstanceUID, writer->uids().sopInstance(2));
    EXPECT_EQ(metadata.seriesInstanceUID, writer->uids().series);
    EXPECT_EQ(metadata.instanceNumber, 2);
    EXPECT_EQ(metadata.pixelFormat.rows, 2);
    EXPECT_EQ(metadata.pixelFormat.columns, 3);
    EXPECT_FALSE(metadata.pixelFormat.isSigned);
    EXPECT_DOUBLE_EQ(metadata.pixelSpacing[0], 0.25);
    EXPECT_DOUBLE_EQ(metadata.pixelSpacing[1], 0.125);
    EXPECT_DOUBLE_EQ(metadata.sliceThickness, 0.3);
    EXPECT_DOUBLE_EQ(metadata.imagePosition.x, -12.5);
    EXPECT_DOUBLE_EQ(metadata.imagePosition.z, 0.6);
    EXPECT_DOUBLE_EQ(metadata.rescaleIntercept, -1024);
    EXPECT_EQ(metadata.windowWidth, 4096);
    const auto pixels = samplePixels(9);
    // The parsed pixel data may be longer than the source but not shorter: std::equal reads as
    // many bytes as pixels holds and does not check where the second range ends.
    ASSERT_GE((*file)->pixelData().size(), pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), (*file)->pixelData().begin()));
}

} // namespace
} // namespace quor::vendor
