// SPDX-License-Identifier: LicenseRef-Quor
#include "core/TiffPhotometric.h"

#include <cstddef>

namespace quor::core {

namespace {

constexpr std::uint16_t kBitsPerSampleTag = 258;
constexpr std::uint16_t kPhotometricTag = 262;
constexpr std::uint16_t kSamplesPerPixelTag = 277;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kWhiteIsZero = 0;
constexpr std::uint16_t kBlackIsZero = 1;
constexpr std::size_t kEntrySize = 12;

/// Unsigned words in the byte order the file's first two bytes name; callers check bounds.
struct TiffWords {
    std::span<const std::uint8_t> bytes;
    bool bigEndian = false;

    bool holds(std::size_t offset, std::size_t size) const
    {
        return offset <= bytes.size() && size <= bytes.size() - offset;
    }
    std::uint32_t word(std::size_t offset, std::size_t size) const
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t at = bigEndian ? offset + i : offset + size - 1 - i;
            value = (value << 8U) | bytes[at];
        }
        return value;
    }
};

/// One SHORT value held in the entry itself: its offset in the file.
struct ShortField {
    std::size_t offset = 0;
    std::uint16_t value = 0;
};

} // namespace

std::optional<std::vector<std::uint8_t>> whiteIsZeroGrey16AsBlackIsZero(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < 8)
        return std::nullopt;
    TiffWords words{bytes};
    if (bytes[0] == 'M' && bytes[1] == 'M')
        words.bigEndian = true;
    else if (bytes[0] != 'I' || bytes[1] != 'I')
        return std::nullopt;
    if (words.word(2, 2) != 42) // BigTIFF and other variants are left to the decoder
        return std::nullopt;
    const std::size_t directory = words.word(4, 4);
    if (!words.holds(directory, 2))
        return std::nullopt;
    const std::size_t entries = words.word(directory, 2);
    std::optional<ShortField> photometric, bits, samples;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * kEntrySize;
        if (!words.holds(entry, kEntrySize))
            return std::nullopt;
        const std::uint32_t tag = words.word(entry, 2);
        if (tag != kPhotometricTag && tag != kBitsPerSampleTag && tag != kSamplesPerPixelTag)
            continue;
        if (words.word(entry + 2, 2) != kShortType || words.word(entry + 4, 4) != 1)
            return std::nullopt;
        const ShortField field{entry + 8, static_cast<std::uint16_t>(words.word(entry + 8, 2))};
        (tag == kPhotometricTag ? photometric : tag == kBitsPerSampleTag ? bits : samples) = field;
    }
    if (!photometric || photometric->value != kWhiteIsZero || !bits || bits->value != 16 ||
        (samples && samples->value != 1))
        return std::nullopt;
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    copy[photometric->offset] = words.bigEndian ? 0 : static_cast<std::uint8_t>(kBlackIsZero);
    copy[photometric->offset + 1] = words.bigEndian ? static_cast<std::uint8_t>(kBlackIsZero) : 0;
    return copy;
}

} // namespace quor::core
