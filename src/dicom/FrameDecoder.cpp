// SPDX-License-Identifier: LicenseRef-Quor
// Decoding of compressed DICOM frames into 16-bit sample buffers.
#include "dicom/FrameDecoder.h"

#include "codec/JPEGImageDecoder.h"
#include "dicom/DicomFile.h"
#include "dicom/NativePixelReader.h"
#include "dicom/TransferSyntax.h"
#include "platform/Log.h"

#include <algorithm>

namespace quor::dicom {

namespace {

using codec::JPEGImageDecoder;
using codec::LosslessJPEGDecoder;
using codec::OpenJPEG;
using codec::SampleBuffer;

// Visitor for FrameDecodeError::message(). std::visit compiles only if each alternative of Failure
// is accepted here, so a new one needs an overload. Two codec failures get a lead-in naming the
// format; the others are passed on as they are.
struct MessageOf {
    std::string operator()(const JpegDecodeError& e) const { return e.message(); }
    std::string operator()(const LosslessJPEGDecoder::Failure& e) const
    {
        return "Не удалось декодировать кадр JPEG без потерь: " + e.message();
    }
    std::string operator()(const OpenJPEG::Failure& e) const
    {
        return "Не удалось декодировать кадр JPEG 2000: " + e.message();
    }
    std::string operator()(const codec::RLEDecodeError& e) const { return e.message(); }
    std::string operator()(const DicomError& e) const { return e.message(); }
};

// Turns the library's failure into the loader's own error kinds.
JpegDecodeError platformFailure(const JPEGImageDecoder::Failure& failure)
{
    using Kind = JPEGImageDecoder::Failure::Kind;
    // The library's own wording goes to the debug log only, marked private; the user sees the text
    // of the mapped kind.
    if (!failure.libraryMessage.empty())
        platform::Log::dicom().debug("JPEG: " + platform::privateValue(failure.libraryMessage));
    switch (failure.kind) {
    case Kind::notAnImage:
        return JpegDecodeError::of(JpegDecodeError::Kind::invalidImageSource);
    case Kind::noImage:
        return JpegDecodeError::of(JpegDecodeError::Kind::noImage);
    case Kind::unsupportedPrecision:
        // The library decodes 8-bit samples only: a deeper JPEG cannot keep its precision here.
        return JpegDecodeError::of(JpegDecodeError::Kind::precisionLost);
    case Kind::pixelsUnavailable:
        return JpegDecodeError::of(JpegDecodeError::Kind::dataProviderFailed);
    }
    // Reached only for a value outside the named kinds; it keeps the function returning a result
    // in every case.
    return JpegDecodeError::of(JpegDecodeError::Kind::noImage);
}

// Opens the image, checks the raster it reports, and only then decodes, so a frame of the wrong
// format or size is refused before decodePixels is called.
std::expected<SampleBuffer, FrameDecodeError> decodeWithPlatform(std::span<const std::uint8_t> frame, int rows,
                                                                 int columns, int bitsAllocated)
{
    auto image = JPEGImageDecoder::open(frame);
    if (!image)
        return std::unexpected(platformFailure(image.error()));
    const PlatformRaster raster{image->width(),        image->height(),      image->bitsPerComponent(),
                                image->bitsPerPixel(), image->bytesPerRow(), image->isBigEndian16()};
    if (auto failure = checkPlatformRaster(raster, rows, columns, bitsAllocated))
        return std::unexpected(*failure);
    const auto pixels = image->decodePixels();
    if (!pixels)
        return std::unexpected(platformFailure(pixels.error()));
    auto samples = samplesFromPlatformRaster(raster, *pixels, rows, columns);
    if (!samples)
        return std::unexpected(samples.error());
    // `samples` has a different error type from the result, so its value is moved out explicitly;
    // returning *samples would copy the buffer.
    return std::move(*samples);
}

} // namespace

bool FrameDecodeError::isPrecisionLost() const
{
    const auto* error = as<JpegDecodeError>();
    // as() gives null when another decoder failed, and that counts as no precision loss.
    return error && error->kind == JpegDecodeError::Kind::precisionLost;
}

std::string FrameDecodeError::message() const
{
    return std::visit(MessageOf{}, m_failure);
}

std::optional<JpegDecodeError> checkPlatformRaster(const PlatformRaster& raster, int rows, int columns,
                                                       int bitsAllocated)
{
    const int bpc = raster.bitsPerComponent;
    const int bpp = raster.bitsPerPixel;
    // Tested first so that an 8-bit raster for a 16-bit series is reported as lost precision even
    // if its channels or size are wrong too.
    if (bpc == 8 && bitsAllocated >= 9)
        return JpegDecodeError::of(JpegDecodeError::Kind::precisionLost);
    // 24 bits per pixel at 8 per component make 3 channels, which is refused below. Zero bits per
    // component gives 0 channels instead of a division by zero.
    const int channels = bpc > 0 ? bpp / bpc : 0;
    if ((bpc != 8 && bpc != 16) || channels != 1)
        return JpegDecodeError::unexpectedPixelFormat(bpc, bpp, channels);
    // Both sides are compared, not just the byte counts, so a raster with width and height swapped
    // is refused. For 512 x 512 at 8 bits the expected count is 262144. Widening to 64 bits first
    // keeps the products from overflowing int.
    if (raster.width != columns || raster.height != rows)
        return JpegDecodeError::sizeMismatch(std::int64_t{rows} * columns * (bpc / 8),
                                                 std::int64_t{raster.width} * raster.height * (bpp / 8));
    return std::nullopt;
}

std::expected<SampleBuffer, JpegDecodeError>
samplesFromPlatformRaster(const PlatformRaster& raster, std::span<const std::uint8_t> pixels, int rows, int columns)
{
    const auto failed = std::unexpected(JpegDecodeError::of(JpegDecodeError::Kind::dataProviderFailed));
    // At least one row is also what keeps `height - 1` below from wrapping around.
    if (rows < 1 || columns < 1 || pixels.empty())
        return failed;
    const auto height = static_cast<std::size_t>(rows);
    const auto width = static_cast<std::size_t>(columns);
    const std::size_t sampleBytes = raster.bitsPerComponent == 16 ? 2 : 1;
    const std::size_t rowBytes = width * sampleBytes;
    // The last row need not be padded to the full stride: 3 rows of 6 bytes with a stride of 8
    // need 2 * 8 + 6 = 22 bytes, not 24.
    if (raster.bytesPerRow < rowBytes || (height - 1) * raster.bytesPerRow + rowBytes > pixels.size())
        return failed;

    // Nothing is zeroed beforehand, so each branch below must write both bytes of every sample.
    SampleBuffer samples = SampleBuffer::uninitialised(height * width);
    std::uint8_t* out = samples.data();
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* row = pixels.data() + r * raster.bytesPerRow;
        // Output rows are packed at two bytes per sample, whatever padding the source rows carry.
        std::uint8_t* target = out + r * width * 2;
        if (sampleBytes == 1) {
            for (std::size_t c = 0; c < width; ++c) {
                // Low byte first: the sample 0xAB is stored as AB 00.
                target[2 * c] = row[c];
                target[2 * c + 1] = 0;
            }
        } else if (raster.isBigEndian16) {
            for (std::size_t c = 0; c < width; ++c) {
                // Swaps each pair: 0x1234 arrives as 12 34 and is stored as 34 12.
                target[2 * c] = row[2 * c + 1];
                target[2 * c + 1] = row[2 * c];
            }
        } else {
            std::copy_n(row, rowBytes, target);
        }
    }
    return samples;
}

std::expected<SampleBuffer, FrameDecodeError> decodeCompressedFrame(std::span<const std::uint8_t> frame, int rows,
                                                                    int columns, int bitsAllocated)
{
    // Other depths are refused before any decoder looks at the frame.
    if (bitsAllocated != 16 && bitsAllocated != 8)
        return std::unexpected(JpegDecodeError::unexpectedPixelFormat(bitsAllocated, bitsAllocated, 1));

    if (LosslessJPEGDecoder::isLosslessJPEG(frame)) {
        auto decoded = LosslessJPEGDecoder::decode(frame, rows, columns);
        if (decoded)
            return std::move(*decoded);
        // Any other failure is final, so a damaged lossless frame is reported by the decoder that
        // recognised it and not retried elsewhere.
        if (decoded.error().kind != LosslessJPEGDecoder::Failure::Kind::unsupported)
            return std::unexpected(std::move(decoded.error()));
    }
    if (OpenJPEG::isJPEG2000(frame)) {
        auto decoded = OpenJPEG::decode(frame, rows, columns, 1);
        if (decoded)
            return std::move(*decoded);
        if (decoded.error().kind != OpenJPEG::Failure::Kind::unsupported)
            return std::unexpected(std::move(decoded.error()));
    }
    // Takes frames neither decoder recognised or could support. From here on the platform
    // decoder's error is the one reported; an earlier `unsupported` is dropped.
    return decodeWithPlatform(frame, rows, columns, bitsAllocated);
}

std::expected<SampleBuffer, FrameDecodeError> decodeFrame(const DicomFile& file, std::size_t frameIndex)
{
    if (!file.isCompressed())
        return std::unexpected(DicomError::invalidPixelData("данные кадра не сжаты"));
    const auto& frames = file.encapsulatedFrames();
    // Without a list of encapsulated frames the pixel data counts as one frame, whether held in
    // memory or left in the file, so only index 0 is valid.
    const bool single = !file.pixelData().empty() || file.storedPixelData();
    const std::size_t present = frames ? frames->size() : (single ? 1 : 0);
    // The reported total is at least the index asked for plus one: with 3 frames present, 4
    // declared and index 5 requested, the error carries 3 and 6.
    if (frameIndex >= present)
        return std::unexpected(DicomError::truncatedPixelData(
            static_cast<std::int64_t>(present),
            std::max(file.metadata().numberOfFrames, static_cast<std::int64_t>(frameIndex) + 1)));
    std::span<const std::uint8_t> bytes;
    if (frames) {
        bytes = (*frames)[frameIndex].bytes();
    } else {
        // A frame left in its file is read into this thread's reused buffer.
        thread_local NativePixelReader reader;
        auto read = reader.read(file);
        if (!read)
            return std::unexpected(std::move(read.error()));
        // Only a view, which the next read on this thread may overwrite; the frame is decoded
        // before this function returns.
        bytes = *read;
    }
    const PixelFormat& format = file.metadata().pixelFormat;
    // RLE is chosen by transfer syntax because decodeCompressedFrame, which goes by content, has
    // no test for it.
    if (file.transferSyntax() == TransferSyntaxUID::rleLossless) {
        auto decoded = codec::decodeRLEFrame(bytes, format.rows, format.columns, format.bitsAllocated);
        if (!decoded)
            return std::unexpected(decoded.error());
        return std::move(*decoded);
    }
    return decodeCompressedFrame(bytes, format.rows, format.columns, format.bitsAllocated);
}

} // namespace quor::dicom
