// SPDX-License-Identifier: LicenseRef-Quor
#include "render/CpuFallbackRenderer.h"

#include "RenderTestSupport.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace quor::render {
namespace {

// Checks the CPU drawing path in two ways: against the GPU renderers, pixel by pixel within a few
// gray levels, and against values worked out by hand. In a GPU comparison one request goes to both
// sides, the GPU reading a texture made from the volume and the CPU reading the volume itself.
// Those tests skip when there is no context, while the blend arithmetic and the refusals run
// without asking for one. A tilted plane and an overlay record come from two helpers, and the
// tests then adjust single fields.
const core::Vec3 kCpuSpacing{0.5, 0.4, 0.6};

// The normal has a part along each volume axis, so samples fall between voxels. Taking u from a
// cross product with the normal and v as n x u keeps the three axes unit length and perpendicular
// for any normal not parallel to y. The centre is voxel (23.5, 18.8, 25.85) at kCpuSpacing, for
// example 23.5 x 0.5 = 11.75, and the 32 x 24 pixels span 8 x 6 mm, well inside a 48-voxel cube.
MprRequest obliqueRequest()
{
    const core::Vec3 n = core::Vec3{0.3, -0.4, 1.0}.normalized();
    const core::Vec3 u = core::Vec3{0.0, 1.0, 0.0}.cross(n).normalized();
    MprRequest r;
    r.centerMM = {11.75, 7.52, 15.51};
    r.uMM = u;
    r.vMM = n.cross(u);
    r.nMM = n;
    r.widthPx = 32;
    r.heightPx = 24;
    r.pixelMM = 0.25;
    r.window = {500.0, 1800.0};
    return r;
}

// The CPU fallback and the GPU renderer are separate implementations of one
// image; on a smooth phantom they agree within the GPU's filtering precision.
TEST(CpuFallbackRendererTest, AgreesWithTheGpuImages)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const volume::Volume phantom = test::smoothPhantom(48, kCpuSpacing);
    const auto texture = VolumeTexture::make(phantom, [] { return false; });
    ASSERT_TRUE(texture);
    MprRenderer renderer(8);
    struct Case {
        double thickness;
        MprSlabMode mode;
        std::int32_t filter;
        DensityMap map;
    };
    // The cases spread the settings instead of crossing them: single slices with filters 0 and 1,
    // 3 mm slabs for minip and mip, and a 2 mm averaged slab that carries filter 2 and a density
    // map of its own.
    for (const Case& c : {Case{0.0, MprSlabMode::average, 0, kIdentityDensityMap},
                          Case{0.0, MprSlabMode::average, 1, kIdentityDensityMap},
                          Case{3.0, MprSlabMode::minip, 0, kIdentityDensityMap},
                          Case{3.0, MprSlabMode::mip, 1, kIdentityDensityMap},
                          Case{2.0, MprSlabMode::average, 2, {200.0F, 1.0F, 0.6F, 200.0F}}}) {
        MprRequest r = obliqueRequest();
        r.thicknessMM = c.thickness;
        r.slabMode = c.mode;
        r.filterMode = c.filter;
        r.filterStrength = 0.7F;
        r.densityMap = c.map;
        const auto gpu = renderer.render(*texture, nullptr, r);
        const auto cpu = CpuFallbackRenderer::mpr(phantom, r);
        // Either result can be empty and both are dereferenced below, so this has to end the test
        // and not just record a failure.
        ASSERT_TRUE(gpu && cpu);
        ASSERT_EQ(cpu->size(), gpu->size());
        ASSERT_EQ(cpu->format(), QImage::Format_Grayscale8);
        int worst = 0;
        // The bounds repeat heightPx and widthPx of obliqueRequest; pixel() needs coordinates
        // inside the image, so a new size there has to be carried over here.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                worst = std::max(worst, std::abs(qGray(cpu->pixel(x, y)) - qGray(gpu->pixel(x, y))));
        // The largest difference counts, not the mean, so a single stray pixel fails the case.
        EXPECT_LE(worst, 3) << "thickness " << c.thickness << " filter " << c.filter;
    }

    const volume::PanoramicCurve arch{{{4.0, 16.0}, {8.0, 6.0}, {16.0, 4.0}, {20.0, 16.0}}};
    PanoramaRenderer panoramas(4);
    const auto gpu = panoramas.render(*texture, arch, 0, 0.3, 1.0, 500.0, 1800.0, 0.0F);
    const auto cpu = CpuFallbackRenderer::panorama(phantom, arch, 0, 0.3, 1.0, 500.0, 1800.0, 0.0F);
    ASSERT_TRUE(gpu && cpu);
    ASSERT_EQ(cpu->width(), gpu->width());
    ASSERT_EQ(cpu->height(), gpu->height());
    int worst = 0;
    // The first two and last two rows are left out of the comparison, while the columns are
    // compared in full. The pixels are subtracted as they stand, without the qGray that the slice
    // images need.
    for (int y = 2; y < cpu->height() - 2; ++y)
        for (int x = 0; x < cpu->width(); ++x)
            worst = std::max(worst, std::abs(cpu->pixel(x, y) - gpu->pixel(x, y)));
    EXPECT_LE(worst, 2);
}

/// An overlay record laying `overlay` over the main volume shifted by `shiftMM`: main mm
/// to the overlay's normalised texture coordinates (column-major).
MprOverlayParams shiftedOverlay(const volume::Volume& overlay, const core::Vec3& shiftMM)
{
    // The extent is the full edge length, voxel count times spacing. The entries below divide by
    // it, so it must not be zero on any axis.
    const core::Vec3 extent{overlay.cols * overlay.voxelSpacing.x, overlay.rows * overlay.voxelSpacing.y,
                            overlay.slices * overlay.voxelSpacing.z};
    MprOverlayParams o;
    // Each axis maps as (p + shift) / extent, with the shift in the last four entries, so the
    // overlay covers main positions from -shift to extent - shift. For a 10 mm overlay and shift.x
    // = -3, x = 3 mm maps to 0 and x = 13 mm to 1.
    o.matrix = {static_cast<float>(1.0 / extent.x), 0, 0, 0, 0, static_cast<float>(1.0 / extent.y), 0, 0,
                0, 0, static_cast<float>(1.0 / extent.z), 0,
                static_cast<float>(shiftMM.x / extent.x), static_cast<float>(shiftMM.y / extent.y),
                static_cast<float>(shiftMM.z / extent.z), 1};
    o.opacity = 0.6F;
    // This window runs from 450 - 800 = -350 to 1250 in rescaled units. The hand-worked level in
    // BlendsTheOverlayWithoutAGpu uses the same numbers and has to change with it.
    o.windowCenter = 450.0;
    o.windowWidth = 1600.0;
    o.rescaleSlope = static_cast<float>(overlay.rescaleSlope);
    o.rescaleIntercept = static_cast<float>(overlay.rescaleIntercept);
    return o;
}

TEST(CpuFallbackRendererTest, BlendsTheOverlayAsTheGpuDoes)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const volume::Volume phantom = test::smoothPhantom(48, kCpuSpacing);
    // The overlay grid differs from the main one in both count and spacing, so its samples line up
    // only through the matrix in the overlay record.
    const volume::Volume second = test::smoothPhantom(40, {0.6, 0.5, 0.7});
    const auto texture = VolumeTexture::make(phantom, [] { return false; });
    const auto overlayTexture = VolumeTexture::make(second, [] { return false; });
    ASSERT_TRUE(texture && overlayTexture);
    MprRenderer renderer(8);
    for (const auto& [thickness, mode, solo] : {std::tuple{0.0, MprSlabMode::average, false},
                                                std::tuple{3.0, MprSlabMode::mip, false},
                                                std::tuple{0.0, MprSlabMode::average, true}}) {
        MprRequest r = obliqueRequest();
        r.thicknessMM = thickness;
        r.slabMode = mode;
        r.overlay = shiftedOverlay(second, {1.5, -2.0, 0.5});
        r.overlay->solo = solo;
        // The renderer gets a plain pointer here; overlayTexture stays in scope and keeps the
        // texture alive for the call.
        const auto gpu = renderer.render(*texture, overlayTexture.get(), r);
        const auto cpu = CpuFallbackRenderer::mpr(phantom, &second, r);
        ASSERT_TRUE(gpu && cpu);
        ASSERT_EQ(cpu->size(), gpu->size());
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb a = cpu->pixel(x, y);
                const QRgb b = gpu->pixel(x, y);
                // A blended overlay tints the image, so the channels are compared one by one; a
                // single gray value could hide errors that cancel out.
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 3) << "thickness " << thickness << " solo " << solo;
    }
}

TEST(CpuFallbackRendererTest, AnOverlayEndsAtItsFieldOfViewAsOnTheGpu)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    // A bright second study of 10 mm inside a 16 mm one: the pane stays inside the first study
    // and reaches past the second on two sides.
    const volume::Volume main = test::makeVolume(16, 16, 16, {1, 1, 1}, [](int x, int, int) { return 900 + 20 * x; });
    const volume::Volume second = test::makeVolume(10, 10, 10, {1, 1, 1}, [](int, int, int) { return 1900; });
    const auto texture = VolumeTexture::make(main, [] { return false; });
    const auto overlayTexture = VolumeTexture::make(second, [] { return false; });
    ASSERT_TRUE(texture && overlayTexture);
    MprRenderer renderer(8);
    // The pane covers 28 x 0.5 = 14 mm, from 1 to 15 mm. Unshifted, the overlay lies over 0 to 10
    // mm on x and y; with the second shift it lies over 3 to 13 mm on x and -2.5 to 7.5 mm on y,
    // so other edges of it cross the pane.
    for (const core::Vec3 shift : {core::Vec3{0, 0, 0}, core::Vec3{-3.0, 2.5, 0}}) {
        MprRequest r;
        r.centerMM = {8, 8, 8};
        r.widthPx = 28;
        r.heightPx = 28;
        r.pixelMM = 0.5;
        r.window = {200.0, 1000.0};
        r.overlay = shiftedOverlay(second, shift);
        const auto gpu = renderer.render(*texture, overlayTexture.get(), r);
        const auto cpu = CpuFallbackRenderer::mpr(main, &second, r);
        ASSERT_TRUE(gpu && cpu);
        ASSERT_EQ(cpu->size(), gpu->size());
        int worst = 0;
        for (int y = 0; y < cpu->height(); ++y)
            for (int x = 0; x < cpu->width(); ++x) {
                const QRgb a = cpu->pixel(x, y);
                const QRgb b = gpu->pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 3) << "shift " << shift.x << ", " << shift.y;
    }
}

TEST(CpuFallbackRendererTest, BlendsTheOverlayWithoutAGpu)
{
    // Uniform studies: the main one windows to gray g, the overlay to level l.
    const volume::Volume main = test::makeVolume(16, 16, 16, {1, 1, 1}, [](int, int, int) { return 1200; });
    const volume::Volume second = test::makeVolume(10, 10, 10, {1, 1, 1}, [](int, int, int) { return 1450; });
    MprRequest r;
    r.centerMM = {8, 8, 8};
    r.widthPx = 8;
    r.heightPx = 6;
    r.pixelMM = 1.0;
    r.window = {200.0, 1000.0};
    r.overlay = shiftedOverlay(second, {0, 0, 0});
    // g is read from a rendered gray image, so the expectations below test the blend alone and not
    // the windowing of the main volume. This overload takes no overlay volume, hence the image
    // stays gray although the record is set.
    const double g = qGray(CpuFallbackRenderer::mpr(main, r)->pixel(3, 3)) / 255.0;
    // 450 lies 800 above the window's lower end: 800 / 1600 x 255 = 127.5, floored to 127, so l is
    // about 0.498. The small addend keeps a product that ought to be whole from dropping one
    // level.
    const double l = std::floor((450.0 - (450.0 - 800.0)) / 1600.0 * 255.0 + 1e-4) / 255.0;
    const auto mixed = CpuFallbackRenderer::mpr(main, &second, r);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->format(), QImage::Format_RGB32);
    const QRgb pixel = mixed->pixel(3, 3);
    // Each channel moves from g towards a tint by opacity times level, with a tint of 1 for red
    // and 0.25 for blue. With g and l near 0.5 and opacity 0.6, red comes to about 165 and blue to
    // about 108.
    EXPECT_NEAR(qRed(pixel), std::round((g + (1.0 - g) * 0.6 * l) * 255.0), 1);
    EXPECT_NEAR(qBlue(pixel), std::round((g + (0.25 - g) * 0.6 * l) * 255.0), 1);
    // Past the overlay's own 10 mm the main volume shows alone: the overlay's stored 0 is
    // -1000 HU there, black under the window, not its edge drawn on across the pane.
    const QRgb beyond = mixed->pixel(7, 5);
    EXPECT_NEAR(qRed(beyond), std::round(g * 255.0), 1);
    EXPECT_NEAR(qBlue(beyond), std::round(g * 255.0), 1);
    r.overlay->solo = true;
    const QRgb solo = CpuFallbackRenderer::mpr(main, &second, r)->pixel(3, 3);
    // Solo leaves out both g and the opacity: green is its tint 0.72 times the level, 0.72 x 127 =
    // 91.
    EXPECT_NEAR(qGreen(solo), std::round(0.72 * l * 255.0), 1);
    // Without an overlay volume or record the image stays gray.
    EXPECT_EQ(CpuFallbackRenderer::mpr(main, nullptr, r)->format(), QImage::Format_Grayscale8);
}

TEST(CpuFallbackRendererTest, RefusesWhatTheGpuRenderersRefuse)
{
    const volume::Volume phantom = test::smoothPhantom(16, kCpuSpacing);
    MprRequest bad = obliqueRequest();
    // NaN makes every ordered comparison false, so a lone "pixelMM <= 0" test would let it
    // through.
    bad.pixelMM = std::nan("");
    EXPECT_FALSE(CpuFallbackRenderer::mpr(phantom, bad));
    bad = obliqueRequest();
    bad.window.width = 0.0;
    EXPECT_FALSE(CpuFallbackRenderer::mpr(phantom, bad));
    EXPECT_FALSE(CpuFallbackRenderer::mpr(volume::Volume{}, obliqueRequest()));
    volume::Volume flat = phantom;
    // One zero spacing is enough for a refusal, even though the voxels and the other two spacings
    // are good.
    flat.voxelSpacing.z = 0.0;
    EXPECT_FALSE(CpuFallbackRenderer::mpr(flat, obliqueRequest()));

    const volume::PanoramicCurve arch{{{1.0, 5.0}, {4.0, 1.0}, {7.0, 5.0}}};
    // The accepted call comes first: it shows that this arch and these settings work, so each
    // refusal below is due to the one argument that differs.
    EXPECT_TRUE(CpuFallbackRenderer::panorama(phantom, arch, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, arch, 0, 0.0, 0.0, 40.0, 400.0, 0.0F));
    // 1e-8 is above zero and still refused, so the check on this argument is stricter than a test
    // for a positive number.
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, arch, 0, 1e-8, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, volume::PanoramicCurve{}, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
}

} // namespace
} // namespace quor::render
