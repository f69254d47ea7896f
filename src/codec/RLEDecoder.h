// SPDX-License-Identifier: LicenseRef-Quor
// Decoder of DICOM RLE Lossless frames of 16-bit grey images.
#pragma once

#include "codec/SampleBuffer.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quor::codec {

/// Why an RLE frame was not decoded; `message()` is the Russian sentence.
struct RLEDecodeError {
    enum class Kind { unexpectedSegmentCount, segmentSizeMismatch, unsupportedBitDepth, headerTooShort };
    Kind kind = Kind::headerTooShort;
    std::uint64_t count = 0;    ///< segment count, or the bit depth for `unsupportedBitDepth`
    std::uint64_t expected = 0; ///< bytes a segment had to decode to
    std::uint64_t got = 0;      ///< bytes it decoded to

    std::string message() const;
    friend bool operator==(const RLEDecodeError&, const RLEDecodeError&) = default;
};

/// Decodes one RLE Lossless frame (the frame's fragments joined) of one grey sample
/// per pixel with 16 bits allocated: two PackBits segments, high bytes first.
/// Returns rows x columns little-endian words. Pure function; never reads past the
/// frame and never allocates more than the segments can decode to.
std::expected<SampleBuffer, RLEDecodeError> decodeRLEFrame(std::span<const std::uint8_t> frame, int rows, int columns,
                                                           int bitsAllocated);

/// Decodes the PackBits segment in [start, end) of `frame` (end cut to the frame)
/// to exactly `expectedSize` bytes; runs past that size are cut, input left over is
/// ignored, and a shorter result is `segmentSizeMismatch`.
std::expected<std::vector<std::uint8_t>, RLEDecodeError>
decodeRLESegment(std::span<const std::uint8_t> frame, std::size_t start, std::size_t end, std::size_t expectedSize);

} // namespace quor::codec
