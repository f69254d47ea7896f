// SPDX-License-Identifier: LicenseRef-Quor
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "core/Text.h"

#include "support/TempDir.h"
#include "xray/XRayLibrary.h"
#include "xray/XRayRecordCodec.h"

namespace quor::xray {
namespace {

namespace fs = std::filesystem;

// Checks how the library keeps patient cards and images on disk: what it lists, what it refuses,
// what it skips and counts, and what is left behind after a failure. The helpers build cards and
// entries with fresh random ids, and LibraryFixture gives each test its own library path. A card
// has to be saved before images can be stored under it; loadImages and listPatients then read
// everything back from disk. Several tests edit files under cardFolder or imagesFolder directly to
// imitate damage, then check that the undamaged items still come through.
XRayPatient patientNamed(std::string name)
{
    return {core::Uuid::random(), std::move(name), "12", {}, {}};
}

// The date is a bare number, so tests can set the loading order directly. The id is fresh each
// time, so a second call never names the same image.
XRayLibraryEntry entryOf(XRayLibraryEntry::Source source, double date)
{
    XRayLibraryEntry entry;
    entry.id = core::Uuid::random();
    entry.title = "Снимок";
    entry.date = XRayDate{date};
    entry.source = source;
    return entry;
}

// A frame of exactly the required length. A different fill value lets a test tell an overwritten
// source from the original.
std::vector<std::uint8_t> sensorBytes(std::uint8_t fill = 3)
{
    return std::vector<std::uint8_t>(sensorSourceByteCount, fill);
}

// Keeps only the permission bits. info starts zeroed, so a path that stat cannot reach reads as 0
// and fails the comparison with 0700.
unsigned permissionsOf(const fs::path& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777u;
}

// Staging folders and temporaries start with a dot, so an empty result means that no work was left
// half done. The folder must exist, or the iterator throws.
std::vector<std::string> hiddenNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().string().starts_with("."))
            names.push_back(item.path().filename().string());
    return names;
}

struct LibraryFixture : ::testing::Test {
    quor::test::TempDir dir;
    // None of these three levels exists yet, so the first save has to create the parents as well.
    XRayLibrary library{dir / "Support" / "XRay" / "Library"};
};

TEST_F(LibraryFixture, CardsAreSavedPrivatelyAndListed)
{
    // A library that has never been written lists as empty and is not an error.
    ASSERT_TRUE(library.listPatients());
    EXPECT_TRUE(library.listPatients()->patients.empty());

    // Spaces, a line break and a tab count as no name at all, and the refusal comes before any
    // folder is made.
    const XRayPatient blank = patientNamed(" \n\t ");
    const auto refused = library.savePatient(blank);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Введите имя пациента.");
    EXPECT_FALSE(fs::exists(library.root()));

    const XRayPatient padded = patientNamed("  Иванов Пётр ");
    ASSERT_TRUE(library.savePatient(padded));
    EXPECT_EQ(permissionsOf(library.root()), 0700u);
    EXPECT_EQ(permissionsOf(library.root().parent_path()), 0700u);
    EXPECT_EQ(permissionsOf(library.cardFolder(padded.id)), 0700u);
    const auto listed = library.listPatients();
    ASSERT_TRUE(listed);
    // The name comes back with its outer spaces, so blank names are refused but others are stored
    // as typed.
    EXPECT_EQ(listed->patients, std::vector{padded});
    EXPECT_EQ(listed->skipped, 0);
}

TEST_F(LibraryFixture, ListingSkipsStrangersAndCountsDamagedCardsWithoutHidingTheRest)
{
    const XRayPatient good = patientNamed("Петров");
    ASSERT_TRUE(library.savePatient(good));
    // Ignored: a plain file, a hidden folder, a folder not named by a UUID, a link to a card.
    dir.write("Support/XRay/Library/" + core::Uuid::random().toString(), "file, not a folder");
    fs::create_directories(library.root() / (".pending-" + core::Uuid::random().toString()));
    fs::create_directories(library.root() / "notes");
    fs::create_directory_symlink(library.cardFolder(good.id), library.root() / core::Uuid::random().toString());
    // Skipped and counted: a lower-case folder name, damaged JSON, no patient.json.
    const XRayPatient lower = patientNamed("Сидоров");
    // The record inside is valid and matches the id; only the spelling of the folder name is
    // wrong, and that is enough to skip the card.
    const fs::path lowerFolder = library.root() / core::toLowerAscii(lower.id.toString());
    fs::create_directories(lowerFolder);
    std::ofstream(lowerFolder / "patient.json") << encodePatient(lower);
    const fs::path damaged = library.root() / core::Uuid::random().toString();
    fs::create_directories(damaged);
    std::ofstream(damaged / "patient.json") << "{\"id\":";
    fs::create_directories(library.root() / core::Uuid::random().toString());

    const auto listed = library.listPatients();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->patients, std::vector{good});
    // The three are the lower-case folder, the damaged record and the empty folder. The file, the
    // hidden folder, the notes folder and the link do not count.
    EXPECT_EQ(listed->skipped, 3);
    // The listing succeeds and still carries an error, so a caller can show the good cards and
    // report the skipped ones.
    ASSERT_TRUE(listed->libraryError);
}

TEST_F(LibraryFixture, ImagesAreStoredStagedAndLoadedOldestFirst)
{
    const XRayPatient patient = patientNamed("Иванов");
    ASSERT_TRUE(library.savePatient(patient));
    // The newer image is stored first, so the order checked below must come from the dates and not
    // from the order of storing.
    const auto newer = entryOf(XRayLibraryEntry::Source::pexamor, 2000.0);
    const auto older = entryOf(XRayLibraryEntry::Source::png, 1000.0);
    // Only the first bytes of a PNG; storing and loading keep the source as bytes and do not need
    // it to decode.
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
    ASSERT_TRUE(library.storeImage(patient.id, newer, sensorBytes()));
    ASSERT_TRUE(library.storeImage(patient.id, older, png));
    EXPECT_EQ(permissionsOf(library.imagesFolder(patient.id)), 0700u);
    EXPECT_EQ(permissionsOf(library.imagesFolder(patient.id) / newer.id.toString()), 0700u);
    EXPECT_TRUE(hiddenNames(library.imagesFolder(patient.id)).empty());

    const auto loaded = library.loadImages(patient.id);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->images.size(), 2u);
    EXPECT_EQ(loaded->images[0].entry, older);
    EXPECT_EQ(loaded->images[0].source, png);
    EXPECT_EQ(loaded->images[1].entry, newer);
    EXPECT_EQ(loaded->images[1].source, sensorBytes());
    EXPECT_EQ(loaded->unreadable, 0);

    // The same id again fails, keeps the stored image and leaves no staging folder.
    const auto again = library.storeImage(patient.id, newer, sensorBytes(9));
    EXPECT_FALSE(again);
    EXPECT_TRUE(hiddenNames(library.imagesFolder(patient.id)).empty());
    // The refused attempt used fill 9, so finding the default fill of 3 shows that the stored
    // source was not replaced.
    EXPECT_EQ(library.loadImages(patient.id)->images[1].source, sensorBytes());

    // A random id has no card folder, and storing must fail instead of creating a card without a
    // record.
    const auto noCard = library.storeImage(core::Uuid::random(), entryOf(XRayLibraryEntry::Source::png, 1), png);
    ASSERT_FALSE(noCard);
    EXPECT_EQ(noCard.error().message(), "Не удалось найти карточку пациента.");
    EXPECT_EQ(library.loadImages(core::Uuid::random()).error().failure, XRayLibraryFailure::missingPatient);
}

TEST_F(LibraryFixture, ASourceThatCouldNeverOpenIsNotStored)
{
    const XRayPatient patient = patientNamed("Иванов");
    ASSERT_TRUE(library.savePatient(patient));
    struct Case {
        const char* what;
        XRayLibraryEntry::Source source;
        std::vector<std::uint8_t> bytes;
    };
    // A sensor frame must have its full length, while file formats are refused here only for being
    // empty.
    const std::vector<Case> cases = {
        {"empty file source", XRayLibraryEntry::Source::png, {}},
        {"empty DICOM source", XRayLibraryEntry::Source::dicom, {}},
        {"empty sensor frame", XRayLibraryEntry::Source::pexamor, {}},
        {"short sensor frame", XRayLibraryEntry::Source::pexamor, std::vector<std::uint8_t>(sensorSourceByteCount - 2)},
    };
    for (const Case& c : cases) {
        const auto refused = library.storeImage(patient.id, entryOf(c.source, 1), c.bytes);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().failure, XRayLibraryFailure::emptySource) << c.what;
        EXPECT_EQ(refused.error().message(), "Нет данных изображения.") << c.what;
    }
    EXPECT_FALSE(fs::exists(library.imagesFolder(patient.id))) << "nothing was written";
    // One byte is accepted for a JPEG, so the check is for emptiness and not for a readable
    // picture.
    EXPECT_TRUE(library.storeImage(patient.id, entryOf(XRayLibraryEntry::Source::jpeg, 1), std::vector<std::uint8_t>{0xFF}));
}

TEST_F(LibraryFixture, UnreadableImagesAreSkippedAndCounted)
{
    const XRayPatient patient = patientNamed("Иванов");
    ASSERT_TRUE(library.savePatient(patient));
    EXPECT_EQ(library.loadImages(patient.id)->images.size(), 0u) << "no images folder yet";
    std::vector<XRayLibraryEntry> entries;
    // The loop index is also the date, so the images load in the same order as they stand in
    // entries.
    for (int i = 0; i < 5; ++i) {
        entries.push_back(entryOf(XRayLibraryEntry::Source::pexamor, i));
        ASSERT_TRUE(library.storeImage(patient.id, entries.back(), sensorBytes()));
    }
    const auto folderOf = [&](int i) {
        return library.imagesFolder(patient.id) / entries[std::size_t(i)].id.toString();
    };
    std::ofstream(folderOf(0) / "image.json") << "{damaged";
    // One byte short and one byte over are both unreadable: the length of a sensor source must
    // match exactly.
    fs::resize_file(folderOf(1) / "source.u16", sensorSourceByteCount - 1);
    fs::resize_file(folderOf(2) / "source.u16", sensorSourceByteCount + 1);
    // A stored "detail" filter reads as none; the file keeps it until the next save.
    auto legacy = nlohmann::json::parse(encodeEntry(entries[3]));
    legacy["adjustments"]["filter"] = "detail";
    std::ofstream(folderOf(3) / "image.json") << legacy.dump();

    const auto loaded = library.loadImages(patient.id);
    ASSERT_TRUE(loaded);
    // Images 0, 1 and 2 are damaged, so 3 and 4 remain and the first one loaded is entry 3.
    EXPECT_EQ(loaded->unreadable, 3);
    ASSERT_EQ(loaded->images.size(), 2u);
    EXPECT_EQ(loaded->images[0].entry.id, entries[3].id);
    EXPECT_EQ(loaded->images[0].entry.adjustments.filter, std::nullopt);

    // A callback that answers true at once makes the whole load fail as cancelled instead of
    // returning a partial list.
    const auto cancelled = library.loadImages(patient.id, [] { return true; });
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().failure, XRayLibraryFailure::cancelled);
}

TEST_F(LibraryFixture, TwoWritersOfOneCardNeverFailEachOther)
{
    // Two copies of the program rewriting the same card and image record at once.
    XRayPatient patient = patientNamed("Иванов");
    ASSERT_TRUE(library.savePatient(patient));
    XRayLibraryEntry entry = entryOf(XRayLibraryEntry::Source::pexamor, 1);
    ASSERT_TRUE(library.storeImage(patient.id, entry, sensorBytes()));
    std::atomic<int> failures{0};
    std::string firstFailure;
    std::mutex failureMutex;
    // Each thread opens its own library object on the same root and works on its own copies of the
    // card and the record, so the two meet only in the files, as separate programs would.
    const auto writer = [&](int which) {
        const XRayLibrary own(library.root());
        XRayPatient card = patient;
        XRayLibraryEntry record = entry;
        for (int i = 0; i < 400; ++i) {
            // Writer 1 uses 1000 to 1399 and writer 2 uses 2000 to 2399, so every save changes the
            // content and no value occurs twice.
            card.chartNumber = std::to_string(which * 1000 + i);
            record.notes.text = card.chartNumber;
            // Both saves run while the list is being built, so the record is written even if the
            // card before it failed.
            for (const auto& written : {own.savePatient(card), own.saveEntry(patient.id, record)}) {
                if (written)
                    continue;
                // The lock protects firstFailure; failures++ == 0 keeps the first message, and
                // later ones are only counted.
                std::lock_guard lock(failureMutex);
                if (failures++ == 0)
                    firstFailure = written.error().message();
            }
        }
    };
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    // Both threads must end before firstFailure is read without the lock and the files are
    // checked.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0) << firstFailure;
    const auto loaded = library.loadImages(patient.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->images.size(), 1u);
    EXPECT_EQ(loaded->unreadable, 0);
    EXPECT_EQ(library.listPatients()->patients.size(), 1u);
    EXPECT_TRUE(hiddenNames(library.imagesFolder(patient.id) / entry.id.toString()).empty()) << "no temporary left";
}

TEST_F(LibraryFixture, EntriesAreRewrittenAndImagesDeleted)
{
    const XRayPatient patient = patientNamed("Иванов");
    ASSERT_TRUE(library.savePatient(patient));
    auto entry = entryOf(XRayLibraryEntry::Source::jpeg, 5);
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF};
    ASSERT_TRUE(library.storeImage(patient.id, entry, jpeg));
    entry.notes = {{16}, "Кариес"};
    entry.adjustments.quarterTurns = 1;
    ASSERT_TRUE(library.saveEntry(patient.id, entry));
    EXPECT_EQ(library.loadImages(patient.id)->images.at(0).entry, entry);
    // saveEntry rewrites the record alone; the source bytes stay as they were stored.
    EXPECT_EQ(library.loadImages(patient.id)->images.at(0).source, jpeg);
    // The id is new, so saving an entry only updates an existing image and never creates a folder
    // without a source.
    EXPECT_FALSE(library.saveEntry(patient.id, entryOf(XRayLibraryEntry::Source::jpeg, 1))) << "no such image";

    EXPECT_TRUE(library.deleteImage(patient.id, core::Uuid::random())) << "absent counts as deleted";
    ASSERT_TRUE(library.deleteImage(patient.id, entry.id));
    EXPECT_TRUE(library.loadImages(patient.id)->images.empty());
    // Deleting must leave no hidden folder behind once the image is gone.
    EXPECT_TRUE(hiddenNames(library.imagesFolder(patient.id)).empty());
}

TEST_F(LibraryFixture, OnlyBoundedRegularFilesAreRead)
{
    const fs::path file = dir.write("a/file.bin", "12345");
    // The limit is inclusive: five bytes pass with a limit of 5 and fail with a limit of 4, using
    // the failure the caller passed in.
    EXPECT_EQ(XRayLibrary::readRegularFile(file, 5, XRayLibraryFailure::unreadableImage)->size(), 5u);
    EXPECT_EQ(XRayLibrary::readRegularFile(file, 4, XRayLibraryFailure::unreadableImage).error().failure,
              XRayLibraryFailure::unreadableImage);
    // The target would pass on its own with this limit, so the refusal comes from the link itself.
    fs::create_symlink(file, dir / "link.bin");
    EXPECT_EQ(XRayLibrary::readRegularFile(dir / "link.bin", 5, XRayLibraryFailure::unreadableImage).error().failure,
              XRayLibraryFailure::invalidArchive);
    // No process writes to this FIFO, so an ordinary blocking open would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(XRayLibrary::readRegularFile(dir / "fifo", 5, XRayLibraryFailure::unreadableImage).error().failure,
              XRayLibraryFailure::invalidArchive)
        << "a FIFO neither blocks nor is read";
    // A missing file gives fileSystem and not the caller's failure, so absence can be told apart
    // from a file that is too large.
    EXPECT_EQ(XRayLibrary::readRegularFile(dir / "missing", 5, XRayLibraryFailure::unreadableImage).error().failure,
              XRayLibraryFailure::fileSystem);
}

} // namespace
} // namespace quor::xray
