// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLibrary.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "cephview/CephSourcePictures.h"
#include "support/TempDir.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace quor::cephview {
namespace {

using LibraryKind = OrtoCephLibraryError::Kind;
namespace fs = std::filesystem;

// Checks the picture library against real files in a temporary folder: importing, renaming,
// removing, claiming and adopting entries, and the JSON index that records them. The library sits
// on a source store for pictures and a markup store, and the tests look at the folders of both as
// well as at the returned values. Ids come from a fixed list instead of a random maker, so a test
// knows in advance which id the next import gets. The last test covers the free functions for ids,
// titles, order and dates without a library.
const char* const kIDs[] = {"orto-trg-00000000-0000-4000-8000-000000000001",
                            "orto-trg-00000000-0000-4000-8000-000000000002",
                            "orto-trg-00000000-0000-4000-8000-000000000003"};

/// A library in a temporary folder whose id maker hands out `ids` in turn.
struct LibraryFixture {
    // Declared first, so the folder exists before the stores are built on it and is destroyed
    // after them.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    ceph::CephPointsStore markups{dir / "ceph", notices};
    ceph::CephSourceStore sources{dir / "ceph-sources", markups};
    std::vector<std::string> ids{kIDs[0], kIDs[1], kIDs[2]};
    // Index of the next id to hand out. Reopening the library does not reset it, so a second
    // library on the same folder goes on with unused ids.
    std::size_t next = 0;
    std::unique_ptr<OrtoCephLibrary> library;

    LibraryFixture() { open(); }
    void open()
    {
        // The maker reads ids when it is called, so a test can change a later slot after the
        // library is open. Past the end it returns a string that is no valid id.
        library = std::make_unique<OrtoCephLibrary>(indexURL(), sources, markups,
                                                    [this] { return next < ids.size() ? ids[next++] : "bad"; });
    }
    fs::path indexURL() const { return dir / "orto-ceph-library" / "library.json"; }
    std::string indexText() const
    {
        std::ifstream in(indexURL());
        return {std::istreambuf_iterator<char>(in), {}};
    }
    CephImportedImage image() const
    {
        QImage grey(32, 24, QImage::Format_Grayscale8);
        grey.fill(90);
        return {grey, std::pair{0.1, 0.1}, std::nullopt};
    }
};

TEST(OrtoCephLibraryTest, ImportRenameRemoveAndTheIndexForm)
{
    LibraryFixture f;
    EXPECT_TRUE(f.library->entries().empty());
    EXPECT_FALSE(f.library->loadError());
    QSignalSpy changed(f.library.get(), &OrtoCephLibrary::entriesChanged);

    const auto first = f.library->importImage(f.image(), "  ");
    ASSERT_TRUE(first) << first.error().message();
    // A blank name gives no title, so the fallback is used, while the original name is kept
    // untrimmed.
    EXPECT_EQ(first->title, "ТРГ");
    EXPECT_EQ(first->originalName, "  ");
    EXPECT_FALSE(fs::exists(f.indexURL().string() + ".backup")); // there was no file to keep
    const auto second = f.library->importImage(f.image(), "/scans/Иванов ТРГ.png");
    ASSERT_TRUE(second);
    // The folder and the extension are cut from the title.
    EXPECT_EQ(second->title, "Иванов ТРГ");
    EXPECT_TRUE(fs::exists(f.indexURL().string() + ".backup"));
    // One signal for each import.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(f.sources.readCephSourceRecord(kIDs[1]));

    const std::string text = f.indexText();
    EXPECT_NE(text.find("\n  \"deletedIDs\": []"), std::string::npos) << text; // pretty, keys sorted
    EXPECT_LT(text.find("\"deletedIDs\""), text.find("\"entries\""));
    EXPECT_NE(text.find("\"version\": 1"), std::string::npos);

    // This call has two errors, an unknown id and a blank title. The title is checked first, so
    // emptyTitle is the answer.
    EXPECT_EQ(f.library->rename("orto-trg-missing", " \n ").error().kind, LibraryKind::emptyTitle);
    EXPECT_EQ(f.library->rename(kIDs[2], "x").error().kind, LibraryKind::missingEntry);
    ASSERT_TRUE(f.library->rename(kIDs[0], "  Контроль  "));
    // Looks the entry up by id, since its position depends on the import times.
    EXPECT_EQ(std::ranges::find(f.library->entries(), std::string(kIDs[0]), &ceph::OrtoCephLibraryEntry::id)->title,
              "Контроль");

    // Removal deletes the picture and every markup file of the entry, a late one included.
    std::ofstream(f.dir / "ceph" / (std::string(kIDs[1]) + "__trg__late.json")) << "{}";
    // The late file was written straight into the folder without the markup store being told, so
    // removal has to find files by what is on disk.
    ASSERT_TRUE(f.library->remove(kIDs[1]));
    EXPECT_FALSE(fs::exists(f.dir / "ceph-sources" / kIDs[1]));
    EXPECT_FALSE(fs::exists(f.dir / "ceph" / (std::string(kIDs[1]) + "__trg__late.json")));
    // The id stays on record after removal, which is what lets the library refuse it later.
    EXPECT_EQ(f.library->deletedIDs(), std::vector<std::string>{kIDs[1]});
    EXPECT_EQ(f.library->remove(kIDs[1]).error().kind, LibraryKind::missingEntry);
    // An id maker that repeats a deleted id is refused.
    f.ids[2] = kIDs[1];
    EXPECT_EQ(f.library->importImage(f.image(), "a.png").error().kind, LibraryKind::source);
}

TEST(OrtoCephLibraryTest, DamagedIndexIsLeftAloneAndRefusesChanges)
{
    // In order: another version number, two entries with one id, a blank title, a migration naming
    // an entry that is not listed, a missing deletedIDs key, and text that is no JSON. The first
    // five parse as JSON, so the content has to be checked too.
    const char* const damaged[] = {
        R"({"version":2,"entries":[],"migrations":[],"deletedIDs":[]})",
        R"({"version":1,"entries":[{"id":"orto-trg-00000000-0000-4000-8000-000000000001","title":"a","originalName":"","importedAt":1},{"id":"orto-trg-00000000-0000-4000-8000-000000000001","title":"b","originalName":"","importedAt":2}],"migrations":[],"deletedIDs":[]})",
        R"({"version":1,"entries":[{"id":"orto-trg-00000000-0000-4000-8000-000000000001","title":"  ","originalName":"","importedAt":1}],"migrations":[],"deletedIDs":[]})",
        R"({"version":1,"entries":[],"migrations":[{"scope":"s","sourceID":"x","entryID":"orto-trg-00000000-0000-4000-8000-000000000009"}],"deletedIDs":[]})",
        R"({"version":1,"entries":[],"migrations":[]})",
        "not json",
    };
    for (const char* text : damaged) {
        LibraryFixture f;
        // The import creates the index file and puts one entry in memory, which the failed reload
        // below must not drop.
        ASSERT_TRUE(f.library->importImage(f.image(), "a.png"));
        // The temporary stream closes at the end of this statement, so the reload reads the whole
        // text.
        std::ofstream(f.indexURL(), std::ios::trunc) << text;
        EXPECT_EQ(f.library->reload().error().kind, LibraryKind::damagedIndex) << text;
        EXPECT_EQ(f.library->loadError(), OrtoCephLibraryError{LibraryKind::damagedIndex}.message());
        EXPECT_EQ(f.library->entries().size(), 1u); // the list keeps what it had
        // The entry is still listed, but a claim is refused as well while the index is damaged.
        EXPECT_EQ(f.library->claimEntry(kIDs[0], core::Uuid::random()).error().kind, LibraryKind::damagedIndex);
        // Neither the failed reload nor the refused claim has rewritten the file.
        EXPECT_EQ(f.indexText(), text);
        f.open(); // a fresh library starts empty with the message
        EXPECT_TRUE(f.library->entries().empty());
        EXPECT_TRUE(f.library->loadError());
    }
}

TEST(OrtoCephLibraryTest, ClaimsAndAdoption)
{
    LibraryFixture f;
    ASSERT_TRUE(f.library->importImage(f.image(), "a.png"));
    ASSERT_TRUE(f.library->importImage(f.image(), "b.png"));
    const core::Uuid a = core::Uuid::random(), b = core::Uuid::random();
    ASSERT_TRUE(f.library->claimEntry(kIDs[0], a));
    EXPECT_EQ(f.library->claimEntry(kIDs[0], b).error().message(),
              "Этот снимок уже открыт в другом окне или вкладке. Закройте его там, чтобы продолжить работу здесь.");
    // An owner holds one entry at a time: claiming the second gives up the first, which b can then
    // take.
    ASSERT_TRUE(f.library->claimEntry(kIDs[1], a)); // frees the first
    ASSERT_TRUE(f.library->claimEntry(kIDs[0], b));
    f.library->releaseClaims(b);
    EXPECT_FALSE(f.library->ownerOf(kIDs[0]));

    // An imported picture in a study's folder is adopted once; after removal, never again.
    ASSERT_TRUE(storeImportedCephSource(f.sources, f.image(), "old.png", "series-7"));
    const auto adopted = f.library->adoptStudySource("series-7");
    // Two layers are checked: the outer one says the call succeeded, the inner one that there was
    // something to adopt.
    ASSERT_TRUE(adopted && *adopted);
    EXPECT_EQ((*adopted)->title, "old");
    // A repeated call returns the existing entry instead of making a second one.
    EXPECT_EQ(f.library->adoptStudySource("series-7").value(), *adopted);
    // Adoption leaves the study's own folder in place.
    EXPECT_TRUE(fs::exists(f.dir / "ceph-sources" / "series-7"));
    ASSERT_TRUE(f.library->remove((*adopted)->id));
    // Calling value() also shows that this is a success with no entry, not an error; an unknown
    // series gives the same answer.
    EXPECT_EQ(f.library->adoptStudySource("series-7").value(), std::nullopt);
    EXPECT_EQ(f.library->adoptStudySource("no-such-series").value(), std::nullopt);
}

TEST(OrtoCephLibraryIndexTest, IdsTitlesOrderAndDates)
{
    EXPECT_TRUE(ceph::isValidOrtoCephLibraryID(kIDs[0]));
    EXPECT_TRUE(ceph::isValidOrtoCephLibraryID(ceph::makeOrtoCephLibraryID()));
    // Rejected in turn: no UUID, a UUID without dashes, a prefix in upper case, and extra text in
    // front of a valid id.
    for (const char* bad : {"orto-trg-", "orto-trg-00000000000040008000000000000001", "ORTO-TRG-00000000-0000-4000-8000-000000000001",
                            "x-orto-trg-00000000-0000-4000-8000-000000000001"})
        EXPECT_FALSE(ceph::isValidOrtoCephLibraryID(bad)) << bad;
    EXPECT_EQ(ceph::ortoCephTitleFromOriginalName("/"), "ТРГ");
    // Blanks around the file name are cut, and only the last extension goes.
    EXPECT_EQ(ceph::ortoCephTitleFromOriginalName("dir/ scan.tar.gz"), "scan.tar");
    EXPECT_EQ(ceph::ortoCephTitleFromOriginalName("снимок"), "снимок");
    // The newest comes first and equal dates fall back to the id: c with 9, then a and b, both
    // with 5.
    std::vector<ceph::OrtoCephLibraryEntry> entries{{"b", "", "", 5}, {"a", "", "", 5}, {"c", "", "", 9}};
    ceph::sortOrtoCephLibraryEntries(entries);
    EXPECT_EQ(entries[0].id, "c");
    EXPECT_EQ(entries[1].id, "a");
    // 2024-01-01T00:00:00Z.
    EXPECT_EQ(ceph::secondsSince2001(std::chrono::system_clock::time_point(std::chrono::seconds(1704067200))),
              725760000.0);
}

} // namespace
} // namespace quor::cephview
