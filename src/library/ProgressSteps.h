// SPDX-License-Identifier: LicenseRef-Quor
// Thins the count reports a worker sends to the main thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace quor::library {

/// Lets a count report through when it is the first, the last (the total reached), or
/// a whole percent of the total beyond the last one let through; the others would
/// only queue behind each other on the main thread (a scan or a build counts every
/// slice). Thread-safe: parallel workers may report, in any order.
class ProgressSteps {
public:
    bool admit(std::int64_t done, std::int64_t total)
    {
        if (total <= 0 || done >= total)
            return true;
        const std::int64_t step = std::max<std::int64_t>(1, total / 100);
        std::int64_t last = m_last.load(std::memory_order_relaxed);
        while (last < 0 || done >= last + step)
            if (m_last.compare_exchange_weak(last, done, std::memory_order_relaxed))
                return true;
        return false;
    }

private:
    std::atomic<std::int64_t> m_last{-1};
};

} // namespace quor::library
