// SPDX-License-Identifier: LicenseRef-Quor
// Immutable byte runs whose storage is shared by reference count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quor::core {

/// An immutable run of bytes. The storage is owned by a reference-counted owner
/// (an owned vector, a memory-mapped file, ...) that lives until the last buffer
/// referring to it is released, so a slice of a large buffer costs no copy.
/// Copying a buffer copies a pointer, never the bytes. Holders must treat the
/// bytes as read-only. Safe to read and copy from any thread.
class ByteBuffer {
public:
    ByteBuffer() = default;

    /// A buffer holding a copy of `bytes`.
    static ByteBuffer copyOf(std::span<const std::uint8_t> bytes);
    /// A buffer that takes over `bytes` without copying them.
    static ByteBuffer adopt(std::vector<std::uint8_t>&& bytes);
    /// `count` uninitialised bytes for a buffer to be filled and then handed to
    /// `withOwner`: large runs lie on large pages (`LargePages.h`).
    static std::shared_ptr<std::uint8_t[]> freshBytes(std::size_t count);
    /// A buffer over `bytes`, which `owner` keeps valid for as long as it lives.
    static ByteBuffer withOwner(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes);

    const std::uint8_t* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }
    std::string_view view() const { return {reinterpret_cast<const char*>(m_data), m_size}; }
    const std::uint8_t* begin() const { return m_data; }
    const std::uint8_t* end() const { return m_data + m_size; }
    std::uint8_t operator[](std::size_t index) const { return m_data[index]; }

    /// The bytes [offset, offset + length), clamped to the buffer, sharing its
    /// storage (no copy).
    ByteBuffer slice(std::size_t offset, std::size_t length) const;

    /// True when both buffers refer to the same storage owner.
    bool sharesStorageWith(const ByteBuffer& other) const;

    /// Compares contents, not storage.
    friend bool operator==(const ByteBuffer& a, const ByteBuffer& b);

private:
    std::shared_ptr<const void> m_owner;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace quor::core
