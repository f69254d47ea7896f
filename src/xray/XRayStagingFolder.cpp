// SPDX-License-Identifier: LicenseRef-Quor
#include "xray/XRayStagingFolder.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quor::xray {

namespace fs = std::filesystem;

namespace {

bool isLeftoverName(const std::string& name)
{
    return name.starts_with(stagingFolderPrefix) || name.starts_with(removalFolderPrefix);
}

int openFolder(const fs::path& folder)
{
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void syncFolder(const fs::path& folder)
{
    const int fd = openFolder(folder);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::expected<XRayStagingFolder, XRayLibraryError> XRayStagingFolder::make(const fs::path& parent)
{
    // A clean-up may remove the folder between its creation and our lock: it is then
    // made again under a new name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path folder = parent / stagingFolderName(core::Uuid::random());
        if (::mkdir(folder.c_str(), 0700) != 0)
            return std::unexpected(fileSystemError(std::error_code(errno, std::generic_category())));
        const int fd = openFolder(folder);
        struct stat info {};
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0)
            return XRayStagingFolder(folder, fd);
        if (fd >= 0)
            ::close(fd);
    }
    return std::unexpected(fileSystemError(std::error_code(EAGAIN, std::generic_category())));
}

XRayStagingFolder::XRayStagingFolder(XRayStagingFolder&& other) noexcept
    : m_folder(std::move(other.m_folder)), m_fd(other.m_fd)
{
    other.m_fd = -1;
    other.m_folder.clear();
}

XRayStagingFolder::~XRayStagingFolder()
{
    if (m_fd < 0)
        return;
    // Removed while still locked: a clean-up never sees it unlocked and half gone.
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
    ::close(m_fd);
}

int XRayStagingFolder::moveItem(const fs::path& target) const
{
    if (::renameat2(AT_FDCWD, item().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return errno;
    // The files were flushed as they were written; the folder entry that makes them
    // the library's item is flushed too, so a power cut after a reported success
    // cannot take the item away.
    syncFolder(target.parent_path());
    return 0;
}

void XRayStagingFolder::removeAbandoned(const fs::path& folder)
{
    std::vector<fs::path> leftovers;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (isLeftoverName(it->path().filename().string()))
            leftovers.push_back(it->path());
    }
    for (const fs::path& leftover : leftovers) {
        const int fd = openFolder(leftover);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(leftover, ignored);
        }
        ::close(fd);
    }
}

} // namespace quor::xray
