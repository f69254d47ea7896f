// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/VoxelBuffer.h"

#include <new>

#include "core/LargePages.h"

namespace quor::volume {

// Gives a buffer its storage, either by taking over a vector or by allocating raw elements for the
// caller to fill. In both cases a type-erased shared owner keeps the memory alive, so the plain
// data pointer stays valid for as long as a copy of the buffer exists.
VoxelBuffer::VoxelBuffer(std::vector<std::uint16_t> values)
{
    auto owner = std::make_shared<const std::vector<std::uint16_t>>(std::move(values));
    m_data = owner->data();
    m_size = owner->size();
    m_owner = std::move(owner);
}

std::optional<VoxelBuffer::Writable> VoxelBuffer::allocateForOverwrite(std::size_t count)
{
    // Zero elements succeed with an empty buffer, distinct from the nullopt of a failed
    // allocation.
    if (count == 0)
        return Writable{};
    std::shared_ptr<std::uint16_t[]> storage;
    try {
        // A whole volume at once: on large pages, its fill meets 1/512 of the faults.
        storage = core::makeLargeForOverwrite<std::uint16_t>(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    Writable writable;
    writable.values = {storage.get(), count};
    writable.buffer = VoxelBuffer(std::shared_ptr<const void>(storage, storage.get()), storage.get(), count);
    return writable;
}

} // namespace quor::volume
