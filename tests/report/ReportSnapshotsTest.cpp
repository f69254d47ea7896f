// SPDX-License-Identifier: LicenseRef-Quor
// The report's CPU slice and panorama pictures.
#include "report/ReportSnapshots.h"

#include "volume/PanoramicCurve.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

namespace quor::report {
namespace {

/// 8 x 8 x 8 voxels of 1 mm whose value is 100 x the slice number.
volume::Volume layered()
{
    volume::Volume v;
    v.cols = v.rows = v.slices = 8;
    v.voxelSpacing = {1, 1, 1};
    std::vector<std::uint16_t> values(512);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>(100 * (i / 64));
    v.data = volume::VoxelBuffer(std::move(values));
    return v;
}

int centre(const QImage& image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

TEST(ReportSnapshots, TheCpuSlabHonoursItsMode)
{
    const volume::Volume volume = layered();
    ASSERT_EQ(reportSnapshotPixelMM(volume, 8), 1.0);
    const planning::PlaneAxes axial{{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    SnapshotLook look;
    look.window = {400, 1000}; // byte = (value + 100) x 255 / 1000, truncated
    look.slabMM = 3.0;         // three layers one pixel apart: slices 3, 4, 5
    const std::pair<render::MprSlabMode, int> cases[] = {
        {render::MprSlabMode::mip, 153}, {render::MprSlabMode::average, 127}, {render::MprSlabMode::minip, 102}};
    for (const auto& [mode, expected] : cases) {
        look.slabMode = mode;
        const auto image = reportMPRSnapshot(volume, nullptr, axial, {3.5, 3.5, 4.0}, 8, look);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(8, 8));
        EXPECT_EQ(centre(*image), expected) << static_cast<int>(mode);
    }
    look.slabMM = 1.4; // under two pixels: one layer whatever the mode
    look.slabMode = render::MprSlabMode::minip;
    EXPECT_EQ(centre(*reportMPRSnapshot(volume, nullptr, axial, {3.5, 3.5, 4.0}, 8, look)), 127);
    look.window.width = 0;
    EXPECT_FALSE(reportMPRSnapshot(volume, nullptr, axial, {3.5, 3.5, 4.0}, 8, look));
}

TEST(ReportSnapshots, ThePanoramaRunsAlongTheCurveWithTheTopAtTheHighestSlice)
{
    const volume::Volume volume = layered();
    const volume::PanoramicCurve curve{{{1, 4}, {7, 4}}};
    const auto image = reportPanoramaSnapshot(volume, curve, 0.0, {400, 1000});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 40); // 8 mm of slices every 0.2 mm
    EXPECT_EQ(image->width(), static_cast<int>(curve.resampleByArcLength(0.2).points.size()));
    // Row 10 lies 5.9 mm up (value 590), row 30 1.9 mm up (190).
    EXPECT_EQ(qGray(image->pixel(image->width() / 2, 10)), 175);
    EXPECT_EQ(qGray(image->pixel(image->width() / 2, 30)), 73);
    EXPECT_FALSE(reportPanoramaSnapshot(volume, volume::PanoramicCurve{{{1, 4}}}, 0.0, {400, 1000}));
    EXPECT_FALSE(reportPanoramaSnapshot(volume, curve, 0.0, {400, 0}));
}

} // namespace
} // namespace quor::report
