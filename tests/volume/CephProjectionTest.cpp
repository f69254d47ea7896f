// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/CephRuler.h"
#include "volume/CephStyle.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include "VolumeFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::volume {
namespace {

using test::makeUniformVolume;
using test::makeVolume;
using Axis = Volume::CephAxis;
using Mode = Volume::CephMode;

// 100 x 100 x 80 voxels of 1.5 mm holding water (0 HU): a 150 x 150 x 120 mm head.
Volume waterVolume()
{
    Volume volume = makeUniformVolume(100, 100, 80, 1024);
    volume.voxelSpacing = {1.5, 1.5, 1.5};
    volume.rescaleIntercept = -1024.0;
    return volume;
}

TEST(CephProjectionTest, ImageSizeFollowsTheExtentsAndMaxPixels)
{
    const Volume volume = waterVolume();
    VolumeWorkCancellation cancelled;
    cancelled.cancel();
    struct Case {
        Axis axis;
        int maxPixels;
        int width;
        int height;
        double pixelSize;
    } cases[] = {
        {Axis::lateral, 512, 100, 80, 1.5},            // pixel size never below the voxel spacing
        {Axis::lateral, 64, 64, 51, 150.0 / 64.0},     // 120 / 2.34375 = 51.2
        {Axis::frontal, 10, 64, 51, 150.0 / 64.0},     // maxPixels is at least 64
        {Axis::lateral, 100, 100, 80, 1.5},
    };
    for (const Case& c : cases) {
        const auto projection = volume.cephProjection(c.axis, Mode::mip, c.maxPixels, &cancelled, 0.0, 0.0, 0.0);
        EXPECT_EQ(projection.width, c.width) << c.maxPixels;
        EXPECT_EQ(projection.height, c.height) << c.maxPixels;
        EXPECT_DOUBLE_EQ(projection.pixelSizeMM, c.pixelSize) << c.maxPixels;
        ASSERT_EQ(projection.values.size(), static_cast<std::size_t>(c.width * c.height));
        // Every row started after the cancellation: all left at 0.
        EXPECT_EQ(std::count(projection.values.begin(), projection.values.end(), 0),
                  static_cast<std::ptrdiff_t>(projection.values.size()));
    }
}

TEST(CephProjectionTest, ModesOfTheCentralRayThroughWater)
{
    const Volume volume = waterVolume();
    // Central pixel (50, 40); the ray samples voxel 0.5, 1.5, ..., 99.5 along x: the last lies
    // beyond voxel 99, reads 0 (HU -1024) and counts nothing in the X-ray integral.
    const auto at = [](const Volume::CephProjection& p) { return p.values[40 * static_cast<std::size_t>(p.width) + 50]; };
    EXPECT_EQ(at(volume.cephProjection(Axis::lateral, Mode::xray, 512, nullptr, 0.0, 0.0, 0.0)), 148); // 99 * 1.5
    EXPECT_EQ(at(volume.cephProjection(Axis::lateral, Mode::mip, 512, nullptr, 0.0, 0.0, 0.0)), 0);
    EXPECT_EQ(at(volume.cephProjection(Axis::lateral, Mode::mean, 512, nullptr, 0.0, 0.0, 0.0)), -10); // -1024 / 100
    // A 30 mm slab in X-ray mode sums squared attenuation over 20 samples.
    EXPECT_EQ(at(volume.cephProjection(Axis::lateral, Mode::xray, 512, nullptr, 30.0, 0.0, 0.0)), 20);
    // A slab thicker than the head is the whole head.
    EXPECT_EQ(at(volume.cephProjection(Axis::lateral, Mode::mean, 512, nullptr, 500.0, 0.0, 0.0)), -10);
}

TEST(CephProjectionTest, MipNeverFallsBelowMinus1000)
{
    Volume volume = makeUniformVolume(10, 10, 10, 0);
    volume.rescaleIntercept = -3000.0;
    const auto projection = volume.cephProjection(Axis::frontal, Mode::mip, 64, nullptr, 0.0, 15.0, 10.0);
    ASSERT_FALSE(projection.values.empty());
    EXPECT_EQ(*std::min_element(projection.values.begin(), projection.values.end()), -1000);
}

TEST(CephProjectionTest, ImageAxesFollowThePatientFrame)
{
    // 20 (L) x 30 (P) x 10 (S) voxels of 1 mm; bright voxels in the two highest slices
    // and in the front-most rows.
    Volume volume = makeVolume(20, 30, 10, [](int, int y, int z) {
        return static_cast<std::uint16_t>(z >= 8 || y <= 1 ? 2000 : 1000);
    });
    volume.rescaleIntercept = -1000.0;
    const auto lateral = volume.cephProjection(Axis::lateral, Mode::mip, 64, nullptr, 0.0, 0.0, 0.0);
    ASSERT_EQ(lateral.width, 30);
    ASSERT_EQ(lateral.height, 10);
    // Row 0 samples z = 9.5 (outside the voxel centres), row 1 z = 8.5: the head's top.
    EXPECT_EQ(lateral.values[1 * 30 + 15], 1000);
    EXPECT_EQ(lateral.values[9 * 30 + 15], 0);
    // Column c lies at P = c + 0.5 mm: the front rows show at the left.
    EXPECT_EQ(lateral.values[5 * 30 + 0], 1000);
    EXPECT_EQ(lateral.values[5 * 30 + 28], 0);
    // Column 29 lies at P = 29.5 mm, beyond the last voxel centre: nothing but air.
    EXPECT_EQ(lateral.values[5 * 30 + 29], -1000);

    const auto frontal = volume.cephProjection(Axis::frontal, Mode::mip, 64, nullptr, 0.0, 0.0, 0.0);
    EXPECT_EQ(frontal.width, 20);
    EXPECT_EQ(frontal.height, 10);
    // Frontal rays run along P and all meet the bright front rows.
    EXPECT_EQ(frontal.values[5 * 20 + 10], 1000);

    // The same head stored as a coronal stack: voxel y runs toward the feet, voxel z toward P.
    Volume coronal = makeVolume(20, 10, 30, [](int, int y, int z) {
        return static_cast<std::uint16_t>(9 - y >= 8 || z <= 1 ? 2000 : 1000);
    });
    coronal.rescaleIntercept = -1000.0;
    coronal.voxelToLPS = Mat3::fromColumns({1, 0, 0}, {0, 0, -1}, {0, 1, 0});
    const auto turned = coronal.cephProjection(Axis::lateral, Mode::mip, 64, nullptr, 0.0, 0.0, 0.0);
    ASSERT_EQ(turned.width, 30);
    ASSERT_EQ(turned.height, 10);
    // V = -S = +voxel y: row r samples voxel y = r + 0.5, so the top (small y) is bright.
    EXPECT_EQ(turned.values[0 * 30 + 15], 1000);
    EXPECT_EQ(turned.values[8 * 30 + 15], 0);
    EXPECT_EQ(turned.values[5 * 30 + 0], 1000);
}

TEST(CephProjectionTest, YawTurnsALateralIntoAFrontalView)
{
    const Volume volume = makeVolume(24, 16, 12, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(1000 + 37 * x + 11 * y * y + 5 * z + (x * y) % 7);
    });
    const auto frontal = volume.cephProjection(Axis::frontal, Mode::mip, 64, nullptr, 0.0, 0.0, 0.0);
    const auto turned = volume.cephProjection(Axis::lateral, Mode::mip, 64, nullptr, 0.0, 90.0, 0.0);
    ASSERT_EQ(turned.width, frontal.width);
    ASSERT_EQ(turned.height, frontal.height);
    for (std::size_t i = 0; i < frontal.values.size(); ++i)
        ASSERT_NEAR(turned.values[i], frontal.values[i], 1) << i;
    // Rolling by 180 degrees turns the image upside down.
    const auto rolled = volume.cephProjection(Axis::frontal, Mode::mip, 64, nullptr, 0.0, 0.0, 180.0);
    ASSERT_EQ(rolled.height, frontal.height);
    const auto w = static_cast<std::size_t>(frontal.width);
    const auto h = static_cast<std::size_t>(frontal.height);
    for (std::size_t r = 0; r < h; ++r)
        for (std::size_t c = 0; c < w; ++c)
            ASSERT_NEAR(rolled.values[r * w + c], frontal.values[(h - 1 - r) * w + c], 1) << r << "," << c;
}

TEST(CephProjectionTest, HonoursPerSliceRescale)
{
    // Equal stored values, but the upper half of the slices was stored with another
    // intercept: +500 HU there, 0 HU below. A raw-value projection would show one level.
    Volume volume = makeUniformVolume(10, 10, 10, 1024);
    volume.usesCalibratedVoxelDomain = true;
    volume.hasVariableRescale = true;
    volume.rescaleIntercept = -1024.0;
    volume.sliceRescaleTransforms.assign(10, RescaleTransform{1.0, -1024.0});
    for (std::size_t z = 5; z < 10; ++z)
        volume.sliceRescaleTransforms[z] = {1.0, -524.0};
    const auto projection = volume.cephProjection(Axis::lateral, Mode::mip, 64, nullptr, 0.0, 0.0, 0.0);
    ASSERT_EQ(projection.height, 10);
    EXPECT_EQ(projection.values[2 * 10 + 5], 500); // z = 7.5
    EXPECT_EQ(projection.values[7 * 10 + 5], 0);   // z = 2.5
}

TEST(CephProjectionTest, InconsistentVolumeGivesNothing)
{
    Volume volume = makeUniformVolume(4, 4, 4, 1);
    volume.slices = 5;
    EXPECT_TRUE(volume.cephProjection(Axis::lateral, Mode::xray, 64, nullptr, 0.0, 0.0, 0.0).values.empty());
}

TEST(CephStyleTest, GrayRowAppliesWindowAndGamma)
{
    const std::vector<std::int32_t> values{0, 50, 100, 150, 200, 250, 300, 0};
    std::vector<std::uint8_t> bytes(8, 7);
    CephStyle::grayRow(0, 4, values, bytes, 100.0, 1.0 / 100.0, 1.0);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4)), (std::vector<std::uint8_t>{0, 0, 0, 127}));
    CephStyle::grayRow(1, 4, values, bytes, 100.0, 1.0 / 100.0, 2.0);
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end())), (std::vector<std::uint8_t>{255, 255, 255, 0}));
    CephStyle::grayRow(0, 4, values, bytes, 0.0, 1.0 / 300.0, 2.0);
    EXPECT_EQ(bytes[1], static_cast<std::uint8_t>(255.0 * (50.0 / 300.0) * (50.0 / 300.0)));
    // A row past the end writes nothing.
    bytes.assign(8, 7);
    CephStyle::grayRow(2, 4, values, bytes, 0.0, 1.0, 1.0);
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(8, 7));
}

TEST(CephRulerTest, TicksEveryTenMillimetres)
{
    const auto ticks = CephRuler::ticks(100.0, 2.0);
    ASSERT_EQ(ticks.size(), 6U);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].mm, 10.0 * static_cast<double>(i));
        EXPECT_FLOAT_EQ(ticks[i].offset, 20.0F * static_cast<float>(i));
        EXPECT_EQ(ticks[i].major, i == 0 || i == 5);
    }
    EXPECT_EQ(CephRuler::ticks(9.0, 1.0).size(), 1U);
    EXPECT_TRUE(CephRuler::ticks(100.0, 0.0).empty());
    EXPECT_TRUE(CephRuler::ticks(0.0, 2.0).empty());
    EXPECT_TRUE(CephRuler::ticks(std::numeric_limits<double>::infinity(), 2.0).empty());
    EXPECT_TRUE(CephRuler::ticks(100.0, std::numeric_limits<double>::quiet_NaN()).empty());
}

TEST(CephRulerTest, SlabLabels)
{
    const std::pair<double, const char*> cases[] = {
        {0.0, "Полный объём"},       {20.0, "Центральный слой 20 мм"}, {40.0, "Центральный слой 40 мм"},
        {60.0, "Центральный слой 60 мм"}, {100.0, "Центральный слой 100 мм"}, {30.0, "30 мм"},
        {30.9, "30 мм"},             {-0.5, "0 мм"},                    {80.0, "80 мм"}};
    for (const auto& [slab, label] : cases)
        EXPECT_EQ(CephRuler::label(slab), label) << slab;
}

} // namespace
} // namespace quor::volume
