// SPDX-License-Identifier: LicenseRef-Quor
// The shared, immutable 16-bit voxel storage of a volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quor::volume {

/// One contiguous array of 16-bit stored values, shared by every copy of the
/// volume that owns it and never changed once handed out. Copying is cheap
/// (a reference count). Thread-safe for reading.
class VoxelBuffer {
public:
    VoxelBuffer() = default;
    /// Takes over `values`.
    explicit VoxelBuffer(std::vector<std::uint16_t> values);

    /// A buffer being filled by its maker: `values` may be written until the
    /// buffer is published with `finish`.
    struct Writable;
    /// Allocates `count` elements without initialising them; nothing when the
    /// memory cannot be had. Callers check sizes against the memory budget first.
    static std::optional<Writable> allocateForOverwrite(std::size_t count);

    const std::uint16_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<const std::uint16_t> span() const { return {m_data, m_size}; }
    std::uint16_t operator[](std::size_t index) const { return m_data[index]; }
    bool sharesStorageWith(const VoxelBuffer& other) const { return m_owner && m_owner == other.m_owner; }

private:
    VoxelBuffer(std::shared_ptr<const void> owner, const std::uint16_t* data, std::size_t size)
        : m_owner(std::move(owner)), m_data(data), m_size(size)
    {
    }

    std::shared_ptr<const void> m_owner;
    const std::uint16_t* m_data = nullptr;
    std::size_t m_size = 0;
};

struct VoxelBuffer::Writable {
    std::span<std::uint16_t> values;
    VoxelBuffer finish() && { return std::move(buffer); }

private:
    friend class VoxelBuffer;
    VoxelBuffer buffer;
};

} // namespace quor::volume
