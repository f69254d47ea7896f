// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoCrossSection.h"
#include "pano/PanoramaImage.h"

#include "PanoTestVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::pano {
namespace {

using core::Vec2;
using core::Vec3;

// The value is 100 * z + x and ignores y, so with fewer than 100 columns a voxel value tells both
// its slice and its column.
volume::Volume ramp(int cols, int rows, int slices, Vec3 spacing)
{
    return test::makeVolume(cols, rows, slices, spacing,
                            [](int x, int, int z) { return static_cast<std::uint16_t>(100 * z + x); });
}

TEST(PanoramaImageTest, GridRowsAndLayers)
{
    // Rows are 0.3 mm high and rounded to the nearest count: 80 / 0.3 = 266.7 gives 267. Zero
    // height still yields one row, and huge heights stop at the limit.
    EXPECT_EQ(267, panoramaRows(80.0));
    EXPECT_EQ(1, panoramaRows(0.0));
    EXPECT_EQ(PanoramaLimits::maxRows, panoramaRows(1e9));
    // Layers use the same 0.3 mm step, so 25 / 0.3 = 83.3 gives 83. Zero, negative and NaN
    // thicknesses all fall back to a single layer, so there is always something to sample.
    const struct {
        double thickness;
        int layers;
    } cases[] = {{1.5, 5}, {25, 83}, {40, 133}, {0, 1}, {-3, 1}, {std::nan(""), 1}, {1e9, PanoramaLimits::maxLayers}};
    for (const auto& c : cases)
        EXPECT_EQ(c.layers, panoramaLayers(c.thickness)) << c.thickness;
}

TEST(PanoramaImageTest, SamplingFillsColumnsAlongTheArcWithTheTopRowTowardsTheLastSlice)
{
    // 40 x 10 x 20 voxels of 0.5 mm: 20 mm wide, 10 mm high.
    const volume::Volume volume = ramp(40, 10, 20, {0.5, 0.5, 0.5});
    const volume::PanoramicCurve curve{{{2, 2.5}, {17, 2.5}}};
    const volume::Slice2D slice = samplePanorama(volume, curve, 0.0);
    EXPECT_EQ(50, slice.width);   // 15 mm / 0.3
    EXPECT_EQ(33, slice.height);  // 10 mm / 0.3
    EXPECT_EQ((std::array<double, 2>{0.3, 0.3}), slice.pixelSize);
    ASSERT_EQ(50u * 33u, slice.data.size());
    // Pixels are stored row by row, with row 0 at the top of the image.
    const auto at = [&](int x, int y) { return slice.data[static_cast<std::size_t>(y * slice.width + x)]; };
    // Row 1 is compared instead of row 0 because row 0 already lies outside the slices and holds
    // the fill value.
    EXPECT_GT(at(0, 1), at(0, 31)) << "higher slices at the top";
    EXPECT_EQ(-1000, at(0, 0)) << "above the last slice: the stored value of air";
    EXPECT_GT(at(49, 10), at(0, 10)) << "columns follow the curve to larger x";

    EXPECT_EQ(0, samplePanorama(volume, {}, 1.0).width);
    // At 0.3 mm per column, 1e7 mm would need over 33 million columns. The result is an empty
    // slice, not a shortened panorama.
    EXPECT_EQ(0, samplePanorama(volume, {{{0, 0}, {1e7, 0}}}, 1.0).width) << "beyond the column limit";
    volume::VolumeWorkCancellation cancelled;
    // Cancelling before the call makes the outcome certain: the caller gets no pixels and has to
    // treat empty data as no result.
    cancelled.cancel();
    EXPECT_TRUE(samplePanorama(volume, curve, 1.0, &cancelled).data.empty());
}

TEST(PanoramaImageTest, DisplayMappingTruncatesAndMirrorsMonochrome1)
{
    volume::Volume volume = ramp(2, 2, 2, {1, 1, 1});
    volume::Slice2D slice;
    slice.width = 4;
    slice.height = 1;
    // The window of centre 400 and width 1500 runs from -350 to 1150, so the first two values are
    // its ends. The other two show the truncation: 400 maps to 127.5 and becomes 127, 1149 maps to
    // 254.8 and becomes 254.
    slice.data = {-350, 1150, 400, 1149};
    const volume::SliceRenderer::Window bone{400, 1500};
    // The captures are by reference, so a later call sees the changed monochrome flag of the
    // volume.
    auto bytes = [&] {
        const auto image = grayImage(slice, volume, bone);
        EXPECT_TRUE(image);
        return image ? image->packedPixels() : std::vector<std::uint8_t>{};
    };
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 127, 254}), bytes());
    volume.isMonochrome1 = true;
    // The mirroring happens before the truncation: 255 - 127.5 = 127.5 becomes 127, whereas
    // mirroring the finished byte 127 would give 128. Likewise 1149 leaves 0.17 and becomes 0, not
    // 1.
    EXPECT_EQ((std::vector<std::uint8_t>{255, 0, 127, 0}), bytes());
    EXPECT_FALSE(grayImage(slice, volume, {400, 0}));

    // The request is built from the slice and the window without the volume, so the flag set above
    // does not reach it and the bytes come out unmirrored.
    TintRequest tint{slice, bone, 1.0, 0.0, false, 0, 0.5f};
    const auto plain = tintPanorama(tint);
    ASSERT_TRUE(plain);
    EXPECT_EQ((std::vector<std::uint8_t>{0, 255, 127, 254}), plain->packedPixels()) << "mode 0 passes through";
    // A window without width yields no image, the same as for the gray image.
    tint.window.width = 0;
    EXPECT_FALSE(tintPanorama(tint));
}

TEST(PanoramaImageTest, AirValueAndAxialProjectionRanges)
{
    volume::Volume volume = ramp(4, 3, 10, {0.5, 0.5, 2.0});
    // Air is -1000 after rescaling, so the stored value is -1000 + 1024 = 24. With the inverted
    // monochrome flag there is no air value, and callers must handle the empty optional.
    volume.rescaleIntercept = -1024;
    EXPECT_EQ(24, volume.airFillValue());
    volume.isMonochrome1 = true;
    EXPECT_FALSE(volume.airFillValue());

    // Voxel (x, y, z) holds 100 z + x, so the projection's first pixel is 100 (z1 - 1).
    const struct {
        // The range is in mm and slices are 2 mm thick. The start is rounded down and the end up:
        // 7.0 to 7.1 becomes 3.5 to 3.55 and so the one slice 3. Without a range the middle part
        // of the stack is projected.
        std::optional<std::pair<double, double>> range;
        std::int32_t top;
    } cases[] = {
        {std::nullopt, 600},                 // slices 3...6
        {std::pair{0.0, 5.0}, 200},          // z0 0, z1 ceil(2.5) = 3
        {std::pair{7.0, 7.1}, 300},          // z0 3, at least one slice
        {std::pair{100.0, 200.0}, 900},      // clamped to the last slice
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.top, volume.axialMIP(c.range).data[0]);
}

/// A 30 x 30 x 30 mm volume of 0.3 mm voxels, bone-bright in its lower half.
class CrossSectionTest : public ::testing::Test {
protected:
    // Slices 0 to 49 are bright, so the border lies at 15 mm, exactly the default centre height of
    // a section.
    volume::Volume volume = test::makeVolume(100, 100, 100, {0.3, 0.3, 0.3},
                                             [](int, int, int z) { return static_cast<std::uint16_t>(z < 50 ? 2000 : 0); });
    // The curve is 20 mm long and starts at x = 5, so a section at arc position s stands at x = 5
    // + s. GoogleTest builds a new fixture for each test, so changes to the request do not leak
    // into the next one.
    CrossSectionRequest request = [] {
        CrossSectionRequest r;
        r.curve = {{{5, 15}, {25, 15}}};
        r.spacingMM = 5;
        r.widthMM = 20;
        r.heightMM = 30;
        return r;
    }();
};

TEST_F(CrossSectionTest, RegularSectionsHaveTheRequestedSizeAndFreshIds)
{
    const auto sections = makeCrossSections(volume, request);
    ASSERT_EQ(3u, sections.size()); // at 5, 10 and 15 mm of 20
    for (const PanoCrossSection& section : sections) {
        // 20 / 0.3 = 66.7 rounds to 67 columns, and 30 / 0.3 gives 100 rows.
        EXPECT_EQ(67, section.slice.width);
        EXPECT_EQ(100, section.slice.height);
        EXPECT_FALSE(section.isPinned);
        EXPECT_DOUBLE_EQ(15.0, section.centerMM.z) << "centre at half the volume height";
    }
    EXPECT_NE(sections[0].id, sections[1].id);
    // v points down: the top rows lie above the centre, in the dark upper half.
    const auto& s = sections[1].slice;
    // Column 33 is the middle of the 67, and rows 5 and 95 keep well away from the brightness
    // border near row 50.
    EXPECT_EQ(0, s.data[static_cast<std::size_t>(5 * s.width + 33)]);
    EXPECT_EQ(2000, s.data[static_cast<std::size_t>(95 * s.width + 33)]);
    // An equal request still gets new ids, so an id cannot be used to find a section again after a
    // rebuild.
    EXPECT_NE(sections[0].id, makeCrossSections(volume, request)[0].id);
}

TEST_F(CrossSectionTest, MeasuredPlanesOffTheCurveArePinnedInArcOrder)
{
    // This plane is 0.1 mm from the regular section at x = 15, which already shows it, so no
    // pinned section is made. The other stands at x = 12, which is arc position 7.
    const PanoSectionPlane onRegular{{15.1, 15, 15}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    const PanoSectionPlane off{{12, 17, 3}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}};
    request.pinnedPlanes = {onRegular, off, off};
    request.zOffsetMM = 2;
    const auto sections = makeCrossSections(volume, request);
    ASSERT_EQ(4u, sections.size());
    EXPECT_TRUE(sections[1].isPinned) << "ordered by arc position: 5, 7, 10, 15";
    EXPECT_NEAR(7.0, sections[1].arcPositionMM, 1e-6);
    // The centre height is 15 + 2 = 17. Moving the plane's centre from z 3 to 17 stays within the
    // plane, so the section still shows the measured place; y remains 17 although the curve runs
    // at 15.
    EXPECT_NEAR(17.0, sections[1].centerMM.z, 1e-9) << "slid along v to the centre height";
    EXPECT_NEAR(17.0, sections[1].centerMM.y, 1e-9);
    EXPECT_EQ(1, std::ranges::count_if(sections, &PanoCrossSection::isPinned));

    volume::VolumeWorkCancellation cancelled;
    cancelled.cancel();
    EXPECT_TRUE(makeCrossSections(volume, request, &cancelled).empty());

    request.pinnedPlanes.assign(CrossSectionLimits::maxPinnedPlanes + 50,
                                PanoSectionPlane{{12, 17, 3}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}});
    // Stepping x by 1 mm makes the planes distinct, so none is dropped as a repeat and the limit
    // itself is what shortens the list.
    for (std::size_t i = 0; i < request.pinnedPlanes.size(); ++i)
        request.pinnedPlanes[i].center.x = static_cast<double>(i) - 100;
    // The first 500 are kept, less the three that lie on regular planes (x 5, 10, 15).
    EXPECT_EQ(CrossSectionLimits::maxPinnedPlanes, makeCrossSections(volume, request).size());
}

TEST_F(CrossSectionTest, SelectionFollowsThePlaneElseTheNearestArcPosition)
{
    const auto current = makeCrossSections(volume, request); // 5, 10, 15
    request.spacingMM = 4;                                   // 4, 8, 12, 16
    const auto fresh = makeCrossSections(volume, request);
    // No new section shares the old plane here, so the arc position decides, and both 8 and 12 are
    // 2 mm away.
    EXPECT_EQ(fresh[1].id, carrySectionID(current[1].id, current, fresh)); // 10 -> 8 (tie with 12: earlier)
    EXPECT_EQ(fresh[3].id, carrySectionID(current[2].id, current, fresh)); // 15 -> 16
    EXPECT_FALSE(carrySectionID(core::Uuid::random(), current, fresh));
    EXPECT_FALSE(carrySectionID(current[0].id, current, {}));
    request.spacingMM = 5;
    const auto same = makeCrossSections(volume, request);
    // With the old spacing restored the plane itself matches, and the selection moves to the new
    // id of the same section.
    EXPECT_EQ(same[2].id, carrySectionID(current[2].id, current, same));
}

TEST_F(CrossSectionTest, PlanelessMeasuredSectionsBindByArcKeyWhenTheirPointsFit)
{
    const auto sections = makeCrossSections(volume, request); // section at 10 mm: centre (15, 15, 15)
    planning::Measurement flat;
    flat.tool = planning::MeasurementTool::distance;
    // These are in-plane mm from the section centre, with no world points. On the section at (15,
    // 15, 15), the point (2, 1) is 2 along u and 1 along v, which points down, hence (15, 17, 14).
    flat.points = {{0, 0}, {2, 1}};
    flat.displayNumber = 3;
    planning::Measurement off = flat;
    off.worldPoints = std::vector<Vec3>{{16, 15, 15}, {16, 16, 15}}; // 1 mm off the plane
    // Key 100 is arc position 10.0 mm in tenths. A matching key alone does not bind an entry:
    // world points that are present must lie on the section's plane as well.
    const std::vector<PanoMeasuredSection> measured{
        {std::nullopt, 100, {flat}}, {std::nullopt, 50, {off}}, {std::nullopt, 77, {flat}}};
    const auto bound = bindUnplacedMeasuredSections(measured, sections);
    ASSERT_TRUE(bound);
    ASSERT_TRUE((*bound)[0].plane);
    EXPECT_EQ(sections[1].plane(), *(*bound)[0].plane);
    EXPECT_EQ((std::vector<Vec3>{{15, 15, 15}, {15, 17, 14}}), *(*bound)[0].measurements[0].worldPoints);
    // The arc key becomes the slice index on binding, and the display number is dropped.
    EXPECT_EQ(100, (*bound)[0].measurements[0].sliceIndex);
    EXPECT_FALSE((*bound)[0].measurements[0].displayNumber);
    EXPECT_FALSE((*bound)[1].plane) << "points 1 mm off stay unbound";
    EXPECT_FALSE((*bound)[2].plane) << "no section with key 77";

    // The entry already has a plane, so nothing is left to bind, and the empty result tells the
    // caller that there is no change to take over.
    EXPECT_FALSE(bindUnplacedMeasuredSections({{sections[0].plane(), 50, {flat}}}, sections));

    // Shown on the section: re-projected; world-point-less measurements are not shown.
    const auto shown = sectionMeasurements(*bound, sections[1]);
    ASSERT_EQ(1u, shown.size());
    EXPECT_NEAR(2.0, shown[0].points[1].x, 1e-9);
    EXPECT_NEAR(1.0, shown[0].points[1].y, 1e-9);
    // The input list is left as it was, so its entries still have no plane and match no section.
    EXPECT_TRUE(sectionMeasurements(measured, sections[1]).empty());
    EXPECT_TRUE(sectionMeasurements(*bound, sections[0]).empty());
}

} // namespace
} // namespace quor::pano
