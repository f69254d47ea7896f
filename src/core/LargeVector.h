// SPDX-License-Identifier: LicenseRef-Quor
// Growing a large vector on large pages.
#pragma once

#include "core/LargePages.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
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

/// The allocator of `FreshVector`: storage from `allocateLarge`, and elements that a
/// resize or a sized construction adds default-initialised, which leaves trivial
/// ones unwritten. All instances are interchangeable.
template <typename T> struct FreshAllocator {
    using value_type = T;

    FreshAllocator() = default;
    template <typename U> FreshAllocator(const FreshAllocator<U>&) noexcept {}

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(allocateLarge(count * sizeof(T)));
    }
    void deallocate(T* values, std::size_t count) noexcept { releaseLarge(values, count * sizeof(T)); }

    template <typename U> void construct(U* at) noexcept(noexcept(::new (static_cast<void*>(at)) U))
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments> void construct(U* at, Arguments&&... arguments)
    {
        std::construct_at(at, std::forward<Arguments>(arguments)...);
    }

    template <typename U> bool operator==(const FreshAllocator<U>&) const noexcept { return true; }
};

/// A vector for large buffers that are written right after they grow (meshes, grids):
/// from a large page's size on its storage lies on large pages, and growing it by
/// `resize` writes nothing, so each page is first touched, and faulted in, by the code
/// that fills it, on as many threads as fill it. New trivial elements are
/// indeterminate until written, unlike those of a std::vector.
template <typename T> using FreshVector = std::vector<T, FreshAllocator<T>>;

} // namespace quor::core
