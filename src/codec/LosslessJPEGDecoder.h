// SPDX-License-Identifier: LicenseRef-Quor
// Decoder of the lossless JPEG process (SOF3) for one grey component.
#pragma once

#include "codec/SampleBuffer.h"

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quor::codec {

/// Decodes lossless JPEG (Huffman-coded differences, predictors 1 to 7, point
/// transform, restart intervals) of exactly one scan of one component, the coding
/// that DICOM's JPEG Lossless transfer syntaxes carry. The frame size must match the
/// rows and columns the DICOM header gives. Stateless: every call owns all it uses,
/// so frames decode in parallel on any number of threads. Never reads outside the
/// input; a broken stream is a `Failure`, never a crash.
class LosslessJPEGDecoder {
public:
    /// Why a stream was not decoded. Carries a short Russian detail text only.
    struct Failure {
        enum class Kind {
            unsupported, ///< a valid stream this decoder does not decode: try another decoder
            corrupt,     ///< broken, truncated, or contradicting the DICOM header
            notLossless, ///< no SOI, a frame of another JPEG process, or a scan before SOF3
        };
        Kind kind = Kind::corrupt;
        std::string detail;

        static Failure unsupported(std::string detail) { return {Kind::unsupported, std::move(detail)}; }
        static Failure corrupt(std::string detail) { return {Kind::corrupt, std::move(detail)}; }
        static Failure notLossless() { return {Kind::notLossless, {}}; }

        /// The detail text; for `notLossless`, which has none, a short Russian label.
        std::string message() const;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    /// Code lookup by the next 16 bits of entropy-coded data (first bit most
    /// significant): entry = symbol * 256 + code length, 0 where no code starts.
    struct HuffmanTable {
        std::array<std::uint16_t, 65536> lookup{};
    };

    /// True when the stream starts with SOI and reaches an SOF3 before any other
    /// frame marker, scan or end of image. Never fails.
    static bool isLosslessJPEG(std::span<const std::uint8_t> bytes);

    /// Decodes rows x columns samples; each is the reconstructed value shifted left
    /// by the point transform, cut to 16 bits.
    static std::expected<SampleBuffer, Failure> decode(std::span<const std::uint8_t> bytes, int rows, int columns);
};

} // namespace quor::codec
