// SPDX-License-Identifier: LicenseRef-Quor
// An exclusive advisory lock on a folder, waited for, held while the object lives.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace quor::platform {

/// Holds flock(LOCK_EX) on a folder itself, so no lock file is added to it. The
/// lock belongs to the open folder: a second holder waits, whether it is another
/// thread or another running copy of the program, and the system drops the lock
/// when the process ends in any way. Meant for short read-modify-write steps on
/// files inside the folder. Move-only.
class FolderLock {
public:
    /// Opens `folder` (never through a link) and waits up to `patience` for the
    /// lock. Nothing when the folder cannot be opened or the wait runs out.
    static std::optional<FolderLock> acquire(const std::filesystem::path& folder,
                                             std::chrono::milliseconds patience = std::chrono::seconds(60));

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : m_fd(fd) {}

    int m_fd = -1;
};

} // namespace quor::platform
