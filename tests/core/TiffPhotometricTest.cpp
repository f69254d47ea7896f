// SPDX-License-Identifier: LicenseRef-Quor
#include "core/TiffPhotometric.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::core {
namespace {

/// A first page of the given tags, each a SHORT with one value, in either byte order.
std::vector<std::uint8_t> tiffPage(bool bigEndian, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& tags)
{
    std::vector<std::uint8_t> out;
    // Writes the low `size` bytes of the value in the page's byte order: put(42, 2) gives 2A 00
    // for little-endian and 00 2A for big-endian.
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (bigEndian ? size - 1 - i : i);
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    put(42, 2);
    // The directory starts at offset 8, right behind the header of 2 + 2 + 4 bytes.
    put(8, 4);
    put(static_cast<std::uint32_t>(tags.size()), 2);
    // Each entry takes 12 bytes: tag, type 3 (SHORT), count 1 and a four-byte value field. A SHORT
    // sits at the front of that field in both byte orders, so it is written as two bytes and then
    // padded; writing it as one four-byte number would misplace it in a big-endian page.
    for (const auto& [tag, value] : tags) {
        put(tag, 2);
        put(3, 2);
        put(1, 4);
        put(value, 2);
        put(0, 2);
    }
    // A next-directory offset of zero ends the chain of pages.
    put(0, 4);
    return out;
}

TEST(TiffPhotometric, OnlyAWhiteIsZeroPageOfSixteenBitGreyIsTurned)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "MM" : "II");
        // Tag 258 is the bit depth, 262 the photometric interpretation (0 for white is zero, 1 for
        // black is zero) and 277 the samples per pixel.
        const auto page = tiffPage(bigEndian, {{258, 16}, {262, 0}, {277, 1}});
        const auto turned = whiteIsZeroGrey16AsBlackIsZero(page);
        ASSERT_TRUE(turned);
        // Comparing whole pages shows that nothing but the value of tag 262 has changed.
        EXPECT_EQ(*turned, tiffPage(bigEndian, {{258, 16}, {262, 1}, {277, 1}}));
    }
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } untouched[] = {
        {"black is zero", tiffPage(false, {{258, 16}, {262, 1}})},
        {"eight bits", tiffPage(false, {{258, 8}, {262, 0}})},
        {"no bit depth", tiffPage(false, {{262, 0}})},
        {"three samples", tiffPage(false, {{258, 16}, {262, 0}, {277, 3}})},
        {"no TIFF", {'P', 'N', 'G', 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : untouched)
        EXPECT_FALSE(whiteIsZeroGrey16AsBlackIsZero(c.bytes)) << c.what;
}

TEST(TiffPhotometric, ReadsNothingPastTheEndOfADamagedFile)
{
    // This page is 8 + 2 + 2 * 12 + 4 = 38 bytes long. The loop tries the lengths 0 to 33; cuts
    // that lose only part of the closing four-byte offset are left out.
    const auto page = tiffPage(false, {{258, 16}, {262, 0}});
    // Every cut of the page, and a directory said to lie far beyond the end.
    for (std::size_t size = 0; size + 4 < page.size(); ++size)
        EXPECT_FALSE(whiteIsZeroGrey16AsBlackIsZero(std::span(page).first(size))) << size;
    auto far = page;
    // Together with the zeros between them, these bytes make the little-endian directory offset
    // 0x7F0000F0.
    far[4] = 0xF0;
    far[7] = 0x7F;
    EXPECT_FALSE(whiteIsZeroGrey16AsBlackIsZero(far));
    auto manyEntries = page;
    // The count now claims 65535 entries, or 786420 bytes, in a page of 38.
    manyEntries[8] = 0xFF;
    manyEntries[9] = 0xFF;
    EXPECT_FALSE(whiteIsZeroGrey16AsBlackIsZero(manyEntries));
}

} // namespace
} // namespace quor::core
