// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/AirwayBoundary.h"

#include <gtest/gtest.h>

using quor::anatomy::AirwayAnalysis::Profile;
namespace boundary = quor::workspace::AirwayBoundary;

namespace {

/// 200 bins of 0.5 mm along z, measured from bin 40 up to bin 150.
Profile profile()
{
    Profile p;
    p.areaMM2.assign(200, 100.0);
    p.binMM = 0.5;
    p.spacing = {0.5, 0.5, 0.5};
    p.top = 150;
    p.bottom = 40;
    return p;
}

} // namespace

TEST(AirwayBoundary, GapIsTenMillimetresInWholeBins)
{
    EXPECT_EQ(boundary::minimumGapBins(0.4), 25);
    EXPECT_EQ(boundary::minimumGapBins(0.3), 33);
    EXPECT_EQ(boundary::minimumGapBins(0.5), 20);
}

TEST(AirwayBoundary, GripsMoveOneBoundaryAndKeepTheGap)
{
    // Bin of a voxel at z index k is floor((k + 0.5) * 0.5 / 0.5) = k.
    const Profile upper = boundary::moved(profile(), true, {10, 10, 120 * 0.5});
    EXPECT_EQ(upper.top, 120);
    EXPECT_EQ(upper.bottom, 40);
    const Profile tooLow = boundary::moved(profile(), true, {10, 10, 10 * 0.5});
    EXPECT_EQ(tooLow.top, 60);
    const Profile lower = boundary::moved(profile(), false, {10, 10, 149 * 0.5});
    EXPECT_EQ(lower.bottom, 130);
    EXPECT_EQ(lower.top, 150);
}
