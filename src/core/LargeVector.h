// SPDX-License-Identifier: LicenseRef-Quor
// Growing a large vector on large pages.
#pragma once

#include "core/LargePages.h"

#include <cstddef>
#include <vector>

namespace quor::core {

/// Makes `values` `count` long, asking the kernel for large pages first (see
/// `LargePages.h`): the whole large pages inside the vector's storage are advised
/// before the new elements are written, so the fill meets large-page faults.
template <typename T> void resizeLarge(std::vector<T>& values, std::size_t count)
{
    values.reserve(count);
    adviseLargePages(values.data(), count * sizeof(T));
    values.resize(count);
}

} // namespace quor::core
