// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ExportFile.h"
#include "support/TempDir.h"
#include "xray/XRayLibrary.h"
#include "xray/XRayRecordCodec.h"

namespace quor::xray {
namespace {

namespace fs = std::filesystem;

// Checks that a library on disk can be copied into a backup folder and merged back, with damaged,
// foreign or half-written content left out. BackupFixture gives each test a temporary directory
// with a library and a chosen destination. addCard fills the library, backup writes a new folder
// under the destination, and that folder is then read through restore or by opening it as a
// library of its own. Many tests spoil files between these steps and compare the reported counts
// with what is on disk. namesIn sorts because directory order is unspecified, and it lists hidden
// names too, so leftovers show up.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::string readAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct BackupFixture : ::testing::Test {
    // Declared first because the library and the chosen path are built from it; members are
    // initialised in declaration order.
    quor::test::TempDir dir;
    XRayLibrary library{dir / "library"};
    fs::path chosen = dir / "chosen";

    // Only the destination is created here. The library root stays absent until something is
    // saved, which the marker test relies on.
    void SetUp() override { fs::create_directories(chosen); }

    // Saves the card first, since an image can only be stored for a card that exists. The checks
    // are EXPECT because ASSERT needs a function returning void. Each image is a full-size sensor
    // frame, as a pexamor source of any shorter length is refused.
    XRayPatient addCard(const std::string& name, int images)
    {
        XRayPatient patient{core::Uuid::random(), name, "7", {}, {}};
        EXPECT_TRUE(library.savePatient(patient));
        for (int i = 0; i < images; ++i) {
            XRayLibraryEntry entry;
            entry.id = core::Uuid::random();
            entry.date = XRayDate{double(i)};
            entry.source = XRayLibraryEntry::Source::pexamor;
            EXPECT_TRUE(library.storeImage(patient.id, entry, std::vector<std::uint8_t>(sensorSourceByteCount, 1)));
        }
        return patient;
    }

    // Takes whichever image folder the iterator yields first, so with several images the choice is
    // arbitrary. The folder must hold at least one entry, because the iterator is dereferenced
    // unchecked.
    fs::path firstImageFolder(const XRayPatient& patient, const XRayLibrary& in) const
    {
        return fs::directory_iterator(in.imagesFolder(patient.id))->path();
    }

    // Counts the images that loadImages can actually read, not the folders present. Both results
    // are used unchecked, so the library must be listable.
    int imageCount(const XRayLibrary& in) const
    {
        int count = 0;
        const auto listed = in.listPatients();
        for (const auto& patient : listed->patients)
            count += int(in.loadImages(patient.id)->images.size());
        return count;
    }
};

TEST_F(BackupFixture, AnEmptyLibraryGivesOnlyTheMarkerAndEachBackupItsOwnFolder)
{
    const auto first = library.backup(chosen);
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_TRUE(first->folder.filename().string().starts_with("Quor-XRay-Backup-"));
    EXPECT_EQ(namesIn(first->folder), std::vector<std::string>{"format.txt"});
    // The marker is compared byte for byte and has no trailing line break; restore refuses one
    // that has.
    EXPECT_EQ(readAll(first->folder / "format.txt"), "Quor XRay Library 1");
    const auto second = library.backup(chosen);
    ASSERT_TRUE(second);
    EXPECT_NE(first->folder, second->folder);
    EXPECT_EQ(namesIn(chosen).size(), 2u) << "no staging folder left";
}

// A backup killed midway (the program closed from the task manager): the hidden folder it was
// filling is gone from the chosen folder after the next start's sweep, and every backup that
// finished is kept whole.
TEST_F(BackupFixture, TheFolderOfAKilledBackupIsGoneAfterTheNextStartsSweep)
{
    addCard("Петрова Ольга", 3);
    // The child makes backups in an endless loop and never returns, so it cannot run the rest of
    // the test or the fixture's cleanup on the shared directory.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            (void)library.backup(chosen);
    }
    // The child adds and renames entries while this scan runs, so the error_code overloads are
    // used: a failed step ends the scan with false, and the caller polls again instead of hitting
    // an exception.
    const auto pending = [&] {
        std::error_code error;
        for (fs::directory_iterator it(chosen, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with(".pending-"))
                return true;
        return false;
    };
    // Polling every 100 microseconds aims to catch the child with a staging folder open. After 10
    // seconds the child is killed anyway, so the test cannot hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ::kill(child, SIGKILL);
    // Waiting for the child ensures it is gone before the sweep, and WIFSIGNALED confirms that the
    // kill ended it. SIGKILL cannot be caught, so the child had no chance to tidy up.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    platform::removeAbandonedExportParts(platform::exportJournalFolder());
    // Whatever remains must be a finished backup that opens as a library with the one card and its
    // three images. If the child was killed during its first backup, there may be nothing to
    // visit.
    for (const std::string& name : namesIn(chosen)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(name.starts_with("Quor-XRay-Backup-"));
        const XRayLibrary copy(chosen / name);
        const auto listed = copy.listPatients();
        ASSERT_TRUE(listed);
        ASSERT_EQ(listed->patients.size(), 1u);
        EXPECT_EQ(imageCount(copy), 3);
    }
}

TEST_F(BackupFixture, BadItemsAreLeftOutAndCountedTheRestIsCopied)
{
    const XRayPatient good = addCard("Иванов", 2);
    const XRayPatient withBadImage = addCard("Петров", 2);
    const XRayPatient wrongId = addCard("Сидоров", 1);
    fs::remove(firstImageFolder(withBadImage, library) / "source.u16");
    // An empty source, as an earlier build could leave it, is not a readable image either.
    XRayLibraryEntry emptied;
    emptied.id = core::Uuid::random();
    emptied.source = XRayLibraryEntry::Source::tiff;
    // Two bytes are stored first because storeImage refuses an empty source; the file is then cut
    // to zero length on disk.
    ASSERT_TRUE(library.storeImage(good.id, emptied, std::vector<std::uint8_t>{'I', 'I'}));
    fs::resize_file(library.imagesFolder(good.id) / emptied.id.toString() / "source.tiff", 0);
    // The record itself is well formed, but its id differs from the folder name, and that alone
    // makes the card bad.
    std::ofstream(library.cardFolder(wrongId.id) / "patient.json")
        << encodePatient({core::Uuid::random(), "Чужой", "", {}, {}});
    // Hidden leftovers inside a card and in the library root are neither copied nor added to the
    // skipped counts.
    fs::create_directories(library.imagesFolder(good.id) / (".removed-" + core::Uuid::random().toString()));
    fs::create_directories(library.root() / (".pending-" + core::Uuid::random().toString()));

    const auto made = library.backup(chosen);
    ASSERT_TRUE(made) << made.error().message();
    EXPECT_EQ(made->skippedCards, 1);
    // One image lost its source and one source is empty. Of the five images in the two good cards,
    // 2 + 2 + 1, three are left for the copy. The image of the bad card is not counted here.
    EXPECT_EQ(made->skippedImages, 2);
    const XRayLibrary copy(made->folder);
    const auto cards = copy.listPatients();
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->patients.size(), 2u);
    EXPECT_EQ(cards->skipped, 0);
    EXPECT_EQ(imageCount(copy), 3);
    EXPECT_EQ(namesIn(copy.imagesFolder(good.id)).size(), 2u) << "the .removed- leftover is not copied";
    // The copied card folder must be open to its owner alone, like the folders of the library
    // itself.
    struct stat info {};
    ::stat(copy.cardFolder(good.id).c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777u, 0700u);
    const fs::path image = firstImageFolder(good, copy);
    // The image folder keeps its name in the copy, so the same name finds the original record,
    // which must match byte for byte.
    EXPECT_EQ(readAll(image / "image.json"), readAll(library.imagesFolder(good.id) / image.filename() / "image.json"));
}

TEST_F(BackupFixture, RestoreMergesOnlyWhatIsMissing)
{
    const XRayPatient shared = addCard("Иванов", 1);
    addCard("Петров", 2);
    const auto made = library.backup(chosen);
    ASSERT_TRUE(made);

    XRayLibrary other(dir / "other" / "library");
    // Same id as the card in the backup but a different name, so a restore that overwrote the card
    // would be noticed.
    XRayPatient renamed = shared;
    renamed.name = "Иванов (новая карта)";
    ASSERT_TRUE(other.savePatient(renamed));
    // An image the backup does not know, under the shared card; the merge has to keep it beside
    // the restored one.
    XRayLibraryEntry own;
    own.id = core::Uuid::random();
    own.source = XRayLibraryEntry::Source::png;
    ASSERT_TRUE(other.storeImage(shared.id, own, std::vector<std::uint8_t>{1, 2}));

    const auto counts = other.restore(made->folder);
    ASSERT_TRUE(counts) << counts.error().error.message();
    // One card is new. The three images are the shared card's one and the new card's two; with the
    // image stored above, the library then holds four.
    EXPECT_EQ(*counts, (XRayLibrary::RestoreCounts{1, 3}));
    const auto cards = other.listPatients()->patients;
    EXPECT_EQ(cards.size(), 2u);
    EXPECT_NE(std::ranges::find(cards, renamed), cards.end()) << "the library's card stays as it was";
    EXPECT_EQ(imageCount(other), 4);

    // A second restore finds every id present and adds nothing, so repeating it creates no
    // duplicates.
    const auto again = other.restore(made->folder);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (XRayLibrary::RestoreCounts{0, 0}));
    EXPECT_EQ(imageCount(other), 4);
}

TEST_F(BackupFixture, OnlyTheExactMarkerMakesABackup)
{
    // Each marker is a near miss of the accepted text, so the comparison must be exact: no
    // trimming, no byte-order mark, no other version number. The last case writes no format.txt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"line break", "Quor XRay Library 1\n"},
        {"other version", "Quor XRay Library 2"},
        {"byte-order mark", "\xEF\xBB\xBFQuor XRay Library 1"},
        {"no marker", std::nullopt},
    };
    for (const auto& [what, marker] : cases) {
        const fs::path folder = dir / ("backup " + what);
        fs::create_directories(folder);
        if (marker)
            std::ofstream(folder / "format.txt", std::ios::binary) << *marker;
        const auto refused = library.restore(folder);
        ASSERT_FALSE(refused) << what;
        EXPECT_EQ(refused.error().error.message(), "Выберите папку резервной копии, созданную в режиме «Рентген».");
    }
    // All the refusals came before anything was written, so the library root was never created.
    EXPECT_FALSE(fs::exists(library.root()));
}

TEST_F(BackupFixture, HostileItemsOfABackupAreLeftOutAndNothingLandsOutsideTheLibrary)
{
    // spoil receives one image folder inside a finished backup and damages it in a single way.
    struct Case {
        const char* what;
        std::function<void(const fs::path& image)> spoil;
    };
    const std::vector<Case> cases = {
        {"source is a link to a secret",
         [&](const fs::path& image) {
             fs::remove(image / "source.u16");
             fs::create_symlink(dir / "secret", image / "source.u16");
         }},
        {"source is a FIFO",
         [](const fs::path& image) {
             // Opening a FIFO for reading normally waits for a writer, so a restore that simply
             // opened it would hang here.
             fs::remove(image / "source.u16");
             ::mkfifo((image / "source.u16").c_str(), 0600);
         }},
        {"oversized sensor source",
         [](const fs::path& image) { fs::resize_file(image / "source.u16", sensorSourceByteCount + 1); }},
        {"record is a link",
         [&](const fs::path& image) {
             // The link leads to the intact record, so following it would succeed; the image is
             // refused only because the record is not a regular file.
             fs::rename(image / "image.json", dir / "moved.json");
             fs::create_symlink(dir / "moved.json", image / "image.json");
         }},
    };
    // Exactly as long as a valid sensor frame, so a size check alone would let the linked file
    // through.
    std::ofstream(dir / "secret") << std::string(sensorSourceByteCount, 's');
    for (const auto& c : cases) {
        quor::test::TempDir scratch;
        XRayLibrary source(scratch / "source");
        XRayPatient patient{core::Uuid::random(), "Злоумышленник", "", {}, {}};
        ASSERT_TRUE(source.savePatient(patient));
        // The source kind keeps its default, and the spoil steps expect such an image to be stored
        // as source.u16.
        XRayLibraryEntry entry;
        entry.id = core::Uuid::random();
        ASSERT_TRUE(source.storeImage(patient.id, entry, std::vector<std::uint8_t>(sensorSourceByteCount, 2)));
        fs::create_directories(scratch / "out");
        const auto made = source.backup(scratch / "out");
        ASSERT_TRUE(made);
        const fs::path image = made->folder / patient.id.toString() / "images" / entry.id.toString();
        std::ofstream(image / "run.sh") << "#!/bin/sh"; // never copied
        XRayLibrary target(scratch / "target" / "library");
        // Restoring before the damage proves the backup is good, so the later refusal comes from
        // the spoiled file. It also fills target for the merge at the end.
        ASSERT_TRUE(target.restore(made->folder)) << c.what << ": the clean backup restores";
        EXPECT_FALSE(fs::exists(target.imagesFolder(patient.id) / entry.id.toString() / "run.sh"));

        // The spoiled image is left out and counted, its card restored without it.
        c.spoil(image);
        XRayLibrary fresh(scratch / "fresh" / "library");
        const auto restored = fresh.restore(made->folder);
        ASSERT_TRUE(restored) << c.what;
        // The fields are cards added, images added, cards skipped and images skipped: the card
        // arrives and its only image does not.
        EXPECT_EQ(*restored, (XRayLibrary::RestoreCounts{1, 0, 0, 1})) << c.what;
        EXPECT_EQ(namesIn(scratch / "fresh"), std::vector<std::string>{"library"}) << c.what;
        EXPECT_EQ(namesIn(fresh.root()), std::vector<std::string>{patient.id.toString()}) << c.what;
        EXPECT_TRUE(namesIn(fresh.imagesFolder(patient.id)).empty()) << c.what << ": no staging folder left";

        // In a card the library already has, the spoiled image is left out the same way.
        fs::remove_all(target.imagesFolder(patient.id));
        const auto merged = target.restore(made->folder);
        ASSERT_TRUE(merged) << c.what;
        EXPECT_EQ(*merged, (XRayLibrary::RestoreCounts{0, 0, 0, 1})) << c.what;
        EXPECT_TRUE(namesIn(target.imagesFolder(patient.id)).empty()) << c.what << ": no staging folder left";
    }
}

TEST_F(BackupFixture, ARestoreLeavesDamagedCardsOutAndCountsThem)
{
    const std::vector<XRayPatient> good = {addCard("Иванов", 1), addCard("Петров", 2)};
    const XRayPatient damaged = addCard("Сидоров", 1);
    const XRayPatient noRecord = addCard("Кузнецов", 0);
    const XRayPatient wrongId = addCard("Смирнов", 0);
    // The backup is made while all five cards are intact; the damage comes afterwards, so it is
    // restore that has to notice it.
    const auto made = library.backup(chosen);
    ASSERT_TRUE(made);
    std::ofstream(made->folder / damaged.id.toString() / "patient.json") << "{";
    fs::remove(made->folder / noRecord.id.toString() / "patient.json");
    std::ofstream(made->folder / wrongId.id.toString() / "patient.json")
        << encodePatient({core::Uuid::random(), "Чужой", "", {}, {}});

    XRayLibrary other(dir / "other");
    const auto restored = other.restore(made->folder);
    ASSERT_TRUE(restored) << restored.error().error.message();
    // Two cards with 1 + 2 images arrive and three cards are skipped. The image inside the damaged
    // card is not reported as a skipped image, because its whole card is left out.
    EXPECT_EQ(*restored, (XRayLibrary::RestoreCounts{2, 3, 3, 0}));
    EXPECT_EQ(other.listPatients()->patients.size(), 2u);
    EXPECT_EQ(imageCount(other), 3);
}

TEST_F(BackupFixture, AStoppedRestoreReportsWhatItAdded)
{
    addCard("Иванов", 1);
    addCard("Петров", 1);
    addCard("Сидоров", 1);
    const auto made = library.backup(chosen);
    ASSERT_TRUE(made);

    XRayLibrary other(dir / "other");
    int asked = 0;
    // The callback answers false twice and true on the third call. The expected counts rest on one
    // question per card, so asking more often during a restore would change them.
    const auto stopped = other.restore(made->folder, [&] { return ++asked > 2; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().error.failure, XRayLibraryFailure::cancelled);
    // The error carries what was added before the stop, and those two cards stay in the library
    // instead of being rolled back.
    EXPECT_EQ(stopped.error().added, (XRayLibrary::RestoreCounts{2, 2}));
    EXPECT_EQ(other.listPatients()->patients.size(), 2u);
    EXPECT_EQ(imageCount(other), 2);
}

} // namespace
} // namespace quor::xray
