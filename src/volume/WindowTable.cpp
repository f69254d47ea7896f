// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/WindowTable.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace quor::volume {

// Maps a range of stored values to display bytes through a precomputed table. The constructor
// computes the bytes at both ends and `fill` works inward from them, while `shared` keeps the last
// table made so that repeated requests with equal parameters reuse it. Non-finite parameters or an
// unfit range leave the table without bytes.
WindowTable::WindowTable(double slope, double intercept, bool isMonochrome1, const SliceRenderer::Window& window,
                         std::int32_t low, std::int32_t high)
    : m_slope(slope), m_intercept(intercept), m_isMonochrome1(isMonochrome1), m_window(window), m_low(low),
      m_high(high)
{
    const bool finite = std::isfinite(slope) && std::isfinite(intercept) && std::isfinite(window.center) &&
                        std::isfinite(window.width);
    // Counted in 64 bits, since the full 32-bit range has 4294967296 entries.
    const std::int64_t entries = std::int64_t{high} - low + 1;
    if (!finite || entries < 1 || entries > kMaxEntries)
        return;
    m_bytes.resize(static_cast<std::size_t>(entries));
    fill(low, high, compute(low), compute(high));
}

std::shared_ptr<const WindowTable> WindowTable::shared(double slope, double intercept, bool isMonochrome1,
                                                      const SliceRenderer::Window& window, std::int32_t low,
                                                      std::int32_t high)
{
    static std::mutex mutex;
    static std::shared_ptr<const WindowTable> last;
    const auto matches = [&](const WindowTable& table) {
        // Signed zeros map alike; a NaN parameter never matches, so its table is made afresh.
        return table.m_slope == slope && table.m_intercept == intercept && table.m_isMonochrome1 == isMonochrome1 &&
               table.m_window == window && table.m_low == low && table.m_high == high;
    };
    {
        const std::scoped_lock lock(mutex);
        if (last && matches(*last))
            return last;
    }
    // Built outside the lock so other callers don't wait. Two threads may build equal tables; the
    // later one replaces `last`, and the earlier lives on with its holders.
    auto table = std::make_shared<const WindowTable>(slope, intercept, isMonochrome1, window, low, high);
    const std::scoped_lock lock(mutex);
    last = table;
    return table;
}

// Fills both ends inclusive by halving, given the bytes already computed there. This relies on the
// mapping being monotonic, and saves calls to `compute` on flat stretches.
void WindowTable::fill(std::int64_t low, std::int64_t high, std::uint8_t atLow, std::uint8_t atHigh)
{
    // Equal ends of a monotonic mapping hold everything between them.
    if (atLow == atHigh) {
        std::fill(m_bytes.begin() + (low - m_low), m_bytes.begin() + (high - m_low) + 1, atLow);
        return;
    }
    if (high - low <= 1) {
        m_bytes[static_cast<std::size_t>(low - m_low)] = atLow;
        m_bytes[static_cast<std::size_t>(high - m_low)] = atHigh;
        return;
    }
    // Both halves share the middle, so its byte is computed once: 0 to 4 splits into 0 to 2 and 2
    // to 4.
    const std::int64_t middle = low + (high - low) / 2;
    const std::uint8_t atMiddle = compute(middle);
    fill(low, middle, atLow, atMiddle);
    fill(middle, high, atMiddle, atHigh);
}

} // namespace quor::volume
