// SPDX-License-Identifier: LicenseRef-Quor
// Keeps a file that shrinks under its memory mapping from ending the process.
#pragma once

#include <cstddef>

namespace quor::core::MappingGuard {

/// Watches the mapped range [start, start + length) (page-aligned start). Once
/// watched, a read that faults (SIGBUS) because the file behind the range became
/// shorter gets zero bytes from the faulting page to the range's end in place of
/// the file's, and the range is marked as faulted. Faults outside every watched
/// range go to whichever handler was installed before, or end the process as
/// they always did. Returns the watch's slot, or -1 when every slot is taken (the
/// caller then must not map). Thread-safe; the handler is installed on first use.
[[nodiscard]] int watch(const void* start, std::size_t length);

/// Stops watching; call it before the range is unmapped.
void unwatch(int slot);

/// True once a read in the slot's range has faulted.
[[nodiscard]] bool faulted(int slot);

} // namespace quor::core::MappingGuard
