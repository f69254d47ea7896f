// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/MemoryTier.h"

#include <gtest/gtest.h>

namespace quor::platform {
namespace {

// Checks how physical memory maps to a tier and a volume budget, first with fixed sizes and then
// against the machine running the tests.
constexpr double kGiB = 1073741824.0;

std::uint64_t gib(double value)
{
    return static_cast<std::uint64_t>(value * kGiB);
}

TEST(MemoryTierTest, TierBoundaries)
{
    // The pairs 9.5 and 9.6, and 18.5 and 18.6, enclose the two boundaries without fixing the
    // exact limit.
    struct Case {
        double gib;
        MemoryTier::Level level;
    } cases[] = {{8, MemoryTier::low}, {9.5, MemoryTier::low}, {9.6, MemoryTier::medium}, {16, MemoryTier::medium},
                 {18.5, MemoryTier::medium}, {18.6, MemoryTier::high}, {32, MemoryTier::high}};
    for (const auto& c : cases)
        EXPECT_EQ(MemoryTier::levelForPhysicalMemory(gib(c.gib)), c.level) << c.gib << " GiB";
}

TEST(MemoryTierTest, VolumeBudgetFollowsTheTier)
{
    // A low tier gets 35% of memory and a medium one 60%, with the fraction of a byte cut off.
    EXPECT_EQ(MemoryTier::volumeBudgetBytesFor(gib(8)), static_cast<std::int64_t>(8 * kGiB * 0.35)); // ~2.8 GiB
    EXPECT_EQ(MemoryTier::volumeBudgetBytesFor(gib(16)), static_cast<std::int64_t>(16 * kGiB * 0.6)); // ~9.6 GiB
    EXPECT_GT(MemoryTier::physicalMemoryBytes(), 0u);
    EXPECT_EQ(MemoryTier::current(), MemoryTier::levelForPhysicalMemory(MemoryTier::physicalMemoryBytes()));
    EXPECT_EQ(memoryClass(), static_cast<int>(MemoryTier::current()));
    EXPECT_GT(volumeMemoryBudget(), 0);
}

} // namespace
} // namespace quor::platform
