// SPDX-License-Identifier: LicenseRef-Quor
// One raw DEFLATE stream compressed block by block on the machine's processors.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace quor::inbox {

/// Compresses a stream handed over in blocks into one standard raw DEFLATE
/// stream, the blocks at the same time on the machine's processors. Each block
/// is compressed apart, primed with the 32 KiB of plain bytes before it, and ends
/// on a byte boundary (a sync flush; the last block ends the stream), so the
/// blocks' outputs laid end to end are the stream any inflater reads.
///
/// Blocks go in with `push` and come out, compressed and in order, with `pop`;
/// at most `capacity()` are in work at once, so memory stays bounded. `pop`
/// compresses waiting blocks itself while it waits, so the stream moves on even
/// when no other processor is free. One owner thread calls `push` and `pop`; a
/// deflater that goes while blocks are in work drops them (a block already being
/// compressed finishes on its own and is thrown away).
class BlockDeflater {
public:
    using Bytes = std::vector<std::uint8_t>;

    explicit BlockDeflater(int level);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    /// Blocks in work at most: twice the processors, so none waits for input.
    std::size_t capacity() const { return m_capacity; }
    bool full() const { return m_order.size() >= m_capacity; }
    bool empty() const { return m_order.empty(); }

    /// Queues the stream's next block; `last` closes the stream with it.
    void push(Bytes plain, bool last);
    /// The compressed bytes of the oldest block, once they are ready; nothing
    /// when zlib failed on it. Only when not empty.
    std::optional<Bytes> pop();

private:
    struct Job;
    struct Shared;

    int m_level;
    std::size_t m_capacity;
    std::shared_ptr<Shared> m_shared;
    std::deque<std::shared_ptr<Job>> m_order;
    Bytes m_history; ///< the last 32 KiB of plain bytes pushed
};

} // namespace quor::inbox
