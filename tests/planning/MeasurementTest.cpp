// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/Measurement.h"

#include <gtest/gtest.h>

namespace quor::planning {
namespace {

// Checks how ruler and angle measurements move between plane coordinates and world points, and
// which of the two is used for a result. projectToPlane turns world points into u, v and a slice
// index, and resolvedWorldPoints goes the other way. World points take precedence when there is
// one for each plane point; otherwise the plane points count.
const PlaneAxes kAxial{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

Measurement ruler(std::vector<core::Vec2> points, std::optional<std::vector<core::Vec3>> world = std::nullopt)
{
    Measurement m;
    m.tool = MeasurementTool::distance;
    m.points = std::move(points);
    m.worldPoints = std::move(world);
    return m;
}

TEST(MeasurementTest, SliceIndexRoundsHalvesAwayFromZero)
{
    // The index counts steps of 0.1 mm along the normal, taken from the mean of the points: 0.1
    // and 0.2 average 0.15 mm, or 1.5 steps, and give 2; -0.25 mm is -2.5 steps and gives -3.
    EXPECT_EQ(Measurement::projectToPlane({{0, 0, 0.1}, {0, 0, 0.2}}, kAxial).sliceIndex, 2);
    EXPECT_EQ(Measurement::projectToPlane({{0, 0, -0.25}}, kAxial).sliceIndex, -3);
    const auto empty = Measurement::projectToPlane({}, kAxial);
    EXPECT_TRUE(empty.points.empty());
    EXPECT_EQ(empty.sliceIndex, 0);

    // A tilted plane: points are measured from the origin along u and v.
    const PlaneAxes sagittal{{5, 5, 5}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    // Relative to the origin the point is (1, 2, -3): 2 along u, 3 along the downward v, and 1 mm
    // along the normal, which is 10 steps.
    const auto p = Measurement::projectToPlane({{6, 7, 2}}, sagittal);
    EXPECT_EQ(p.points, (std::vector<core::Vec2>{{2, 3}}));
    EXPECT_EQ(p.sliceIndex, 10);
}

TEST(MeasurementTest, LengthAndAngle)
{
    EXPECT_DOUBLE_EQ(*ruler({{0, 0}, {3, 4}}).lengthMM(), 5.0);
    EXPECT_DOUBLE_EQ(*ruler({{0, 0}, {1, 0}}, std::vector<core::Vec3>{{0, 0, 0}, {3, 4, 12}}).lengthMM(), 13.0);
    // One world point for two plane points: the plane length counts.
    EXPECT_DOUBLE_EQ(*ruler({{0, 0}, {3, 4}}, std::vector<core::Vec3>{{0, 0, 0}}).lengthMM(), 5.0);
    EXPECT_FALSE(ruler({{0, 0}}).lengthMM());

    Measurement angle = ruler({{1, 0}, {0, 0}, {0, 2}});
    EXPECT_FALSE(angle.lengthMM());
    EXPECT_FALSE(angle.angleDegrees()); // not an angle tool
    angle.tool = MeasurementTool::angle;
    EXPECT_NEAR(*angle.angleDegrees(), 90.0, 1e-12);
    angle.points = {{-1, 0}, {0, 0}, {2, 0}};
    EXPECT_NEAR(*angle.angleDegrees(), 180.0, 1e-12);
    // The first arm has no length and so no direction; the result must be empty, not NaN.
    angle.points = {{0, 0}, {0, 0}, {2, 0}};
    EXPECT_FALSE(angle.angleDegrees());
    angle.points = {{1, 0}, {0, 0}, {0, 2}};
    angle.worldPoints = std::vector<core::Vec3>{{1, 0, 0}, {0, 0, 0}, {1, 0, 0}};
    EXPECT_NEAR(*angle.angleDegrees(), 0.0, 1e-12); // the world arms win
}

TEST(MeasurementTest, OnPlaneAndResolvedWorldPoints)
{
    // 0.05 mm off the plane is still shown and 0.06 mm is not. Half a step rounds up, hence index
    // 1 in place of the stored 7.
    Measurement m = ruler({{0, 0}, {1, 0}}, std::vector<core::Vec3>{{0, 0, 0.05}, {1, 0, 0.05}});
    m.sliceIndex = 7;
    const auto shown = m.onPlane(kAxial, {0, 0, 0});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->sliceIndex, 1); // re-derived from the world points
    EXPECT_EQ(shown->id, m.id);
    m.worldPoints = std::vector<core::Vec3>{{0, 0, 0.06}, {1, 0, 0.06}};
    m.sliceIndex = 0;
    EXPECT_FALSE(m.onPlane(kAxial, {0, 0, 0})); // the stored index does not matter
    m.worldPoints = std::vector<core::Vec3>{{0, 0, 0}};
    EXPECT_FALSE(m.onPlane(kAxial, {0, 0, 0})); // one world point per plane point

    Measurement flat = ruler({{1, 2}, {3, 4}});
    // Slice 12 is 1.2 mm along the normal, so z becomes 10 + 1.2 = 11.2 for both points.
    flat.sliceIndex = 12;
    const PlaneAxes shifted{{10, 10, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(flat.resolvedWorldPoints(shifted), (std::vector<core::Vec3>{{11, 12, 11.2}, {13, 14, 11.2}}));
    flat.worldPoints = std::vector<core::Vec3>{};
    EXPECT_EQ(flat.resolvedWorldPoints(shifted).size(), 2u); // an empty list is rebuilt
}

TEST(MeasurementTest, ToolNamesMatchExactly)
{
    for (MeasurementTool tool : kAllMeasurementTools)
        EXPECT_EQ(measurementToolFromName(measurementToolName(tool)), tool);
    EXPECT_EQ(measurementToolName(MeasurementTool::distance), "Линейка");
    EXPECT_EQ(measurementToolName(MeasurementTool::nerveProbe), "До канала");
    // A trailing space or the enumerator's own name must not match. Stored measurement records
    // carry these display names, so rewording one would leave older records unrecognised.
    EXPECT_FALSE(measurementToolFromName("Линейка "));
    EXPECT_FALSE(measurementToolFromName("distance"));
}

} // namespace
} // namespace quor::planning
