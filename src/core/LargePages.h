// SPDX-License-Identifier: LicenseRef-Quor
// Large fresh buffers on large (2 MiB) pages.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace quor::core {

/// Size of one large page, and the size from which a fresh buffer is worth one.
/// In these virtual machines each first touch of a small page costs 10-15 µs,
/// more than filling it: a 200 MiB volume meets 51,200 such faults, a large page
/// 1/512 of them.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

/// `bytes` of uninitialised memory. From kLargePageBytes on it is a private
/// anonymous mapping that starts on a large-page boundary and is advised as large
/// pages (the kernel's "madvise" mode): its whole large pages are large, the rest
/// stays on small pages, and where the kernel refuses the advice all of it does,
/// quietly. Smaller sizes come from operator new. Throws std::bad_alloc when the
/// memory cannot be had.
void* allocateLarge(std::size_t bytes);
/// Gives back what `allocateLarge(bytes)` returned, with the same `bytes`.
void releaseLarge(void* address, std::size_t bytes) noexcept;

/// Advises the whole large pages inside [address, address + bytes) as large
/// pages; quietly does nothing where the kernel refuses. For buffers that other
/// code allocated (a growing std::vector).
void adviseLargePages(void* address, std::size_t bytes) noexcept;

/// `count` uninitialised elements of a trivial type from `allocateLarge`,
/// released when the last owner goes.
template <typename T> std::shared_ptr<T[]> makeLargeForOverwrite(std::size_t count)
{
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count > static_cast<std::size_t>(-1) / sizeof(T))
        throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    T* values = static_cast<T*>(allocateLarge(bytes));
    return std::shared_ptr<T[]>(values, [bytes](T* address) { releaseLarge(address, bytes); });
}

} // namespace quor::core
