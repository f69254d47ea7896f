// SPDX-License-Identifier: LicenseRef-Quor
// What the workspace files into a card is what a later run reads back: every import
// format and a sensor frame, byte for byte, from disk in a new workspace and after a
// backup and a restore into another library.
#include "xraymode/XRayWorkspace.h"

#include "XRayTestSupport.h"
#include "support/TempDir.h"
#include "xray/XRayDICOM.h"
#include "xray/XRayRecordCodec.h"
#include "xray/XRayStagingFolder.h"
#include "xraymode/PexamorFrameReview.h"
#include "xraymode/XRayPatientExport.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace quor::xraymode {
namespace {

using test::waitUntil;

// Checks that cards and images written through a workspace survive on disk, through backup and
// restore, beside a second writer, after interrupted work and when the file system refuses. Tests
// build a library in a temporary folder, act through a workspace or a frame review on top of it,
// and pump the event loop until the completion callback has run. Most then open a fresh workspace
// on the same folder, so that the result comes from disk and not from memory. The review gets a
// service that reports no runtime and no model, so these tests depend on neither.
PexamorFrameReviewService storageTestService()
{
    PexamorFrameReviewService service;
    service.isRuntimeAvailable = [] { return false; };
    service.modelURL = [] { return std::nullopt; };
    return service;
}

// Each char is converted to an unsigned byte, modulo 256 where char is signed: the first byte of a
// PNG, held as -119, becomes 137.
std::vector<std::uint8_t> fileBytes(const std::filesystem::path& file)
{
    const std::string text = quor::test::TempDir::read(file);
    return {text.begin(), text.end()};
}

// Turns the callback-based opening into a plain call: the event loop runs until the callback has
// stored its result. An empty result means that no failure was reported; a timeout is recorded
// separately as a failed expectation.
std::optional<std::string> openCard(XRayWorkspace& workspace, const xray::XRayPatient& card)
{
    bool finished = false;
    std::optional<std::string> failure;
    workspace.openPatient(card, true, [&](std::optional<std::string> f) {
        failure = std::move(f);
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    return failure;
}

using Sources = std::map<std::string, std::vector<std::uint8_t>>;

/// The source bytes of every image of `workspace`'s strip, by title.
Sources sourcesByTitle(const XRayWorkspace& workspace)
{
    // Images that share a title collapse into one entry, the last one winning, so a caller that
    // cares about duplicates has to compare the image count as well.
    Sources sources;
    for (const XRayImage& image : workspace.images())
        sources[image.title] = image.sourceBytes();
    return sources;
}

/// Where `actual` differs from `expected`, one line per title; empty when they agree.
std::string differences(const Sources& actual, const Sources& expected)
{
    // Two passes are needed: the first finds missing and changed titles, the second finds extra
    // ones. A source of 90 bytes where 100 were due gives "scan: 90 bytes, 100 expected"; two
    // equal numbers mean the same length with different content.
    std::string lines;
    for (const auto& [title, bytes] : expected) {
        const auto found = actual.find(title);
        if (found == actual.end())
            lines += title + ": missing\n";
        else if (found->second != bytes)
            lines += title + ": " + std::to_string(found->second.size()) + " bytes, " + std::to_string(bytes.size()) +
                     " expected\n";
    }
    for (const auto& [title, bytes] : actual) {
        if (!expected.contains(title))
            lines += title + ": not expected\n";
    }
    return lines;
}

/// One file of each import format, 16-bit where the format has it, with its bytes.
Sources writeImportFiles(const std::filesystem::path& folder,
                                                                  std::vector<std::filesystem::path>& files)
{
    std::vector<std::uint16_t> frame(xray::XRayDICOM::frameSampleCount);
    // The values run from 300 to at most 40299, so they fit 16 bits. At i = 3077 the product is
    // 40001, which wraps to 1 and gives 301.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint16_t>(300 + (i * 13) % 40'000);
    const auto dicom = xray::XRayDICOM::fileData(frame, core::Uuid::random(), {}, nullptr);
    if (!dicom)
        throw std::runtime_error("cannot make DICOM");
    std::filesystem::create_directories(folder);
    files.push_back(folder / "scan.dcm");
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before fileBytes reads them below.
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(dicom->data()), static_cast<std::streamsize>(dicom->size()));

    std::vector<std::uint16_t> samples(64 * 48);
    // The last of the 3072 samples is 1000 + 3071 * 17 = 53207, so the ramp never wraps and no two
    // samples are equal.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::uint16_t>(1000 + i * 17);
    files.push_back(test::writeGray16Tiff(folder / "gray16.tiff", 64, 48, samples));

    QImage gray16(50, 40, QImage::Format_Grayscale16);
    for (int y = 0; y < gray16.height(); ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(gray16.scanLine(y));
        // The largest value is 49 * 1000 + 39 * 37 = 50443, which needs the full 16-bit depth; a
        // reduction to 8 bits would lose data.
        for (int x = 0; x < gray16.width(); ++x)
            row[x] = static_cast<std::uint16_t>(x * 1000 + y * 37);
    }
    files.push_back(test::writeImage(folder / "depth16.png", gray16, "PNG"));
    files.push_back(test::writeImage(folder / "photo.jpg", test::grayPicture(60, 45), "JPEG"));

    Sources expected;
    // The key is the file name without its extension, such as "gray16", and the comparisons rely
    // on the import giving images that same title.
    for (const auto& file : files)
        expected[file.stem().string()] = fileBytes(file);
    return expected;
}

TEST(XRayWorkspaceStorage, EveryFiledSourceComesBackByteForByteInANewWorkspaceAndAfterARestore)
{
    quor::test::TempDir dir;
    XRayWorkspace workspace{xray::XRayLibrary(dir / "Library")};
    PexamorFrameReview review(workspace, storageTestService());
    xray::XRayPatient card;
    card.id = core::Uuid::random();
    card.name = "Смирнова Анна";
    // The workspace's savePatient returns a failure text, so an empty result is success. The
    // library's own savePatient, used by storeCard, is tested the other way round.
    ASSERT_FALSE(workspace.savePatient(card));
    ASSERT_FALSE(openCard(workspace, card));

    std::vector<std::filesystem::path> files;
    auto expected = writeImportFiles(dir / "in", files);
    bool imported = false;
    // The card has to be open by now, because the imported files go into the workspace's active
    // card.
    review.importFiles(files, [&] { imported = true; });
    ASSERT_TRUE(waitUntil([&] { return imported; }));
    EXPECT_FALSE(review.state().failure) << *review.state().failure;

    auto frame = std::make_shared<sensor::PexamorCorrectedFrame>();
    frame->pixels.resize(sensor::PexamorCorrectedFrame::kSamples);
    // The pattern stays between 500 and 30499, within the 16 bits of a pixel.
    for (std::size_t i = 0; i < frame->pixels.size(); ++i)
        frame->pixels[i] = static_cast<std::uint16_t>(500 + (i * 7) % 30'000);
    auto captured = XRayImage::fromFrame(frame, core::Uuid::random(), "Z1 10-20-30", xrayNow(), core::Uuid::random());
    ASSERT_TRUE(captured);
    // The expected bytes are taken before the image is moved into the workspace a few lines below;
    // afterwards the object could no longer be relied on.
    expected["Z1 10-20-30"] = captured->sourceBytes();
    bool stored = false;
    workspace.storeInActivePatient(std::move(*captured), [&](std::optional<std::string> failure) {
        EXPECT_FALSE(failure) << *failure;
        stored = true;
    });
    ASSERT_TRUE(waitUntil([&] { return stored; }));
    // Five images are due: four files and one frame. The count comes first because sourcesByTitle
    // would hide a second image with the same title.
    ASSERT_EQ(workspace.images().size(), expected.size());
    EXPECT_EQ(differences(sourcesByTitle(workspace), expected), "");

    // The next run: a new workspace reads the card from disk.
    XRayWorkspace reopened{xray::XRayLibrary(dir / "Library")};
    ASSERT_FALSE(openCard(reopened, card));
    EXPECT_FALSE(reopened.libraryError()) << *reopened.libraryError();
    EXPECT_EQ(differences(sourcesByTitle(reopened), expected), "");

    // A backup restored into another library gives the same bytes again.
    const auto backup = reopened.library().backup(dir.path());
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_EQ(backup->skippedImages, 0);
    XRayWorkspace elsewhere{xray::XRayLibrary(dir / "Other")};
    bool restored = false;
    elsewhere.restoreLibrary(backup->folder, [&](auto counts) {
        // A failed ASSERT leaves only this callback, so the flag stays false and the wait below
        // runs to its time limit before it stops the test.
        ASSERT_TRUE(counts) << counts.error();
        EXPECT_EQ(counts->cards, 1);
        EXPECT_EQ(counts->images, static_cast<int>(expected.size()));
        restored = true;
    });
    ASSERT_TRUE(waitUntil([&] { return restored; }));
    // The restored card is opened with the original card value, so the restore must have kept the
    // card's id.
    XRayWorkspace afterRestore{xray::XRayLibrary(dir / "Other")};
    ASSERT_FALSE(openCard(afterRestore, card));
    EXPECT_FALSE(afterRestore.libraryError()) << *afterRestore.libraryError();
    EXPECT_EQ(differences(sourcesByTitle(afterRestore), expected), "");
}

TEST(XRayWorkspaceStorage, ARestoreLeavesDamagedCardsAndImagesOutCountsThemAndRestoresTheRest)
{
    quor::test::TempDir dir;
    const xray::XRayLibrary source(dir / "Library");
    test::storeCard(source, "Первая", {"a", "b"}, dir / "scratch");
    const auto damaged = test::storeCard(source, "Повреждённая", {"c"}, dir / "scratch");
    const auto third = test::storeCard(source, "Третья", {"d", "e"}, dir / "scratch");
    const auto backup = source.backup(dir.path());
    ASSERT_TRUE(backup) << backup.error().message();
    // Opening the stream truncates the record, which leaves an unfinished JSON object and makes
    // the whole card unreadable.
    std::ofstream(backup->folder / damaged.id.toString() / "patient.json") << "{";
    const auto thirdImages = backup->folder / third.id.toString() / "images";
    // This is valid JSON but an array instead of an object. Directory order is unspecified, so
    // either "d" or "e" is hit, and the checks below count images without naming them.
    std::ofstream(std::filesystem::directory_iterator(thirdImages)->path() / "image.json") << "[]";

    XRayWorkspace workspace{xray::XRayLibrary(dir / "Restored")};
    PexamorFrameReview review(workspace, storageTestService());
    bool finished = false;
    review.backUpOrRestoreLibrary(true, backup->folder, [&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_FALSE(review.state().failure) << *review.state().failure;
    // Two images of the first card and one of the third make 3. The image inside the damaged card
    // is not counted as skipped: only the card is, which leaves 1 skipped image.
    EXPECT_EQ(review.state().notice, "Восстановлено карточек: 2 · снимков: 3 · пропущено карточек: 1, снимков: 1");

    // The next run finds the two readable cards with their readable images.
    XRayWorkspace next{xray::XRayLibrary(dir / "Restored")};
    bool listed = false;
    next.loadLibrary([&] { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    EXPECT_FALSE(next.libraryError()) << *next.libraryError();
    std::map<std::string, std::size_t> imagesByCard;
    // Each card is opened in turn in the same workspace, so the strip's size is read right after
    // its own card has been opened.
    for (const xray::XRayPatient& card : next.patients()) {
        ASSERT_FALSE(openCard(next, card));
        EXPECT_FALSE(next.libraryError()) << *next.libraryError();
        imagesByCard[card.name] = next.images().size();
    }
    EXPECT_EQ(imagesByCard, (std::map<std::string, std::size_t>{{"Первая", 2}, {"Третья", 1}}));
}

TEST(XRayWorkspaceStorage, EditsSavedWhileAnotherCopyRewritesTheSameCardNeverFailFalsely)
{
    quor::test::TempDir dir;
    const xray::XRayLibrary library(dir / "Library");
    const auto card = test::storeCard(library, "Иванов", {"a"}, dir / "scratch");
    XRayWorkspace workspace{library};
    ASSERT_FALSE(openCard(workspace, card));
    ASSERT_EQ(workspace.images().size(), 1u);
    const core::Uuid id = workspace.images().front().id;

    // The other copy of the program rewrites the same record and card all along.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        const xray::XRayLibrary own(dir / "Library");
        // The entry is read once and then written again and again, so it can overwrite newer
        // notes. That is why the test checks for errors and the image count, not for the last
        // note.
        const xray::XRayLibraryEntry entry = own.loadImages(card.id)->images.front().entry;
        while (!stop) {
            (void)own.saveEntry(card.id, entry);
            (void)own.savePatient(card);
        }
    });
    // The loop stops at the first error, so that error is the one reported. It holds no ASSERT:
    // returning while the thread is still joinable would end the whole program.
    for (int i = 0; i < 500 && !workspace.libraryError(); ++i) {
        workspace.setImageNotes(id, {{11}, "правка " + std::to_string(i)});
        workspace.saveImageEdits(id);
    }
    // The flag must be set before the join, since the other thread leaves its loop only when it
    // sees it.
    stop = true;
    other.join();
    EXPECT_FALSE(workspace.libraryError()) << *workspace.libraryError();

    XRayWorkspace next{xray::XRayLibrary(dir / "Library")};
    ASSERT_FALSE(openCard(next, card));
    EXPECT_FALSE(next.libraryError()) << *next.libraryError();
    EXPECT_EQ(next.images().size(), 1u);
}

std::vector<std::string> hiddenEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        if (item.path().filename().string().starts_with('.'))
            names.push_back(item.path().filename().string());
    // Directory order is unspecified, so sorting makes the list comparable with a fixed
    // expectation.
    std::ranges::sort(names);
    return names;
}

TEST(XRayWorkspaceStorage, WhatKilledImportsAndDeletionsLeftIsClearedAndALiveImportIsKept)
{
    namespace fs = std::filesystem;
    quor::test::TempDir dir;
    const xray::XRayLibrary library(dir / "Library");
    const auto card = test::storeCard(library, "Кузнецова-О'Нил \"Ёлка\"  Мария", {"a", "b"}, dir / "scratch");
    const fs::path images = library.imagesFolder(card.id);
    // What a kill leaves: an import with its source written and no record (staged in
    // an item folder, and an older run's flat staging), a deletion moved aside and
    // half removed, a restore of a card stopped midway.
    const std::vector<fs::path> leftovers{
        images / xray::stagingFolderName(core::Uuid::random()) / "item",
        images / xray::stagingFolderName(core::Uuid::random()),
        images / xray::removalFolderName(core::Uuid::random()),
        library.root() / xray::stagingFolderName(core::Uuid::random()) / "item",
    };
    // Every leftover gets a partial source but no record, so none of them can pass for a finished
    // image.
    for (const fs::path& leftover : leftovers) {
        fs::create_directories(leftover);
        std::ofstream(leftover / "source.png", std::ios::binary) << "\x89PNG half";
    }
    // Another running copy is filing an image into the same card right now.
    auto live = xray::XRayStagingFolder::make(images);
    ASSERT_TRUE(live) << live.error().message();
    fs::create_directories(live->item());
    // The item lies inside the staging folder, so its parent's name is the one that shows up in
    // the images folder.
    const std::string liveName = live->item().parent_path().filename().string();

    XRayWorkspace next{xray::XRayLibrary(dir / "Library")};
    bool listed = false;
    next.loadLibrary([&] { listed = true; });
    ASSERT_TRUE(waitUntil([&] { return listed; }));
    ASSERT_EQ(next.patients().size(), 1u);
    ASSERT_FALSE(openCard(next, card));
    EXPECT_FALSE(next.libraryError()) << *next.libraryError();
    ASSERT_EQ(next.images().size(), 2u);
    // Three abandoned folders and the live one were here; only the live one may remain. The check
    // has to follow both the library load and the opening of the card.
    EXPECT_EQ(hiddenEntries(images), std::vector<std::string>{liveName});
    EXPECT_TRUE(hiddenEntries(library.root()).empty());

    // The live import finishes as it would have without the clean-up.
    xray::XRayLibraryEntry entry;
    entry.id = core::Uuid::random();
    entry.title = "c";
    entry.source = xray::XRayLibraryEntry::Source::png;
    std::ofstream(live->item() / xray::sourceFileName(entry.source), std::ios::binary)
        << quor::test::TempDir::read(dir / "scratch" / "a.png");
    // The source and the record are both complete inside the staging folder before the move, so
    // the image appears under its final name in one step.
    std::ofstream(live->item() / xray::entryFileName) << xray::encodeEntry(entry);
    EXPECT_EQ(live->moveItem(images / entry.id.toString()), 0);
    // Assigning an error destroys the staging object held until now, and the next check expects
    // its hidden folder to be gone with it.
    live = std::unexpected(xray::XRayLibraryError{});
    EXPECT_TRUE(hiddenEntries(images).empty());
    XRayWorkspace after{xray::XRayLibrary(dir / "Library")};
    ASSERT_FALSE(openCard(after, card));
    // The two stored images plus the one just moved in make three.
    EXPECT_EQ(after.images().size(), 3u);
}

// The system's own words for a failed file operation are English; the user reads
// Russian ones. Each case blocks a folder the mode needs with a plain file.
TEST(XRayWorkspaceStorage, FileSystemFailuresAreToldInRussian)
{
    quor::test::TempDir dir;
    const std::string blocked = "на месте файла уже есть другой файл, папка или ссылка";
    // A path below a plain file can be neither created nor opened, so all three cases meet the
    // same obstacle and must end in the same words.
    const std::filesystem::path plainFile = dir.write("plain", "x");

    XRayWorkspace workspace{xray::XRayLibrary(plainFile / "Library")};
    xray::XRayPatient card;
    card.id = core::Uuid::random();
    card.name = "Иванова Анна";
    EXPECT_EQ(workspace.savePatient(card), "Не удалось обратиться к файлам библиотеки: " + blocked + ".");

    PexamorFrameReview review(workspace, storageTestService());
    bool imported = false;
    review.importFiles(std::vector<std::filesystem::path>{plainFile / "снимок.png"}, [&] { imported = true; });
    ASSERT_TRUE(waitUntil([&] { return imported; }));
    EXPECT_EQ(review.state().failure, "«снимок.png»: Не удалось прочитать файл: " + blocked + ".");

    // The image is made in an ordinary folder, so the export's destination is the only thing that
    // can fail here.
    const XRayImage image = test::pngImage(dir / "scratch", "a");
    const auto exported = exportXRayImages({XRayExportItem{image, {}, {}, {}}}, false, plainFile);
    ASSERT_FALSE(exported);
    EXPECT_EQ(exported.error(), "Не удалось создать папку для снимков: " + blocked + ".");
}

/// While it lives, no regular file can grow past `bytes`: a write fails as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the calling thread.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Ignoring the signal must come before lowering the limit, because its default action
        // would end the process at the first oversized write.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        // Only the soft limit is lowered. The hard one is kept, as an unprivileged process could
        // not raise it again in the destructor.
        const rlimit limit{bytes, m_previous.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the old limit is back before the signal regains its former
    // handling.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    // A copy would restore the process-wide settings a second time, possibly while another limit
    // is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

TEST(XRayWorkspaceStorage, ACardThatCouldNotBeWrittenLeavesNothingThatListsAsDamaged)
{
    quor::test::TempDir dir;
    xray::XRayPatient card;
    card.id = core::Uuid::random();
    card.name = "Петрова Анна";
    {
        XRayWorkspace workspace{xray::XRayLibrary(dir / "Library")};
        // With a limit of 0 a file can still be created but cannot take a single byte, so an empty
        // file could be left behind. The limit ends with this block, before anything is listed or
        // saved again.
        const FileSizeLimit fullDisk(0);
        EXPECT_EQ(workspace.savePatient(card),
                  "Не удалось сохранить файл «patient.json». Проверьте свободное место и доступ к диску.");
    }
    // Each call builds a new workspace and loads the list from disk, so nothing remembered by an
    // earlier workspace can affect the result.
    const auto listed = [&dir] {
        auto workspace = std::make_unique<XRayWorkspace>(xray::XRayLibrary(dir / "Library"));
        bool done = false;
        workspace->loadLibrary([&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return workspace;
    };
    // A leftover folder with an empty record would show up here as a library error or as a listed
    // card; neither is allowed.
    auto next = listed();
    EXPECT_FALSE(next->libraryError()) << *next->libraryError();
    EXPECT_TRUE(next->patients().empty());

    // With room again the same card is saved and listed.
    EXPECT_FALSE(next->savePatient(card));
    auto after = listed();
    EXPECT_FALSE(after->libraryError()) << *after->libraryError();
    ASSERT_EQ(after->patients().size(), 1u);
    EXPECT_EQ(after->patients().front().name, "Петрова Анна");
}

} // namespace
} // namespace quor::xraymode
