// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace quor::platform {

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& path)
{
    if (auto created = createLocked(path))
        return created;
    // The name is taken: lock the file that has it. A file system without unnamed
    // files (or without /proc) falls back to creating and then locking.
    return lock(path, errno != EEXIST);
}

std::optional<FileLock> FileLock::createLocked(const std::filesystem::path& path)
{
    // A file made by name and then locked can be locked by someone else in
    // between: a cleaner that takes every unheld lock file for abandoned would
    // then remove what we are just setting up. An unnamed file is locked before
    // anyone can open it, and only then given its name.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    return FileLock(path, fd);
}

std::optional<FileLock> FileLock::acquireExisting(const std::filesystem::path& path)
{
    return lock(path, false);
}

std::optional<FileLock> FileLock::lock(const std::filesystem::path& path, bool create)
{
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Someone who held the lock may have removed the file between our open and
    // our lock: then we hold a lock nobody can see.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino) {
        ::close(fd);
        return std::nullopt;
    }
    return FileLock(path, fd);
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FileLock::removeFileAndRelease()
{
    if (m_fd < 0)
        return;
    ::unlink(m_path.c_str());
    ::close(std::exchange(m_fd, -1));
}

} // namespace quor::platform
