// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomLoader.h"

#include "DicomFileBuilder.h"
#include "LoaderTestSupport.h"
#include "support/VendorTestSupport.h"
#include "dicom/FrameDecoder.h"
#include "dicom/NativePixelReader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quor::dicom {
namespace {

namespace fs = std::filesystem;

std::size_t entriesIn(const fs::path& folder)
{
    return fs::exists(folder) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(folder),
                                                                      fs::directory_iterator()))
                              : 0;
}

// Callbacks that record what reached them, through an executor that queues jobs
// the way a main-thread queue does until the test drains it.
struct Recorder {
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::vector<std::function<void()>> queue;

    DicomLoader::LoadCallbacks callbacks()
    {
        return {[this](const std::string& text) { statuses.push_back(text); },
                [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); },
                [this](std::function<void()> job) { queue.push_back(std::move(job)); }};
    }
    void drain()
    {
        for (auto& job : queue)
            job();
        queue.clear();
    }
};

DicomLoadFailure failure(DicomError error, std::string name = "f.dcm")
{
    return {fs::path("/in") / name, std::move(error)};
}

TEST(DicomLoaderTest, ChunkArithmetic)
{
    EXPECT_EQ(DicomLoader::chunkSize(1000, 10), 50);
    EXPECT_EQ(DicomLoader::chunkSize(100, 10), 8);
    EXPECT_EQ(DicomLoader::chunkSize(160, 10), 8);
    EXPECT_EQ(DicomLoader::chunkSize(180, 10), 9);
    EXPECT_EQ(DicomLoader::chunkSize(0, 8), 8);
}

TEST(DicomLoaderTest, LoadsALargeFolderWithJunkAndReportsProgressPerChunk)
{
    quor::test::TempDir dir;
    constexpr int slices = 2000;
    // Written in reverse order of position so that the tree's order is the sort's.
    for (int i = 0; i < slices; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "in/%02d/IM%04d", i % 7, slices - 1 - i);
        dir.write(name, test::sliceFile(test::axialSlice(i)));
    }
    dir.write("in/junk.bin", "not dicom at all");
    dir.write("in/big.bin", std::string(2 * 1024 * 1024, 'j'));
    const std::string whole = test::sliceFile(test::axialSlice(0));
    dir.write("in/cut.dcm", whole.substr(0, whole.size() - 20)); // ends inside the pixel data
    dir.write("in/readme.txt", "skipped");

    Recorder recorder;
    const DicomLoadResult result = DicomLoader::load(dir / "in", recorder.callbacks(), dir / "work");
    EXPECT_TRUE(recorder.statuses.empty()) << "callbacks run only through the executor";
    recorder.drain();

    EXPECT_EQ(result.fileCount, slices + 3);
    EXPECT_EQ(result.parsedCount, slices);
    ASSERT_EQ(result.patients.size(), 1u);
    const auto& series = result.patients[0]->studies().at(0)->series();
    ASSERT_EQ(series.size(), 1u);
    ASSERT_EQ(series[0]->files().size(), static_cast<std::size_t>(slices));
    for (int i = 0; i < slices; ++i)
        ASSERT_EQ(series[0]->files()[static_cast<std::size_t>(i)]->metadata().imagePosition.z, i);
    EXPECT_EQ(result.patients[0]->patientID(), "123");

    ASSERT_EQ(result.failures.size(), 3u);
    std::map<std::string, DicomError::Kind> kinds;
    for (const auto& f : result.failures)
        kinds.emplace(f.url.filename().string(), f.error.kind());
    EXPECT_EQ(kinds.at("junk.bin"), DicomError::Kind::notADicomFile);
    EXPECT_EQ(kinds.at("big.bin"), DicomError::Kind::notADicomFile);
    EXPECT_EQ(kinds.at("cut.dcm"), DicomError::Kind::truncatedPixelData);
    const auto partial = partialReadMessage(result.patients, result.failures);
    ASSERT_TRUE(partial);
    EXPECT_TRUE(partial->starts_with("Часть файлов снимка не прочитана (1). ")) << *partial;

    ASSERT_FALSE(recorder.statuses.empty());
    EXPECT_EQ(recorder.statuses.front(), "Сканирую папку…");
    const std::int64_t total = slices + 3;
    const std::int64_t chunk = DicomLoader::chunkSize(total, tbb::this_task_arena::max_concurrency());
    ASSERT_EQ(recorder.progress.size(), static_cast<std::size_t>((total + chunk - 1) / chunk));
    for (std::size_t i = 0; i < recorder.progress.size(); ++i)
        EXPECT_EQ(recorder.progress[i],
                  (std::pair{std::min<std::int64_t>(chunk * static_cast<std::int64_t>(i + 1), total), total}));

    // Without callbacks the same result.
    const DicomLoadResult quiet = DicomLoader::load(dir / "in", {}, dir / "work");
    EXPECT_EQ(quiet.parsedCount, result.parsedCount);
    EXPECT_EQ(quiet.failures.size(), result.failures.size());
    EXPECT_EQ(quiet.patients.at(0)->studies().at(0)->series().at(0)->files().size(), static_cast<std::size_t>(slices));
}

TEST(DicomLoaderTest, LargeFilesAreParsedAfterTheWalkWithoutTheirDuplicates)
{
    quor::test::TempDir dir;
    std::string large(static_cast<std::size_t>(DicomLoader::kDuplicateCheckMinimumBytes) + 4096, '\0');
    for (std::size_t i = 0; i < large.size(); i += 4096)
        large[i] = static_cast<char>(i / 4096);
    dir.write("in/a/big.bin", large);
    dir.write("in/b/big.bin", large); // the same bytes again
    for (int i = 0; i < 3; ++i)
        dir.write("in/c/IM" + std::to_string(i), test::sliceFile(test::axialSlice(i)));

    Recorder recorder;
    const DicomLoadResult result = DicomLoader::load(dir / "in", recorder.callbacks(), dir / "work");
    recorder.drain();
    EXPECT_EQ(result.fileCount, 4);
    EXPECT_EQ(result.parsedCount, 3);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].url, dir / "in/a/big.bin");
    EXPECT_EQ(result.failures[0].error.kind(), DicomError::Kind::notADicomFile);
    EXPECT_EQ(recorder.statuses,
              (std::vector<std::string>{"Сканирую папку…", "Пропущено 1 дубль-копий (одинаковые файлы)"}));
    // The dropped copy counts as handled, so progress still ends at the whole.
    ASSERT_FALSE(recorder.progress.empty());
    EXPECT_EQ(recorder.progress.back(), (std::pair<std::int64_t, std::int64_t>{5, 5}));
}

TEST(DicomLoaderTest, MultiFrameFilesAndDuplicateInstancesOnDisk)
{
    quor::test::TempDir dir;
    test::SliceSpec multi = test::axialSlice(0, "1.2.3.7");
    multi.frames = 5;
    multi.instanceNumber = 10;
    dir.write("in/multi.dcm", test::sliceFile(multi));
    dir.write("in/a/one.dcm", test::sliceFile(test::axialSlice(0)));
    dir.write("in/b/one-copy.dcm", test::sliceFile(test::axialSlice(0)));
    test::SliceSpec cut = test::axialSlice(1, "1.2.3.8");
    cut.frames = 3;
    cut.pixels = std::string(4 * 4 * 2 * 2, '\1'); // two frames of three
    dir.write("in/c/cut.dcm", test::sliceFile(cut));

    const DicomLoadResult result = DicomLoader::load(dir / "in", {}, dir / "work");
    EXPECT_EQ(result.parsedCount, 3) << "the truncated file is refused by the reader";
    const auto& series = result.patients.at(0)->studies().at(0)->series();
    ASSERT_EQ(series.size(), 2u);
    const auto& frames = series[0]->id() == "1.2.3.7" ? series[0] : series[1];
    const auto& single = series[0]->id() == "1.2.3.7" ? series[1] : series[0];
    ASSERT_EQ(frames->files().size(), 5u);
    EXPECT_EQ(frames->files()[4]->metadata().instanceNumber, 14);
    EXPECT_EQ(frames->files()[4]->pixelData().size(), 32u);
    ASSERT_EQ(single->files().size(), 1u) << "one SOP instance, two files";
    EXPECT_EQ(single->files()[0]->url().filename(), "one.dcm");
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].error, DicomError::truncatedPixelData(2, 3));
}

TEST(DicomLoaderTest, JpegLosslessMultiFrameFileMadeByDcmtkSplitsIntoCompressedFrames)
{
    if (!quor::test::toolInstalled("dcmcjpeg"))
        GTEST_SKIP() << "DCMTK's dcmcjpeg is not installed";
    quor::test::TempDir dir;
    test::SliceSpec multi = test::axialSlice(0, "1.2.3.9");
    multi.frames = 6;
    multi.rows = 16;
    multi.columns = 16;
    multi.instanceNumber = 1;
    std::string pixels;
    for (int frame = 0; frame < 6; ++frame)
        for (int k = 0; k < 16 * 16; ++k) {
            const auto value = static_cast<std::uint16_t>(1000 * frame + k);
            pixels.push_back(static_cast<char>(value & 0xFF));
            pixels.push_back(static_cast<char>(value >> 8));
        }
    multi.pixels = pixels;
    const auto native = dir.write("native.dcm", test::sliceFile(multi));
    std::filesystem::create_directories(dir / "in");
    const auto [status, output] = quor::test::runTool(
        "dcmcjpeg +e1 '" + native.string() + "' '" + (dir / "in/jpeg.dcm").string() + "'", dir.path());
    ASSERT_EQ(status, 0) << output;

    const DicomLoadResult result = DicomLoader::load(dir / "in", {}, dir / "work");
    ASSERT_TRUE(result.failures.empty()) << result.failures.front().error.message();
    const auto& files = result.patients.at(0)->studies().at(0)->series().at(0)->files();
    ASSERT_EQ(files.size(), 6u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_TRUE(files[i]->isCompressed());
        EXPECT_EQ(files[i]->transferSyntax(), "1.2.840.10008.1.2.4.70");
        EXPECT_EQ(files[i]->metadata().instanceNumber, static_cast<std::int64_t>(i) + 1);
        // Each frame decodes to its own samples.
        const auto samples = decodeCompressedFrame(files[i]->pixelData().bytes(), 16, 16, 16);
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->word(0), 1000 * i);
        EXPECT_EQ(samples->word(255), 1000 * i + 255);
    }
}

/// An axial slice of 256 x 256 samples: pixels large enough to stay in their file.
test::SliceSpec largeAxialSlice(int index)
{
    test::SliceSpec spec = test::axialSlice(index);
    spec.rows = 256;
    spec.columns = 256;
    return spec;
}

/// The pattern pixel bytes `sliceFile` writes for `spec`.
std::vector<std::uint8_t> patternPixels(const test::SliceSpec& spec)
{
    std::vector<std::uint8_t> pixels(std::size_t{spec.rows} * spec.columns * 2 * static_cast<std::size_t>(spec.frames));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(spec.instanceNumber)) & 0xFF);
    return pixels;
}

TEST(DicomLoaderTest, LargeSingleFramePixelsStayInTheFileAndReadBackExactly)
{
    quor::test::TempDir dir;
    test::SliceSpec multiFrame = largeAxialSlice(2);
    multiFrame.frames = 3;
    const struct Case {
        const char* name;
        test::SliceSpec spec;
        bool stored;
    } cases[] = {
        {"large single frame", largeAxialSlice(0), true},
        {"small single frame", test::axialSlice(1), false},
        {"large multi-frame (split from memory)", multiFrame, false},
    };
    NativePixelReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(std::string(c.name) + ".dcm", test::sliceFile(c.spec));
        const auto parsed = DicomLoader::parseFile(file);
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_EQ((*parsed)->storedPixelData().has_value(), c.stored);
        EXPECT_EQ((*parsed)->pixelData().empty(), c.stored);
        const auto read = reader.read(**parsed);
        ASSERT_TRUE(read) << read.error().message();
        const std::vector<std::uint8_t> expected = patternPixels(c.spec);
        EXPECT_TRUE(std::ranges::equal(*read, expected));
    }
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
// Bytes the allocator has handed out and not had back, over all threads.
std::size_t allocatedBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The loading threads read each slice into a buffer as large as the file: the
// buffers go with the load, whatever sizes the load before it left. On one thread,
// whose heap then holds every block, so that nothing else moves the count.
TEST(DicomLoaderTest, ReadBuffersOfTheLoadingThreadsEndWithTheLoad)
{
    quor::test::TempDir dir;
    for (int i = 0; i < 4; ++i)
        dir.write("small/IM" + std::to_string(i), test::sliceFile(test::axialSlice(i)));
    for (int i = 0; i < 8; ++i) {
        test::SliceSpec spec = largeAxialSlice(i);
        spec.rows = 1024;
        spec.columns = 1024; // 2 MiB a file
        dir.write("large/IM" + std::to_string(i), test::sliceFile(spec));
    }
    tbb::task_arena oneThread(1);
    oneThread.execute([&] {
        // A first load makes whatever the thread keeps for good.
        ASSERT_FALSE(DicomLoader::load(dir.path() / "small").patients.empty());
        const std::size_t before = allocatedBytes();
        {
            const DicomLoadResult loaded = DicomLoader::load(dir.path() / "large");
            ASSERT_EQ(loaded.parsedCount, 8);
        }
        EXPECT_LT(allocatedBytes(), before + 1024 * 1024);
    });
}
#endif

TEST(DicomLoaderTest, OfALargeSliceOnlyTheHeadIsTrustedAndOnlyWhenItsPixelsEndTheFile)
{
    quor::test::TempDir dir;
    // A multi-frame file is read whole: the loading thread's buffer then holds its bytes
    // beyond the head of every later file.
    test::SliceSpec multiFrame = largeAxialSlice(5);
    multiFrame.frames = 3;
    ASSERT_TRUE(DicomLoader::parseFile(dir.write("multi.dcm", test::sliceFile(multiFrame))));

    const test::Encoder enc;
    const std::string pixels = test::patternBytes(256 * 256 * 2);
    const struct Case {
        const char* name;
        std::string bytes;
        std::string pixels;
        double intercept;
    } cases[] = {
        {"pixels end the file", test::sliceFile(largeAxialSlice(1)),
         std::string(reinterpret_cast<const char*>(patternPixels(largeAxialSlice(1)).data()), 256 * 256 * 2), 0.0},
        {"an element after the pixels",
         test::sliceFile(largeAxialSlice(1)) + enc.element(0x0028, 0x1052, "DS", "-1024"),
         std::string(reinterpret_cast<const char*>(patternPixels(largeAxialSlice(1)).data()), 256 * 256 * 2), -1024.0},
        {"a header longer than the head",
         test::part10(test::kExplicitLE,
                      enc.element(0x0009, 0x1010, "OB", std::string(100000, 'x')) + test::image(enc, 256, 256, pixels)),
         pixels, 0.0},
    };
    NativePixelReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = DicomLoader::parseFile(dir.write(std::string(c.name) + ".dcm", c.bytes));
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_TRUE((*parsed)->storedPixelData());
        EXPECT_EQ((*parsed)->metadata().rescaleIntercept, c.intercept);
        EXPECT_EQ((*parsed)->metadata().pixelFormat.rows, 256);
        const auto read = reader.read(**parsed);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()), c.pixels);
    }
}

TEST(DicomLoaderTest, StoredPixelsOfAFileChangedOrGoneSinceParsingAreNotRead)
{
    quor::test::TempDir dir;
    const std::string bytes = test::sliceFile(largeAxialSlice(0));
    const struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"removed", [](const fs::path& file) { fs::remove(file); }},
        {"shortened", [&](const fs::path& file) { fs::resize_file(file, bytes.size() - 100); }},
        {"rewritten later",
         [](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5)); }},
    };
    NativePixelReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(std::string(c.name) + ".dcm", bytes);
        const auto parsed = DicomLoader::parseFile(file);
        ASSERT_TRUE(parsed && (*parsed)->storedPixelData());
        ASSERT_TRUE(reader.read(**parsed)); // unchanged: readable
        c.change(file);
        const auto read = reader.read(**parsed);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind(), DicomError::Kind::readFailed);
        EXPECT_TRUE(read.error().message().starts_with("Не удалось прочитать " + std::string(c.name) + ".dcm: "))
            << read.error().message();
    }
}

TEST(DicomLoaderTest, ALargeOneFragmentCompressedFrameStaysInTheFileAndReadsBackExactly)
{
    quor::test::TempDir dir;
    const std::string large = test::patternBytes(70000);
    const std::string small = test::patternBytes(5000);
    const auto rleFile = [](const std::vector<std::string>& fragments) {
        const test::Encoder enc;
        return test::part10(test::kRLE, enc.us(0x0028, 0x0010, 256) + enc.us(0x0028, 0x0011, 256) +
                                            enc.us(0x0028, 0x0100, 16) + test::encapsulatedPixelData(enc, {}, fragments));
    };
    const struct Case {
        const char* name;
        std::vector<std::string> fragments;
        bool stored;
        std::string frame;
    } cases[] = {
        {"one large fragment", {large}, true, large},
        {"a frame of two fragments (joined in memory)", {large.substr(0, 40000), large.substr(40000)}, false, large},
        {"one small fragment", {small}, false, small},
    };
    NativePixelReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write(std::string(c.name) + ".dcm", rleFile(c.fragments));
        const auto parsed = DicomLoader::parseFile(file);
        ASSERT_TRUE(parsed) << parsed.error().message();
        EXPECT_TRUE((*parsed)->isCompressed());
        EXPECT_EQ((*parsed)->storedPixelData().has_value(), c.stored);
        EXPECT_EQ((*parsed)->pixelData().empty(), c.stored);
        const auto read = reader.read(**parsed);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()), c.frame);
    }

    // Unpacked from an archive, the slice stays compressed and holds its work folder.
    dir.write("zipped/in.zip", test::zipArchive({{"slice.dcm", rleFile(std::vector<std::string>{large})}}));
    const DicomLoadResult result = DicomLoader::load(dir / "zipped", {}, dir / "work");
    ASSERT_TRUE(result.failures.empty()) << result.failures.front().error.message();
    const auto& files = result.patients.at(0)->studies().at(0)->series().at(0)->files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0]->isCompressed());
    ASSERT_TRUE(files[0]->storedPixelData());
    EXPECT_TRUE(files[0]->storedPixelData()->keepAlive);
    const auto read = reader.read(*files[0]);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read->data()), read->size()), large);
}

TEST(DicomLoaderTest, AJpegLosslessSliceLeftInItsFileDecodesFromThereUntilTheFileChanges)
{
    if (!quor::test::toolInstalled("dcmcjpeg"))
        GTEST_SKIP() << "DCMTK's dcmcjpeg is not installed";
    quor::test::TempDir dir;
    // Noise compresses badly, so the frame is well above the size left in files.
    test::SliceSpec spec = largeAxialSlice(0);
    std::string pixels;
    std::uint32_t state = 7;
    std::vector<std::uint16_t> samples;
    for (int k = 0; k < 256 * 256; ++k) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::uint16_t>(state >> 20));
        pixels.push_back(static_cast<char>(samples.back() & 0xFF));
        pixels.push_back(static_cast<char>(samples.back() >> 8));
    }
    spec.pixels = pixels;
    const auto native = dir.write("native.dcm", test::sliceFile(spec));
    const fs::path compressed = dir / "jpeg.dcm";
    const auto [status, output] =
        quor::test::runTool("dcmcjpeg +e1 '" + native.string() + "' '" + compressed.string() + "'", dir.path());
    ASSERT_EQ(status, 0) << output;

    const auto parsed = DicomLoader::parseFile(compressed);
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_TRUE((*parsed)->isCompressed());
    ASSERT_TRUE((*parsed)->storedPixelData());
    const auto decoded = decodeFrame(**parsed, 0);
    ASSERT_TRUE(decoded) << decoded.error().message();
    ASSERT_EQ(decoded->sampleCount(), samples.size());
    bool same = true;
    for (std::size_t k = 0; k < samples.size(); ++k)
        same = same && decoded->word(k) == samples[k];
    EXPECT_TRUE(same);

    fs::last_write_time(compressed, fs::last_write_time(compressed) + std::chrono::seconds(5));
    const auto changed = decodeFrame(**parsed, 0);
    ASSERT_FALSE(changed);
    ASSERT_TRUE(changed.error().as<DicomError>());
    EXPECT_EQ(changed.error().as<DicomError>()->kind(), DicomError::Kind::readFailed);
}

TEST(DicomLoaderTest, NestedZipInsideAFolderLivesAsLongAsItsFiles)
{
    quor::test::TempDir dir;
    // The second slice is large: its pixels stay in the unpacked file, which must
    // then outlive the tree just as much.
    const std::string inner = test::zipArchive({{"series/IM1", test::sliceFile(test::axialSlice(0))},
                                                {"series/IM2", test::sliceFile(largeAxialSlice(1))},
                                                {"junk.bin", "junk"}});
    dir.write("in/export/disk.zip", test::zipArchive({{"inner.zip", inner}, {"readme.txt", "x"}}));
    dir.write("in/export/other.zip", test::zipArchive({{"only-junk.bin", "junk"}}));
    dir.write("in/IM0", test::sliceFile(test::axialSlice(2)));

    Recorder recorder;
    auto result = DicomLoader::load(dir / "in", recorder.callbacks(), dir / "work");
    recorder.drain();
    EXPECT_EQ(recorder.statuses, (std::vector<std::string>{"Сканирую папку…", "Распаковка disk.zip…",
                                                           "Распаковка inner.zip…", "Распаковка other.zip…"}));
    // The large slice is of another size: it forms a series of its own beside the other two.
    std::map<std::string, DicomFilePtr> files;
    for (const auto& series : result.patients.at(0)->studies().at(0)->series())
        for (const auto& file : series->files())
            files[file->url().filename().string()] = file;
    ASSERT_EQ(files.size(), 3u);
    const fs::path innerFolder = files.at("IM1")->url().parent_path().parent_path();
    EXPECT_EQ(innerFolder.parent_path(), dir / "work");
    EXPECT_TRUE(fs::exists(files.at("IM1")->url()));
    EXPECT_EQ(entriesIn(dir / "work"), 1u) << "folders whose files are not in the tree are gone";

    DicomFilePtr kept = files.at("IM2");
    ASSERT_TRUE(kept->storedPixelData());
    files = {};
    result = {};
    EXPECT_TRUE(fs::exists(kept->url())) << "a file still held keeps its folder";
    EXPECT_TRUE(fs::exists(innerFolder));
    NativePixelReader reader;
    const auto read = reader.read(*kept);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(std::ranges::equal(*read, patternPixels(largeAxialSlice(1))));
    kept.reset();
    EXPECT_FALSE(fs::exists(innerFolder));
    EXPECT_EQ(entriesIn(dir / "work"), 0u);
}

TEST(DicomLoaderTest, ParseFileReportsReadFailures)
{
    quor::test::TempDir dir;
    const auto missing = DicomLoader::parseFile(dir / "gone.dcm");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), DicomError::Kind::readFailed);
    EXPECT_TRUE(missing.error().message().starts_with("Не удалось прочитать gone.dcm: ")) << missing.error().message();

    const auto parsed = DicomLoader::parseFile(dir.write("ok.dcm", test::sliceFile(test::axialSlice(3))));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)->metadata().instanceNumber, 4);
}

TEST(DicomLoaderTest, FailureSummaries)
{
    const DicomError truncated = DicomError::truncatedPixelData(0, 1);
    const DicomError cutShort = DicomError::unexpectedEndOfData();

    // Not-DICOM and image-less files never reach the user.
    const std::vector<DicomLoadFailure> ordinary{failure(DicomError::noImage("/in/DICOMDIR")),
                                                 failure(DicomError::notADicomFile("/in/x"))};
    EXPECT_TRUE(DicomLoader::significantFailures(ordinary).empty());
    EXPECT_FALSE(studyOpenFailureMessage(ordinary, {}));

    const std::vector<DicomLoadFailure> three{failure(truncated), failure(cutShort), failure(truncated),
                                              failure(DicomError::notADicomFile("/in/x"))};
    EXPECT_EQ(studyOpenFailureMessage(three, {}),
              "Снимок не открылся: не прочитано файлов DICOM — 3. " + truncated.message());

    const std::vector<DicomLoadFailure> tie{failure(cutShort), failure(truncated), failure(truncated),
                                            failure(cutShort)};
    EXPECT_EQ(DicomLoader::dominantFailureReason(tie), cutShort.message());

    const std::vector<std::string> notes{"Снимок с диска Sirona GALILEOS не прочитан: срез обрезан. Попросите "
                                         "клинику записать снимок в DICOM.",
                                         "second"};
    EXPECT_EQ(studyOpenFailureMessage(three, notes), notes[0]);

    // An archive that could not be unpacked speaks only when no file and no volume did.
    const std::vector<std::string> archives{"Архив «КТ.zip» не открылся: Архив защищён паролем. Распакуйте его "
                                            "вручную и откройте папку."};
    EXPECT_EQ(studyOpenFailureMessage(ordinary, {}, archives), archives[0]);
    EXPECT_EQ(studyOpenFailureMessage(three, {}, archives),
              "Снимок не открылся: не прочитано файлов DICOM — 3. " + truncated.message());
    EXPECT_EQ(studyOpenFailureMessage(three, notes, archives), notes[0]);

    const auto readFailure = failure(DicomError::readFailed("/in/a.dcm", std::make_error_code(std::errc::io_error)));
    const std::vector<DicomLoadFailure> reads{readFailure, readFailure, readFailure};
    const std::vector<DicomPatientPtr> patients{std::make_shared<DicomPatient>("p", "1", "N")};
    EXPECT_EQ(partialReadMessage(patients, reads),
              "Часть файлов снимка не прочитана (3). " + readFailure.error.message());
    EXPECT_FALSE(partialReadMessage({}, reads));
    EXPECT_FALSE(partialReadMessage(patients, ordinary));
}

} // namespace
} // namespace quor::dicom
