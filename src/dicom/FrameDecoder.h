// SPDX-License-Identifier: LicenseRef-Quor
// Decoding of compressed DICOM frames into 16-bit sample buffers.
#pragma once

#include "codec/LosslessJPEGDecoder.h"
#include "codec/OpenJPEG.h"
#include "codec/RLEDecoder.h"
#include "codec/SampleBuffer.h"
#include "dicom/DicomError.h"
#include "dicom/JpegDecodeError.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace quor::dicom {

class DicomFile;

/// Why a compressed frame was not decoded: the failure of whichever decoder had
/// the last word. Plain value, safe to pass between threads.
class FrameDecodeError {
public:
    using Failure = std::variant<JpegDecodeError, codec::LosslessJPEGDecoder::Failure, codec::OpenJPEG::Failure,
                                 codec::RLEDecodeError, DicomError>;

    FrameDecodeError(Failure failure) : m_failure(std::move(failure)) {}
    template <typename T>
    requires std::is_constructible_v<Failure, T> FrameDecodeError(T failure) : m_failure(std::move(failure)) {}

    const Failure& failure() const { return m_failure; }
    template <typename T> const T* as() const { return std::get_if<T>(&m_failure); }

    /// The platform decoder delivered (or could only deliver) fewer bits than the
    /// series stores; the volume builder refuses such a volume with its own text.
    bool isPrecisionLost() const;

    /// The Russian text for the user and the log.
    std::string message() const;

    bool operator==(const FrameDecodeError&) const = default;

private:
    Failure m_failure;
};

/// What the platform image decoder reports of the raster it decoded.
struct PlatformRaster {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 0;
    int bitsPerPixel = 0;
    std::size_t bytesPerRow = 0;
    bool isBigEndian16 = false; ///< 16-bit samples stored most significant byte first
};

/// Decodes one compressed frame (its fragments joined) of any compressed transfer
/// syntax except RLE Lossless, recognising the codestream by its content: the
/// lossless JPEG decoder, then JPEG 2000 over OpenJPEG, then the platform decoder
/// (baseline and extended JPEG through libjpeg-turbo). Only an `unsupported`
/// failure of the first two moves on to the next decoder. Returns rows x columns
/// little-endian words, 8-bit samples zero-extended; sign, rescale and photometric
/// interpretation are the caller's. Pure function of its arguments; safe on any
/// number of threads at once.
std::expected<codec::SampleBuffer, FrameDecodeError> decodeCompressedFrame(std::span<const std::uint8_t> frame,
                                                                           int rows, int columns, int bitsAllocated);

/// The checks made on the platform decoder's raster before any pixel is copied:
/// 8-bit samples for a deeper series, then the pixel format, then the size.
std::optional<JpegDecodeError> checkPlatformRaster(const PlatformRaster& raster, int rows, int columns,
                                                       int bitsAllocated);

/// The sample buffer of a checked raster: 8-bit samples zero-extended, 16-bit
/// rows packed and turned little-endian. Pixels too short for the raster are
/// `dataProviderFailed`; nothing beyond them is read.
std::expected<codec::SampleBuffer, JpegDecodeError>
samplesFromPlatformRaster(const PlatformRaster& raster, std::span<const std::uint8_t> pixels, int rows, int columns);

/// Decodes frame `frameIndex` of a compressed file with the decoder its transfer
/// syntax calls for: RLE Lossless frames with the RLE decoder, every other one
/// with `decodeCompressedFrame`, using the file's rows, columns and bits allocated.
/// A frame the file does not hold is `DicomError::truncatedPixelData`; native
/// (uncompressed) pixel data is `DicomError::invalidPixelData`. A frame the loader
/// left in its file (`storedPixelData`) is read from there first; a file gone or
/// changed since is `DicomError::readFailed`.
std::expected<codec::SampleBuffer, FrameDecodeError> decodeFrame(const DicomFile& file, std::size_t frameIndex);

} // namespace quor::dicom
