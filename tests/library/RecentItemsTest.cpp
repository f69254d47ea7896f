// SPDX-License-Identifier: LicenseRef-Quor
#include "library/RecentItems.h"

#include "desktop/UserDefaults.h"
#include "library/FileUrl.h"
#include "support/TempDir.h"

#include <QtCore/QLockFile>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace quor::library {
namespace {

namespace fs = std::filesystem;

// Checks the list of recently opened items, its saved form and the file URLs it is stored with.
// Lists are made over a settings file in a temporary directory, and a second list over the same
// settings, or over a reopened file, shows what was really saved. Items run from newest to oldest,
// and an item whose path exists also carries a bookmark with the file's identity, through which a
// renamed folder is found again. Saving does not hold up the caller; the file is sure to have the
// list once the list object is gone.
class RecentItemsTest : public ::testing::Test {
protected:
    QString iniPath() const { return QString::fromStdString((dir / "defaults.ini").string()); }

    // Must stay above the settings: members are initialised in the order they are declared, and
    // the settings path is made from this directory.
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{iniPath()};
};

TEST_F(RecentItemsTest, AddPutsNewestFirstReplacesSamePathAndKeepsTen)
{
    RecentItems recent(defaults);
    int changes = 0;
    QObject::connect(&recent, &RecentItems::itemsChanged, [&] { ++changes; });
    // Eleven adds against a limit of ten: study0 falls out and study1 becomes the last. The add
    // that drops an item still signals once.
    for (int i = 0; i < 11; ++i)
        recent.add(dir / ("study" + std::to_string(i)), "Исследование " + std::to_string(i));
    ASSERT_EQ(recent.items().size(), 10u);
    EXPECT_EQ(recent.items().front().url, dir / "study10");
    EXPECT_EQ(recent.items().back().url, dir / "study1"); // the oldest dropped
    EXPECT_EQ(changes, 11);

    // With study10 at index 0, index 4 is study6, the item that is added again below.
    const core::Uuid oldId = recent.items()[4].id;
    recent.add(dir / "study6", "снова");
    ASSERT_EQ(recent.items().size(), 10u);
    EXPECT_EQ(recent.items().front().url, dir / "study6");
    EXPECT_EQ(recent.items().front().title, "снова");
    // Adding a known path makes a new item in front instead of moving the old one, so an id kept
    // from before no longer matches.
    EXPECT_NE(recent.items().front().id, oldId);
    EXPECT_EQ(std::ranges::count(recent.items(), dir / "study6", &RecentItem::url), 1);

    // Paths are compared as given: another spelling of one folder is another item.
    recent.add(dir / "." / "study6", "иначе");
    // The list was full, so the second spelling pushes out study1 while study6 only moves down one
    // place.
    EXPECT_EQ(recent.items().size(), 10u);
    EXPECT_EQ(recent.items()[1].url, dir / "study6");
}

TEST_F(RecentItemsTest, ListSurvivesRestartWithBookmarks)
{
    fs::create_directories(dir / "Папка исследования");
    {
        // The inner block destroys this list before the file is opened again, so its pending write
        // is finished by then.
        RecentItems recent(defaults);
        recent.add(dir / "Папка исследования", "Иванов И. И.");
        recent.add(dir / "missing.zip", "архив");
    }
    desktop::UserDefaults reopened(iniPath());
    RecentItems recent(reopened);
    ASSERT_EQ(recent.items().size(), 2u);
    EXPECT_EQ(recent.items()[1].url, dir / "Папка исследования");
    EXPECT_EQ(recent.items()[1].title, "Иванов И. И.");
    // The folder was added first and so stands at index 1, behind the missing archive.
    ASSERT_TRUE(recent.items()[1].bookmark);
    EXPECT_EQ(recent.items()[1].bookmark->identity, FileIdentity::of(dir / "Папка исследования"));
    EXPECT_FALSE(recent.items()[0].bookmark); // nothing there to identify
    const auto openedAt = recent.items()[1].openedAt;
    EXPECT_LT(std::chrono::abs(openedAt - std::chrono::system_clock::now()), std::chrono::minutes(1));
}

TEST_F(RecentItemsTest, AddNeverWaitsForTheSettingsFileAndTheItemStillReachesIt)
{
    // Another writer holds the settings file's lock for two seconds: an add that wrote the
    // file on the caller's thread (an open records its item on the window's) waited so long.
    QLockFile busy(iniPath() + QStringLiteral(".lock"));
    ASSERT_TRUE(busy.lock());
    // Frees the lock from another thread, since this one is busy timing the add.
    std::thread release([&busy] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        busy.unlock();
    });
    std::chrono::steady_clock::duration took{};
    {
        RecentItems recent(defaults);
        const auto start = std::chrono::steady_clock::now();
        recent.add(dir / "study", "Иванов И. И.");
        took = std::chrono::steady_clock::now() - start;
        // A check that returned early here would destroy a thread not yet joined, which ends the
        // program; this one only records a failure and goes on to the join.
        EXPECT_EQ(recent.items().front().url, dir / "study");
        // Joined inside the block, so the lock is free by the time the list is destroyed and has
        // to finish its write.
        release.join();
    } // the dropped list is in the file
    // The lock is held for two seconds, so an add that waited for it would be well over this
    // limit.
    EXPECT_LT(took, std::chrono::seconds(1));
    desktop::UserDefaults reopened(iniPath());
    RecentItems again(reopened);
    ASSERT_EQ(again.items().size(), 1u);
    EXPECT_EQ(again.items().front().title, "Иванов И. И.");
}

TEST_F(RecentItemsTest, RemoveDropsFolderAndItsContentButNotPrefixSiblings)
{
    RecentItems recent(defaults);
    recent.add(dir / "study", "a");
    recent.add(dir / "study" / "sub" / "file.dcm", "b");
    recent.add(dir / "study2", "c");
    recent.add(dir / "other", "d");
    // Removal compares normalised paths, unlike adding: this one reduces to the study folder
    // despite the ".." and the trailing slash. "x" does not exist, so the ".." cannot be followed
    // on disk. "study2" shares only the leading text, not a whole path component, and stays.
    recent.remove(dir / "x" / ".." / "study" / "");
    ASSERT_EQ(recent.items().size(), 2u);
    EXPECT_EQ(recent.items()[0].url, dir / "other");
    EXPECT_EQ(recent.items()[1].url, dir / "study2");
    recent.clear();
    EXPECT_TRUE(recent.items().empty());
    EXPECT_TRUE(RecentItems(defaults).items().empty());
}

TEST_F(RecentItemsTest, ResolveFollowsRenameWithinFolderAndRenewsBookmark)
{
    fs::create_directories(dir / "before");
    RecentItems recent(defaults);
    recent.add(dir / "elsewhere", "нет");
    recent.add(dir / "before", "папка");
    recent.add(dir / "last", "нет");
    // A copy, not a reference: it keeps the bookmark from before the rename while the list renews
    // its own.
    const RecentItem item = recent.items()[1];
    EXPECT_EQ(recent.resolveURL(item), fs::canonical(dir / "before"));

    fs::rename(dir / "before", dir / "after");
    const fs::path resolved = recent.resolveURL(item);
    // Nothing is left at the stored path, so the folder is recognised by its identity under the
    // new name.
    EXPECT_EQ(resolved, fs::canonical(dir / "after"));
    const RecentItem& stored = recent.items()[1]; // same place, same path, new bookmark
    EXPECT_EQ(stored.id, item.id);
    // The item keeps the path it was added with, and only the bookmark learns the new place.
    EXPECT_EQ(stored.url, dir / "before");
    EXPECT_EQ(stored.openedAt, item.openedAt);
    ASSERT_TRUE(stored.bookmark);
    EXPECT_EQ(stored.bookmark->path, fs::canonical(dir / "after"));
    EXPECT_EQ(RecentItems(defaults).items()[1].bookmark, stored.bookmark); // saved

    // Gone, or replaced by another file at the same place: the stored path as it is.
    fs::create_directories(dir / "replacement"); // made while the old one exists: another inode
    fs::remove(dir / "after");
    EXPECT_EQ(recent.resolveURL(stored), dir / "before");
    fs::rename(dir / "replacement", dir / "after");
    // A folder now stands where the bookmark points, but its identity differs, so it is not taken
    // for the old one.
    EXPECT_EQ(recent.resolveURL(recent.items()[1]), dir / "before");
    EXPECT_EQ(recent.resolveURL(recent.items()[0]), dir / "last"); // no bookmark
}

TEST_F(RecentItemsTest, BadStoredValueGivesEmptyListUntilNextAdd)
{
    const std::string good = RecentItems::encode({RecentItem{core::Uuid::random(), "/a", "t", {}, std::nullopt}});
    // Each text fails for one reason: no JSON, an object instead of an array, an id that is no
    // UUID, a missing title, a bare path instead of a file URL, and a bookmark that is a number.
    // One bad item rejects the whole list.
    const char* cases[] = {
        "not json",
        "{}",
        R"([{"id":"X","url":"file:///a","title":"t","openedAt":1}])",
        R"([{"id":"8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A","url":"file:///a","openedAt":1}])",
        R"([{"id":"8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A","url":"/a","title":"t","openedAt":1}])",
        R"([{"id":"8D4A9C1E-5B7F-4E2A-9C3D-1F2E3D4C5B6A","url":"file:///a","title":"t","openedAt":1,"bookmark":7}])",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(RecentItems::decode(text));
        defaults.setValue(QString::fromUtf8(RecentItems::key), QByteArray(text));
        RecentItems recent(defaults);
        EXPECT_TRUE(recent.items().empty());
        // Loading must not write back its empty list; the unreadable value stays until an add
        // replaces it.
        EXPECT_EQ(defaults.value(QString::fromUtf8(RecentItems::key)).toByteArray(), QByteArray(text));
    }
    // A well-formed item decodes, so the rejections above come from the defects and not from the
    // format as such.
    EXPECT_TRUE(RecentItems::decode(good));
    RecentItems recent(defaults);
    recent.add(dir / "x", "x");
    // The last bad text was still stored when the list was made; the add replaced it with a list
    // of one.
    EXPECT_EQ(RecentItems(defaults).items().size(), 1u);
}

TEST_F(RecentItemsTest, StoredFormKeepsLongListsAndOddBytesUntilTrimmedByAdd)
{
    std::vector<RecentItem> stored;
    // Twelve items with the same path break both the limit of ten and the rule of one item per
    // path, which loading leaves alone.
    for (int i = 0; i < 12; ++i)
        stored.push_back(RecentItem{core::Uuid::random(), dir / "same", "t", {}, std::nullopt});
    // The byte 0xFF is not valid UTF-8. In the path it survives, because the URL form escapes
    // single bytes; in the title, which is stored as text, it comes back as the replacement
    // character U+FFFD.
    stored[3].url = fs::path(std::string("/tmp/\xff bad %name"));
    stored[3].title = "\xff";
    const std::string text = RecentItems::encode(stored);
    defaults.setValue(QString::fromUtf8(RecentItems::key), QByteArray::fromStdString(text));

    RecentItems recent(defaults);
    ASSERT_EQ(recent.items().size(), 12u); // loaded as stored
    EXPECT_EQ(recent.items()[3].url, fs::path(std::string("/tmp/\xff bad %name")));
    EXPECT_EQ(recent.items()[3].title, "\xEF\xBF\xBD");
    recent.add(dir / "same", "t");
    // The odd path and the new item are what remains.
    EXPECT_EQ(recent.items().size(), 2u); // eleven duplicates gone, then trimmed
}

TEST(FileUrlTest, RoundTripsAndRejectsOtherUrls)
{
    // Letters outside ASCII are escaped byte by byte from UTF-8, and "#" has to be escaped or it
    // would start a fragment.
    EXPECT_EQ(fileUrlFromPath("/a b/Снимок#1"), "file:///a%20b/%D0%A1%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA%231");
    EXPECT_EQ(pathFromFileUrl("file:///a%20b/%D0%A1%D0%BD%D0%B8%D0%BC%D0%BE%D0%BA%231"), fs::path("/a b/Снимок#1"));
    EXPECT_EQ(pathFromFileUrl("file://localhost/x"), fs::path("/x"));
    // In turn: another scheme, a foreign host, no path, a cut-off escape, an escape that is not
    // hexadecimal, and an escaped zero byte, which no path can hold.
    for (const char* bad : {"http://x/y", "file://host/x", "file://", "file:///a%2", "file:///a%zz", "file:///a%00b"})
        EXPECT_FALSE(pathFromFileUrl(bad)) << bad;
}

} // namespace
} // namespace quor::library
