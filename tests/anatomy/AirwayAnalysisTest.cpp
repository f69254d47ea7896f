// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/AirwayAnalysis.h"

#include "AnatomyFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::anatomy {
namespace {

using core::Vec3;
using test::gridIndex;

/// A head of soft tissue (a cylinder of `headRadius` mm around (30, 26), stored 0
/// outside it) with a pharynx tube of radius 6 mm around (30, 40) from z = 5 to
/// 69, narrowed to 4 mm on z = 30...34; 1 mm voxels, 60 x 60 x 80.
volume::Volume airwayPhantom(double headRadius)
{
    // The lambda runs once per voxel and must be pure geometry; makeHUVolume adds 1024 to its
    // result before storing.
    return test::makeHUVolume(60, 60, 80, {1.0, 1.0, 1.0}, [=](int x, int y, int z) {
        // Distances are taken from voxel centres, hence the half: voxel 30 sits at 30.5 mm.
        const double cx = x + 0.5, cy = y + 0.5;
        // Tested before the tube so that everything outside the head stores 0, while tube air at
        // -1000 stores 24 and tissue at 40 stores 1064. Padding and airway air therefore stay
        // distinguishable.
        if (std::hypot(cx - 30.0, cy - 26.0) > headRadius)
            return -1024.0;
        const double radius = z >= 30 && z < 35 ? 4.0 : 6.0;
        const bool tube = z >= 5 && z < 70 && std::hypot(cx - 30.0, cy - 40.0) <= radius;
        return tube ? -1000.0 : 40.0;
    });
}

/// Pharynx class everywhere (only air cells become seeds) and 40 hard palate
/// cells at height 60.5 mm, 23.55 mm from the front.
SegmentationResult airwaySegmentation()
{
    SegmentationResult result = test::makeSegmentation(80);
    std::fill(result.classes.begin(), result.classes.end(), std::uint8_t{7});
    for (int x = 100; x < 140; ++x) {
        // The label grid is 256 x 256 per slice over the 60 mm volume, so row 100 lies at 100.5 x
        // 60 / 256 = 23.55 mm. These cells lose the pharynx class set above.
        result.classes[gridIndex(x, 100, 60)] = 2;
        result.palate.set(gridIndex(x, 100, 60));
    }
    return result;
}

TEST(AirwayAnalysisTest, MeasuresTheTubeBelowThePalate)
{
    const volume::Volume volume = airwayPhantom(27.0);
    const SegmentationResult segmentation = airwaySegmentation();
    const auto outcome = AirwayAnalysis::run(volume, &segmentation);
    // Asserted, not expected, because the next line dereferences the optional profile.
    ASSERT_EQ(outcome.kind, AirwayAnalysis::Outcome::Kind::measured);
    const AirwayAnalysis::Profile& p = *outcome.profile;
    EXPECT_EQ(p.binMM, 1.0);
    // Bin 0 is slice 5, the lowest of the tube, so a bin number plus 5 gives the slice: 65 bins
    // cover slices 5 to 69, and top bin 55 is slice 60.
    EXPECT_EQ(p.firstBin, 5);
    EXPECT_EQ(p.areaMM2.size(), 65U);
    EXPECT_EQ(p.top, 55); // the palate level 60.5 mm
    EXPECT_EQ(p.bottom, 0);
    // The narrowing fills bins 25 to 29 with equal areas; the first of them, slice 30, is
    // reported.
    EXPECT_EQ(p.narrowest, 25);
    EXPECT_NEAR(p.minAreaMM2, M_PI * 16.0, 6.0);
    EXPECT_NEAR(p.areaMM2[10], M_PI * 36.0, 8.0);
    // Both end bins count: (55 - 0 + 1) x 1 mm.
    EXPECT_DOUBLE_EQ(p.lengthMM, 56.0);
    EXPECT_EQ(p.openBackShare, 0.0);
    EXPECT_FALSE(p.lowestEdgeBin);
    EXPECT_FALSE(p.bottomAtFieldEdge());
    EXPECT_TRUE(p.containsVoxel(30, 40, 20));
    EXPECT_FALSE(p.containsVoxel(30, 40, 66)); // above the measured range
    EXPECT_FALSE(p.containsVoxel(30, 30, 20));
    // Halves round away from zero, so 30.5 gives 31 and -0.5 gives -1, not 0; indices outside the
    // volume are returned unclamped.
    EXPECT_EQ(p.voxelIndex({30.5, 40.49, -0.5}), (std::array{31, 40, -1}));

    const auto texture = p.areaTexture(volume);
    ASSERT_EQ(texture.bytes.size(), 2U * 60 * 60 * 80);
    // Two bytes per voxel, x running fastest: the first is 255 inside the airway and 0 outside,
    // the second grows with the area of the voxel's slice.
    const auto cell = [&](int x, int y, int z) { return static_cast<std::size_t>(2 * (x + 60 * (y + 60 * z))); };
    EXPECT_EQ(texture.bytes[cell(30, 40, 20)], 255);
    EXPECT_EQ(texture.bytes[cell(30, 40, 31)], 255);
    EXPECT_LT(texture.bytes[cell(30, 40, 31) + 1], 10); // about 50 mm^2
    EXPECT_GT(texture.bytes[cell(30, 40, 20) + 1], 50); // about 113 mm^2
    EXPECT_EQ(texture.bytes[cell(30, 30, 20)], 0);
}

TEST(AirwayAnalysisTest, ScanEndingBehindTheAirwayIsCutByTheField)
{
    // The head now ends at y = 26 + 22 = 48 mm, only 2 mm behind the tube's back wall at 46; a
    // radius of 27 leaves 7 mm.
    const volume::Volume volume = airwayPhantom(22.0);
    const SegmentationResult segmentation = airwaySegmentation();
    const auto outcome = AirwayAnalysis::run(volume, &segmentation);
    ASSERT_EQ(outcome.kind, AirwayAnalysis::Outcome::Kind::cutByField);
    // A cut airway still carries its profile, so the share can be read.
    EXPECT_GT(outcome.profile->openBackShare, 0.1);
}

TEST(AirwayAnalysisTest, RefusesTiltedScansMissingModelsAndMissingPharynx)
{
    volume::Volume tilted = airwayPhantom(27.0);
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // Turns the row and slice axes 30 degrees about x, keeping them perpendicular; the
    // segmentation stays usable, so only the tilt can cause the refusal.
    tilted.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, c, s}, {0, -s, c});
    const SegmentationResult segmentation = airwaySegmentation();
    EXPECT_EQ(AirwayAnalysis::run(tilted, &segmentation).kind, AirwayAnalysis::Outcome::Kind::notAxial);
    const volume::Volume volume = airwayPhantom(27.0);
    EXPECT_EQ(AirwayAnalysis::run(volume, nullptr).kind, AirwayAnalysis::Outcome::Kind::noModel);
    const SegmentationResult empty = test::makeSegmentation(80);
    EXPECT_EQ(AirwayAnalysis::run(volume, &empty).kind, AirwayAnalysis::Outcome::Kind::noPharynx);
    SegmentationResult noPalate = segmentation;
    // Clears the palate bits but leaves the class 2 cells and the pharynx: the bits alone decide,
    // and their absence gives the same outcome as a missing pharynx.
    noPalate.palate = VoxelBits(65536 * 80);
    EXPECT_EQ(AirwayAnalysis::run(volume, &noPalate).kind, AirwayAnalysis::Outcome::Kind::noPharynx);
}

TEST(AirwayAnalysisTest, PalateLimitsUsePercentiles)
{
    const AirwayAnalysis::Axes axes;
    std::vector<Vec3> points;
    for (int i = 0; i < 19; ++i)
        points.push_back({0.0, double(i), double(100 - i)});
    // 19 points are too few for a limit; the twentieth, added next, is enough.
    EXPECT_FALSE(AirwayAnalysis::hardPalateLimit(points, axes));
    points.push_back({0.0, 19.0, 81.0});
    const auto limit = AirwayAnalysis::hardPalateLimit(points, axes);
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->first, 19.0);  // the point at index 19
    EXPECT_EQ(limit->second, 83.0); // median height of the 5 most posterior: 81...85

    const std::vector<Vec3> soft{{0, 5, 10.2}, {0, 7, 10.9}, {0, 1, 12.1}, {0, 2, 12.5}, {0, 9, 12.7}};
    const auto limits = AirwayAnalysis::softPalateBackLimits(soft, axes.up, axes.back);
    // Heights are floored to whole levels: 12.1, 12.5 and 12.7 share level 12, whose limit is the
    // furthest back of 1, 2 and 9.
    EXPECT_EQ(limits.firstLevel, 12); // level 10 has 2 points only
    EXPECT_EQ(limits.limits, (std::vector<double>{9.0}));
}

TEST(AirwayAnalysisTest, RangesKeepTheirMarginsAndBounds)
{
    const std::vector<double> areas{5, 1, 9, 9, 9, 9, 9, 9, 9, 9, 3, 3, 9};
    // 0.5 mm bins: margin 4, the first smallest inside 4...8 of 0...12.
    auto measure = AirwayAnalysis::measureRange(areas, 12, 0, 0.5);
    EXPECT_EQ(measure.narrowest, 4);
    // Length and volume take in all 13 bins, margins included: 13 x 0.5 mm, and areas summing to
    // 93. Only the search for the narrowest bin skips the ends.
    EXPECT_DOUBLE_EQ(measure.lengthMM, 6.5);
    EXPECT_DOUBLE_EQ(measure.volumeMM3, 0.5 * 93);
    // A range of 5 bins would be emptied by the margins: all of it is searched.
    EXPECT_EQ(AirwayAnalysis::measureRange(areas, 4, 0, 0.5).narrowest, 1);
    // The result indexes the whole area list, not the range: 10, not 2.
    EXPECT_EQ(AirwayAnalysis::measureRange(areas, 12, 8, 1.0).narrowest, 10);

    AirwayAnalysis::Profile profile;
    profile.areaMM2 = areas;
    profile.binMM = 0.3;
    // Arguments are top, then bottom. The bottom is clamped to 0 here; below, a top of 1 under a
    // bottom of 5 is raised to 5, and a top of 40 stops at the last bin, 12, leaving areas 3 and 9
    // to search.
    const auto moved = profile.withRange(2, -3);
    EXPECT_EQ(moved.bottom, 0);
    EXPECT_EQ(moved.top, 2);
    EXPECT_EQ(profile.withRange(1, 5).top, 5);
    EXPECT_EQ(profile.withRange(40, 11).narrowest, 11);
    EXPECT_EQ(profile.withRange(40, 11).minAreaMM2, 3.0);
    // At 0.3 mm per bin, an edge in bin 4 (1.2 mm above bin 0) still counts as touching the
    // bottom, while bin 5 (1.5 mm) does not.
    profile.lowestEdgeBin = 4;
    EXPECT_TRUE(profile.bottomAtFieldEdge());
    profile.lowestEdgeBin = 5;
    EXPECT_FALSE(profile.bottomAtFieldEdge());
}

} // namespace
} // namespace quor::anatomy
