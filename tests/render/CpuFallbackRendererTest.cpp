// SPDX-License-Identifier: LicenseRef-Quor
#include "render/CpuFallbackRenderer.h"

#include "RenderTestSupport.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <gtest/gtest.h>

namespace quor::render {
namespace {

const core::Vec3 kSpacing{0.5, 0.4, 0.6};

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
    const volume::Volume phantom = test::smoothPhantom(48, kSpacing);
    const auto texture = VolumeTexture::make(phantom, [] { return false; });
    ASSERT_TRUE(texture);
    MprRenderer renderer(8);
    struct Case {
        double thickness;
        MprSlabMode mode;
        std::int32_t filter;
        DensityMap map;
    };
    for (const Case& c : {Case{0.0, MprSlabMode::average, 0, kIdentityDensityMap},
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
        ASSERT_TRUE(gpu && cpu);
        ASSERT_EQ(cpu->size(), gpu->size());
        ASSERT_EQ(cpu->format(), QImage::Format_Grayscale8);
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                worst = std::max(worst, std::abs(qGray(cpu->pixel(x, y)) - qGray(gpu->pixel(x, y))));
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
    for (int y = 2; y < cpu->height() - 2; ++y)
        for (int x = 0; x < cpu->width(); ++x)
            worst = std::max(worst, std::abs(cpu->pixel(x, y) - gpu->pixel(x, y)));
    EXPECT_LE(worst, 2);
}

TEST(CpuFallbackRendererTest, RefusesWhatTheGpuRenderersRefuse)
{
    const volume::Volume phantom = test::smoothPhantom(16, kSpacing);
    MprRequest bad = obliqueRequest();
    bad.pixelMM = std::nan("");
    EXPECT_FALSE(CpuFallbackRenderer::mpr(phantom, bad));
    bad = obliqueRequest();
    bad.window.width = 0.0;
    EXPECT_FALSE(CpuFallbackRenderer::mpr(phantom, bad));
    EXPECT_FALSE(CpuFallbackRenderer::mpr(volume::Volume{}, obliqueRequest()));
    volume::Volume flat = phantom;
    flat.voxelSpacing.z = 0.0;
    EXPECT_FALSE(CpuFallbackRenderer::mpr(flat, obliqueRequest()));

    const volume::PanoramicCurve arch{{{1.0, 5.0}, {4.0, 1.0}, {7.0, 5.0}}};
    EXPECT_TRUE(CpuFallbackRenderer::panorama(phantom, arch, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, arch, 0, 0.0, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, arch, 0, 1e-8, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(CpuFallbackRenderer::panorama(phantom, volume::PanoramicCurve{}, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
}

} // namespace
} // namespace quor::render
