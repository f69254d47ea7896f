// SPDX-License-Identifier: LicenseRef-Quor
// Heap memory a worker thread wrote and freed, and how much of it is still in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace quor::test {

/// Blocks a worker thread wrote and freed, all but the last, which stays allocated and
/// keeps the free run inside the thread's arena (the allocator returns only the top of a
/// heap by itself, so the rest stays resident until the free pages are handed back). Each
/// block is small enough to come from the arena, not from a mapping of its own.
class FreedHeapPages {
public:
    FreedHeapPages()
    {
        std::thread([this] {
            std::vector<void*> blocks;
            for (int i = 0; i < kBlocks; ++i) {
                blocks.push_back(std::malloc(kBlockBytes));
                std::memset(blocks.back(), 1, kBlockBytes);
            }
            m_kept = blocks.back();
            blocks.pop_back();
            for (void* block : blocks) {
                m_freed.push_back(reinterpret_cast<std::uintptr_t>(block) + kBlockBytes / 2);
                std::free(block);
            }
        }).join();
    }
    ~FreedHeapPages() { std::free(m_kept); }
    FreedHeapPages(const FreedHeapPages&) = delete;
    FreedHeapPages& operator=(const FreedHeapPages&) = delete;

    /// How many freed blocks there are, one page of each watched.
    std::size_t count() const { return m_freed.size(); }
    /// How many of the watched pages are in memory.
    std::size_t resident() const
    {
        const auto pageMask = ~static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE) - 1);
        std::size_t inMemory = 0;
        for (const std::uintptr_t address : m_freed) {
            unsigned char state = 0;
            if (::mincore(reinterpret_cast<void*>(address & pageMask), 1, &state) == 0 && (state & 1) != 0)
                ++inMemory;
        }
        return inMemory;
    }
    /// The block still in use, which keeps what was written to it.
    const unsigned char* kept() const { return static_cast<const unsigned char*>(m_kept); }

private:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    static constexpr int kBlocks = 128;
    std::vector<std::uintptr_t> m_freed;
    void* m_kept = nullptr;
};

} // namespace quor::test
