// SPDX-License-Identifier: LicenseRef-Quor
#include "core/ByteBuffer.h"

#include "core/LargePages.h"

#include <algorithm>
#include <cstring>

namespace quor::core {

// Builds read-only byte runs over reference-counted storage. `copyOf` and `adopt` put the bytes
// under a shared pointer and end in `withOwner`, which pairs that owner with a view of its bytes;
// `slice` passes on the owner it already has. An empty result holds neither owner nor pointer, so
// it keeps no storage alive.
std::shared_ptr<std::uint8_t[]> ByteBuffer::freshBytes(std::size_t count)
{
    if (count < kLargePageBytes)
        return std::make_shared_for_overwrite<std::uint8_t[]>(count); // one allocation with the count
    return makeLargeForOverwrite<std::uint8_t>(count);
}

ByteBuffer ByteBuffer::copyOf(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {};
    // The bytes are not zeroed first; large copies go on large pages.
    std::shared_ptr<std::uint8_t[]> storage = freshBytes(bytes.size());
    std::memcpy(storage.get(), bytes.data(), bytes.size());
    const std::span<const std::uint8_t> view(storage.get(), bytes.size());
    return withOwner(std::move(storage), view);
}

ByteBuffer ByteBuffer::adopt(std::vector<std::uint8_t>&& bytes)
{
    if (bytes.empty())
        return {};
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    // Taken before the move below, which leaves `owner` null.
    const std::span<const std::uint8_t> view(owner->data(), owner->size());
    return withOwner(std::move(owner), view);
}

ByteBuffer ByteBuffer::withOwner(std::shared_ptr<const void> owner, std::span<const std::uint8_t> bytes)
{
    ByteBuffer buffer;
    if (bytes.empty())
        return buffer;
    buffer.m_owner = std::move(owner);
    buffer.m_data = bytes.data();
    buffer.m_size = bytes.size();
    return buffer;
}

ByteBuffer ByteBuffer::slice(std::size_t offset, std::size_t length) const
{
    // Clamping the start first keeps `m_size - start` from wrapping: of 10 bytes, slice(8, 5)
    // gives 2 bytes and slice(12, 5) none.
    const std::size_t start = std::min(offset, m_size);
    const std::size_t count = std::min(length, m_size - start);
    return withOwner(m_owner, bytes().subspan(start, count));
}

bool ByteBuffer::sharesStorageWith(const ByteBuffer& other) const
{
    // Empty buffers have no owner, so two of them do not count as sharing.
    return m_owner && m_owner == other.m_owner;
}

bool operator==(const ByteBuffer& a, const ByteBuffer& b)
{
    // Size 0 is settled before `memcmp`, which must not get the null pointers of empty buffers.
    return a.m_size == b.m_size && (a.m_size == 0 || std::memcmp(a.m_data, b.m_data, a.m_size) == 0);
}

} // namespace quor::core
