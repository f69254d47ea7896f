// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the baseline/extended JPEG path (libjpeg-turbo) and its raster checks.
#pragma once

#include <cstdint>
#include <string>

namespace quor::dicom {

/// Why the JPEG decoder (baseline and extended JPEG through libjpeg-turbo) or the
/// checks of its raster refused a compressed frame. JPEG 2000 and lossless JPEG
/// report their own failures. `message()` is the Russian text the user sees.
/// Plain value.
struct JpegDecodeError {
    enum class Kind {
        unexpectedPixelFormat,
        sizeMismatch,
        invalidImageSource,
        noImage,
        dataProviderFailed,
        precisionLost
    };

    Kind kind = Kind::noImage;
    int bitsPerComponent = 0;  ///< unexpectedPixelFormat
    int bitsPerPixel = 0;      ///< unexpectedPixelFormat
    int channels = 0;          ///< unexpectedPixelFormat
    std::int64_t expected = 0; ///< sizeMismatch, bytes
    std::int64_t got = 0;      ///< sizeMismatch, bytes

    static JpegDecodeError unexpectedPixelFormat(int bitsPerComponent, int bitsPerPixel, int channels)
    {
        return {Kind::unexpectedPixelFormat, bitsPerComponent, bitsPerPixel, channels, 0, 0};
    }
    static JpegDecodeError sizeMismatch(std::int64_t expected, std::int64_t got)
    {
        return {Kind::sizeMismatch, 0, 0, 0, expected, got};
    }
    static JpegDecodeError of(Kind kind) { return {kind, 0, 0, 0, 0, 0}; }

    std::string message() const;
    bool operator==(const JpegDecodeError&) const = default;
};

} // namespace quor::dicom
