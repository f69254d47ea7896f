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
/// bytes, a pane's image) still come back warm from the heap. Call once at start.
void limitKeptFreeHeap() noexcept;

/// The threshold `limitKeptFreeHeap` sets.
inline constexpr int heapKeepBytes = 4 * 1024 * 1024;

} // namespace quor::core
