// SPDX-License-Identifier: LicenseRef-Quor
#include "core/FreeHeap.h"
#include "support/FreedHeapPages.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace quor::core {
namespace {

TEST(FreeHeapTest, FreedWorkerMemoryLeavesTheResidentSet)
{
    const test::FreedHeapPages freed;
    // Freed, the pages stay in memory: the allocator keeps them for reuse.
    ASSERT_GT(freed.resident(), freed.count() / 2);
    returnFreeHeap();
    EXPECT_EQ(freed.resident(), 0U);
    EXPECT_EQ(freed.kept()[100], 1);
}

/// Whether the page holding `address` is in memory.
bool isResident(std::uintptr_t address)
{
    const auto pageMask = ~static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE) - 1);
    unsigned char state = 0;
    return ::mincore(reinterpret_cast<void*>(address & pageMask), 1, &state) == 0 && (state & 1) != 0;
}

// As in an open: a worker unmaps a large buffer (glibc would raise its thresholds to its
// size), then writes and frees slice-sized blocks, which end as the free top of its heap.
TEST(FreeHeapTest, FreedTopOfAWorkerHeapLeavesTheResidentSetAfterALargeBuffer)
{
    limitKeptFreeHeap();
    constexpr std::size_t largeBytes = 24U << 20;
    constexpr std::size_t blockBytes = 256U << 10;
    constexpr int blocks = 96; // 24 MiB, six times the threshold
    // Both lists are made first: a block of theirs above the written blocks would keep
    // those from the top.
    std::vector<std::uintptr_t> watched;
    watched.reserve(blocks);
    std::thread([&] {
        void* volatile large = std::malloc(largeBytes); // volatile: the compiler keeps the pair
        std::memset(large, 1, largeBytes);
        std::free(large);
        std::vector<void*> written;
        written.reserve(blocks);
        for (int i = 0; i < blocks; ++i) {
            written.push_back(std::malloc(blockBytes));
            std::memset(written.back(), 1, blockBytes);
            watched.push_back(reinterpret_cast<std::uintptr_t>(written.back()) + blockBytes / 2);
        }
        for (void* block : written)
            std::free(block);
    }).join();
    std::size_t resident = 0;
    for (const std::uintptr_t address : watched)
        resident += isResident(address) ? 1U : 0U;
    // What stays is at most the threshold's worth, a sixth of the blocks.
    EXPECT_LE(resident, watched.size() / 5);
}

/// How many heaps the allocator has made (glibc's own account).
int heapCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (!out)
        return -1;
    ::malloc_info(0, out);
    std::fclose(out);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++count;
    return count;
}

// Every heap keeps a free top of its own: threads started after the call share at most
// `heapArenas` of them, where glibc gives each busy thread one of its own.
TEST(FreeHeapTest, ThreadsShareAFewHeaps)
{
    limitKeptFreeHeap();
    const int before = heapCount();
    ASSERT_GT(before, 0);
    constexpr int threads = 12;
    std::atomic<int> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            void* volatile block = std::malloc(4096); // in the thread's heap, held while the others take theirs
            ++holding;
            while (!release.load())
                std::this_thread::yield();
            std::free(block);
        });
    while (holding.load() < threads)
        std::this_thread::yield();
    const int during = heapCount();
    release = true;
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_LE(during, std::max(before, heapArenas)) << "heaps before: " << before;
}

} // namespace
} // namespace quor::core
