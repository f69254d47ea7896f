// SPDX-License-Identifier: LicenseRef-Quor
// Our own walk over the block headers of a RAR 4 or RAR 5 archive.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::archive {

/// What the block headers tell that libarchive does not report: a RAR 5 entry with
/// an encryption record is read by libarchive as if it were plain, and stored
/// entries are not checked against their CRC-32. Only headers are read; a walk that
/// runs into damage stops there (libarchive reports the damage itself).
struct RarHeaderWalk {
    /// Encrypted headers (RAR 4 main-header flag, RAR 5 encryption header) or a RAR 5
    /// file or service header with an encryption record.
    bool needsPassword = false;
    /// The walk reached the end block; only then are `crcs` to be trusted.
    bool complete = false;
    /// One value per file header, in order (the entries libarchive lists): the CRC-32
    /// of a whole file's unpacked bytes, nothing for folders, split files and files
    /// without one.
    std::vector<std::optional<std::uint32_t>> crcs;

    static RarHeaderWalk of(std::span<const std::uint8_t> bytes);
};

} // namespace quor::archive
