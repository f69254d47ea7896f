// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/Slice2D.h"

#include <gtest/gtest.h>

#include <numeric>

namespace quor::volume {
namespace {

using Window = SliceRenderer::Window;

TEST(Slice2DTest, AutoWindowFromPercentiles)
{
    // With all ten values equal both percentiles are 77, so the width would be 0 and is raised to
    // 1.
    EXPECT_EQ(Slice2D::autoWindow(std::vector<std::int32_t>(10, 77), false), (Window{77.0, 1.0}));
    EXPECT_EQ(Slice2D::autoWindow({}, true), (Window{400.0, 1500.0}));

    std::vector<std::int32_t> ramp(1000);
    std::iota(ramp.begin(), ramp.end(), 0);
    std::reverse(ramp.begin(), ramp.end()); // order must not matter
    // In sorted order the low and high cuts sit at indices 20 and 980 of 1000, which gives centre
    // 500 and width 960.
    EXPECT_EQ(Slice2D::autoWindow(ramp, false), (Window{(20.0 + 980.0) / 2.0, 960.0}));
    // With the flag set the cuts move to indices 10 and 995.
    EXPECT_EQ(Slice2D::autoWindow(ramp, true), (Window{(10.0 + 995.0) / 2.0, 985.0}));

    // 100,000 values: every fifth is taken (20,000 of them).
    std::vector<std::int32_t> large(100'000);
    // Sample k holds 5k, so index 400 of 20,000 gives 2000 and index 19,600 gives 98,000.
    std::iota(large.begin(), large.end(), 0);
    EXPECT_EQ(Slice2D::autoWindow(large, false), (Window{(2000.0 + 98000.0) / 2.0, 96000.0}));
}

} // namespace
} // namespace quor::volume
