// SPDX-License-Identifier: LicenseRef-Quor
// JPEG 2000 decoding of in-memory data through the OpenJPEG library.
#pragma once

#include "codec/SampleBuffer.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quor::codec {

/// Decodes a raw JPEG 2000 codestream or a JP2 file held in memory, read in place
/// (never copied), and checks it against the geometry the caller expects. Knows
/// nothing of DICOM. Every call owns its OpenJPEG objects, so calls run in parallel
/// on any number of threads.
class OpenJPEG {
public:
    /// Why the data were not decoded. Carries a Russian detail text only; OpenJPEG's
    /// own error messages, when it gave any, are part of the detail.
    struct Failure {
        enum class Kind {
            unsupported, ///< a valid image this module does not decode: try another decoder
            corrupt,     ///< bad input or data, or OpenJPEG refused the stream
            notJPEG2000, ///< neither a codestream nor a JP2 file
        };
        Kind kind = Kind::corrupt;
        std::string detail;

        static Failure unsupported(std::string detail) { return {Kind::unsupported, std::move(detail)}; }
        static Failure corrupt(std::string detail) { return {Kind::corrupt, std::move(detail)}; }
        static Failure notJPEG2000() { return {Kind::notJPEG2000, {}}; }

        /// The detail text; for `notJPEG2000`, which has none, a short Russian label.
        std::string message() const;

        friend bool operator==(const Failure&, const Failure&) = default;
    };

    /// True when the bytes start as a codestream (FF 4F FF 51) or with the 12-byte
    /// JP2 signature box.
    static bool isJPEG2000(std::span<const std::uint8_t> bytes);

    /// Decodes `components` x rows x columns samples, planar (all of component 0
    /// first), each the low 16 bits of OpenJPEG's sample: a signed component comes
    /// out as 16-bit two's complement. The image must have exactly that many
    /// components, that size, no subsampling and 1 to 16 bits of precision.
    static std::expected<SampleBuffer, Failure> decode(std::span<const std::uint8_t> bytes, int rows, int columns,
                                                       int components = 1);
};

} // namespace quor::codec
