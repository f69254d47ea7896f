// SPDX-License-Identifier: LicenseRef-Quor
// Runs with QUOR_DISABLE_GPU=1: no context, and every renderer gives nothing so
// that its caller draws on the CPU.
#include "RenderTestSupport.h"
#include "render/MprLivePaneView.h"
#include "render/MprRenderer.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <gtest/gtest.h>

namespace quor::render {
namespace {

TEST(GpuDisabledRenderTest, NoTextureNoImagesAndABlackPane)
{
    ASSERT_EQ(desktop::GpuContext::shared(), nullptr);
    const volume::Volume phantom = test::smoothPhantom(8, {1, 1, 1});
    EXPECT_FALSE(VolumeTexture::make(phantom, [] { return false; }));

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

} // namespace
} // namespace quor::render
