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

} // namespace quor::core
