// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephSourceStore.h"

#include "ceph/CephPointsStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::ceph {
namespace {

namespace fs = std::filesystem;
using Kind = CephImageSourceError::Kind;

class CephSourceStoreTest : public ::testing::Test {
protected:
    test::TempDir dir;
    planning::PersistenceNotices notices;
    CephPointsStore markups{dir / "ceph", notices};
    CephSourceStore store{dir / "ceph-sources", markups};
    const CephSourceStore::ImageCheck decodes = [](const fs::path& p) { return fs::file_size(p) > 0; };

    CephSourceRecord stored(std::string_view key, std::string_view png = "PNG")
    {
        const auto record = store.storeImportedPNG(png, 30, 20, CephPixelScale{{0.1, 0.1}, "note"}, "ceph.dcm", key);
        EXPECT_TRUE(record);
        return record.value_or(CephSourceRecord{});
    }
};

TEST_F(CephSourceStoreTest, FolderNamesStayInsideTheStore)
{
    EXPECT_EQ(CephSourceStore::folderName("orto-trg-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"),
              "orto-trg-0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
    EXPECT_EQ(CephSourceStore::folderName("1.2.840/77"), "1.2.840_77");
    EXPECT_EQ(CephSourceStore::folderName("a b\\c"), "a_b_c");
    EXPECT_EQ(CephSourceStore::folderName("Снимок_й"), "Снимок_й");
    EXPECT_EQ(CephSourceStore::folderName(""), "%");
    EXPECT_EQ(CephSourceStore::folderName(".."), "%2E%2E");
    for (const char* key : {"", ".", "..", "../x", "/"}) {
        const auto folder = store.sourceFolder(key);
        ASSERT_TRUE(folder) << key;
        EXPECT_EQ(folder->parent_path(), dir / "ceph-sources") << key;
    }
    EXPECT_EQ(store.imageURL("k", "..")->parent_path(), dir / "ceph-sources" / "k");
}

TEST_F(CephSourceStoreTest, StoresTheNewestPictureOnly)
{
    const CephSourceRecord first = stored("orto-trg-1");
    const CephSourceRecord second = stored("orto-trg-1");
    EXPECT_NE(first.sourceID, second.sourceID);
    EXPECT_EQ(store.readRecord("orto-trg-1"), second);
    EXPECT_EQ(second.pixelWidth, 30);
    EXPECT_EQ(second.scaleNote, "note");
    EXPECT_FALSE(fs::exists(*store.imageURL("orto-trg-1", first.sourceID)));
    EXPECT_TRUE(fs::exists(*store.imageURL("orto-trg-1", second.sourceID)));
    EXPECT_TRUE(core::Uuid::parse(second.sourceID));

    dir.write("ceph-sources/bad/source.json", R"({"kind":"x"})");
    EXPECT_FALSE(store.readRecord("bad"));
    EXPECT_FALSE(store.readRecord("missing"));
}

TEST_F(CephSourceStoreTest, ScaleSaveDropsTheHeaderNote)
{
    const CephSourceRecord record = stored("k");
    const auto refused = store.saveScale("k", record, {0.1, 0});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "У снимка некорректный размер.");
    const auto saved = store.saveScale("k", record, {0.1, 0.12});
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->scaleNote);
    EXPECT_EQ(store.readRecord("k"), *saved);
    EXPECT_TRUE(saved->hasNonSquarePixels());
}

TEST_F(CephSourceStoreTest, CopyTakesTheMarkupAndRefusesAnExistingTarget)
{
    const CephSourceRecord record = stored("series-1");
    markups.save(record.markupKey("series-1"), {{CephLandmark::S, {0.1, 0.2}}}, {}, std::nullopt, {});
    markups.save(record.markupKey("series-1"), {{CephLandmark::S, {0.3, 0.2}}}, {}, std::nullopt, {});
    const auto copied = store.copySource("series-1", "orto-trg-2", decodes);
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, record);
    EXPECT_EQ(markups.load(record.markupKey("orto-trg-2")).points.at(CephLandmark::S), (Vec2{0.3, 0.2}));
    EXPECT_TRUE(fs::exists(fs::path(*markups.fileURL(record.markupKey("orto-trg-2"))).concat(".backup")));
    EXPECT_TRUE(store.readRecord("series-1")); // the original stays

    const auto again = store.copySource("series-1", "orto-trg-2", decodes);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "Не удалось сохранить ТРГ внутри исследования.");
    ASSERT_TRUE(store.writeRecord(CephSourceRecord::cbct(), "cbct-series"));
    EXPECT_EQ(store.copySource("cbct-series", "orto-trg-3", decodes).error().kind, Kind::unsupportedImage);
    const auto unencoded = store.storeImportedPNG("", 30, 20, std::nullopt, "x.png", "series-4");
    ASSERT_FALSE(unencoded);
    EXPECT_EQ(unencoded.error().kind, Kind::unableToSave);
    EXPECT_FALSE(store.readRecord("series-4"));
}

TEST_F(CephSourceStoreTest, RemovalTakesTheMarkupOfAnImportedSource)
{
    const CephSourceRecord record = stored("orto-trg-5");
    const std::string key = record.markupKey("orto-trg-5");
    markups.save(key, {{CephLandmark::N, {0.1, 0.2}}}, {}, std::nullopt, {});
    ASSERT_TRUE(store.remove("orto-trg-5"));
    EXPECT_FALSE(fs::exists(*markups.fileURL(key)));
    EXPECT_FALSE(fs::exists(*store.sourceFolder("orto-trg-5")));
    EXPECT_TRUE(store.remove("never-stored"));

    // A projection's own markup (under the series id) is the library's to remove.
    ASSERT_TRUE(store.writeRecord(CephSourceRecord::cbct(), "1.2.3"));
    markups.save("1.2.3", {{CephLandmark::N, {0.1, 0.2}}}, {}, std::nullopt, {});
    ASSERT_TRUE(store.removeOfStudy("1.2.3"));
    EXPECT_TRUE(fs::exists(*markups.fileURL("1.2.3")));
    EXPECT_FALSE(store.readRecord("1.2.3"));
}

} // namespace
} // namespace quor::ceph
