// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonViewFixtures.h"
#include "comparisonview/SuperimpositionPointOverlay.h"
#include "comparisonview/SuperimpositionState.h"

#include <gtest/gtest.h>

namespace quor::comparisonview {
namespace {

using Kind = SuperimpositionMarker::Kind;
namespace phantom = quor::comparison::test;

// Checks how superimposition point pairs become markers on a slice pane: which ones are drawn,
// where, in what order and how faded. A test fills the state with pairs, a waiting point or a
// display mode, and the markers are projected through one slice at z = 50. That slice shows 100 by
// 50 mm on 400 by 200 points, so 1 mm is 4 points in both directions.
struct SuperimpositionPointOverlayTest : ::testing::Test {
    SuperimpositionState state;
    volume::Volume cube = phantom::gridVolume({100, 100, 100, {1, 1, 1}});
    PaneSlice slice{{50, 50, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 100, 50};

    void SetUp() override { state.setStore(nullptr); }
    std::vector<SuperimpositionMarker> markers() const
    {
        return superimpositionMarkers(state, cube, cube, slice, 8.0, 400, 200);
    }
    void addPair(const core::Vec3& base, const core::Vec3& overlay)
    {
        auto pairs = state.pairs();
        pairs.push_back({core::Uuid::random(), base, overlay});
        state.setPairs(std::move(pairs));
    }
};

TEST_F(SuperimpositionPointOverlayTest, MarkersFadeWithTheirDistanceFromTheSlice)
{
    state.setDisplay(comparison::SuperimpositionDisplay::baseOnly);
    struct Case {
        double depth;
        std::optional<double> opacity;
    };
    // Opacity is 1 - |depth| / 8, so 4 mm gives 0.5. At exactly 8 mm the marker is still listed
    // with opacity 0; beyond that it is left out.
    for (const Case& c : {Case{0, 1.0}, Case{4, 0.5}, Case{-8, 0.0}, Case{8.1, std::nullopt}}) {
        state.setPairs({});
        addPair({50, 50, 50 + c.depth}, {});
        const auto drawn = markers();
        ASSERT_EQ(drawn.size(), c.opacity ? 1u : 0u) << c.depth;
        if (c.opacity) {
            EXPECT_DOUBLE_EQ(drawn[0].opacity, *c.opacity);
            EXPECT_EQ(drawn[0].x, 200.0); // the slice centre is the pane's middle
            EXPECT_EQ(drawn[0].y, 100.0);
        }
    }
    addPair({75, 40, 50}, {});
    const auto shifted = markers().back();
    EXPECT_EQ(shifted.x, 300.0); // 25 mm right of 100 mm across 400 points
    EXPECT_EQ(shifted.y, 60.0);  // 10 mm up of 50 mm across 200 points
    slice.widthMM = 0;
    EXPECT_TRUE(markers().empty());
}

TEST_F(SuperimpositionPointOverlayTest, DisplayDecidesWhichMarkersShow)
{
    addPair({50, 50, 50}, {50, 50, 50});
    addPair({60, 50, 50}, {60, 50, 50});
    addPair({70, 50, 50}, {72, 50, 50});
    state.setPendingBaseMM(core::Vec3{40, 50, 50});
    const auto both = markers();
    // Pairs come in order as base then overlay, with the waiting point last: three pairs take
    // indexes 0 to 5, and the waiting point takes index 6 and the next free label, 4.
    ASSERT_EQ(both.size(), 7u);
    EXPECT_EQ(both[0].kind, Kind::base);
    EXPECT_EQ(both[1].kind, Kind::overlay); // drawn on top of its base marker
    EXPECT_EQ(both[1].x, both[0].x);
    EXPECT_EQ(both[5].label, 3);
    EXPECT_EQ(both[5].x, 288.0); // the overlay point carried into the base
    EXPECT_EQ(both[6].kind, Kind::pending);
    EXPECT_EQ(both[6].label, 4);

    state.setDisplay(comparison::SuperimpositionDisplay::overlayOnly);
    for (const auto& marker : markers())
        EXPECT_EQ(marker.kind, Kind::overlay);
    // Placing with a waiting point shows only the overlay: the dashed marker hides there.
    state.setDisplay(comparison::SuperimpositionDisplay::both);
    state.setPlacingPoints(true);
    EXPECT_EQ(markers().size(), 3u);
    state.setPendingBaseMM(std::nullopt);
    EXPECT_EQ(markers().size(), 3u);
    // Both placing stages draw three markers, so the count cannot tell them apart; the kinds show
    // that the base is up once the waiting point is gone.
    for (const auto& marker : markers())
        EXPECT_EQ(marker.kind, Kind::base);
}

TEST_F(SuperimpositionPointOverlayTest, NoOverlayMarkerWithoutAnInverse)
{
    addPair({50, 50, 50}, {50, 50, 50});
    volume::Volume flat = cube;
    flat.hasOrientation = true;
    // Two equal columns make the determinant 0, so no overlay point can be carried into the base.
    // The base marker needs no inverse and remains.
    flat.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    const auto drawn = superimpositionMarkers(state, cube, flat, slice, 8.0, 400, 200);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].kind, Kind::base);
}

} // namespace
} // namespace quor::comparisonview
