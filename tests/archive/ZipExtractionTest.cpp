// SPDX-License-Identifier: LicenseRef-Quor
// Extraction on several threads: the same files, the same failure and progress as one thread.
#include "archive/ZipExtraction.h"

#include "ZipBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <thread>

namespace quor::archive {
namespace {

namespace fs = std::filesystem;
using quor::test::TempDir;
using test::ZipBuilder;
using test::ZipBuilderEntry;
using ZipKind = ZipExtractorError::Kind;

// Every file and folder below `root` with its content ("/" for a folder).
std::map<std::string, std::string> extractedTree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    if (!fs::exists(root))
        return tree;
    for (const auto& item : fs::recursive_directory_iterator(root))
        tree[fs::relative(item.path(), root).string()] = item.is_directory() ? "/" : TempDir::read(item.path());
    return tree;
}

// Slice-like content: smooth values with some noise, so DEFLATE has work to do.
std::string sliceLike(std::size_t index, std::size_t size)
{
    std::string data(size, '\0');
    std::mt19937 random(static_cast<std::uint32_t>(index));
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i / 64 + index) % 200 + (random() & 7));
    return data;
}

struct ParallelRun {
    std::expected<void, ZipExtractorError> result;
    std::vector<std::size_t> progress; ///< entries done, as reported
    bool progressOnCallingThread = true;
    std::map<std::string, std::string> tree;
};

ParallelRun extractWithThreads(const TempDir& dir, const fs::path& archive, std::size_t threads,
                const std::function<void(std::size_t)>& onProgress = {}, std::stop_token cancel = {})
{
    const fs::path out = dir / ("out-" + std::to_string(threads));
    ParallelRun run;
    const auto caller = std::this_thread::get_id();
    run.result = ZipExtractor::extract(
        archive, out,
        [&](std::size_t done, std::size_t) {
            run.progress.push_back(done);
            run.progressOnCallingThread = run.progressOnCallingThread && std::this_thread::get_id() == caller;
            if (onProgress)
                onProgress(done);
        },
        cancel, threads);
    run.tree = extractedTree(out);
    return run;
}

std::vector<std::size_t> entryNumbers(std::size_t count)
{
    std::vector<std::size_t> numbers(count);
    for (std::size_t i = 0; i < count; ++i)
        numbers[i] = i + 1;
    return numbers;
}

// An archive of Info-ZIP's making with nested folders, an empty folder, empty,
// incompressible (stored) and slice-like files comes out byte for byte as unzip
// unpacks it, whatever the number of threads, with progress in order on the caller.
TEST(ZipExtractionTest, ManyEntriesComeOutAsUnzipUnpacksThem)
{
    TempDir dir;
    std::mt19937 random(7);
    for (std::size_t i = 0; i < 200; ++i) {
        const std::string name = "src/study/series" + std::to_string(i % 3) + "/IM" + std::to_string(i);
        std::string data;
        if (i % 37 == 5) {
            data.resize(50'000 + i * 100);
            for (auto& byte : data)
                byte = static_cast<char>(random());
        } else if (i % 41 != 9) {
            data = sliceLike(i, 10'000 + (i * 7919) % 50'000);
        }
        dir.write(name, data);
    }
    fs::create_directories(dir / "src/study/empty");
    const std::string zip = "cd '" + (dir / "src").string() + "' && zip -qr '" + (dir / "study.zip").string() + "' study";
    ASSERT_EQ(std::system(zip.c_str()), 0);
    const std::string unzip = "unzip -qq '" + (dir / "study.zip").string() + "' -d '" + (dir / "unzip").string() + "'";
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    const auto expected = extractedTree(dir / "unzip");
    ASSERT_EQ(expected.size(), 200u + 5u); // files, the study folder, three series and the empty folder

    auto entries = ZipExtractor::entryNames(dir / "study.zip");
    ASSERT_TRUE(entries);
    for (const std::size_t threads : {1u, 4u, 0u}) {
        const auto run = extractWithThreads(dir, dir / "study.zip", threads);
        ASSERT_TRUE(run.result) << threads << ": " << run.result.error().message();
        EXPECT_TRUE(run.tree == expected) << threads << " threads: the files differ from unzip's";
        EXPECT_EQ(run.progress, entryNumbers(entries->size())) << threads;
        EXPECT_TRUE(run.progressOnCallingThread) << threads;
    }
}

// A damaged entry in the middle of a long archive ends the extraction where a
// serial one would: the same sentence, the entries before it in place, nothing
// of it or after it (not even a temporary file), progress up to the entry before.
TEST(ZipExtractionTest, AFailureInTheMiddleIsReportedAsWithOneThread)
{
    constexpr std::size_t kEntries = 120;
    constexpr std::size_t kBroken = 70;
    struct Case {
        const char* what;
        std::function<void(std::size_t, ZipBuilderEntry&)> change;
        ZipKind kind;
        std::string message;
        std::size_t placed; ///< entries in place when it ends
    };
    const auto at = [](std::size_t index, auto change) {
        return [index, change](std::size_t i, ZipBuilderEntry& entry) {
            if (i == index)
                change(entry);
        };
    };
    const auto badCrc = [](ZipBuilderEntry& entry) { entry.crc = ZipBuilder::crc32(entry.data) ^ 0x10; };
    const std::vector<Case> cases = {
        {"crc", at(kBroken, badCrc), ZipKind::crcMismatch, "Повреждённый ZIP: контрольная сумма файла не совпадает.",
         kBroken},
        {"first of two damaged entries",
         [&](std::size_t i, ZipBuilderEntry& entry) {
             if (i == kBroken)
                 badCrc(entry);
             if (i == kBroken + 3 || i == kBroken + 20)
                 entry.method = 12;
         },
         ZipKind::crcMismatch, "Повреждённый ZIP: контрольная сумма файла не совпадает.", kBroken},
        {"size", at(kBroken, [](ZipBuilderEntry& entry) { entry.declaredUncompressed = 9; }), ZipKind::sizeMismatch,
         "Повреждённый ZIP: размер распакованного файла не совпадает с заголовком (ожидалось 9, получено 20000 байт).",
         kBroken},
        {"method", at(kBroken, [](ZipBuilderEntry& entry) { entry.method = 12; }), ZipKind::unsupportedMethod,
         "Неподдерживаемый метод сжатия в архиве (12).", kBroken},
        {"unsafe name", at(kBroken, [](ZipBuilderEntry& entry) { entry.name = "../escape"; }), ZipKind::unsafePath,
         "Архив содержит небезопасный путь: ../escape", kBroken},
        // A file where a later entry needs a folder: the later one cannot be written,
        // and that comes before its own damage, as when its folders are made first.
        {"folder taken by a file",
         [](std::size_t i, ZipBuilderEntry& entry) {
             if (i == 10)
                 entry.name = "blocker";
             if (i == kBroken) {
                 entry.name = "blocker/IM";
                 entry.crc = 1;
             }
         },
         ZipKind::writeFailed, "Не удалось записать «IM».", kBroken},
        {"file where an earlier entry made a folder",
         [](std::size_t i, ZipBuilderEntry& entry) {
             if (i == 10)
                 entry.name = "folder/IM";
             if (i == kBroken)
                 entry.name = "folder";
         },
         ZipKind::writeFailed, "Не удалось записать «folder».", kBroken},
        {"last entry", at(kEntries - 1, badCrc), ZipKind::crcMismatch,
         "Повреждённый ZIP: контрольная сумма файла не совпадает.", kEntries - 1},
    };
    std::vector<std::string> slices;
    for (std::size_t i = 0; i < kEntries; ++i)
        slices.push_back(sliceLike(i, 20'000));
    for (const auto& c : cases) {
        TempDir dir;
        ZipBuilder builder;
        for (std::size_t i = 0; i < kEntries; ++i) {
            ZipBuilderEntry entry{.name = "DICOM/IM" + std::to_string(i), .data = slices[i]};
            c.change(i, entry);
            builder.add(entry);
        }
        const auto archive = dir.write("in.zip", builder.build());
        const auto serial = extractWithThreads(dir, archive, 1);
        const auto parallel = extractWithThreads(dir, archive, 6);
        for (const auto* run : {&serial, &parallel}) {
            const char* threads = run == &serial ? "one thread" : "six threads";
            ASSERT_FALSE(run->result) << c.what << ", " << threads;
            EXPECT_EQ(run->result.error().kind, c.kind) << c.what << ", " << threads;
            EXPECT_EQ(run->result.error().message(), c.message) << c.what << ", " << threads;
            EXPECT_EQ(run->progress, entryNumbers(c.placed)) << c.what << ", " << threads;
            std::size_t files = 0;
            for (const auto& [name, content] : run->tree) {
                EXPECT_EQ(name.find(".quor-part-"), std::string::npos) << c.what << ", " << threads << ": " << name;
                if (content != "/")
                    ++files;
            }
            EXPECT_EQ(files, c.placed) << c.what << ", " << threads;
        }
        EXPECT_TRUE(parallel.tree == serial.tree) << c.what;
        EXPECT_EQ(parallel.tree.at("DICOM/IM0"), slices[0]) << c.what;
    }
}

// Entries of one name far apart and side by side: the later one wins, as it would
// when they are written one after the other.
TEST(ZipExtractionTest, LaterDuplicatesWinWhateverTheThreads)
{
    TempDir dir;
    ZipBuilder builder;
    for (std::size_t i = 0; i < 120; ++i) {
        const bool duplicate = i == 3 || i == 4 || i == 100;
        builder.add(duplicate ? "same" : "IM" + std::to_string(i), sliceLike(i, 30'000));
    }
    const auto archive = dir.write("in.zip", builder.build());
    const auto run = extractWithThreads(dir, archive, 8);
    ASSERT_TRUE(run.result) << run.result.error().message();
    EXPECT_EQ(run.tree.at("same"), sliceLike(100, 30'000));
    EXPECT_EQ(run.tree.size(), 118u);
}

// A stop request, or an archive cut short by another program, ends a parallel
// extraction as it ends a serial one, with nothing half-written behind.
TEST(ZipExtractionTest, StopsAndShrinkingEndItBetweenEntries)
{
    TempDir dir;
    ZipBuilder builder;
    for (std::size_t i = 0; i < 150; ++i)
        builder.add("IM" + std::to_string(i), sliceLike(i, 40'000));
    const auto archive = dir.write("in.zip", builder.build());
    std::stop_source stop;
    const auto cancelled = extractWithThreads(
        dir, archive, 6,
        [&](std::size_t done) {
            if (done == 50)
                stop.request_stop();
        },
        stop.get_token());
    ASSERT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.result.error().message(), "Распаковка отменена.");
    EXPECT_EQ(cancelled.progress, entryNumbers(50));
    EXPECT_EQ(cancelled.tree.size(), 50u);
    EXPECT_EQ(cancelled.tree.at("IM49"), sliceLike(49, 40'000));

    // Stored zeros still match their checksums when the cut archive reads as zeros,
    // so only the mapping's own report can tell; the entries unpacked after the cut
    // lie past the window that was in flight when it happened.
    const std::string zeros(16 * 1024, '\0');
    ZipBuilder zeroBuilder;
    for (std::size_t i = 0; i < 150; ++i)
        zeroBuilder.add("Z" + std::to_string(i), zeros, 0);
    const auto file = dir.write("zeros.zip", zeroBuilder.build());
    const auto shrunk = extractWithThreads(dir, file, 4, [&](std::size_t done) {
        if (done == 1)
            fs::resize_file(file, 4096);
    });
    ASSERT_FALSE(shrunk.result);
    EXPECT_EQ(shrunk.result.error().kind, ZipKind::readFailed);
    EXPECT_EQ(shrunk.result.error().message(), "Не удалось прочитать архив «zeros.zip».");
    for (const auto& [name, content] : shrunk.tree)
        EXPECT_EQ(content, zeros) << name;
}

TEST(ZipExtractionTest, ThreadsPayOnlyForEnoughPackedData)
{
    const auto entries = [](std::size_t count, std::uint64_t packed) {
        std::vector<ZipExtractor::ZipEntry> list(count);
        for (std::size_t i = 0; i < count; ++i) {
            list[i].fileName = "IM" + std::to_string(i);
            list[i].compressedSize = packed;
        }
        list.push_back({.fileName = "DICOM/", .compressedSize = 1ULL << 40});
        return list;
    };
    EXPECT_EQ(ZipExtraction::threadsFor(entries(3, 256 * 1024)), 1u);
    EXPECT_EQ(ZipExtraction::threadsFor(entries(1, 1ULL << 30)), 1u);
    EXPECT_EQ(ZipExtraction::threadsFor(entries(0, 0)), 1u);
    const auto many = ZipExtraction::threadsFor(entries(570, 300'000));
    EXPECT_GE(many, std::min<std::size_t>(std::thread::hardware_concurrency(), 2));
    EXPECT_LE(many, 16u);
}

} // namespace
} // namespace quor::archive
