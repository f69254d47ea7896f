// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephLibrary.h"

#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceStore.h"
#include "ceph/OrtoCephAnalysis.h"
#include "cephview/CephSourcePictures.h"
#include "core/JsonStore.h"
#include "planning/SessionSnapshot.h"
#include "platform/AppPaths.h"
#include "platform/FolderLock.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quor::cephview {
namespace fs = std::filesystem;
namespace {

using ceph::OrtoCephLibraryIndex;
using ceph::OrtoCephLibraryMigration;
using Error = OrtoCephLibraryError;
using LibraryKind = OrtoCephLibraryError::Kind;

// 16 MiB. The size is checked before reading, so an oversized file is never loaded into memory.
constexpr std::uintmax_t kIndexSizeLimit = 16ULL << 20;

std::unexpected<Error> libraryFailure(LibraryKind kind) { return std::unexpected(Error{kind, {}}); }

std::unexpected<Error> failSource(const ceph::CephImageSourceError& error)
{
    return std::unexpected(Error{LibraryKind::source, error});
}

/// The index file's bytes; none when it cannot be read or is too large to be one.
std::optional<std::string> readIndexBytes(const fs::path& file)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error || size > kIndexSizeLimit || !fs::is_regular_file(file, error))
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Catches a file that could not be opened: the stream then has its fail bit set but not the
    // end-of-file bit.
    if (!in.good() && !in.eof())
        return std::nullopt;
    return bytes.str();
}

} // namespace

std::string OrtoCephLibraryError::message() const
{
    switch (kind) {
    case LibraryKind::damagedIndex:
        return "Не удалось прочитать библиотеку ТРГ. Сохранённые снимки и список не изменены.";
    case LibraryKind::missingEntry:
        return "Снимок больше не находится в библиотеке ТРГ.";
    case LibraryKind::emptyTitle:
        return "Введите название снимка.";
    case LibraryKind::alreadyOpen:
        return "Этот снимок уже открыт в другом окне или вкладке. Закройте его там, чтобы продолжить работу здесь.";
    case LibraryKind::source:
        return sourceError.message();
    case LibraryKind::fileSystem:
        return "Не удалось сохранить библиотеку ТРГ. Проверьте свободное место и доступ к диску.";
    }
    return {};
}

// Reads the index at once. The result can be dropped because a damaged index is already noted
// through setLoadError, where the screens can find it.
OrtoCephLibrary::OrtoCephLibrary(fs::path indexURL, ceph::CephSourceStore& sources, ceph::CephPointsStore& markups,
                                 MakeID makeID, QObject* parent)
    : QObject(parent), m_indexURL(std::move(indexURL)), m_sources(sources), m_markups(markups),
      m_makeID(std::move(makeID))
{
    (void)reload();
}

OrtoCephLibrary& OrtoCephLibrary::shared()
{
    // Created on first use and never deleted, so it does not depend on the order in which static
    // objects are destroyed at exit.
    static OrtoCephLibrary* library =
        new OrtoCephLibrary(platform::AppPaths::applicationSupportFolder() / "orto-ceph-library" / "library.json",
                            ceph::CephSourceStore::shared(), ceph::CephPointsStore::shared());
    return *library;
}

// Runs `operation` with the lock held until its result is ready. Operations call readLocked and
// writeIndex, not reload, which would ask for the same lock again.
template <typename Operation> auto OrtoCephLibrary::underLock(Operation&& operation) -> decltype(operation())
{
    // Every read-check-write runs under a lock on the index folder: another running
    // copy of the program waits instead of overwriting a change it has not read.
    const fs::path folder = m_indexURL.parent_path();
    std::error_code error;
    // The folder has to exist before it can be locked.
    fs::create_directories(folder, error);
    auto lock = platform::FolderLock::acquire(folder, std::chrono::seconds(10));
    // Without an index file a failed lock is passed over, so that reading a library not yet
    // created gives an empty list instead of an error.
    if (!lock && fs::exists(m_indexURL, error))
        return libraryFailure(LibraryKind::fileSystem);
    return operation();
}

auto OrtoCephLibrary::reload() -> Result<void>
{
    return underLock([&] { return readLocked(); });
}

// Expects the caller to have come through underLock. The changing operations and claimEntry start
// with it, so that they work on the list as it is on disk now.
auto OrtoCephLibrary::readLocked() -> Result<void>
{
    std::error_code error;
    OrtoCephLibraryIndex index;
    // A failed existence check counts as a present file. Taking it for a missing one would publish
    // an empty library, and the next write would replace the real list.
    if (fs::exists(m_indexURL, error) || error) {
        const auto bytes = readIndexBytes(m_indexURL);
        const auto decoded = bytes ? OrtoCephLibraryIndex::decode(*bytes) : std::nullopt;
        // Returns before anything is published: the entries from the last good read stay in
        // memory, and the operation that asked stops before it can write over the damaged file.
        if (!decoded || !decoded->isValid()) {
            setLoadError(Error{LibraryKind::damagedIndex, {}}.message());
            return libraryFailure(LibraryKind::damagedIndex);
        }
        index = *decoded;
    }
    publish(std::move(index.entries), std::move(index.migrations), std::move(index.deletedIDs));
    // Comes after publish because it compares with the new m_entries: a claim ends when its entry
    // has gone from the index, perhaps removed by another running copy.
    std::erase_if(m_editorOwners, [&](const auto& claim) {
        return std::ranges::find(m_entries, claim.first, &Entry::id) == m_entries.end();
    });
    setLoadError(std::nullopt);
    // A removal that failed before is tried again on every read.
    for (const std::string& id : std::vector<std::string>(m_deletedIDs))
        removeSource(id);
    return {};
}

// Takes the complete new state. Memory changes only after the file is written, so a failure at any
// step leaves the published lists as they were.
auto OrtoCephLibrary::writeIndex(std::vector<Entry> entries, std::vector<OrtoCephLibraryMigration> migrations,
                                 std::vector<std::string> deletedIDs) -> Result<void>
{
    const OrtoCephLibraryIndex index{1, std::move(entries), std::move(migrations), std::move(deletedIDs)};
    // The same test that readLocked applies, made before the existing file is touched.
    if (!index.isValid())
        return libraryFailure(LibraryKind::damagedIndex);
    std::error_code error;
    fs::create_directories(m_indexURL.parent_path(), error);
    if (error)
        return libraryFailure(LibraryKind::fileSystem);
    if (planning::backupBeforeOverwrite(m_indexURL))
        return libraryFailure(LibraryKind::fileSystem);
    if (!core::JsonStore::writeAtomically(m_indexURL, index.encode()))
        return libraryFailure(LibraryKind::fileSystem);
    // Taken from `index`, since the parameters were moved into it above.
    publish(index.entries, index.migrations, index.deletedIDs);
    setLoadError(std::nullopt);
    return {};
}

void OrtoCephLibrary::publish(std::vector<Entry> entries, std::vector<OrtoCephLibraryMigration> migrations,
                              std::vector<std::string> deletedIDs)
{
    // Sorted before the comparison below, so that a mere difference in order is not reported as a
    // change.
    ceph::sortOrtoCephLibraryEntries(entries);
    // Both lists are replaced before the early return, because they can change while the entries
    // stay equal, and before the signal, so that its receivers find them up to date.
    m_migrations = std::move(migrations);
    m_deletedIDs = std::move(deletedIDs);
    if (entries == m_entries)
        return;
    m_entries = std::move(entries);
    emit entriesChanged();
}

void OrtoCephLibrary::setLoadError(std::optional<std::string> error)
{
    // Successful reads and writes clear the error each time; this check keeps them from sending a
    // signal when there was none.
    if (error == m_loadError)
        return;
    m_loadError = std::move(error);
    emit loadErrorChanged();
}

// Makes one attempt and fails if the identifier is invalid or taken. It needs current lists, so
// callers run readLocked first.
auto OrtoCephLibrary::makeUniqueID() const -> Result<std::string>
{
    std::string id = m_makeID ? m_makeID() : std::string();
    const auto folder = m_sources.cephSourceFolder(id);
    std::error_code error;
    // Deleted identifiers count as taken because readLocked removes their files on every read, and
    // a new entry under such a name would lose its picture.
    const bool taken = std::ranges::find(m_entries, id, &Entry::id) != m_entries.end() ||
                       std::ranges::find(m_deletedIDs, id) != m_deletedIDs.end() || !folder ||
                       fs::exists(*folder, error);
    if (!ceph::isValidOrtoCephLibraryID(id) || taken)
        return failSource({ceph::CephImageSourceError::Kind::unableToSave, {}});
    return id;
}

// Used both to undo a failed import and to finish a deletion. It reports no failure; for
// identifiers in m_deletedIDs the next read tries again.
void OrtoCephLibrary::removeSource(std::string_view id)
{
    (void)m_sources.removeCephSource(id);
    // Every markup file of the entry goes too, also one a late save wrote after its
    // source record was gone: the keys of an entry's markup begin with "<id>__trg__".
    const auto folder = m_markups.directory();
    if (!folder)
        return;
    // The separator belongs to the prefix: without it, removing "ab" would also match the files of
    // "abc".
    const std::string prefix = std::string(id) + "__trg__";
    std::error_code error;
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(prefix))
            fs::remove(it->path(), error);
}

auto OrtoCephLibrary::importImage(const CephImportedImage& image, std::string_view fileName) -> Result<Entry>
{
    return underLock([&]() -> Result<Entry> {
        if (auto read = readLocked(); !read)
            return std::unexpected(read.error());
        const auto id = makeUniqueID();
        if (!id)
            return std::unexpected(id.error());
        const Entry entry{*id, ceph::ortoCephTitleFromOriginalName(fileName), std::string(fileName),
                          ceph::secondsSince2001(std::chrono::system_clock::now())};
        // The picture is stored before the index names it, so a listed entry has its source in
        // place. If either step fails, removeSource clears what was stored.
        if (auto stored = storeImportedCephSource(m_sources, image, fileName, *id); !stored) {
            removeSource(*id);
            return failSource(stored.error());
        }
        // Works on a copy; m_entries itself changes only in publish, once the write has succeeded.
        std::vector<Entry> entries = m_entries;
        entries.push_back(entry);
        if (auto written = writeIndex(std::move(entries), m_migrations, m_deletedIDs); !written) {
            removeSource(*id);
            return std::unexpected(written.error());
        }
        return entry;
    });
}

auto OrtoCephLibrary::adoptStudySource(std::string_view sourceKey) -> Result<std::optional<Entry>>
{
    return underLock([&]() -> Result<std::optional<Entry>> {
        if (auto read = readLocked(); !read)
            return std::unexpected(read.error());
        const auto record = m_sources.readCephSourceRecord(sourceKey);
        // A study without an imported picture has nothing to adopt, which is an empty result and
        // not an error.
        if (!record || record->kind != ceph::CephSourceKind::imported)
            return std::nullopt;
        // Both the scope and the source identifier must match, so a study whose picture was
        // replaced by one with another identifier is adopted anew.
        const auto adopted = std::ranges::find_if(m_migrations, [&](const OrtoCephLibraryMigration& m) {
            return m.scope == sourceKey && m.sourceID == record->sourceID;
        });
        if (adopted != m_migrations.end()) {
            const auto entry = std::ranges::find(m_entries, adopted->entryID, &Entry::id);
            // Adopted earlier but since removed from the library: the result is empty, so opening
            // the study again does not bring back a deleted entry.
            return entry == m_entries.end() ? std::nullopt : std::optional(*entry);
        }
        const auto id = makeUniqueID();
        if (!id)
            return std::unexpected(id.error());
        const std::string originalName = record->originalName.value_or("ТРГ");
        const Entry entry{*id, ceph::ortoCephTitleFromOriginalName(originalName), originalName,
                          ceph::secondsSince2001(std::chrono::system_clock::now())};
        if (auto copied = copyCephSource(m_sources, sourceKey, *id); !copied) {
            removeSource(*id);
            return failSource(copied.error());
        }
        std::vector<Entry> entries = m_entries;
        entries.push_back(entry);
        std::vector<OrtoCephLibraryMigration> migrations = m_migrations;
        // Goes into the same write as the entry. If the entry were saved alone, the next call
        // would not recognise the study and would add a second copy.
        migrations.push_back({std::string(sourceKey), record->sourceID, *id});
        if (auto written = writeIndex(std::move(entries), std::move(migrations), m_deletedIDs); !written) {
            removeSource(*id);
            return std::unexpected(written.error());
        }
        return entry;
    });
}

auto OrtoCephLibrary::rename(std::string_view id, std::string_view title) -> Result<void>
{
    return underLock([&]() -> Result<void> {
        if (auto read = readLocked(); !read)
            return read;
        const std::string trimmed = ceph::cephTrimmedTitle(title);
        if (trimmed.empty())
            return libraryFailure(LibraryKind::emptyTitle);
        std::vector<Entry> entries = m_entries;
        // Searched in the copy, since the title is changed through this iterator and must not
        // reach m_entries if the write fails.
        const auto entry = std::ranges::find(entries, id, &Entry::id);
        if (entry == entries.end())
            return libraryFailure(LibraryKind::missingEntry);
        entry->title = trimmed;
        return writeIndex(std::move(entries), m_migrations, m_deletedIDs);
    });
}

auto OrtoCephLibrary::remove(std::string_view id) -> Result<void>
{
    return underLock([&]() -> Result<void> {
        if (auto read = readLocked(); !read)
            return read;
        std::vector<Entry> entries = m_entries;
        if (std::erase_if(entries, [&](const Entry& e) { return e.id == id; }) == 0)
            return libraryFailure(LibraryKind::missingEntry);
        std::vector<std::string> deleted = m_deletedIDs;
        deleted.emplace_back(id);
        // The opposite order to an import: the index first drops the entry and notes its
        // identifier as deleted, then the files go. If the program stops in between, the next read
        // finishes the removal.
        if (auto written = writeIndex(std::move(entries), m_migrations, std::move(deleted)); !written)
            return written;
        // Only after the write, so that a failed removal leaves the open editor its claim.
        if (const auto claim = m_editorOwners.find(id); claim != m_editorOwners.end())
            m_editorOwners.erase(claim);
        removeSource(id);
        return {};
    });
}

// Gives `owner` the entry for editing. Claiming an entry it already holds succeeds again.
auto OrtoCephLibrary::claimEntry(std::string_view id, const core::Uuid& owner) -> Result<void>
{
    return underLock([&]() -> Result<void> {
        if (auto read = readLocked(); !read)
            return read;
        if (std::ranges::find(m_entries, id, &Entry::id) == m_entries.end())
            return libraryFailure(LibraryKind::missingEntry);
        if (const auto holder = m_editorOwners.find(id); holder != m_editorOwners.end() && holder->second != owner)
            return libraryFailure(LibraryKind::alreadyOpen);
        // An owner holds one entry at a time. Its earlier claim is dropped only after the checks
        // above, so a refused request leaves that claim in force.
        std::erase_if(m_editorOwners, [&](const auto& claim) { return claim.second == owner; });
        m_editorOwners.emplace(std::string(id), owner);
        return {};
    });
}

// Claims are kept in memory and not in the index, so letting them go needs neither the lock nor a
// read.
void OrtoCephLibrary::releaseClaims(const core::Uuid& owner)
{
    std::erase_if(m_editorOwners, [&](const auto& claim) { return claim.second == owner; });
}

std::optional<core::Uuid> OrtoCephLibrary::ownerOf(std::string_view id) const
{
    const auto claim = m_editorOwners.find(id);
    return claim == m_editorOwners.end() ? std::nullopt : std::optional(claim->second);
}

} // namespace quor::cephview
