// SPDX-License-Identifier: LicenseRef-Quor
// Which file a path names: its device and inode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quor::library {

/// The identity of a file or folder on this machine (device and inode numbers,
/// as stat(2) gives them). Two paths with equal identities name the same file;
/// a file keeps its identity when it is renamed within its file system.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    /// The identity of what `path` names (symbolic links followed), or nothing
    /// when it cannot be examined.
    static std::optional<FileIdentity> of(const std::filesystem::path& path);

    bool operator==(const FileIdentity&) const = default;
};

} // namespace quor::library
