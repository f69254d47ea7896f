// SPDX-License-Identifier: LicenseRef-Quor
#include "core/FreeHeap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quor::core {

void returnFreeHeap() noexcept
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void limitKeptFreeHeap() noexcept
{
#if defined(__GLIBC__)
    // Setting either stops glibc moving both.
    ::mallopt(M_MMAP_THRESHOLD, heapKeepBytes);
    ::mallopt(M_TRIM_THRESHOLD, heapKeepBytes);
    ::mallopt(M_ARENA_MAX, heapArenas);
#endif
}

} // namespace quor::core
