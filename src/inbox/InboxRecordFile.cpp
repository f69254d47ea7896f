// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxRecordFile.h"

#include "planning/PersistenceNotices.h"
#include "planning/StoreFolder.h"
#include "platform/Log.h"

#include <sys/stat.h>

namespace quor::inbox {

namespace fs = std::filesystem;

// Keeps one JSON record on disk in step with other running copies of the program. Both read and
// update create the folder, take its lock and go through loadLocked, and the lock object lives to
// the end of the method, so in update the load, merge and save form one step. A stamp of the file
// is remembered after a load or save, and changedOnDisk compares it with the disk without taking
// the lock.
InboxRecordFile::InboxRecordFile(fs::path file, std::uint64_t sizeLimit, core::JsonStore::Accepts accepts)
    : m_file(std::move(file)), m_sizeLimit(sizeLimit), m_accepts(std::move(accepts))
{
}

std::optional<InboxRecordFile::Stamp> InboxRecordFile::stamp() const
{
    struct stat info {};
    if (::stat(m_file.c_str(), &info) != 0)
        return std::nullopt;
    // A file swapped in by a rename has another inode, so it is noticed even at equal size and
    // time. A time of 5 s and 7 ns becomes 5000000007.
    return Stamp{static_cast<std::uintmax_t>(info.st_dev), static_cast<std::uintmax_t>(info.st_ino),
                 static_cast<std::intmax_t>(info.st_size),
                 static_cast<std::intmax_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool InboxRecordFile::changedOnDisk() const
{
    // The outer optional is empty until a load gets through; the inner one is empty when stat
    // found no file, so a file that is still missing counts as unchanged.
    return !m_seen || *m_seen != stamp();
}

std::optional<nlohmann::json> InboxRecordFile::loadLocked()
{
    const auto loaded = core::JsonStore::load(m_file, m_sizeLimit, m_accepts);
    if (!loaded) {
        platform::Log::tools().error("Входящие: " + loaded.error().message());
        // m_seen stays untouched here, and update stops before its save.
        if (loaded.error().kind == core::JsonStoreError::Kind::readFailed)
            return std::nullopt;
        // Neither the file nor its backup decodes: the file was set aside, the record starts anew.
        planning::PersistenceNotices::shared().post(loaded.error().message());
        m_seen = stamp();
        return nlohmann::json();
    }
    m_seen = stamp();
    if (!*loaded)
        return nlohmann::json();
    if ((*loaded)->restoredFromBackup)
        planning::PersistenceNotices::shared().post("Файл «" + m_file.filename().string() +
                                                    "» был повреждён. Quor открыл его последнюю резервную копию.");
    return std::move((*loaded)->value);
}

std::optional<nlohmann::json> InboxRecordFile::read()
{
    std::error_code error;
    fs::create_directories(m_file.parent_path(), error);
    const auto lock = planning::lockStoreFolder(m_file.parent_path());
    if (!lock)
        return std::nullopt;
    return loadLocked();
}

bool InboxRecordFile::update(const Merge& merge)
{
    std::error_code error;
    fs::create_directories(m_file.parent_path(), error);
    const auto lock = planning::lockStoreFolder(m_file.parent_path());
    if (!lock)
        return false;
    const std::optional<nlohmann::json> stored = loadLocked();
    if (!stored)
        return false;
    const std::optional<nlohmann::json> merged = merge(*stored);
    if (!merged)
        return true;
    const auto saved = core::JsonStore::save(m_file, *merged, m_sizeLimit, m_accepts);
    // Taken while the lock is still held, so that our own write is not reported as a change by
    // another copy.
    m_seen = stamp();
    if (!saved)
        platform::Log::tools().error("Входящие: " + saved.error().message());
    return saved.has_value();
}

} // namespace quor::inbox
