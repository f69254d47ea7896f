// SPDX-License-Identifier: LicenseRef-Quor
// The platform image decoder for DICOM's baseline and extended JPEG frames,
// over libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quor::codec {

/// Decodes the first image of a JPEG stream to a raster in two steps, as an image
/// source does: `open` reads the header (size, precision, components) without
/// decoding any sample; `decodePixels` then decodes the image once. Grey images
/// come out as one 8-bit channel, colour images as RGB. The library here decodes
/// 8-bit samples only, so a 12-bit (extended) stream is refused as
/// `unsupportedPrecision`. Decoding stops with a failure where the library reports
/// lost image data (the stream ends early, a damaged scan) rather than returning
/// filled-in pixels. Move-only; one object per thread. The caller's bytes must
/// outlive the object.
class JPEGImageDecoder {
public:
    struct Failure {
        enum class Kind {
            notAnImage,           ///< the bytes do not start as a JPEG stream
            noImage,              ///< no decodable image header (including other JPEG processes)
            unsupportedPrecision, ///< a sample precision the library cannot decode; `precision` holds it
            pixelsUnavailable,    ///< the image data could not be decoded
        };
        Kind kind = Kind::noImage;
        int precision = 0;
        std::string libraryMessage; ///< libjpeg's own (English) message, for the log

        /// Short Russian text naming the failure.
        std::string message() const;
    };

    JPEGImageDecoder(JPEGImageDecoder&&) noexcept;
    JPEGImageDecoder& operator=(JPEGImageDecoder&&) noexcept;
    ~JPEGImageDecoder();

    /// Reads the header of the first image. No sample is decoded and nothing the
    /// size of the image is allocated.
    static std::expected<JPEGImageDecoder, Failure> open(std::span<const std::uint8_t> bytes);

    int width() const;
    int height() const;
    int bitsPerComponent() const;
    int bitsPerPixel() const;
    std::size_t bytesPerRow() const;
    /// True when 16-bit samples come out big-endian; never for this library's 8-bit output.
    bool isBigEndian16() const { return false; }

    /// Decodes the image: height x bytesPerRow bytes, rows top first. Call once.
    std::expected<std::vector<std::uint8_t>, Failure> decodePixels();

    /// The library's decompressor; defined in the source file only.
    struct State;

private:
    explicit JPEGImageDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace quor::codec
