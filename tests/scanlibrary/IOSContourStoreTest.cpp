// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/IOSContourStore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quor::scanlibrary {
namespace {

/// Counts each signal of a store.
struct Signals {
    std::map<std::string, int> count;
    explicit Signals(IOSContourStore& s)
    {
        QObject::connect(&s, &IOSContourStore::seriesUIDChanged, [this] { ++count["series"]; });
        QObject::connect(&s, &IOSContourStore::modelsChanged, [this] { ++count["models"]; });
        QObject::connect(&s, &IOSContourStore::isVisibleChanged, [this] { ++count["visible"]; });
        QObject::connect(&s, &IOSContourStore::opacityChanged, [this] { ++count["opacity"]; });
        QObject::connect(&s, &IOSContourStore::revisionChanged, [this] { ++count["revision"]; });
    }
};

scans::LoadedScanModel loaded(scans::ScanModelRole role)
{
    scans::LoadedScanModel m;
    m.id = core::Uuid::random();
    m.record.role = role;
    m.transform.columns[3] = {1, 2, 3, 1};
    m.color = {0.1f, 0.2f, 0.3f, 1};
    m.textureURL = "/scans/a/tex.png";
    return m;
}

TEST(IOSContourStore, UpdatesCountRevisionsAndSignalOnlyRealChanges)
{
    IOSContourStore store;
    EXPECT_FALSE(store.seriesUID());
    EXPECT_TRUE(store.isVisible());
    EXPECT_DOUBLE_EQ(store.opacity(), 0.9);
    EXPECT_EQ(store.revision(), 0);
    Signals seen(store);

    store.update("1.2", {});
    store.update("1.2", {});
    EXPECT_EQ(store.revision(), 2); // equal models still count
    EXPECT_EQ(seen.count["series"], 1);
    EXPECT_EQ(seen.count["models"], 2);
    store.setOpacity(0.9);
    store.setVisible(true);
    EXPECT_EQ(seen.count["opacity"], 0);
    EXPECT_EQ(seen.count["visible"], 0);

    // The scan viewer's form drops CT surfaces, copies the rest in order and shows them.
    store.setVisible(false);
    const std::vector models{loaded(scans::ScanModelRole::upper), loaded(scans::ScanModelRole::cbct),
                             loaded(scans::ScanModelRole::lower)};
    store.updateFromScan("3.4", models);
    ASSERT_EQ(store.models()->size(), 2u);
    for (const auto& [got, from] : {std::pair{0, 0}, std::pair{1, 2}}) {
        const auto& c = store.models()->at(static_cast<std::size_t>(got));
        const auto& m = models[static_cast<std::size_t>(from)];
        EXPECT_EQ(c.id, m.id);
        EXPECT_EQ(c.transform, m.transform);
        EXPECT_EQ(c.color, m.color);
        EXPECT_EQ(c.textureURL, m.textureURL);
    }
    EXPECT_TRUE(store.isVisible());
    EXPECT_EQ(store.seriesUID(), "3.4");
    EXPECT_EQ(store.revision(), 3);
}

TEST(IOSContourStore, ShownOnlyOverItsOwnSeriesWhileVisible)
{
    IOSContourStore store;
    EXPECT_FALSE(store.shownFor("3.4")); // nothing stored
    EXPECT_FALSE(store.holdsModelsFor("3.4"));
    store.updateFromScan("3.4", {loaded(scans::ScanModelRole::upper)});
    EXPECT_EQ(store.shownFor("3.4"), store.models());
    EXPECT_FALSE(store.shownFor("9.9"));
    EXPECT_FALSE(store.holdsModelsFor("9.9"));
    store.setVisible(false);
    EXPECT_FALSE(store.shownFor("3.4"));
    EXPECT_TRUE(store.holdsModelsFor("3.4")); // hidden, but still there to show again
    store.update("3.4", {});
    EXPECT_FALSE(store.holdsModelsFor("3.4")); // the series' store without a model
}

} // namespace
} // namespace quor::scanlibrary
