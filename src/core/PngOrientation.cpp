// SPDX-License-Identifier: LicenseRef-Quor
#include "core/PngOrientation.h"

#include <array>
#include <cstring>
#include <optional>

namespace quor::core {
namespace {

// Finds the EXIF orientation of a PNG held in memory and translates orientation numbers into turns
// and mirroring. pngExifOrientation walks the chunks up to the pixels and gives the eXIf data to
// exifBlockOrientation, which searches the first TIFF directory through the bounds-checked
// ExifBlock. Whatever is absent, malformed or out of range ends as 1, the upright orientation, so
// callers get a number from 1 to 8 and no error. exifTurn is a separate step for that number.
constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | static_cast<std::uint32_t>(bytes[at + 3]);
}

/// Reads the TIFF-ordered numbers of one EXIF block, refusing reads past its end.
class ExifBlock {
public:
    explicit ExifBlock(std::span<const std::uint8_t> bytes, bool bigEndian) : m_bytes(bytes), m_bigEndian(bigEndian) {}

    std::optional<std::uint16_t> u16(std::size_t at) const
    {
        // Compares by subtraction because at + 2 could overflow for a large offset.
        if (at > m_bytes.size() || m_bytes.size() - at < 2)
            return std::nullopt;
        return m_bigEndian ? static_cast<std::uint16_t>((m_bytes[at] << 8) | m_bytes[at + 1])
                           : static_cast<std::uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
    }
    std::optional<std::uint32_t> u32(std::size_t at) const
    {
        // Each half is read in the block's byte order; which half is the high one depends on that
        // order too.
        const auto first = u16(at);
        const auto second = u16(at + 2);
        if (!first || !second)
            return std::nullopt;
        return m_bigEndian ? (static_cast<std::uint32_t>(*first) << 16) | *second
                           : (static_cast<std::uint32_t>(*second) << 16) | *first;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_bigEndian;
};

/// The orientation in the first directory of a TIFF-structured EXIF block.
int exifBlockOrientation(std::span<const std::uint8_t> exif)
{
    // Some writers keep the JPEG habit of an "Exif\0\0" lead before the TIFF header.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif = exif.subspan(6);
    if (exif.size() < 8)
        return 1;
    bool bigEndian = false;
    if (exif[0] == 'M' && exif[1] == 'M')
        bigEndian = true;
    else if (exif[0] != 'I' || exif[1] != 'I')
        return 1;
    const ExifBlock block(exif, bigEndian);
    // Bytes 4 to 7 hold the directory's offset, counted from the TIFF header, so any "Exif" lead
    // must be cut off before this.
    const auto first = block.u32(4);
    const auto count = first ? block.u16(*first) : std::nullopt;
    if (!count)
        return 1;
    for (std::size_t i = 0; i < *count; ++i) {
        // A two-byte count precedes entries of 12 bytes: with the directory at 8, entry 0 starts
        // at 10 and entry 1 at 22.
        const std::size_t entry = *first + 2 + i * 12;
        const auto tag = block.u16(entry);
        if (!tag)
            return 1;
        if (*tag != kOrientationTag)
            continue;
        const auto type = block.u16(entry + 2);
        // A short sits in the first two bytes of the four-byte value field in either byte order.
        const auto value = block.u16(entry + 8);
        // An empty type compares unequal to kShortType, so a truncated entry is refused here as
        // well.
        if (type != kShortType || !value || *value < 1 || *value > 8)
            return 1;
        return *value;
    }
    return 1;
}

} // namespace

ExifTurn exifTurn(int orientation)
{
    // Quarter turns clockwise, then whether to mirror left to right after turning. The order
    // matters for 5 and 7: mirroring first would exchange them.
    switch (orientation) {
    case 2: return {0, true};
    case 3: return {2, false};
    case 4: return {2, true};
    case 5: return {1, true};
    case 6: return {1, false};
    case 7: return {3, true};
    case 8: return {3, false};
    default: return {};
    }
}

int pngExifOrientation(std::span<const std::uint8_t> png)
{
    if (png.size() < kSignature.size() || std::memcmp(png.data(), kSignature.data(), kSignature.size()) != 0)
        return 1;
    std::size_t at = kSignature.size();
    // Chunks: length, type, data, CRC. The orientation counts only before the pixels.
    while (png.size() - at >= 12) {
        const std::uint32_t length = bigEndian32(png, at);
        const auto type = png.subspan(at + 4, 4);
        // Subtracting on the right avoids overflow, and passing this test keeps `at` within the
        // data, so the loop's unsigned difference cannot wrap.
        if (length > png.size() - at - 12)
            return 1;
        if (std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0)
            return 1;
        if (std::memcmp(type.data(), "eXIf", 4) == 0)
            return exifBlockOrientation(png.subspan(at + 8, length));
        // The 12 bytes are length, type and CRC: a first chunk with 13 data bytes moves `at` from
        // 8 to 33.
        at += 12 + static_cast<std::size_t>(length);
    }
    return 1;
}

} // namespace quor::core
