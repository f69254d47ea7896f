// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/SliceRenderer.h"

#include "DicomSliceFixture.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quor::volume {
namespace {

using Window = SliceRenderer::Window;

TEST(SliceRendererTest, WindowLevelMapping)
{
    // The window spans -160 to 240 HU, and a byte is (hu + 160) / 400 * 255 with the fraction cut
    // off, clamped at both ends. So -159 HU gives 0.64 and stays 0, -158 HU gives 1.28 and becomes
    // 1, and 239 HU gives 254.4 and becomes 254. At 40 HU the result is 127.5, hence 127 in both
    // polarities: the inversion happens before the fraction is dropped, since 255 - 127 would give
    // 128.
    const Window window{40.0, 400.0};
    struct Case {
        double hu;
        bool monochrome1;
        int byte;
    } cases[] = {{-160, false, 0}, {-1000, false, 0}, {240, false, 255}, {3000, false, 255}, {40, false, 127},
                 {-159, false, 0}, {-158, false, 1},  {239, false, 254}, {240, true, 0},     {-160, true, 255},
                 {40, true, 127}};
    for (const Case& c : cases)
        EXPECT_EQ(SliceRenderer::mapSample(c.hu, 1.0, 0.0, c.monochrome1, window), c.byte) << c.hu << " " << c.monochrome1;
    // Rescale applies before the window: 2 * 1100 - 2000 = 200 HU.
    EXPECT_EQ(SliceRenderer::mapSample(1100, 2.0, -2000.0, false, window), 229);
    // A non-finite rescale never yields an undefined byte.
    EXPECT_EQ(SliceRenderer::mapSample(1, std::numeric_limits<double>::quiet_NaN(), 0.0, false, window), 0);
}

TEST(SliceRendererTest, RenderSliceMapsEveryRowTopFirst)
{
    // The sizes cover a tiny image, 65,280 and 65,536 pixels, and a single row of 70,000. The
    // output must not depend on how much work there is.
    for (const auto& [width, height] : {std::pair{3, 2}, std::pair{256, 255}, std::pair{256, 256}, std::pair{70000, 1}}) {
        std::vector<std::int32_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // The samples run from -500 to 499. With the intercept of -24 they become -524 to 475 HU,
        // so the larger images pass both edges of the window (-400 and 400) and exercise the
        // clamping as well as the slope.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int32_t>(i % 1000) - 500;
        const auto image = SliceRenderer::renderSlice(samples, width, height, 1.0, -24.0, false, {0.0, 800.0});
        ASSERT_TRUE(image.has_value());
        ASSERT_EQ(image->width(), width);
        ASSERT_EQ(image->height(), height);
        // Packed pixels carry no row padding, so pixel i must match sample i. A flipped or padded
        // image would break this from the first row that is out of place.
        const std::vector<std::uint8_t> pixels = image->packedPixels();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            ASSERT_EQ(pixels[i], SliceRenderer::mapSample(samples[i], 1.0, -24.0, false, {0.0, 800.0}))
                << width << "x" << height << " at " << i;
        }
    }
}

TEST(SliceRendererTest, RenderSliceRefusesUnusableInput)
{
    const std::vector<std::int32_t> samples(6, 0);
    // A window needs a positive width, because the mapping divides by it; zero and negative widths
    // are both refused.
    EXPECT_FALSE(SliceRenderer::renderSlice(samples, 3, 2, 1.0, 0.0, false, {0.0, 0.0}));
    EXPECT_FALSE(SliceRenderer::renderSlice(samples, 3, 2, 1.0, 0.0, false, {0.0, -1.0}));
    EXPECT_FALSE(SliceRenderer::renderSlice(samples, 0, 2, 1.0, 0.0, false, {0.0, 100.0}));
    // A 4 x 2 image needs eight samples and six are given. The count is checked against the
    // dimensions before anything is mapped.
    EXPECT_FALSE(SliceRenderer::renderSlice(samples, 4, 2, 1.0, 0.0, false, {0.0, 100.0}));
    EXPECT_FALSE(SliceRenderer::makeGrayImage(std::vector<std::uint8_t>(5), 3, 2));
    // Zero bytes do match 0 x 0, yet an image without pixels is still refused.
    EXPECT_FALSE(SliceRenderer::makeGrayImage({}, 0, 0));
    const auto image = SliceRenderer::makeGrayImage({1, 2, 3, 4, 5, 6}, 3, 2);
    ASSERT_TRUE(image);
    // The column comes first and the row second: (0, 1) is index 1 * 3 + 0 = 3, which holds 4.
    EXPECT_EQ(image->pixel(0, 1), 4);
}

TEST(SliceRendererTest, RenderFileReadsByteOrderAndSignedness)
{
    // Window 0 / 131070 over rescale 1 / 0: byte = floor((v + 65535) / 131070 * 255).
    const auto byteOf = [](double v) { return SliceRenderer::mapSample(v, 1.0, 0.0, false, {0.0, 131070.0}); };
    // One row and two columns. The intercept is cleared below so that the expected bytes follow
    // from the stored words alone.
    dicom::DicomMetadata metadata = test::sliceMetadata(1, 2, 0.0);
    metadata.rescaleIntercept = 0.0;

    metadata.pixelFormat.isBigEndian = true;
    // The buffer is written byte by byte here: in big-endian order 1, 0 is the word 256 and 0xFF,
    // 0xFF is 65535.
    auto file = std::make_shared<const dicom::DicomFile>("a.dcm", metadata,
                                                         core::ByteBuffer::copyOf(std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF}),
                                                         std::nullopt, false, "1.2.840.10008.1.2.2");
    auto image = SliceRenderer::render(*file, 0.0, 131070.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 1);
    EXPECT_EQ(image->pixel(0, 0), byteOf(256));
    EXPECT_EQ(image->pixel(1, 0), byteOf(65535));

    metadata.pixelFormat.isBigEndian = false;
    metadata.pixelFormat.isSigned = true;
    // The word 0xFFFF is now -1 instead of 65535, so it lands near the middle of the window and no
    // longer at its top.
    file = test::nativeFile(metadata, {0xFFFF, 0x0100});
    image = SliceRenderer::render(*file, 0.0, 131070.0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixel(0, 0), byteOf(-1));
    EXPECT_EQ(image->pixel(1, 0), byteOf(256));

    // The file's rescale and MONOCHROME1 flag apply.
    metadata.rescaleSlope = 2.0;
    metadata.rescaleIntercept = -100.0;
    metadata.isMonochrome1 = true;
    file = test::nativeFile(metadata, {70, 20});
    image = SliceRenderer::render(*file, 40.0, 400.0);
    ASSERT_TRUE(image);
    // 2 * 70 - 100 = 40 HU, exactly the window centre, which gives 127 after the inversion as
    // well.
    EXPECT_EQ(image->pixel(0, 0), SliceRenderer::mapSample(70, 2.0, -100.0, true, {40.0, 400.0}));
    EXPECT_EQ(image->pixel(0, 0), 127);
}

TEST(SliceRendererTest, RenderFileRefusesWhatItCannotRead)
{
    const dicom::DicomMetadata good = test::sliceMetadata(2, 2, 0.0);
    const std::vector<std::uint16_t> words{1, 2, 3, 4};
    // The unchanged file renders, so each refusal below comes from the one property that was
    // altered.
    EXPECT_TRUE(SliceRenderer::render(*test::nativeFile(good, words), 40.0, 400.0));
    EXPECT_FALSE(SliceRenderer::render(*test::nativeFile(good, words), 40.0, 0.0));
    // Three words are 6 bytes, while 2 x 2 pixels of 16 bits need 8.
    EXPECT_FALSE(SliceRenderer::render(*test::nativeFile(good, {1, 2, 3}), 40.0, 400.0));
    // Compressed pixel data is refused here; this path reads native words and does not decode.
    EXPECT_FALSE(SliceRenderer::render(*test::compressedFile(good, "1.2.840.10008.1.2.4.70"), 40.0, 400.0));
    dicom::DicomMetadata eightBit = good;
    eightBit.pixelFormat.bitsAllocated = 8;
    EXPECT_FALSE(SliceRenderer::render(*test::nativeFile(eightBit, words), 40.0, 400.0));
    dicom::DicomMetadata colour = good;
    colour.pixelFormat.samplesPerPixel = 3;
    // Twelve words are enough for 2 x 2 x 3 samples, so the refusal is due to the colour layout
    // and not to a short buffer.
    EXPECT_FALSE(SliceRenderer::render(*test::nativeFile(colour, std::vector<std::uint16_t>(12, 0)), 40.0, 400.0));
    dicom::DicomMetadata empty = good;
    empty.pixelFormat.rows = 0;
    EXPECT_FALSE(SliceRenderer::render(*test::nativeFile(empty, words), 40.0, 400.0));
}

// The file's own window counts when it has both a centre and a width above zero. Otherwise the
// modality decides: CBCT in upper or lower case gets 400 / 1500, and the other modalities tried
// here get 40 / 400. A centre without a usable width is dropped as well, so the two sources are
// not mixed.
TEST(SliceRendererTest, DefaultWindow)
{
    struct Case {
        const char* modality;
        std::optional<double> center;
        std::optional<double> width;
        Window expected;
    } cases[] = {
        {"CBCT", std::nullopt, std::nullopt, {400, 1500}}, {"cbct", std::nullopt, std::nullopt, {400, 1500}},
        {"CT", std::nullopt, std::nullopt, {40, 400}},     {"MR", std::nullopt, std::nullopt, {40, 400}},
        {"CT", 300.0, 2000.0, {300, 2000}},                {"CBCT", 300.0, 0.0, {400, 1500}},
        {"CT", 300.0, std::nullopt, {40, 400}},
    };
    for (const Case& c : cases) {
        dicom::DicomMetadata metadata = test::sliceMetadata(1, 1, 0.0);
        metadata.modality = c.modality;
        metadata.windowCenter = c.center;
        metadata.windowWidth = c.width;
        EXPECT_EQ(SliceRenderer::defaultWindow(*test::nativeFile(metadata, {0})), c.expected) << c.modality;
    }
}

TEST(SliceRendererTest, WindowsCompareAndHashByBothFields)
{
    // The two equal windows merge, while the one with its fields swapped stays apart, which leaves
    // three. Equal windows must also hash alike, or the set would keep both.
    std::unordered_set<Window> windows{{40, 400}, {40, 400}, {400, 40}, {400, 1500}};
    EXPECT_EQ(windows.size(), 3U);
    EXPECT_EQ((Window{40, 400}), (Window{40, 400}));
    EXPECT_NE((Window{40, 400}), (Window{40, 401}));
}

} // namespace
} // namespace quor::volume
