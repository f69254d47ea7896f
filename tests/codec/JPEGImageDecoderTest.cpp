// SPDX-License-Identifier: LicenseRef-Quor
#include "codec/JPEGImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>

namespace quor::codec {
namespace {

using Kind = JPEGImageDecoder::Failure::Kind;
using ByteVector = std::vector<std::uint8_t>;

/// A baseline JPEG of the given pixels (1 or 3 components) made with libjpeg.
ByteVector compress(const ByteVector& pixels, int width, int height, int components, int quality = 90)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and may replace it as the stream
    // grows. The pointer and size are final only after jpeg_finish_compress, and the caller frees
    // the buffer.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality comes after, as the
    // defaults would overwrite its tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const auto stride = static_cast<std::size_t>(width * components);
    while (info.next_scanline < info.image_height) {
        // libjpeg wants a non-const row pointer but only reads from it when compressing.
        auto* row = const_cast<JSAMPLE*>(pixels.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    ByteVector out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Gives uneven content, so the scan has real data to code. One component steps by 3 per byte and
// three components by 1, wrapping at 251.
ByteVector gradient(int width, int height, int components)
{
    ByteVector pixels(static_cast<std::size_t>(width * height * components));
    for (std::size_t k = 0; k < pixels.size(); ++k)
        pixels[k] = static_cast<std::uint8_t>((k * 3 / static_cast<std::size_t>(components)) % 251);
    return pixels;
}

TEST(JPEGImageDecoderTest, ReadsHeaderThenDecodesGreyPixels)
{
    // A flat 77 lies 51 below the middle level 128, which makes a single coefficient of -408 per
    // block. Quality 100 uses a quantisation step of 1, so nothing is rounded away.
    const ByteVector pixels(24 * 16, 77);
    const ByteVector stream = compress(pixels, 24, 16, 1, 100);
    auto image = JPEGImageDecoder::open(stream);
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image->width(), 24);
    EXPECT_EQ(image->height(), 16);
    EXPECT_EQ(image->bitsPerComponent(), 8);
    EXPECT_EQ(image->bitsPerPixel(), 8);
    EXPECT_EQ(image->bytesPerRow(), 24u);
    const auto decoded = image->decodePixels();
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, pixels); // a flat image survives quality 100 exactly
}

TEST(JPEGImageDecoderTest, ColourImagesComeOutAsRgb)
{
    auto image = JPEGImageDecoder::open(compress(gradient(16, 8, 3), 16, 8, 3));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerPixel(), 24);
    // 16 pixels of 3 bytes each, with no row padding.
    EXPECT_EQ(image->bytesPerRow(), 48u);
}

TEST(JPEGImageDecoderTest, RefusesWhatIsNotAJpegImage)
{
    EXPECT_EQ(JPEGImageDecoder::open(ByteVector{0x89, 'P', 'N', 'G'}).error().kind, Kind::notAnImage);
    EXPECT_EQ(JPEGImageDecoder::open(ByteVector{}).error().kind, Kind::notAnImage);
    // Tables only, no frame.
    EXPECT_EQ(JPEGImageDecoder::open(ByteVector{0xFF, 0xD8, 0xFF, 0xD9}).error().kind, Kind::noImage);
    // A lossless (SOF3) frame is not this library's.
    const ByteVector lossless = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 16, 0, 2, 0, 2, 1, 1, 0x11, 0, 0xFF, 0xD9};
    // The stream does begin as a JPEG, so the answer is noImage and not notAnImage.
    EXPECT_EQ(JPEGImageDecoder::open(lossless).error().kind, Kind::noImage);
}

TEST(JPEGImageDecoderTest, TwelveBitFramesAreRefusedWithTheirPrecision)
{
    ByteVector stream = compress(gradient(8, 8, 1), 8, 8, 1);
    // Turn SOF0 into an extended 12-bit SOF1.
    for (std::size_t i = 0; i + 4 < stream.size(); ++i)
        if (stream[i] == 0xFF && stream[i + 1] == 0xC0) {
            stream[i + 1] = 0xC1;
            // The precision byte follows the two marker bytes and two length bytes. The scan stays
            // 8-bit data, which is enough because open must refuse on the header alone.
            stream[i + 4] = 12;
            break;
        }
    const auto image = JPEGImageDecoder::open(stream);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, Kind::unsupportedPrecision);
    EXPECT_EQ(image.error().precision, 12);
}

TEST(JPEGImageDecoderTest, TruncatedScanIsRefusedNotFilledIn)
{
    ByteVector stream = compress(gradient(64, 64, 1), 64, 64, 1);
    // The cut has to fall inside the scan, since open must still succeed on the header. libjpeg
    // itself only warns about an early end and fills in the rest, so decodePixels has to turn that
    // into a failure.
    stream.resize(stream.size() / 2);
    auto image = JPEGImageDecoder::open(stream);
    ASSERT_TRUE(image);
    const auto decoded = image->decodePixels();
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, Kind::pixelsUnavailable);
}

} // namespace
} // namespace quor::codec
