// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ByteVolumeTexture.h"

#include "RenderTestSupport.h"
#include "anatomy/AnatomyTeethMap.h"
#include "anatomy/ExplodeSplit.h"
#include "anatomy/InteriorAir.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

namespace quor::render {
namespace {

using Format = ByteVolumeTexture::Format;

/// Distinct bytes per cell of a width x height x depth volume.
std::vector<std::uint8_t> numberedCells(int width, int height, int depth)
{
    std::vector<std::uint8_t> values(static_cast<std::size_t>(width * height * depth));
    // 37 and 251 share no factor, so the first 251 cells all differ: cell 6 holds 222 and cell 7
    // holds 259 % 251 = 8. The largest volume made here has 120 bytes, so a swapped axis or a
    // shifted row shows up as a wrong byte.
    for (std::size_t n = 0; n < values.size(); ++n)
        values[n] = static_cast<std::uint8_t>(n * 37 % 251);
    return values;
}

// What OpenGL itself reports for level 0 of a texture, kept apart from what the texture object
// says about itself.
struct ReadBack {
    GLint internalFormat = 0;
    std::array<GLint, 3> size{};
    std::vector<std::uint8_t> bytes;
};

// Runs inside the context's own call and names the texture directly, so no binding is changed. The
// texture must be non-null, which is why callers assert it first.
ReadBack readBack(desktop::GpuContext& context, const ByteVolumeTexture& texture)
{
    ReadBack result;
    context.run([&](QOpenGLFunctions_4_5_Core& gl) {
        const GLuint name = texture.texture();
        gl.glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &result.internalFormat);
        gl.glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_WIDTH, &result.size[0]);
        gl.glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_HEIGHT, &result.size[1]);
        gl.glGetTextureLevelParameteriv(name, 0, GL_TEXTURE_DEPTH, &result.size[2]);
        // The sides have to be queried before this: the buffer is sized from them, for example 2 *
        // 5 * 3 * 4 = 120 bytes for a pair texture.
        result.bytes.resize(static_cast<std::size_t>(ByteVolumeTexture::bytesPerCell(texture.format()) * result.size[0] *
                                                     result.size[1] * result.size[2]));
        // With the default alignment of 4, each 5-byte row would be written as 8 bytes, so the
        // result would neither fit the buffer nor match the uploaded bytes.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // An integer texture can only be read with an integer layout; GL_RED on it is an OpenGL
        // error and would leave the bytes at zero.
        const GLenum layout = texture.format() == Format::unsignedInteger ? GL_RED_INTEGER
                              : texture.format() == Format::normalizedPair ? GL_RG
                                                                           : GL_RED;
        gl.glGetTextureImage(name, 0, layout, GL_UNSIGNED_BYTE, static_cast<GLsizei>(result.bytes.size()),
                             result.bytes.data());
    });
    return result;
}

TEST(ByteVolumeTextureTest, RefusesSidesOutsideTheLimitsAndMismatchedValues)
{
    struct Case {
        int width, height, depth;
        std::size_t values;
    };
    // The 2049 cases carry exactly as many values as cells, so only the side can be the reason for
    // refusal. The last two have legal sides but 26 and 28 values for 27 cells, one off either
    // way.
    const Case cases[] = {
        {0, 4, 4, 0},       {4, -1, 4, 0},           {4, 4, 0, 0},  {2049, 1, 1, 2049},
        {1, 1, 2049, 2049}, {3, 3, 3, 26},           {3, 3, 3, 28},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> values(c.values, 1);
        EXPECT_FALSE(ByteVolumeTexture::make(c.width, c.height, c.depth, values, Format::unsignedInteger))
            << c.width << "x" << c.height << "x" << c.depth << " with " << c.values << " values";
    }
}

TEST(ByteVolumeTextureTest, TheGlowTakesTwoBytesPerCell)
{
    // One byte per cell is too few for the two-channel glow, and a glow of width 0 is refused.
    EXPECT_FALSE(ByteVolumeTexture::makeGlow(3, 3, 3, std::vector<std::uint8_t>(27, 1)));
    EXPECT_FALSE(ByteVolumeTexture::makeGlow(0, 3, 3, {}));
}

TEST(ByteVolumeTextureTest, UploadsEveryCellInPlaceInEachFormat)
{
    desktop::GpuContext* context = test::requireContext();
    if (!context)
        GTEST_SKIP() << "no OpenGL 4.5 context";
    // Rows of 5 bytes: the upload must not assume rows padded to 4 bytes.
    const std::vector<std::uint8_t> values = numberedCells(5, 3, 4);
    // Ten bytes a row are two for each of the 5 cells, so the pair texture below still has width
    // 5.
    const std::vector<std::uint8_t> pairs = numberedCells(10, 3, 4);
    for (const auto& [format, internal] : {std::pair{Format::unsignedInteger, GL_R8UI}, std::pair{Format::normalized, GL_R8},
                                           std::pair{Format::normalizedPair, GL_RG8}}) {
        const auto& bytes = format == Format::normalizedPair ? pairs : values;
        const auto texture = ByteVolumeTexture::make(5, 3, 4, bytes, format);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->format(), format);
        EXPECT_EQ(texture->size(), (std::array<int, 3>{5, 3, 4}));
        const ReadBack back = readBack(*context, *texture);
        EXPECT_EQ(back.internalFormat, internal);
        EXPECT_EQ(back.size, (std::array<GLint, 3>{5, 3, 4}));
        EXPECT_EQ(back.bytes, bytes);
    }
}

TEST(ByteVolumeTextureTest, AnatomyVolumesKeepTheirGridsAndKinds)
{
    desktop::GpuContext* context = test::requireContext();
    if (!context)
        GTEST_SKIP() << "no OpenGL 4.5 context";
    anatomy::AnatomyTeethMap map;
    map.width = 6;
    map.height = 2;
    map.depth = 3;
    map.labels = numberedCells(6, 2, 3);
    // The three sides all differ, so a split whose size, height and depth were taken in another
    // order would fail the size check below.
    anatomy::ToothSegMask split;
    split.size = 3;
    split.height = 7;
    split.depth = 2;
    split.labels = numberedCells(3, 7, 2);
    anatomy::InteriorAir::Mask air{4, 1, 5, numberedCells(4, 1, 5)};

    const auto labels = ByteVolumeTexture::makeLabels(map);
    const auto jaws = ByteVolumeTexture::makeLabels(split);
    const auto mask = ByteVolumeTexture::makeMask(air);
    ASSERT_TRUE(labels && jaws && mask);
    EXPECT_EQ(readBack(*context, *labels).internalFormat, GL_R8UI);
    EXPECT_EQ(readBack(*context, *labels).bytes, map.labels);
    EXPECT_EQ(readBack(*context, *jaws).size, (std::array<GLint, 3>{3, 7, 2}));
    EXPECT_EQ(readBack(*context, *jaws).bytes, split.labels);
    // Labels are stored as whole numbers, while the mask is a normalised format that shaders read
    // as 0 to 1. Reading 8-bit normalised values back as unsigned bytes is exact, so the bytes can
    // still be compared for equality.
    EXPECT_EQ(readBack(*context, *mask).internalFormat, GL_R8);
    EXPECT_EQ(readBack(*context, *mask).bytes, air.values);

    // An empty map (no teeth) gives no texture.
    EXPECT_FALSE(ByteVolumeTexture::makeLabels(anatomy::AnatomyTeethMap{}));
}

} // namespace
} // namespace quor::render
