// SPDX-License-Identifier: LicenseRef-Quor
// Limits, progress and cancellation shared by the archive extractors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quor::archive {

/// The largest unpacked size of one entry; only a larger one is refused.
inline constexpr std::uint64_t kEntrySizeLimit = 2'147'483'648ULL; // 2 GiB

/// The largest unpacked size of a whole archive extracted to a folder; only a larger one is refused.
inline constexpr std::uint64_t kArchiveSizeLimit = 34'359'738'368ULL; // 32 GiB

/// The map threshold both callers of the 7z extractor pass: decoded items of at least
/// this many bytes live in a memory-mapped scratch file rather than in memory.
inline constexpr std::uint64_t kSevenZipMapThreshold = 67'108'864ULL; // 64 MiB

/// Receives (entries done, total entries). Called on the extracting thread, in order;
/// a caller with a user interface moves the values to its main thread itself.
using ProgressReceiver = std::function<void(std::size_t done, std::size_t total)>;

} // namespace quor::archive
