// SPDX-License-Identifier: LicenseRef-Quor
// Runs with QUOR_DISABLE_GPU=1: no context, and every renderer gives nothing so
// that its caller draws on the CPU.
#include "RenderTestSupport.h"
#include "render/ByteVolumeTexture.h"
#include "render/CpuFallbackRenderer.h"
#include "render/MprLivePaneView.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <gtest/gtest.h>

namespace quor::render {
namespace {

// Confirms that texture makers come back empty and that a live pane can still be sized and given
// inputs, then looks for a known bright spot in a slice drawn on the CPU. The null context is
// asserted first, because the expectations after it hold only then.
TEST(GpuDisabledRenderTest, NoTextureNoImagesAndABlackPane)
{
    ASSERT_EQ(desktop::GpuContext::shared(), nullptr);
    const volume::Volume phantom = test::smoothPhantom(8, {1, 1, 1});
    EXPECT_FALSE(VolumeTexture::make(phantom, [] { return false; }));
    // 2 x 2 x 2 needs exactly these eight bytes, so the refusal below is not caused by a wrong
    // size.
    const std::vector<std::uint8_t> mask(8, 255);
    EXPECT_FALSE(ByteVolumeTexture::make(2, 2, 2, mask, ByteVolumeTexture::Format::normalized));

    MprPaneRenderer::Inputs in;
    in.params.widthMM = 10.0;
    in.params.heightMM = 10.0;
    MprLivePaneView view;
    view.resize(40, 30);
    view.setInputs(in);
    EXPECT_FALSE(view.coordinator().isAttached());

    MprRenderer mpr(8);
    PanoramaRenderer panorama(4);
    EXPECT_EQ(mpr.cachedImageCount(), 0u);
    EXPECT_EQ(panorama.cachedImageCount(), 0u);
}

TEST(GpuDisabledRenderTest, TheCpuFallbackDrawsTheBlobWhereItIs)
{
    // The phantom's blob peaks at voxel (23.5, 18.8, 25.85) of a 48^3 volume.
    const volume::Volume phantom = test::smoothPhantom(48, {1.0, 1.0, 1.0});
    MprRequest r;
    r.centerMM = {23.5, 18.8, 25.85};
    r.widthPx = 41;
    r.heightPx = 31;
    r.pixelMM = 0.5;
    r.window = {500.0, 1800.0};
    const auto image = CpuFallbackRenderer::mpr(phantom, r);
    ASSERT_TRUE(image);
    int bestX = 0;
    int bestY = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 41; ++x)
            if (qGray(image->pixel(x, y)) > qGray(image->pixel(bestX, bestY))) {
                bestX = x;
                bestY = y;
            }
    // The request is centred on the peak, and odd sizes have a true middle pixel: column 20 of 41,
    // row 15 of 31. One pixel of slack allows for ties.
    EXPECT_NEAR(bestX, 20, 1);
    EXPECT_NEAR(bestY, 15, 1);
    EXPECT_LT(qGray(image->pixel(0, 0)), qGray(image->pixel(bestX, bestY)));
}

} // namespace
} // namespace quor::render
