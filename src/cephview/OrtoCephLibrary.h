// SPDX-License-Identifier: LicenseRef-Quor
// The library of imported cephalograms: "library.json", entry ids, and which ceph
// workspace holds which entry.
#pragma once

#include "ceph/CephImageSource.h"
#include "ceph/OrtoCephLibraryIndex.h"
#include "cephview/CephImport.h"
#include "core/Uuid.h"

#include <QtCore/QObject>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quor::ceph {
class CephPointsStore;
class CephSourceStore;
} // namespace quor::ceph

namespace quor::cephview {

/// Why a library operation failed, with the sentence the user sees. `source` passes
/// the image-source store's error on; `fileSystem` is a folder, backup or write that
/// failed.
struct OrtoCephLibraryError {
    enum class Kind { damagedIndex, missingEntry, emptyTitle, alreadyOpen, source, fileSystem };
    Kind kind = Kind::damagedIndex;
    ceph::CephImageSourceError sourceError{ceph::CephImageSourceError::Kind::unableToSave, {}};
    std::string message() const;
    bool operator==(const OrtoCephLibraryError&) const = default;
};

/// The ceph image library. The index lists the entries; each entry's picture, record
/// and markup live in the image-source and markup stores under the entry id. Every
/// operation reads the index again (under a lock on its folder, so two running copies
/// of the program lose no change), checks it, and writes it atomically after copying
/// the old file to ".backup". A damaged index is never moved or rewritten: `loadError`
/// holds its message and every change fails with `damagedIndex` until it reads again.
/// Claims (which workspace owner holds which entry) live in memory only. Observers
/// hear `entriesChanged` and `loadErrorChanged` only on a real change. Main thread.
class OrtoCephLibrary : public QObject {
    Q_OBJECT
public:
    using Entry = ceph::OrtoCephLibraryEntry;
    using MakeID = std::function<std::string()>;
    template <typename T> using Result = std::expected<T, OrtoCephLibraryError>;

    /// Reads the index at once (a failure only sets `loadError`).
    OrtoCephLibrary(std::filesystem::path indexURL, ceph::CephSourceStore& sources, ceph::CephPointsStore& markups,
                    MakeID makeID = ceph::makeOrtoCephLibraryID, QObject* parent = nullptr);
    /// The process-wide library under "<Application Support>/orto-ceph-library/library.json".
    static OrtoCephLibrary& shared();

    const std::vector<Entry>& entries() const { return m_entries; }
    const std::optional<std::string>& loadError() const { return m_loadError; }
    const std::filesystem::path& indexURL() const { return m_indexURL; }
    const std::vector<ceph::OrtoCephLibraryMigration>& migrations() const { return m_migrations; }
    const std::vector<std::string>& deletedIDs() const { return m_deletedIDs; }

    Result<void> reload();
    Result<Entry> importImage(const CephImportedImage& image, std::string_view fileName);
    /// The entry made from the imported picture in `sourceKey`'s folder (made on the
    /// first request, found again on later ones); none when there is no imported
    /// picture there or its entry was deleted.
    Result<std::optional<Entry>> adoptStudySource(std::string_view sourceKey);
    Result<void> rename(std::string_view id, std::string_view title);
    /// Removes the entry, its picture and every markup file of its key prefix.
    Result<void> remove(std::string_view id);
    Result<void> claimEntry(std::string_view id, const core::Uuid& owner);
    void releaseClaims(const core::Uuid& owner);
    std::optional<core::Uuid> ownerOf(std::string_view id) const;

signals:
    void entriesChanged();
    void loadErrorChanged();

private:
    Result<void> readLocked();
    Result<void> writeIndex(std::vector<Entry> entries, std::vector<ceph::OrtoCephLibraryMigration> migrations,
                            std::vector<std::string> deletedIDs);
    Result<std::string> makeUniqueID() const;
    void publish(std::vector<Entry> entries, std::vector<ceph::OrtoCephLibraryMigration> migrations,
                 std::vector<std::string> deletedIDs);
    void setLoadError(std::optional<std::string> error);
    void removeSource(std::string_view id);
    template <typename Operation> auto underLock(Operation&& operation) -> decltype(operation());

    std::filesystem::path m_indexURL;
    ceph::CephSourceStore& m_sources;
    ceph::CephPointsStore& m_markups;
    MakeID m_makeID;
    std::vector<Entry> m_entries;
    std::optional<std::string> m_loadError;
    std::vector<ceph::OrtoCephLibraryMigration> m_migrations;
    std::vector<std::string> m_deletedIDs;
    std::map<std::string, core::Uuid, std::less<>> m_editorOwners;
};

} // namespace quor::cephview
