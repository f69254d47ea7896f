// SPDX-License-Identifier: LicenseRef-Quor
// Handing the allocator's free pages back to the system.
#pragma once

namespace quor::core {

/// Gives the pages that the allocator holds free, in every arena, back to the system
/// (glibc's malloc_trim; nothing elsewhere). Buffers freed on worker threads stay in
/// those threads' arenas, where the main thread cannot reuse them, and the allocator
/// returns only the top of a heap by itself: after a large piece of work (a study's
/// read, its copy into the library) tens of MB stay resident though free. Takes a few
/// milliseconds on a heap of some hundred MB; call it off the main thread where it can.
void returnFreeHeap() noexcept;

/// Fixes the allocator's two size thresholds at `heapKeepBytes` (glibc; nothing elsewhere):
/// a block that large gets a mapping of its own, and a free top of a heap above it goes
/// back to the system as it is freed. Left to itself glibc raises both after each large
/// block it unmaps, up to 32 and 64 MiB, and keeps the free top of a worker thread's heap
/// up to that size, which `returnFreeHeap` does not reach either: after an open 15-25 MB
/// stayed resident on the threads that read it. Blocks below the threshold (a slice's
/// bytes, a pane's image) still come back warm from the heap. It also caps the allocator's
/// heaps at `heapArenas`: each keeps a free top of its own that `returnFreeHeap` does not
/// reach, and one for each pool thread held ~4 MB more once a study was open. Four leave
/// marching cubes and the segmentation as fast as one a thread; one or two slowed them by
/// 15-45 % (the threads wait on the heaps' locks). Call once at start, before any thread.
void limitKeptFreeHeap() noexcept;

/// The threshold `limitKeptFreeHeap` sets.
inline constexpr int heapKeepBytes = 4 * 1024 * 1024;
/// The most heaps `limitKeptFreeHeap` lets the allocator make.
inline constexpr int heapArenas = 4;

} // namespace quor::core
