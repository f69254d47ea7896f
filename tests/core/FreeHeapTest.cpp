// SPDX-License-Identifier: LicenseRef-Quor
#include "core/FreeHeap.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace quor::core {
namespace {

// Whether the small page at `address` is in memory.
bool pageInMemory(const void* address)
{
    unsigned char state = 0;
    const auto page = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
    return ::mincore(reinterpret_cast<void*>(page), 1, &state) == 0 && (state & 1) != 0;
}

// Blocks a worker thread wrote and freed, all but the last, which keeps the free run
// inside its arena (the allocator returns only the top of a heap by itself). Each is
// small enough to come from the arena, not from a mapping of its own.
struct FreedRun {
    std::vector<std::uintptr_t> freed;
    void* kept = nullptr;
};

FreedRun freeOnWorker()
{
    FreedRun run;
    std::thread([&run] {
        constexpr std::size_t blockBytes = 64 * 1024;
        std::vector<void*> blocks;
        for (int i = 0; i < 256; ++i) {
            void* block = std::malloc(blockBytes);
            std::memset(block, 1, blockBytes);
            blocks.push_back(block);
        }
        run.kept = blocks.back();
        blocks.pop_back();
        for (void* block : blocks) {
            run.freed.push_back(reinterpret_cast<std::uintptr_t>(block) + blockBytes / 2);
            std::free(block);
        }
    }).join();
    return run;
}

std::size_t residentCount(const std::vector<std::uintptr_t>& addresses)
{
    std::size_t count = 0;
    for (std::uintptr_t address : addresses)
        count += pageInMemory(reinterpret_cast<const void*>(address)) ? 1U : 0U;
    return count;
}

TEST(FreeHeapTest, FreedWorkerMemoryLeavesTheResidentSet)
{
    FreedRun run = freeOnWorker();
    // Freed, the pages stay in memory: the allocator keeps them for reuse.
    ASSERT_GT(residentCount(run.freed), run.freed.size() / 2);
    returnFreeHeap();
    EXPECT_EQ(residentCount(run.freed), 0U);
    // The block still in use keeps its contents.
    EXPECT_EQ(static_cast<const unsigned char*>(run.kept)[100], 1);
    std::free(run.kept);
}

} // namespace
} // namespace quor::core
