// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ModelBone.h"
#include "planning/ModelCavities.h"
#include "planning/SegmentationGrid.h"
#include "planning/ToothRootMap.h"

#include "PlanningFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::planning {
namespace {

using core::Vec3;
using test::cellIndex;
using test::makeImplant;
using test::makeSegmentation;
namespace grid_ns = segmentation_grid;

const VolumeGrid kGrid{256, 256, 20, {0.5, 0.5, 0.5}};

TEST(SegmentationGridTest, AGridForAnotherSliceCountAnswersNothing)
{
    auto labels = makeSegmentation(20);
    std::fill(labels->classes.begin(), labels->classes.end(), std::uint8_t{1});
    const VolumeGrid other{256, 256, 21, {0.5, 0.5, 0.5}};
    EXPECT_TRUE(grid_ns::cellIndex(*labels, {10, 10, 5}, kGrid));
    EXPECT_FALSE(grid_ns::cellIndex(*labels, {10, 10, 5}, other));
    EXPECT_EQ(grid_ns::jawSide(*labels, {10, 10, 5}, other, 6.0), 2);
    EXPECT_EQ(grid_ns::jawSide(*labels, {10, 10, 5}, kGrid, 6.0), 1);
}

TEST(SegmentationGridTest, WindowOriginAndFlips)
{
    auto labels = makeSegmentation(20);
    labels->field = {512, 256, 100, 0, 0, 20}; // 512 mask columns; the window starts at mask column 100
    // Voxel column c lies in mask column floor(2c + 1) (256 columns over 512 cells).
    const auto indexAtColumn = [&](double column) {
        return grid_ns::cellIndex(*labels, {column * 0.5, 0, 0}, kGrid);
    };
    EXPECT_FALSE(indexAtColumn(49.4));   // mask column 99, left of the window
    EXPECT_EQ(indexAtColumn(49.5), 0U);  // mask column 100 = window column 0
    EXPECT_EQ(indexAtColumn(177), 255U); // mask column 355
    EXPECT_FALSE(indexAtColumn(177.5));  // mask column 356 = origin + 256
    EXPECT_FALSE(grid_ns::cellIndex(*labels, {-0.3, 0, 0}, kGrid)); // column -0.6

    labels->field = anatomy::SegmentationField::defaultField(20);
    labels->turn.flipZ = true;
    EXPECT_EQ(grid_ns::cellIndex(*labels, {0, 0, 0}, kGrid), cellIndex(0, 0, 19));
    labels->turn.flipX = true;
    EXPECT_EQ(grid_ns::cellIndex(*labels, {0, 0, 0}, kGrid), cellIndex(255, 0, 19));
    // And back: the cell of the flipped grid maps to voxel (0, 0, 0).
    EXPECT_EQ(grid_ns::cellVoxel(*labels, cellIndex(255, 0, 19), kGrid), (std::array<int, 3>{0, 0, 0}));
}

TEST(SegmentationGridTest, JawSideCountsTheGroupsInASphere)
{
    auto labels = makeSegmentation(20);
    const Vec3 centre{50, 50, 5}; // voxel (100, 100, 10)
    EXPECT_EQ(grid_ns::jawSide(*labels, centre, kGrid, 6.0), 2); // background only
    for (int x = 0; x < 10; ++x)
        labels->classes[cellIndex(100 + x, 100, 10)] = 1; // lower jaw
    for (int x = 1; x < 10; ++x)
        labels->classes[cellIndex(100 - x, 100, 10)] = 21; // an upper tooth
    EXPECT_EQ(grid_ns::jawSide(*labels, centre, kGrid, 6.0), 1);
    labels->classes[cellIndex(100, 101, 10)] = 5; // a sinus cell ties the count
    EXPECT_EQ(grid_ns::jawSide(*labels, centre, kGrid, 6.0), 2);
}

TEST(SegmentationGridTest, CavityAndBoneQueries)
{
    auto labels = makeSegmentation(20);
    labels->classes[cellIndex(10, 10, 4)] = 2;
    labels->nose.set(cellIndex(10, 10, 4));
    labels->classes[cellIndex(11, 10, 4)] = 5;
    labels->classes[cellIndex(12, 10, 4)] = 36;
    const ModelCavities cavities{labels, kGrid};
    ModelBone bone{labels, kGrid};
    const Vec3 noseUpperJaw{5.0, 5.0, 2.0};
    const Vec3 sinus{5.5, 5.0, 2.0};
    const Vec3 tooth{6.0, 5.0, 2.0};
    const Vec3 background{6.5, 5.0, 2.0};

    EXPECT_EQ(cavities.cavity(noseUpperJaw), ModelCavities::Cavity::nose);
    EXPECT_EQ(cavities.cavity(sinus), ModelCavities::Cavity::sinus);
    EXPECT_FALSE(cavities.cavity(tooth));

    // Labels alone decide without a calibration.
    EXPECT_EQ(bone.isBone(noseUpperJaw, 500.0), false);
    EXPECT_EQ(bone.isBone(sinus, 500.0), false);
    EXPECT_EQ(bone.isBone(tooth, -900.0), true);
    EXPECT_EQ(bone.isBone(background, 3000.0), false);
    EXPECT_FALSE(bone.isBone({-1.0, 5.0, 2.0}, 500.0));

    // A measured calibration overrules the labels at clear densities.
    bone.setLimits(volume::DensityCalibration{-1000.0F, 0.0F, 1500.0F});
    EXPECT_DOUBLE_EQ(bone.airBelow, -500.0);
    EXPECT_NEAR(bone.clearBoneAbove, 300.0 + 700.0 * (1200.0 / 1700.0), 1e-3);
    EXPECT_EQ(bone.isBone(background, 3000.0), true);
    EXPECT_EQ(bone.isBone(tooth, -900.0), false);
    EXPECT_EQ(bone.isBone(tooth, 0.0), true);
}

TEST(VoxelBitsTest, OutOfRangeIndicesAreNotMembers)
{
    anatomy::VoxelBits bits(128);
    bits.set(127);
    EXPECT_TRUE(bits.contains(127));
    EXPECT_FALSE(bits.contains(-1));
    EXPECT_FALSE(bits.contains(128));
    EXPECT_FALSE(bits.contains(1'000'000));
}

// ---- Tooth root map ----

/// Labels a block of cells x0..x0+nx-1 at row y, slices z0..z0+nz-1 with `code`.
void labelRow(anatomy::SegmentationResult& labels, int code, int x0, int nx, int y, int z0 = 0, int nz = 1)
{
    for (int z = z0; z < z0 + nz; ++z)
        for (int x = x0; x < x0 + nx; ++x)
            labels.classes[cellIndex(x, y, z)] = static_cast<std::uint8_t>(code);
}

TEST(ToothRootMapTest, SmallComponentsLeaveNoTrace)
{
    auto labels = makeSegmentation(4);
    labelRow(*labels, 11, 0, 49, 10);  // 49 cells
    labelRow(*labels, 21, 0, 50, 20);  // 50 cells
    labelRow(*labels, 36, 0, 40, 30);  // touching teeth: 40 + 20 cells in one component
    labelRow(*labels, 37, 40, 20, 30);
    const VolumeGrid grid{256, 256, 4, {0.3, 0.3, 0.3}};
    const ToothRootMap map = ToothRootMap::build(*labels, grid);
    ASSERT_EQ(map.teeth.size(), 3U);
    EXPECT_EQ(map.teeth[0].fdi, 21);
    EXPECT_EQ(map.teeth[0].points.size(), 50U);
    EXPECT_EQ(map.teeth[1].fdi, 36);
    EXPECT_EQ(map.teeth[1].points.size(), 40U);
    EXPECT_EQ(map.teeth[2].fdi, 37);
    EXPECT_EQ(map.teeth[2].points.size(), 20U);
    EXPECT_FLOAT_EQ(map.teeth[2].boxMin.x, 40 * 0.3F);
    EXPECT_FLOAT_EQ(map.teeth[2].boxMax.x, 59 * 0.3F);
    EXPECT_DOUBLE_EQ(map.halfStepMM, 0.15);
    EXPECT_EQ(map.logLine(), "[Roots] зубов 3, шаг 0.30 мм");
}

TEST(ToothRootMapTest, CellsMapOntoVolumeColumns)
{
    auto labels = makeSegmentation(1);
    labelRow(*labels, 11, 0, 1, 0);
    labelRow(*labels, 11, 0, 50, 1); // joins the first cell into one component
    labelRow(*labels, 11, 255, 1, 2);
    labelRow(*labels, 11, 206, 50, 3);
    const VolumeGrid grid{512, 512, 1, {1, 1, 1}};
    const ToothRootMap map = ToothRootMap::build(*labels, grid);
    ASSERT_EQ(map.teeth.size(), 1U);
    EXPECT_FLOAT_EQ(map.teeth[0].boxMin.x, 1.0F);   // grid column 0 -> volume column 1
    EXPECT_FLOAT_EQ(map.teeth[0].boxMax.x, 511.0F); // grid column 255 -> column 511
    EXPECT_DOUBLE_EQ(map.halfStepMM, 1.0);

    labels->turn.flipX = true;
    const ToothRootMap flipped = ToothRootMap::build(*labels, grid);
    // Flipped, grid column 0 shows the right end of the mask.
    const auto& points = flipped.teeth[0].points;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const core::Float3& p) { return p.x == 511.0F && p.y == 1.0F; }));
}

TEST(ToothRootMapTest, NearestRootAgainstTheImplantCylinder)
{
    const auto mapWith = [](std::vector<core::Float3> points, double halfStep) {
        ToothRootMap map;
        ToothRootMap::Tooth tooth{36, std::move(points), {}, {}};
        tooth.boxMin = tooth.boxMax = tooth.points.front();
        for (const auto& p : tooth.points) {
            tooth.boxMin = {std::min(tooth.boxMin.x, p.x), std::min(tooth.boxMin.y, p.y), std::min(tooth.boxMin.z, p.z)};
            tooth.boxMax = {std::max(tooth.boxMax.x, p.x), std::max(tooth.boxMax.y, p.y), std::max(tooth.boxMax.z, p.z)};
        }
        map.teeth.push_back(std::move(tooth));
        map.halfStepMM = halfStep;
        return map;
    };
    // Implant at the origin, axis zero (stands along +z), radius 2, length 10, no margin.
    const DentalImplant implant = makeImplant({0, 0, 0}, {0, 0, 0});
    const struct {
        core::Float3 point;
        double halfStep;
        std::optional<double> distance;
    } cases[] = {
        {{2.0F, 0, 0}, 0.15, -0.15},                    // on the side: contact
        {{6.1F, 0, 0}, 0.15, 3.95},                     // 4.1 beside the body
        {{6.2F, 0, 0}, 0.15, std::nullopt},             // 4.2 beside: out of reach
        {{3.0F, 0, -6.0F}, 0.0, std::sqrt(2.0)},        // beyond the apex and outside the radius
        {{0, 0, 4.0F}, 0.0, -2.0},                      // inside the body: the radial offset
    };
    for (const auto& c : cases) {
        const auto nearest = mapWith({c.point}, c.halfStep).nearestRoot(implant, 0.0, 4.0);
        ASSERT_EQ(nearest.has_value(), c.distance.has_value()) << c.point.x;
        if (nearest) {
            EXPECT_NEAR(nearest->distanceMM, *c.distance, 1e-5);
            EXPECT_EQ(nearest->fdi, 36);
        }
    }
    // The top margin is left out of the test: a point level with the platform is 1 mm
    // beyond the shortened cylinder.
    EXPECT_NEAR(mapWith({{0, 0, 5.0F}}, 0.0).nearestRoot(implant, 1.0, 4.0)->distanceMM, 1.0, 1e-5);
    EXPECT_FALSE(ToothRootMap{}.nearestRoot(implant, 0.0, 4.0));
}

} // namespace
} // namespace quor::planning
