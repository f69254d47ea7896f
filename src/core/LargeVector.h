// SPDX-License-Identifier: LicenseRef-Quor
// Growing a large vector on large pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quor::core {

/// Makes `values` `count` long, asking the kernel for large pages first (quietly
/// skipped where refused): in these virtual machines each first touch of a small
/// page costs 10-15 µs, more than filling it, and big fresh arrays meet one fault
/// after another.
template <typename T> void resizeLarge(std::vector<T>& values, std::size_t count)
{
    values.reserve(count);
    constexpr std::uintptr_t largePage = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t first = (begin + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t end = (begin + count * sizeof(T)) & ~(largePage - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    values.resize(count);
}

} // namespace quor::core
