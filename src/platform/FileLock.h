// SPDX-License-Identifier: LicenseRef-Quor
// An exclusive advisory lock on a file (flock), held while the object lives.
#pragma once

#include <filesystem>
#include <optional>

namespace quor::platform {

/// Holds flock(LOCK_EX) on one file. Locks belong to the open file, so a second
/// lock on the same file fails also within one process, and the system drops
/// the lock when the process ends in any way, crash included. Move-only.
class FileLock {
public:
    /// Creates the file when missing and locks it; a file it creates is never
    /// seen unlocked by others. Nothing when it cannot be created or another
    /// holder has it. A lock file that was removed and made
    /// again while we waited is detected, so the lock held is on the file that
    /// the path names.
    static std::optional<FileLock> acquire(const std::filesystem::path& path);
    /// Locks an existing file only; nothing when it is missing or held.
    static std::optional<FileLock> acquireExisting(const std::filesystem::path& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    const std::filesystem::path& path() const { return m_path; }

    /// Removes the lock file while still holding the lock, then releases it.
    void removeFileAndRelease();

private:
    FileLock(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    static std::optional<FileLock> createLocked(const std::filesystem::path& path);
    static std::optional<FileLock> lock(const std::filesystem::path& path, bool create);

    std::filesystem::path m_path;
    int m_fd = -1;
};

} // namespace quor::platform
