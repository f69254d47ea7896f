// SPDX-License-Identifier: LicenseRef-Quor
#include "core/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>

namespace quor::core {
namespace {

TEST(LittleEndianTest, ReadsUnalignedValuesFromTheStartOfTheBuffer)
{
    const std::array<std::uint8_t, 11> bytes = {0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFF};
    const std::span<const std::uint8_t> all(bytes);
    EXPECT_EQ(readUInt16(all, 1), 0x0201u);
    EXPECT_EQ(readUInt32(all, 1), 0x04030201u);
    EXPECT_EQ(readUInt64(all, 1), 0x0807060504030201ULL);
    EXPECT_EQ(readUInt16(all, 9), 0xFFFFu);
    // Offsets count from the start of the span handed in, not of the storage behind it.
    EXPECT_EQ(readUInt16(all.subspan(2), 0), 0x0302u);
}

} // namespace
} // namespace quor::core
