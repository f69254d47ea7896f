// SPDX-License-Identifier: LicenseRef-Quor
// Data-parallel loops over the machine's processors.
#pragma once

#include <cstddef>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace quor::core {

/// Calls `body(first, last)` on disjoint chunks that together cover [begin, end),
/// spread over the machine's processors. Returns when every chunk is done.
/// `grain` is the smallest chunk worth a task; the body must be thread-safe.
template <typename Body>
void parallelForRange(std::size_t begin, std::size_t end, Body&& body, std::size_t grain = 1)
{
    if (begin >= end)
        return;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(begin, end, grain == 0 ? 1 : grain),
                      [&](const tbb::blocked_range<std::size_t>& range) { body(range.begin(), range.end()); });
}

/// Calls `body(i)` for every i in [begin, end) in parallel.
template <typename Body>
void parallelFor(std::size_t begin, std::size_t end, Body&& body, std::size_t grain = 1)
{
    parallelForRange(
        begin, end,
        [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i)
                body(i);
        },
        grain);
}

} // namespace quor::core
