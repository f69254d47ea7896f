// SPDX-License-Identifier: LicenseRef-Quor
// Failures of the frame-decoding entry check and of the platform image decoder.
#pragma once

#include <cstdint>
#include <string>

namespace quor::dicom {

/// Why the entry check or the platform image decoder refused a compressed frame.
/// Despite its name it covers every format that reaches the platform decoder
/// (baseline and extended JPEG here). `message()` is the Russian text the user
/// sees. Plain value.
struct Jpeg2000DecodeError {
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

    static Jpeg2000DecodeError unexpectedPixelFormat(int bitsPerComponent, int bitsPerPixel, int channels)
    {
        return {Kind::unexpectedPixelFormat, bitsPerComponent, bitsPerPixel, channels, 0, 0};
    }
    static Jpeg2000DecodeError sizeMismatch(std::int64_t expected, std::int64_t got)
    {
        return {Kind::sizeMismatch, 0, 0, 0, expected, got};
    }
    static Jpeg2000DecodeError of(Kind kind) { return {kind, 0, 0, 0, 0, 0}; }

    std::string message() const;
    bool operator==(const Jpeg2000DecodeError&) const = default;
};

} // namespace quor::dicom
