// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MeasurementEdits.h"

#include <gtest/gtest.h>

using quor::core::Uuid;
using quor::core::Vec2;
using quor::core::Vec3;
using quor::planning::Measurement;
using quor::planning::MeasurementTool;
using quor::planning::PlaneAxes;
namespace edits = quor::workspace::MeasurementEdits;

namespace {

// Checks the edits on single measurements, which hold flat points in the plane and, optionally,
// matching 3-D points. Filling and dragging lift flat points into space through the plane's axes,
// while reprojection goes the other way after the plane has turned. The 3-D points therefore act
// as the lasting position, and the flat ones can be derived from them. The functions work on plain
// values, so no model is needed here.
PlaneAxes straightAxes()
{
    // The order is centre, the two in-plane directions and the normal, so the flat point (10, 0)
    // lies at (60, 50, 25).
    return PlaneAxes{{50, 50, 25}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

Measurement distance(Vec2 a, Vec2 b)
{
    Measurement m;
    m.id = Uuid::random();
    m.tool = MeasurementTool::distance;
    m.points = {a, b};
    return m;
}

} // namespace

TEST(MeasurementEdits, MissingWorldPointsAreLiftedFromTheSlice)
{
    std::vector<Measurement> list{distance({10, 0}, {0, 0}), distance({1, 1}, {2, 2})};
    // Each index step is 0.1 mm along the normal, so 125 lifts the points by 12.5 mm, from z = 25
    // to 37.5.
    list[0].sliceIndex = 125;
    list[1].worldPoints = std::vector<Vec3>{{1, 1, 1}, {2, 2, 2}};
    Measurement empty;
    list.push_back(empty);
    EXPECT_TRUE(edits::fillMissingWorldPoints(list, straightAxes()));
    ASSERT_TRUE(list[0].worldPoints);
    EXPECT_EQ((*list[0].worldPoints)[0], (Vec3{60, 50, 37.5}));
    EXPECT_EQ((*list[1].worldPoints)[0], (Vec3{1, 1, 1})); // present points are kept
    ASSERT_TRUE(list[2].worldPoints);
    // A measurement without points gets an empty list, which differs from a missing one. That is
    // why the second pass finds nothing to fill.
    EXPECT_TRUE(list[2].worldPoints->empty());
    EXPECT_FALSE(edits::fillMissingWorldPoints(list, straightAxes()));
}

TEST(MeasurementEdits, LabelDragAndAnchors)
{
    Measurement m = distance({10, 0}, {20, 0});
    // The anchor of a ruler is its midpoint, here (15, 0), and the label keeps its offset from
    // there, so it follows when the ruler moves.
    ASSERT_TRUE(edits::dragLabel(m, {15, 5}));
    EXPECT_EQ(m.labelOffsetMM, (Vec2{0, 5}));

    Measurement angle;
    angle.tool = MeasurementTool::angle;
    angle.points = {{0, 0}, {4, 4}, {8, 0}};
    // An angle is labelled at its middle point, the vertex, and not at an average of its points.
    EXPECT_EQ(edits::labelAnchor(angle), (Vec2{4, 4}));

    Measurement other = distance({0, 0}, {1, 1});
    other.tool = MeasurementTool::nerve;
    // This tool has no label to drag, so the call reports failure and leaves the offset alone.
    EXPECT_FALSE(edits::dragLabel(other, {3, 3}));
    EXPECT_EQ(other.labelOffsetMM, (Vec2{}));
}

TEST(MeasurementEdits, PointDragChecksTheIndexAndCompletesWorldPoints)
{
    Measurement m = distance({10, 0}, {20, 0});
    // Valid indices are 0 and 1 here; one past the end and a negative one are both refused before
    // anything changes.
    EXPECT_FALSE(edits::dragPoint(m, 2, {0, 0}, Vec3{}, straightAxes()));
    EXPECT_FALSE(edits::dragPoint(m, -1, {0, 0}, Vec3{}, straightAxes()));
    EXPECT_EQ(m.points[0], (Vec2{10, 0}));

    // The missing 3-D points are filled in first, so the untouched point gets (60, 50, 25) and the
    // list stays as long as the flat one.
    ASSERT_TRUE(edits::dragPoint(m, 1, {30, 0}, Vec3{80, 50, 25}, straightAxes()));
    ASSERT_TRUE(m.worldPoints);
    EXPECT_EQ(*m.worldPoints, (std::vector<Vec3>{{60, 50, 25}, {80, 50, 25}}));

    ASSERT_TRUE(edits::dragPoint(m, 0, {0, 0}, Vec3{1, 2, 3}, straightAxes()));
    EXPECT_EQ(*m.worldPoints, (std::vector<Vec3>{{1, 2, 3}, {80, 50, 25}}));
    // Without a volume the 3-D points stay as they were.
    ASSERT_TRUE(edits::dragPoint(m, 0, {5, 5}, std::nullopt, straightAxes()));
    EXPECT_EQ((*m.worldPoints)[0], (Vec3{1, 2, 3}));
}

TEST(MeasurementEdits, ReprojectionAfterARotationKeepsTheWorldPoints)
{
    Measurement m = distance({0, 0}, {0, 0});
    m.worldPoints = std::vector<Vec3>{{60, 50, 25}, {50, 60, 25}};
    // The axes are turned by 90 degrees about the normal. The first point lies 10 mm from the
    // centre along x, which is now the negative second direction, giving (0, -10).
    PlaneAxes turned{{50, 50, 25}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    edits::reproject(m, turned);
    EXPECT_NEAR(m.points[0].x, 0, 1e-12);
    EXPECT_NEAR(m.points[0].y, -10, 1e-12);
    EXPECT_NEAR(m.points[1].x, 10, 1e-12);
}

TEST(MeasurementEdits, RemoveTakesEveryCopyOfTheId)
{
    std::vector<Measurement> list{distance({0, 0}, {1, 0}), distance({0, 0}, {2, 0})};
    // The copy shares its id with the first entry, so removing by id has to take both.
    list.push_back(list[0]);
    const Uuid kept = list[1].id;
    EXPECT_TRUE(edits::remove(list, list[0].id));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, kept);
    EXPECT_FALSE(edits::remove(list, Uuid::random()));
}

TEST(MeasurementEdits, PanePointerInPlaneAndVolume)
{
    const quor::workspace::PanePointer pointer{0.75, 0.25, 40, 20, {2, 3}};
    // The pan offset is added to the distance from the pane centre: 0.25 x 40 + 2 = 12 and -0.25 x
    // 20 + 3 = -2.
    EXPECT_EQ(pointer.planePoint(), (Vec2{12, -2}));
    // The given centre already stands for the pan, so the offset is left out: 50 + 10 = 60 and 50
    // - 5 = 45.
    EXPECT_EQ(pointer.worldPoint({50, 50, 25}, straightAxes()), (Vec3{60, 45, 25}));
}
