// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/GpuContext.h"
#include "desktop/SlicePanePath.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quor::desktop {
namespace {

// Checks how the program chooses between GPU and CPU drawing for slice panes, and between GL and
// image frames for the 3D pane. Two tables test the pure decisions, which depend on a renderer
// name and a setting word. The last test checks the versions that read the real context and the
// environment, overriding the renderer name and changing variables as it goes. Since that state
// belongs to the whole process, the test ends the override and puts back the slice setting it
// saved.
TEST(SlicePanePath, SoftwareRenderersDrawSlicePanesOnTheCpuUnlessTheSettingForcesAPath)
{
    struct Case {
        const char* renderer;
        const char* setting;
        bool gpu;
    };
    // Matching must ignore case, as "LLVMPIPE" shows, yet be narrow enough for hardware names: the
    // Radeon row contains "LLVM" and the Intel row "Mesa", and both stay on the GPU. An unknown
    // word such as "maybe" counts as no setting, so the renderer decides.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "", false},
        {"LLVMPIPE", "", false},
        {"softpipe", "", false},
        {"Mesa DRI swrast", "", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.7, DRM 3.49)", "", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", "", true},
        {"", "", true}, // no context yet: nothing changes
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "gpu", true},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "GPU", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "cpu", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "maybe", true},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "maybe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(slicePanesOnGpuFor(c.renderer, c.setting), c.gpu) << c.renderer << " / " << c.setting;
}

TEST(SlicePanePath, SoftwareRenderersShowThe3DPanesFramesAsImagesUnlessTheSettingForcesAPath)
{
    struct Case {
        const char* renderer;
        const char* setting;
        bool images;
    };
    // True means the opposite side here: software renderers give images, hardware gives GL. The
    // forcing words are "gl" and "image", so "cpu" from the slice setting is ignored and the
    // hardware row stays false.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "", true},
        {"Mesa DRI swrast", "", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "", false},
        {"", "", false}, // no context: nothing changes
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "gl", false},
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "GL", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "image", true},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", "cpu", false}, // the slice panes' words mean nothing here
        {"llvmpipe (LLVM 15.0.7, 256 bits)", "maybe", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumePaneDrawsImagesFor(c.renderer, c.setting), c.images) << c.renderer << " / " << c.setting;
}

TEST(SlicePanePath, TheProgramsChoiceReadsTheContextsRendererAndTheEnvironment)
{
    GpuContext* context = GpuContext::shared();
    if (!context) {
        // Without a context this test is normally skipped, but when the variable demands a GPU the
        // missing context is a failure as well.
        EXPECT_EQ(std::getenv("QUOR_REQUIRE_GPU"), nullptr) << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
        GTEST_SKIP() << "no GPU context";
    }
    const char* saved = std::getenv("QUOR_SLICE_PANES");
    // The pointer from getenv may stop being valid once the environment is changed, so the text is
    // copied before the first unsetenv.
    const std::string restore = saved ? saved : "";
    unsetenv("QUOR_SLICE_PANES");
    // Read before the first override, so it is the real name and can serve as the reference again
    // at the end.
    const std::string renderer = GpuContext::rendererName();
    EXPECT_FALSE(renderer.empty());
    EXPECT_EQ(slicePanesOnGpu(), !isSoftwareRenderer(renderer)) << renderer;

    setRendererNameForTesting("llvmpipe (LLVM 15.0.7, 256 bits)");
    EXPECT_FALSE(slicePanesOnGpu());
    // Only the pointer's identity is tested: the call gives back this same pointer when slice
    // panes use the GPU, and null when they do not.
    const auto texture = std::make_shared<const int>(1);
    EXPECT_EQ(slicePaneTexture(texture), nullptr);
    setenv("QUOR_SLICE_PANES", "gpu", 1);
    // The answer follows the variable at once, so it must be worked out on each call; a value
    // remembered from the check above would still say false.
    EXPECT_TRUE(slicePanesOnGpu());
    EXPECT_EQ(slicePaneTexture(texture), texture);
    setRendererNameForTesting("NVIDIA GeForce RTX 3060/PCIe/SSE2");
    unsetenv("QUOR_SLICE_PANES");
    EXPECT_EQ(slicePaneTexture(texture), texture);

    unsetenv("QUOR_VOLUME_PANE");
    EXPECT_FALSE(volumePaneDrawsImages());
    setRendererNameForTesting("llvmpipe (LLVM 15.0.7, 256 bits)");
    EXPECT_TRUE(volumePaneDrawsImages());

    // Ends the override, so the last check sees the context's real renderer again.
    setRendererNameForTesting(std::nullopt);
    EXPECT_EQ(volumePaneDrawsImages(), isSoftwareRenderer(renderer)) << renderer;
    // If the variable was not set at the start, it stays unset, as the unsetenv above left it.
    if (saved)
        setenv("QUOR_SLICE_PANES", restore.c_str(), 1);
}

} // namespace
} // namespace quor::desktop
