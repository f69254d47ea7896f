// SPDX-License-Identifier: LicenseRef-Quor
#include "core/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quor::core {

namespace {

constexpr std::uintptr_t kMask = kLargePageBytes - 1;

constexpr std::size_t kSmallPageBytes = 4096;

// Whole small pages: the last part of a buffer that does not fill a large page stays
// on small pages, so a buffer just above a large page costs no second one.
std::size_t mappedLength(std::size_t bytes)
{
    return (bytes + kSmallPageBytes - 1) & ~(kSmallPageBytes - 1);
}

} // namespace

void* allocateLarge(std::size_t bytes)
{
    if (bytes < kLargePageBytes)
        return ::operator new(bytes == 0 ? 1 : bytes);
    const std::size_t length = mappedLength(bytes);
    if (length < bytes || length + kLargePageBytes < length)
        throw std::bad_alloc();
    // One large page more than needed, so that a large-page boundary lies inside;
    // the parts before it and after the end are given back at once.
    const std::size_t reserved = length + kLargePageBytes;
    void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kMask) & ~kMask;
    if (aligned > start)
        ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + length;
    if (start + reserved > tail)
        ::munmap(reinterpret_cast<void*>(tail), start + reserved - tail);
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void releaseLarge(void* address, std::size_t bytes) noexcept
{
    if (!address)
        return;
    if (bytes < kLargePageBytes) {
        ::operator delete(address);
        return;
    }
    ::munmap(address, mappedLength(bytes));
}

void adviseLargePages(void* address, std::size_t bytes) noexcept
{
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    const std::uintptr_t first = (begin + kMask) & ~kMask;
    const std::uintptr_t end = (begin + bytes) & ~kMask;
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace quor::core
