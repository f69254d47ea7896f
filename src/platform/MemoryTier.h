// SPDX-License-Identifier: LicenseRef-Quor
// The machine's memory tier: the one fact about the machine that caches and
// limits are sized by.
#pragma once

#include <cstdint>

namespace quor::platform {

/// Memory tier of the machine, from its physical memory in GiB (bytes / 2^30):
/// `low` up to 9.5, `medium` up to 18.5, `high` above. Readers mostly tell only
/// `low` from the two others.
class MemoryTier {
public:
    enum Level : int { low = 0, medium = 1, high = 2 };

    /// The tier of this machine, computed once (thread-safe first use).
    static Level current();

    /// Bytes one CT volume's voxels may take: physical memory x 0.35 on `low`,
    /// x 0.6 otherwise, truncated. Reads the physical memory at each call.
    static std::int64_t volumeBudgetBytes();

    static Level levelForPhysicalMemory(std::uint64_t bytes);
    static std::int64_t volumeBudgetBytesFor(std::uint64_t physicalBytes);
    static std::uint64_t physicalMemoryBytes();
};

/// The memory class as the volume engine reads it: 0, 1 or 2.
inline int memoryClass() { return static_cast<int>(MemoryTier::current()); }
inline std::int64_t volumeMemoryBudget() { return MemoryTier::volumeBudgetBytes(); }

} // namespace quor::platform
