// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceStore.h"

#include "ceph/CephPointsStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::ceph {
namespace {

namespace fs = std::filesystem;
using Kind = CephImageSourceError::Kind;

// Exercises the source store on a real temporary folder: pictures are stored, replaced, rescaled,
// copied and removed, and the files left on disk are checked. The store keeps one folder per key
// under ceph-sources, while the markup lives in a separate points store under ceph. The two are
// tied together by the record's markupKey, which is why the store is given a reference to the
// points store. The stored helper supplies most tests with an imported record to start from.
class CephSourceStoreTest : public ::testing::Test {
protected:
    // Declaration order matters: the markup store needs dir and notices, and the source store
    // needs the markup store. Destruction runs in reverse, so the folder outlives both stores.
    quor::test::TempDir dir;
    planning::PersistenceNotices notices;
    CephPointsStore markups{dir / "ceph", notices};
    CephSourceStore store{dir / "ceph-sources", markups};
    // Accepts any non-empty file as a picture, which lets the three bytes "PNG" pass the check
    // made when copying.
    const CephSourceStore::ImageCheck decodes = [](const fs::path& p) { return fs::file_size(p) > 0; };

    CephSourceRecord stored(std::string_view key, std::string_view png = "PNG")
    {
        const auto record = store.storeImportedCephSource(png, 30, 20, CephPixelScale{{0.1, 0.1}, "note"}, "ceph.dcm", key);
        // The check does not stop the test, so value_or supplies a default record instead of
        // reading an empty result.
        EXPECT_TRUE(record);
        return record.value_or(CephSourceRecord{});
    }
};

TEST_F(CephSourceStoreTest, FolderNamesStayInsideTheStore)
{
    EXPECT_EQ(CephSourceStore::cephSourceFolderName("orto-trg-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
              "orto-trg-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    // Dots inside a name stay, while slashes, backslashes and spaces become underscores; Cyrillic
    // letters are kept.
    EXPECT_EQ(CephSourceStore::cephSourceFolderName("1.2.840/77"), "1.2.840_77");
    EXPECT_EQ(CephSourceStore::cephSourceFolderName("a b\\c"), "a_b_c");
    EXPECT_EQ(CephSourceStore::cephSourceFolderName("Снимок_й"), "Снимок_й");
    EXPECT_EQ(CephSourceStore::cephSourceFolderName(""), "%");
    // As a path component ".." would mean the parent folder, so its dots are written as "%2E". The
    // empty key gets "%", since an empty component would give no folder of its own.
    EXPECT_EQ(CephSourceStore::cephSourceFolderName(".."), "%2E%2E");
    for (const char* key : {"", ".", "..", "../x", "/"}) {
        const auto folder = store.cephSourceFolder(key);
        ASSERT_TRUE(folder) << key;
        // The parent must be exactly the store's folder, so even "../x" adds a single path
        // component.
        EXPECT_EQ(folder->parent_path(), dir / "ceph-sources") << key;
    }
    // The source id goes through the same kind of protection as the key, so ".." cannot climb out
    // of folder "k".
    EXPECT_EQ(store.cephSourceImageURL("k", "..")->parent_path(), dir / "ceph-sources" / "k");
}

TEST_F(CephSourceStoreTest, StoresTheNewestPictureOnly)
{
    const CephSourceRecord first = stored("orto-trg-1");
    const CephSourceRecord second = stored("orto-trg-1");
    // Storing again under the same key creates a new id; the record is then replaced and the first
    // picture deleted.
    EXPECT_NE(first.sourceID, second.sourceID);
    EXPECT_EQ(store.readCephSourceRecord("orto-trg-1"), second);
    EXPECT_EQ(second.pixelWidth, 30);
    EXPECT_EQ(second.scaleNote, "note");
    EXPECT_FALSE(fs::exists(*store.cephSourceImageURL("orto-trg-1", first.sourceID)));
    EXPECT_TRUE(fs::exists(*store.cephSourceImageURL("orto-trg-1", second.sourceID)));
    EXPECT_TRUE(core::Uuid::parse(second.sourceID));

    // A record of unknown kind reads as absent, the same result as for a key with no folder.
    dir.write("ceph-sources/bad/source.json", R"({"kind":"x"})");
    EXPECT_FALSE(store.readCephSourceRecord("bad"));
    EXPECT_FALSE(store.readCephSourceRecord("missing"));
}

TEST_F(CephSourceStoreTest, ScaleSaveDropsTheHeaderNote)
{
    const CephSourceRecord record = stored("k");
    // One zero side is enough for refusal, even with a valid 0.1 beside it.
    const auto refused = store.saveCephSourceScale("k", record, {0.1, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "У снимка некорректный размер.");
    const auto saved = store.saveCephSourceScale("k", record, {0.1, 0.12});
    ASSERT_TRUE(saved);
    // The note described the earlier scale, so it is gone once a new one is saved. The returned
    // record must equal the one read back from disk.
    EXPECT_FALSE(saved->scaleNote);
    EXPECT_EQ(store.readCephSourceRecord("k"), *saved);
    EXPECT_TRUE(saved->hasNonSquarePixels());
}

TEST_F(CephSourceStoreTest, CopyTakesTheMarkupAndRefusesAnExistingTarget)
{
    const CephSourceRecord record = stored("series-1");
    markups.save(record.markupKey("series-1"), {{CephLandmark::S, {0.1, 0.2}}}, {}, std::nullopt, {});
    // The second save moves the point from 0.1 to 0.3. The copy must carry the newer point and
    // also have a ".backup" file beside its markup.
    markups.save(record.markupKey("series-1"), {{CephLandmark::S, {0.3, 0.2}}}, {}, std::nullopt, {});
    const auto copied = store.copyCephSource("series-1", "orto-trg-2", decodes);
    ASSERT_TRUE(copied);
    // The copy keeps the sourceID, so the two markup keys differ only in the part before
    // "__trg__".
    EXPECT_EQ(*copied, record);
    EXPECT_EQ(markups.load(record.markupKey("orto-trg-2")).points.at(CephLandmark::S), (Vec2{0.3, 0.2}));
    EXPECT_TRUE(fs::exists(fs::path(*markups.fileURL(record.markupKey("orto-trg-2"))).concat(".backup")));
    EXPECT_TRUE(store.readCephSourceRecord("series-1")); // the original stays

    // The target now exists, so an identical second call fails instead of overwriting it.
    const auto again = store.copyCephSource("series-1", "orto-trg-2", decodes);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "Не удалось сохранить ТРГ внутри исследования.");
    // This writes a record without a picture, and copying it is refused as an unsupported image.
    ASSERT_TRUE(store.writeCephSourceRecord(CephSourceRecord::cbct(), "cbct-series"));
    EXPECT_EQ(store.copyCephSource("cbct-series", "orto-trg-3", decodes).error().kind, Kind::unsupportedImage);
    // Empty picture bytes fail the save and must leave no record behind.
    const auto unencoded = store.storeImportedCephSource("", 30, 20, std::nullopt, "x.png", "series-4");
    ASSERT_FALSE(unencoded);
    EXPECT_EQ(unencoded.error().kind, Kind::unableToSave);
    EXPECT_FALSE(store.readCephSourceRecord("series-4"));
}

TEST_F(CephSourceStoreTest, RemovalTakesTheMarkupOfAnImportedSource)
{
    const CephSourceRecord record = stored("orto-trg-5");
    // The markup sits outside the source's folder, so deleting that folder alone would leave it;
    // this key is how the test finds it.
    const std::string key = record.markupKey("orto-trg-5");
    markups.save(key, {{CephLandmark::N, {0.1, 0.2}}}, {}, std::nullopt, {});
    ASSERT_TRUE(store.removeCephSource("orto-trg-5"));
    EXPECT_FALSE(fs::exists(*markups.fileURL(key)));
    EXPECT_FALSE(fs::exists(*store.cephSourceFolder("orto-trg-5")));
    // Removing a key that was never stored counts as success, so callers need not check for it
    // first.
    EXPECT_TRUE(store.removeCephSource("never-stored"));

    // A projection's own markup (under the series id) is the library's to remove.
    ASSERT_TRUE(store.writeCephSourceRecord(CephSourceRecord::cbct(), "1.2.3"));
    markups.save("1.2.3", {{CephLandmark::N, {0.1, 0.2}}}, {}, std::nullopt, {});
    ASSERT_TRUE(store.removeCephSourceOfStudy("1.2.3"));
    EXPECT_TRUE(fs::exists(*markups.fileURL("1.2.3")));
    EXPECT_FALSE(store.readCephSourceRecord("1.2.3"));
}

} // namespace
} // namespace quor::ceph
