// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace quor::platform {

std::optional<FolderLock> FolderLock::acquire(const std::filesystem::path& folder, std::chrono::milliseconds patience)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // Polling rather than a blocking flock keeps the wait bounded: a holder that
    // hangs must not stop this thread for good.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The deadline is checked only after a failed try, so a patience of zero still makes one
    // attempt.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return FolderLock(fd);
        // A lock held elsewhere and an interrupted call are retried until the deadline; other
        // errors end the wait at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The source is left with -1, so its destructor closes nothing and the lock keeps one owner.
FolderLock::FolderLock(FolderLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        // Closing the old descriptor gives up the lock held so far. Without the self check, a
        // self-move would keep a closed descriptor.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace quor::platform
