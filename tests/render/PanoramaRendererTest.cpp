// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PanoramaRenderer.h"

#include "RenderTestSupport.h"
#include "core/GrayImageFilter.h"
#include "desktop/ShaderLibrary.h"
#include "render/PanoramaUniforms.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

namespace quor::render {
namespace {

using test::requireContext;

// Renders panoramas on the GPU along one arch through a synthetic volume and checks them against
// CPU results. The fixture builds the phantom and its texture; the tests pass that texture to
// render() and compare pixels with cpuPanorama or the CPU gray filter, watch which renders share
// cached pixels, or hand in bad arguments. The last test draws nothing and instead asks a linked
// shader program for its uniform block layout. The fixture skips every test when there is no GPU
// context.
const core::Vec3 kPanoramaSpacing{0.5, 0.5, 0.4};

// An arch well inside the 40 x 40 mm axial extent of the phantom.
volume::PanoramicCurve arch()
{
    return {{{8.0, 30.0}, {12.0, 14.0}, {20.0, 9.0}, {28.0, 14.0}, {32.0, 30.0}}};
}

// The CPU panorama of the volume engine, windowed by the CPU window/level.
std::vector<std::uint8_t> cpuPanorama(const volume::Volume& v, const volume::PanoramicCurve& curve, double pixelMM,
                                      int samplesAcross, int height, const volume::SliceRenderer::Window& window,
                                      int& width)
{
    // Each resampled curve point becomes one image column, so the column count is known only here.
    // It goes back through width, which is also the row stride of the result: pixel (x, y) is at y
    // * width + x.
    const volume::PanoramicCurve::Samples samples = curve.resampleByArcLength(pixelMM);
    width = static_cast<int>(samples.points.size());
    // The half slab handed to panoramaColumn is measured between the outermost samples: 5 samples
    // at 0.4 mm have 4 gaps, so 0.8 mm to each side. One sample gives 0.
    std::vector<std::int32_t> values(static_cast<std::size_t>(width * height));
    for (int c = 0; c < width; ++c)
        v.panoramaColumn(c, samples.points, samples.directions, height, samplesAcross, std::nullopt, pixelMM,
                         pixelMM * (samplesAcross - 1) / 2.0, values, width);
    std::vector<std::uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        bytes[i] = volume::SliceRenderer::mapSample(values[i], v.rescaleSlope, v.rescaleIntercept, v.isMonochrome1,
                                                    window);
    return bytes;
}

class PanoramaRendererTest : public ::testing::Test {
protected:
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies use the
    // texture and the shared context without checking them again.
    void SetUp() override
    {
        if (!requireContext())
            GTEST_SKIP() << "no GPU context";
        // Bright "teeth" columns along z, smooth in every direction, over a ramp in z.
        phantom = test::makeVolume(80, 80, 50, kPanoramaSpacing, [](int x, int y, int z) {
            // The remainder repeats every 8 mm, so teeth peak at x = 4, 12, 20, 28 and 36 mm. It
            // jumps from near 4 back to -4 between teeth, but only its square is used, so the
            // values stay continuous there.
            const double dx = std::fmod(x * 0.5, 8.0) - 4.0;
            const double dy = y * 0.5 - 20.0;
            // The factor 0.05 stretches each tooth along y. The brightest voxel stores 600 + 8 *
            // 49 + 1200 = 2192, or 1192 HU after the -1000 intercept.
            const double tooth = 1200.0 * std::exp(-(dx * dx + 0.05 * dy * dy) / 6.0);
            return static_cast<std::uint16_t>(std::lround(600.0 + 8.0 * z + tooth));
        });
        texture = VolumeTexture::make(phantom, [] { return false; });
        ASSERT_TRUE(texture);
    }

    // The texture is built from this volume in SetUp. A test that needs a changed volume copies it
    // and makes a second texture, so that the CPU and GPU sides keep describing the same data.
    volume::Volume phantom;
    std::shared_ptr<const VolumeTexture> texture;
};

TEST_F(PanoramaRendererTest, MatchesTheCpuPanoramaAlongTheCurve)
{
    PanoramaRenderer renderer(4);
    const volume::SliceRenderer::Window window{300.0, 1600.0};
    for (const double thickness : {0.0, 2.0}) {
        // This equals the slice spacing, so the 50 rows match the 50 slices. Rows 5 and 44,
        // compared at the end, lie 39 slices apart: 39 * 8 = 312 HU, about 50 gray levels in a
        // window 1600 wide.
        const double pixelMM = 0.4;
        const auto image = renderer.render(*texture, arch(), 0, pixelMM, thickness, window.center, window.width, 0.0F);
        ASSERT_TRUE(image) << thickness;
        // 20 mm high at 0.4 mm: 50 rows.
        ASSERT_EQ(image->height(), 50);
        int width = 0;
        const int k = PanoramaUniforms::slabSamplesFor(thickness, pixelMM);
        const auto cpu = cpuPanorama(phantom, arch(), pixelMM, k, 50, window, width);
        // Must hold before the loop below, which indexes the CPU bytes with this width as the
        // stride.
        ASSERT_EQ(image->width(), width);
        int worst = 0;
        double sum = 0.0;
        // The top and bottom rows reach past the last slice centre, where the GPU
        // blends with the zero border and the CPU does not.
        for (int y = 2; y < 48; ++y)
            for (int x = 0; x < width; ++x) {
                const int d = std::abs(image->pixel(x, y) - cpu[static_cast<std::size_t>(y * width + x)]);
                worst = std::max(worst, d);
                sum += d;
            }
        // The worst pixel alone would let a small shift of the whole image pass, so the mean is
        // bounded too: one gray level off on half of the 46 compared rows already uses up the 0.5.
        EXPECT_LE(worst, 2) << thickness;
        EXPECT_LE(sum / (46.0 * width), 0.5) << thickness;
        // Rows run top down: the ramp in z makes the upper rows brighter.
        EXPECT_GT(image->pixel(0, 5), image->pixel(0, 44));
    }
}

TEST_F(PanoramaRendererTest, FilterAndMonochrome1)
{
    PanoramaRenderer renderer(4);
    const auto plain = renderer.render(*texture, arch(), 0, 0.5, 0.0, 300.0, 1600.0, 0.0F);
    const auto sharpened = renderer.render(*texture, arch(), 1, 0.5, 0.0, 300.0, 1600.0, 0.7F);
    ASSERT_TRUE(plain && sharpened);
    // The reference filters the GPU's own unfiltered image, so differences between the GPU and CPU
    // panoramas cancel out. That is why the tolerance is 1 instead of 2 and no border rows are
    // left out.
    const core::GrayImage reference = core::filterGrayImage(*plain, 1, 0.7F);
    int worst = 0;
    for (int y = 0; y < plain->height(); ++y)
        for (int x = 0; x < plain->width(); ++x)
            worst = std::max(worst, std::abs(sharpened->pixel(x, y) - reference.pixel(x, y)));
    EXPECT_LE(worst, 1);

    volume::Volume inverted = phantom;
    inverted.isMonochrome1 = true;
    // render() takes no MONOCHROME1 argument, so the flag can reach it only through the texture.
    const auto invertedTexture = VolumeTexture::make(inverted, [] { return false; });
    const auto mono = renderer.render(*invertedTexture, arch(), 0, 0.5, 0.0, 300.0, 1600.0, 0.0F);
    ASSERT_TRUE(mono);
    int width = 0;
    const auto cpu = cpuPanorama(inverted, arch(), 0.5, 1, mono->height(), {300.0, 1600.0}, width);
    int monoWorst = 0;
    for (int y = 2; y < mono->height() - 2; ++y)
        for (int x = 0; x < width; ++x)
            monoWorst = std::max(monoWorst, std::abs(mono->pixel(x, y) - cpu[static_cast<std::size_t>(y * width + x)]));
    EXPECT_LE(monoWorst, 2);
}

TEST_F(PanoramaRendererTest, CacheKeyAndEviction)
{
    PanoramaRenderer renderer(4);
    // The window centre is keyed as a whole number: 40.2 and 40.4 become 40, while 40.6 becomes
    // 41. Three renders therefore leave two entries.
    const auto a = renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.2, 1600.0, 0.0F);
    const auto b = renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.4, 1600.0, 0.0F);
    const auto c = renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.6, 1600.0, 0.0F);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->sharesPixelsWith(*b)); // 40.2 and 40.4 share one image
    EXPECT_FALSE(b->sharesPixelsWith(*c));
    EXPECT_EQ(renderer.cachedImageCount(), 2u);

    // Three new widths make five distinct keys for a capacity of 4. Centre 40 with width 1600 was
    // last used by b, before c was drawn, so it is the one to go.
    for (double w : {1000.0, 1100.0, 1200.0})
        renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.0, w, 0.0F);
    EXPECT_EQ(renderer.cachedImageCount(), 4u);
    // The fifth distinct panorama evicted the least recently used, the 40.2 one.
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.2, 1600.0, 0.0F)->sharesPixelsWith(*a));
    renderer.clearCache();
    EXPECT_EQ(renderer.cachedImageCount(), 0u);
}

TEST_F(PanoramaRendererTest, RefusedInputsGiveNothing)
{
    PanoramaRenderer renderer(4);
    const double nan = std::nan("");
    // Each call spoils one argument and keeps the rest usable. The final render of this test, with
    // the same curve, pixel size and window, shows that those do draw.
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, 0.0, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, -0.5, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, nan, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, 0.5, nan, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, 0.5, 0.0, 40.0, 0.0, 0.0F));
    // One point or none gives a curve without length, so there are no columns to draw.
    EXPECT_FALSE(renderer.render(*texture, volume::PanoramicCurve{{{10.0, 10.0}}}, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
    EXPECT_FALSE(renderer.render(*texture, volume::PanoramicCurve{}, 0, 0.5, 0.0, 40.0, 400.0, 0.0F));
    // A pixel so small that the image would exceed the GPU's limit: refused before resampling.
    EXPECT_FALSE(renderer.render(*texture, arch(), 0, 1e-7, 0.0, 40.0, 400.0, 0.0F));
    // A refused call must not take up a cache slot, or bad input could push out good images.
    EXPECT_EQ(renderer.cachedImageCount(), 0u);
    // A huge thickness is capped at 512 samples and still draws.
    EXPECT_TRUE(renderer.render(*texture, arch(), 0, 0.5, 1e6, 40.0, 400.0, 0.0F));
}

TEST_F(PanoramaRendererTest, ShaderBlockMatchesTheHostLayout)
{
    // The ASSERT macros return from this lambda only, not from the test function around it.
    desktop::GpuContext::shared()->run([](QOpenGLFunctions_4_5_Core& gl) {
        const GLuint program = desktop::ShaderLibrary::makeProgram(
            gl, QStringLiteral("vs_quad"), QStringLiteral("fs_panorama"), QStringLiteral("layout"));
        ASSERT_NE(program, 0u);
        const GLuint block = gl.glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, "PanoramaUniforms");
        const GLenum sizeProperty = GL_BUFFER_DATA_SIZE;
        GLint size = 0;
        gl.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, block, 1, &sizeProperty, 1, nullptr, &size);
        EXPECT_EQ(size, 64);
        // Offsets are compared as well as the size, because two swapped members would leave the
        // size at 64.
        const std::pair<const char*, std::size_t> members[] = {
            {"PanoramaUniforms.imageWidth", offsetof(PanoramaUniforms, imageWidth)},
            {"PanoramaUniforms.slabSampleCount", offsetof(PanoramaUniforms, slabSampleCount)},
            {"PanoramaUniforms.halfSlabMM", offsetof(PanoramaUniforms, halfSlabMM)},
            {"PanoramaUniforms.windowWidth", offsetof(PanoramaUniforms, windowWidth)},
            {"PanoramaUniforms.isMonochrome1", offsetof(PanoramaUniforms, isMonochrome1)},
        };
        for (const auto& [name, offset] : members) {
            const GLuint index = gl.glGetProgramResourceIndex(program, GL_UNIFORM, name);
            ASSERT_NE(index, GL_INVALID_INDEX) << name;
            const GLenum offsetProperty = GL_OFFSET;
            // No host offset is -1, so a query that writes nothing, or a uniform outside a buffer
            // block, fails the comparison.
            GLint glOffset = -1;
            gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &offsetProperty, 1, nullptr, &glOffset);
            EXPECT_EQ(glOffset, static_cast<GLint>(offset)) << name;
        }
        gl.glDeleteProgram(program);
    });
}

} // namespace
} // namespace quor::render
