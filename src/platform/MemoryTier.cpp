// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/MemoryTier.h"

#include <unistd.h>

namespace quor::platform {

namespace {
constexpr double kBytesPerGiB = 1073741824.0;
}

MemoryTier::Level MemoryTier::levelForPhysicalMemory(std::uint64_t bytes)
{
    const double gib = static_cast<double>(bytes) / kBytesPerGiB;
    // Both bounds belong to the lower tier: exactly 9.5 is low and exactly 18.5 is medium.
    if (gib <= 9.5)
        return low;
    return gib > 18.5 ? high : medium;
}

std::int64_t MemoryTier::volumeBudgetBytesFor(std::uint64_t physicalBytes)
{
    // For 8 GiB the tier is low: 8589934592 x 0.35 = 3006477107.2, truncated to 3006477107.
    const double factor = levelForPhysicalMemory(physicalBytes) == low ? 0.35 : 0.6;
    return static_cast<std::int64_t>(static_cast<double>(physicalBytes) * factor);
}

std::uint64_t MemoryTier::physicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 when it cannot tell. The 0 returned then counts as the low tier and makes
    // the volume budget 0.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

MemoryTier::Level MemoryTier::current()
{
    static const Level level = levelForPhysicalMemory(physicalMemoryBytes());
    return level;
}

std::int64_t MemoryTier::volumeBudgetBytes()
{
    // The tier is cached, the memory is read again, as the budget is defined.
    const double factor = current() == low ? 0.35 : 0.6;
    // If the reported memory changes during the run, the budget follows it but the factor stays
    // that of the first reading.
    return static_cast<std::int64_t>(static_cast<double>(physicalMemoryBytes()) * factor);
}

} // namespace quor::platform
