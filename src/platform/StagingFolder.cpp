// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/StagingFolder.h"

#include "core/Uuid.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace quor::platform {

namespace fs = std::filesystem;

namespace {

constexpr int makeAttempts = 8;

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Renames without ever replacing what is at `to`.
std::error_code renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return lastError();
    // The file system cannot refuse replacement by itself.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return std::make_error_code(std::errc::file_exists);
    fs::rename(from, to, error);
    return error;
}

// A folder whose lock file is gone counts as abandoned only once it has stood
// unchanged for the grace time; one whose lock file is there but held, or cannot be
// looked at, is not ours to judge.
bool hasStoodWithoutLockFile(const fs::path& folder, const fs::path& lockFile, std::chrono::seconds grace)
{
    struct stat info {};
    if (::lstat(lockFile.c_str(), &info) == 0 || errno != ENOENT)
        return false;
    std::error_code error;
    const auto changed = fs::last_write_time(folder, error);
    return !error && fs::file_time_type::clock::now() - changed >= grace;
}

} // namespace

StagingFolder::StagingFolder(fs::path path, std::optional<FolderLock> folderLock, std::optional<FileLock> fileLock)
    : m_path(std::move(path)), m_folderLock(std::move(folderLock)), m_fileLock(std::move(fileLock))
{
}

std::expected<StagingFolder, std::error_code> StagingFolder::make(const fs::path& parent, const StagingRule& rule)
{
    for (int attempt = 0; attempt < makeAttempts; ++attempt) {
        fs::path folder = parent / (std::string(rule.prefix) + core::Uuid::random().toString());
        if (::mkdir(folder.c_str(), static_cast<mode_t>(rule.permissions)) != 0)
            return std::unexpected(lastError());
        std::optional<FolderLock> folderLock;
        std::optional<FileLock> fileLock;
        if (rule.lockFileName.empty())
            folderLock = FolderLock::acquire(folder);
        else
            fileLock = FileLock::acquire(folder / rule.lockFileName);
        // A clean-up took the folder before the lock did: another name is tried.
        if (!isFolder(folder))
            continue;
        if (folderLock || fileLock)
            return StagingFolder(std::move(folder), std::move(folderLock), std::move(fileLock));
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return std::unexpected(std::make_error_code(std::errc::no_lock_available));
    }
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, fs::path())), m_folderLock(std::move(other.m_folderLock)),
      m_fileLock(std::move(other.m_fileLock))
{
}

StagingFolder::~StagingFolder()
{
    if (m_path.empty())
        return;
    // The locks are members, so they are given up only after the folder is gone.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::error_code StagingFolder::moveOut(std::string_view name, const fs::path& target) const
{
    const std::error_code error = renameNoReplace(m_path / name, target);
    if (!error)
        syncFolder(target.parent_path());
    return error;
}

std::error_code StagingFolder::publish(const fs::path& target)
{
    if (m_fileLock)
        m_fileLock->removeFileAndRelease();
    const std::error_code error = renameNoReplace(m_path, target);
    if (error)
        return error;
    syncFolder(target.parent_path());
    m_path.clear();
    m_folderLock.reset();
    return {};
}

bool StagingFolder::isStagingName(std::string_view name, const StagingRule& rule)
{
    return (!rule.prefix.empty() && name.starts_with(rule.prefix)) ||
           (!rule.asidePrefix.empty() && name.starts_with(rule.asidePrefix));
}

void StagingFolder::removeIfAbandoned(const fs::path& folder, const StagingRule& rule)
{
    std::error_code ignored;
    if (rule.lockFileName.empty()) {
        // Removed while locked, so a writer that waits for the folder finds it gone. A
        // link or a file never opens as a folder, so it is never judged.
        if (const auto lock = FolderLock::acquire(folder, std::chrono::milliseconds(0)))
            fs::remove_all(folder, ignored);
        return;
    }
    const fs::path lockFile = folder / rule.lockFileName;
    const auto lock = FileLock::acquireExisting(lockFile);
    if (!lock && !hasStoodWithoutLockFile(folder, lockFile, rule.missingLockGrace))
        return;
    fs::remove_all(folder, ignored);
}

void StagingFolder::removeAbandoned(const fs::path& parent, const StagingRule& rule)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        if (isStagingName(it->path().filename().string(), rule))
            found.push_back(it->path());
    }
    for (const fs::path& folder : found)
        removeIfAbandoned(folder, rule);
}

} // namespace quor::platform
