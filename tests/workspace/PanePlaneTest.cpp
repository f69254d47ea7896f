// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/PanePlane.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

// A sagittal-like pane: u along y, v down along -z, 200 x 100 points showing 100 x 50 mm.
PanePlane sagittal()
{
    PanePlane plane;
    plane.planeCenterMM = {50, 60, 70};
    plane.uMM = {0, 1, 0};
    plane.vMM = {0, 0, -1};
    plane.nMM = {1, 0, 0};
    plane.imageRect = QRectF(10, 20, 200, 100);
    plane.widthMM = 100;
    plane.heightMM = 50;
    return plane;
}

TEST(PanePlaneTest, MapsVolumePointsToTheViewAndBack)
{
    const PanePlane plane = sagittal();
    EXPECT_EQ(plane.viewPoint(core::Vec3{50, 60, 70}), QPointF(110, 70)); // centre of the image
    // 10 mm along u (right) and 5 mm up (v points down) and 3 mm off the plane.
    const core::Vec3 p{53, 70, 75};
    EXPECT_EQ(plane.planeCoords(p), (core::Vec2{10, -5}));
    EXPECT_DOUBLE_EQ(plane.depth(p), 3.0);
    EXPECT_EQ(plane.viewPoint(p), QPointF(130, 60));
    const core::Vec3 back = plane.pointMM(QPointF(130, 60));
    EXPECT_EQ(back, (core::Vec3{50, 70, 75})); // lands on the plane
    EXPECT_DOUBLE_EQ(plane.pointsPerMM(), 2.0);
    EXPECT_TRUE(plane.isDrawable());
}

TEST(PanePlaneTest, EmptyImageOrExtentIsNotDrawable)
{
    PanePlane plane = sagittal();
    plane.widthMM = 0;
    EXPECT_FALSE(plane.isDrawable());
    plane = sagittal();
    plane.imageRect = QRectF(0, 0, 100, 0);
    EXPECT_FALSE(plane.isDrawable());
}

} // namespace
} // namespace quor::workspace
