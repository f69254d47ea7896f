// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/CrosshairNavigation.h"

#include <gtest/gtest.h>

using quor::core::Vec3;
namespace nav = quor::workspace::CrosshairNavigation;

TEST(CrosshairNavigation, ScrollUnitsDependOnTheSmallestSpacing)
{
    struct Case {
        Vec3 spacing;
        double pan;
        double slice;
    };
    // The expected values fit a floor under the smallest spacing: 0.5 mm for panning and 1 mm for
    // slices. Spacing {0.8, 0.6, 0.7} gives 0.6, which stands as the pan step but is raised to 1.0
    // for the slice step.
    for (const Case& c : {Case{{0.25, 0.25, 0.25}, 0.5, 1.0}, Case{{2, 2, 2}, 2.0, 2.0},
                          Case{{0.8, 0.6, 0.7}, 0.6, 1.0}, Case{{3, 1.5, 2}, 1.5, 1.5}}) {
        EXPECT_DOUBLE_EQ(nav::panStepMM(c.spacing), c.pan);
        EXPECT_DOUBLE_EQ(nav::sliceStepMM(c.spacing), c.slice);
    }
}

TEST(CrosshairNavigation, EasingStartsFastAndEndsOnTheTarget)
{
    EXPECT_DOUBLE_EQ(nav::easeOutCubic(0.0), 0.0);
    // A cubic ease-out is 1 − (1 − t)³, so half the time gives 1 − 0.125 = 0.875; a late t = 2
    // must stay at 1.
    EXPECT_DOUBLE_EQ(nav::easeOutCubic(0.5), 0.875);
    EXPECT_DOUBLE_EQ(nav::easeOutCubic(1.0), 1.0);
    EXPECT_DOUBLE_EQ(nav::easeOutCubic(2.0), 1.0);
    EXPECT_DOUBLE_EQ(nav::kCrosshairAnimationS, 0.18);
}

TEST(CrosshairNavigation, PaneCentresFollowOnlyAlongTheirNormal)
{
    const Vec3 extent{100, 100, 100};
    const Vec3 delta{3, 4, 5};
    // Of the delta {3, 4, 5} a z normal takes just the 5, so x and y stay at 50.
    EXPECT_EQ(nav::followedCentre({50, 50, 50}, {0, 0, 1}, delta, extent), (Vec3{50, 50, 55}));
    EXPECT_EQ(nav::followedCentre({20, 50, 50}, {1, 0, 0}, delta, extent), (Vec3{23, 50, 50}));
    // A centre outside the box sideways is pulled in within its plane, never along its normal.
    EXPECT_EQ(nav::followedCentre({-5, 120, 95}, {0, 0, 1}, delta, extent), (Vec3{0, 100, 100}));
}

