// SPDX-License-Identifier: LicenseRef-Quor
#include "platform/ExportFile.h"

#include "core/Uuid.h"
#include "platform/AppPaths.h"
#include "platform/FileErrorText.h"
#include "platform/StagingFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

namespace quor::platform {

namespace fs = std::filesystem;

/// The record of one part or export folder on its way: its path, in a file of its own so that
/// writers never share a file. Removed when the part or folder has its final name or is gone.
class ExportJournalEntry {
public:
    ExportJournalEntry(const fs::path& journalFolder, const fs::path& part)
    {
        std::error_code ec;
        fs::create_directories(journalFolder, ec);
        m_file = journalFolder / (core::Uuid::random().toString() + ".part");
        std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
        out << part.string();
        out.flush();
        m_written = static_cast<bool>(out);
    }
    ~ExportJournalEntry()
    {
        std::error_code ec;
        fs::remove(m_file, ec);
    }
    ExportJournalEntry(const ExportJournalEntry&) = delete;
    ExportJournalEntry& operator=(const ExportJournalEntry&) = delete;
    bool written() const { return m_written; }

private:
    fs::path m_file;
    bool m_written = false;
};

namespace {

constexpr std::string_view kPartMarker = ".quor-part-";

class ExportDescriptor {
public:
    explicit ExportDescriptor(int fd = -1) : m_fd(fd) {}
    ~ExportDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ExportDescriptor(const ExportDescriptor&) = delete;
    ExportDescriptor& operator=(const ExportDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

/// In Russian whatever the machine's language: the sentence around it is the program's.
std::string systemReason(int error) { return describeFileError(std::error_code(error, std::generic_category())); }

bool writeAllOf(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool isPartName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name.starts_with('.') && name.find(kPartMarker) != std::string::npos;
}

/// "8-4-4-4-12" hexadecimal digits, as the folders' own UUIDs are written.
bool isUuidText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

/// A hidden name that ends in a UUID: what export folders are made under, so that the sweep
/// never takes a recorded path for one that a user's folder could have.
bool isExportFolderName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return name.size() > 37 && name.starts_with('.') && isUuidText(std::string_view(name).substr(name.size() - 36)) &&
           !isPartName(path);
}

fs::path partPathFor(const fs::path& target)
{
    return target.parent_path() /
           ("." + target.filename().string() + std::string(kPartMarker) + core::Uuid::random().toString());
}

void syncExportFolder(const fs::path& folder)
{
    const ExportDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        (void)::fsync(fd.get());
}

/// The mode a new file gets, or the existing target's, so that a replaced file keeps its own.
void takeTargetMode(int fd, const fs::path& target)
{
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        (void)::fchmod(fd, info.st_mode & 07777);
}

std::expected<void, std::string> flushed(int fd, std::string_view bytes, const fs::path& target)
{
    if (!writeAllOf(fd, bytes) || ::fsync(fd) != 0)
        return std::unexpected(systemReason(errno));
    takeTargetMode(fd, target);
    return {};
}

std::expected<void, std::string> renamePart(const fs::path& part, const fs::path& target)
{
    std::error_code ec;
    fs::rename(part, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return std::unexpected(describeFileError(ec));
    }
    syncExportFolder(target.parent_path());
    return {};
}

/// Through a file without a name; nothing when the filesystem has no such files (the caller
/// then writes a named part).
std::optional<std::expected<void, std::string>> writeUnnamed(const fs::path& target, std::string_view bytes,
                                                             const fs::path& journalFolder)
{
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const ExportDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
            return std::nullopt;
        return std::unexpected(systemReason(errno));
    }
    (void)::flock(fd.get(), LOCK_EX);
    if (auto done = flushed(fd.get(), bytes, target); !done)
        return done;
    // A name is given only to the whole file: a hidden one, renamed over the target at once.
    const fs::path part = partPathFor(target);
    const ExportJournalEntry entry(journalFolder, part);
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, part.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return std::nullopt;
    return renamePart(part, target);
}

std::expected<void, std::string> writeNamedPart(const fs::path& target, std::string_view bytes,
                                                const fs::path& journalFolder)
{
    const fs::path part = partPathFor(target);
    const ExportJournalEntry entry(journalFolder, part);
    if (!entry.written())
        return std::unexpected(std::string("нет доступа к папке программы"));
    const ExportDescriptor fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        return std::unexpected(systemReason(errno));
    (void)::flock(fd.get(), LOCK_EX);
    if (auto done = flushed(fd.get(), bytes, target); !done) {
        std::error_code ignored;
        fs::remove(part, ignored);
        return done;
    }
    // The lock is held until the rename: a sweep of another running copy leaves the part be.
    return renamePart(part, target);
}

bool recentlyWritten(const fs::path& file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return false;
    return ::time(nullptr) - info.st_mtime < 60;
}

} // namespace

std::expected<void, std::string> writeExportFile(const fs::path& target, std::string_view bytes,
                                                 const fs::path& journalFolder, ExportStaging staging)
{
    if (staging == ExportStaging::unnamedWherePossible)
        if (auto done = writeUnnamed(target, bytes, journalFolder))
            return *done;
    return writeNamedPart(target, bytes, journalFolder);
}

ExportFolder::ExportFolder(std::unique_ptr<ExportJournalEntry> record, fs::path path, FolderLock lock)
    : m_record(std::move(record)), m_path(std::move(path)), m_lock(std::move(lock))
{
}

ExportFolder::ExportFolder(ExportFolder&& other) noexcept
    : m_record(std::move(other.m_record)), m_path(std::exchange(other.m_path, fs::path())),
      m_lock(std::move(other.m_lock))
{
}

ExportFolder::~ExportFolder()
{
    if (m_path.empty())
        return;
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::expected<ExportFolder, std::error_code> ExportFolder::make(const fs::path& folder, const fs::path& journalFolder,
                                                                fs::perms permissions)
{
    if (!isExportFolderName(folder))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    auto record = std::make_unique<ExportJournalEntry>(journalFolder, folder);
    if (!record->written())
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    if (::mkdir(folder.c_str(), static_cast<mode_t>(permissions)) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    auto lock = FolderLock::acquire(folder, std::chrono::milliseconds(0));
    std::error_code error;
    // A sweep of another running copy may take the folder before the lock does.
    if (!lock || !fs::is_directory(fs::symlink_status(folder, error))) {
        fs::remove_all(folder, error);
        return std::unexpected(std::make_error_code(std::errc::no_lock_available));
    }
    return ExportFolder(std::move(record), folder, std::move(*lock));
}

std::error_code ExportFolder::publish(const fs::path& target)
{
    if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return {errno, std::generic_category()};
        // A file system that cannot refuse a replacement by itself.
        std::error_code error;
        if (fs::exists(fs::symlink_status(target, error)))
            return std::make_error_code(std::errc::file_exists);
        fs::rename(m_path, target, error);
        if (error)
            return error;
    }
    syncExportFolder(target.parent_path());
    m_path.clear();
    m_lock.reset();
    return {};
}

fs::path exportJournalFolder() { return AppPaths::applicationSupportFolder() / "export-parts"; }

void removeAbandonedExportParts(const fs::path& journalFolder)
{
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(journalFolder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".part")
            entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        std::string recorded;
        {
            std::ifstream in(entry, std::ios::binary);
            std::getline(in, recorded, '\0');
        }
        const fs::path part(recorded);
        bool held = false;
        if (!recorded.empty() && !fs::exists(part, ec) && recentlyWritten(entry)) {
            held = true; // a writer of another running copy that has not made its part yet
        } else if (!recorded.empty() && isExportFolderName(part)) {
            // Removed only under its lock, so a live export of another running copy keeps it.
            StagingRule rule;
            rule.prefix = ".";
            StagingFolder::removeIfAbandoned(part, rule);
            held = fs::exists(fs::symlink_status(part, ec));
        } else if (!recorded.empty() && isPartName(part)) {
            const ExportDescriptor fd(::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (fd.get() >= 0) {
                held = ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
                if (!held)
                    ::unlink(part.c_str());
            }
        }
        if (!held)
            fs::remove(entry, ec);
    }
}

} // namespace quor::platform
