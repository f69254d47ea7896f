// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Motion.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::ui {
namespace {

TEST(MotionTest, CurvesRunFromZeroToOne)
{
    for (const Curve& curve : {Curve::easeOut(0.12), Curve::easeInOut(0.25), curves::press(), curves::pop(),
                               Curve::bezier(0.15, 0.16, 1.0, 0.3, 1.0)}) {
        EXPECT_NEAR(curve.progress(0), 0, 1e-9);
        EXPECT_DOUBLE_EQ(curve.progress(1), 1);
    }
    // Ease-out is ahead of linear at the middle, ease-in-out is at it.
    EXPECT_GT(Curve::easeOut(1).progress(0.5), 0.6);
    EXPECT_NEAR(Curve::easeInOut(1).progress(0.5), 0.5, 1e-3);
}

TEST(MotionTest, SpringOvershootsByItsDamping)
{
    auto peak = [](const Curve& curve) {
        double highest = 0;
        for (int i = 0; i <= 1000; ++i)
            highest = std::max(highest, curve.progress(i / 1000.0));
        return highest;
    };
    // The bouncy press spring (damping 0.55) overshoots visibly, the pop spring
    // (0.86) barely; both settle within 0.1 %.
    EXPECT_GT(peak(curves::press()), 1.1);
    EXPECT_LT(peak(curves::pop()), 1.01);
    EXPECT_NEAR(curves::press().progress(0.999), 1, 2e-3);
}

} // namespace
} // namespace quor::ui
