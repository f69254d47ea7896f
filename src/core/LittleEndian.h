// SPDX-License-Identifier: LicenseRef-Quor
// Unaligned little-endian reads from byte buffers (archive and mesh formats).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quor::core {

/// Reads an unsigned 16-bit little-endian value at `offset`, counted from the start of
/// `bytes`. Unchecked: the caller guarantees offset + 2 <= bytes.size().
inline std::uint16_t readUInt16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

/// Reads an unsigned 32-bit little-endian value at `offset`. Unchecked: the caller
/// guarantees offset + 4 <= bytes.size().
inline std::uint32_t readUInt32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

/// Reads an unsigned 64-bit little-endian value at `offset`. Unchecked: the caller
/// guarantees offset + 8 <= bytes.size().
inline std::uint64_t readUInt64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::uint64_t>(readUInt32(bytes, offset))
        | (static_cast<std::uint64_t>(readUInt32(bytes, offset + 4)) << 32);
}

} // namespace quor::core
