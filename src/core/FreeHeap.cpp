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

} // namespace quor::core
