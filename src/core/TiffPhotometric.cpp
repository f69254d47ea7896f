// SPDX-License-Identifier: LicenseRef-Quor
#include "core/TiffPhotometric.h"

#include <cstddef>

namespace quor::core {

namespace {

// Reads the first directory of a TIFF and returns a copy of the bytes with a few directory words
// changed, so that a decoder takes the untouched pixel data for a simpler grey page. A page that
// does not qualify gives nothing, and the input is never written to. The grey-with-alpha path
// gathers edits while it walks the entries and applies them only once the whole page has
// qualified; the white-is-zero path walks the entries on its own and patches one value.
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
        // Subtracting, rather than adding `offset + size`, keeps a huge offset from wrapping round
        // and passing the check.
        return offset <= bytes.size() && size <= bytes.size() - offset;
    }
    std::uint32_t word(std::size_t offset, std::size_t size) const
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // The most significant byte is taken first in either order, so little-endian words are
            // read from their last byte back: 2A 00 gives 0x002A, which is 42.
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

/// Where the first directory of a classic TIFF lies and how many entries it has.
struct TiffDirectory {
    TiffWords words;
    std::size_t first = 0; ///< offset of the first entry
    std::size_t count = 0;
};

std::optional<TiffDirectory> firstDirectory(std::span<const std::uint8_t> bytes)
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
    const std::size_t count = words.word(directory, 2);
    // The whole table is checked once here, so a caller can read any entry below `count` without
    // further checks. The 16-bit count keeps the product at or below 65535 * 12 = 786420.
    if (!words.holds(directory + 2, count * kEntrySize))
        return std::nullopt;
    return TiffDirectory{words, directory + 2, count};
}

/// One word of the directory to be rewritten in the copy.
struct WordEdit {
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint32_t value = 0;
};

// The inverse of `TiffWords::word`, with no bounds check: the edit must lie inside `bytes`. The
// value 0x0800 in two bytes becomes 08 00 big-endian and 00 08 little-endian.
void putWord(std::vector<std::uint8_t>& bytes, const WordEdit& edit, bool bigEndian)
{
    for (std::size_t i = 0; i < edit.size; ++i) {
        const std::size_t shift = 8 * (bigEndian ? edit.size - 1 - i : i);
        bytes[edit.offset + i] = static_cast<std::uint8_t>(edit.value >> shift);
    }
}

constexpr std::uint16_t kWidthTag = 256;
constexpr std::uint16_t kCompressionTag = 259;
constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kPlanarTag = 284;
constexpr std::uint16_t kPredictorTag = 317;
constexpr std::uint16_t kTileWidthTag = 322;
constexpr std::uint16_t kExtraSamplesTag = 338;
constexpr std::uint16_t kSampleFormatTag = 339;
constexpr std::uint16_t kSMinTag = 340;
constexpr std::uint16_t kSMaxTag = 341;
/// No TIFF field has this number: the extra-samples entry takes it, keeping the order.
constexpr std::uint16_t kUnassignedTag = 335;
constexpr std::uint16_t kLongType = 4;

// These schemes restore a plain byte stream whatever the sample layout, so the declared width can
// change without harming the data; a scheme that codes whole pixels would not survive that.
bool byteWiseCompression(std::uint32_t compression)
{
    return compression == 1 || compression == 5 || compression == 8 || compression == 32946 || compression == 32773;
}

} // namespace

std::optional<WideGreyTiff> greyAlpha16AsWideGrey(std::span<const std::uint8_t> bytes)
{
    const auto directory = firstDirectory(bytes);
    if (!directory)
        return std::nullopt;
    const TiffWords& words = directory->words;
    WideGreyTiff wide;
    std::vector<WordEdit> edits;
    bool bits16 = false, twoSamples = false, tiled = false;
    std::optional<std::uint32_t> photometric;
    std::uint16_t previousTag = 0;
    std::optional<std::size_t> extraEntry;
    for (std::size_t i = 0; i < directory->count; ++i) {
        const std::size_t entry = directory->first + i * kEntrySize;
        const std::uint32_t tag = words.word(entry, 2);
        const std::uint32_t type = words.word(entry + 2, 2);
        const std::uint32_t count = words.word(entry + 4, 4);
        // A value of one SHORT or LONG, or the first of two SHORTs, held in the entry itself.
        const bool inlineShort = type == kShortType && count >= 1 && count <= 2;
        const bool single = count == 1 && (type == kShortType || type == kLongType);
        // A SHORT fills only the first two bytes of the four-byte value field. Read as four bytes,
        // a big-endian 16 would come out as 0x00100000.
        const std::uint32_t value = type == kShortType ? words.word(entry + 8, 2) : words.word(entry + 8, 4);
        const std::uint32_t second = words.word(entry + 10, 2);
        // Strictly rising tags also rule out duplicates, so no word gets two edits.
        if (tag <= previousTag)
            return std::nullopt; // a directory out of order is left to the decoder
        const std::uint32_t tagBefore = previousTag;
        previousTag = static_cast<std::uint16_t>(tag);
        switch (tag) {
        case kWidthTag:
        case kTileWidthTag: {
            // The limits keep the doubled value within the entry's own type: 0x7FFF * 2 = 0xFFFE
            // for a SHORT. Tile width doubles along with page width, since a tile's rows also hold
            // two samples per pixel.
            if (!single || value == 0 || value > (type == kShortType ? 0x7FFFU : 0x7FFFFFFFU))
                return std::nullopt;
            edits.push_back({entry + 8, type == kShortType ? 2U : 4U, value * 2});
            tiled = tiled || tag == kTileWidthTag;
            break;
        }
        case kBitsPerSampleTag:
            if (!inlineShort || value != 16 || (count == 2 && second != 16))
                return std::nullopt;
            // Only the count changes: the first 16 already stands where a single value belongs.
            edits.push_back({entry + 4, 4, 1});
            bits16 = true;
            break;
        case kSamplesPerPixelTag:
            if (!single || type != kShortType || value != 2)
                return std::nullopt;
            edits.push_back({entry + 8, 2, 1});
            twoSamples = true;
            break;
        case kPhotometricTag:
            if (!single || (value != kWhiteIsZero && value != kBlackIsZero))
                return std::nullopt;
            photometric = value;
            edits.push_back({entry + 8, 2, kBlackIsZero});
            break;
        case kCompressionTag:
            if (!single || !byteWiseCompression(value))
                return std::nullopt;
            break;
        case kPlanarTag:
            // Grey and alpha must alternate within a row; as separate planes they would not form
            // one row of double width.
            if (!single || value != 1)
                return std::nullopt;
            break;
        case kPredictorTag:
            if (!single || (value != 1 && value != 2))
                return std::nullopt;
            // A one-sample decoder would add each difference to the column on its left, now the
            // other channel, so the copy declares no predictor and the caller undoes the
            // differences.
            wide.differenced = value == 2;
            edits.push_back({entry + 8, 2, 1});
            break;
        case kOrientationTag:
            // An unusable orientation counts as upright instead of refusing the page.
            wide.orientation = single && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            break;
        case kExtraSamplesTag:
            // Renumbering the entry in place leaves the table's size and offsets alone. The order
            // still rises only if the tag before is under 335; a tag after it is above 338 anyway.
            if (!single || type != kShortType || tagBefore >= kUnassignedTag)
                return std::nullopt;
            extraEntry = entry;
            edits.push_back({entry, 2, kUnassignedTag});
            break;
        case kSampleFormatTag:
            if (!inlineShort || value != 1 || (count == 2 && second != 1))
                return std::nullopt;
            edits.push_back({entry + 4, 4, 1});
            break;
        case kSMinTag:
        case kSMaxTag:
            return std::nullopt;
        default:
            break;
        }
    }
    // Predictor differences start afresh in each tile, so a caller adding them along a full row
    // would go wrong from the second tile on.
    if (!bits16 || !twoSamples || !extraEntry || !photometric || (tiled && wide.differenced))
        return std::nullopt;
    wide.bytes.assign(bytes.begin(), bytes.end());
    for (const WordEdit& edit : edits)
        putWord(wide.bytes, edit, words.bigEndian);
    wide.whiteIsZero = *photometric == kWhiteIsZero;
    return wide;
}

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
        // Checked entry by entry to the end, so a table cut short gives nothing even when the
        // needed tags came earlier.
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
    // A missing samples tag counts as one sample, the TIFF default; the other two tags must be
    // present.
    if (!photometric || photometric->value != kWhiteIsZero || !bits || bits->value != 16 ||
        (samples && samples->value != 1))
        return std::nullopt;
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    copy[photometric->offset] = words.bigEndian ? 0 : static_cast<std::uint8_t>(kBlackIsZero);
    copy[photometric->offset + 1] = words.bigEndian ? static_cast<std::uint8_t>(kBlackIsZero) : 0;
    return copy;
}

} // namespace quor::core
