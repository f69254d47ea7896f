// SPDX-License-Identifier: LicenseRef-Quor
// The observable scan library: records, selection, the open scan and the loading state.
#pragma once

#include "scanlibrary/ScanImport.h"
#include "scanlibrary/ScanSession.h"
#include "scans/IOSContourModel.h"
#include "scans/ScanModelRole.h"
#include "scans/ScanRecord.h"

#include <QtCore/QObject>

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quor::library {
class MainThreadMailbox;
}

namespace quor::scanlibrary {

struct ScanOpening;

/// A change of the open scan that could not be written to the library: what it was, as the
/// alert's title ("Не удалось сохранить роль модели"), and why, in the store's sentence.
struct ScanSaveFailure {
    std::string title;
    std::string reason;
    bool operator==(const ScanSaveFailure&) const = default;
};

/// The scan library of the running program. Main thread only; file work (reading
/// meshes, copying and hashing an import, extracting exocad meshes) runs on the
/// thread pool and comes back with a request number, so only the latest opening is
/// published. Every change of the record list is written to "index.json" before
/// memory changes, so the file and memory never disagree.
class ScanLibraryStore : public QObject {
    Q_OBJECT
public:
    /// `scanDirectory` overrides the library folder (tests); nothing means
    /// Documents/"quorviewer"/"Scans", created on demand.
    explicit ScanLibraryStore(std::optional<std::filesystem::path> scanDirectory = std::nullopt,
                              QObject* parent = nullptr);
    ~ScanLibraryStore() override;

    /// The program's one store, created on first use.
    static ScanLibraryStore& shared();

    std::filesystem::path libraryRoot() const;

    const std::vector<scans::ScanRecord>& records() const { return m_records; }
    const std::optional<core::Uuid>& selectedRecordID() const { return m_selectedRecordID; }
    std::optional<scans::ScanRecord> selectedRecord() const;
    ScanSession* currentSession() const { return m_session.get(); }
    bool isLoading() const { return m_isLoading; }
    const std::string& loadingMessage() const { return m_loadingMessage; }
    /// The last failure to import or open a scan.
    const std::optional<std::string>& lastError() const { return m_lastError; }
    void clearLastError() { setLastError(std::nullopt); }
    /// The last change of the open scan that was not saved; an opening is not at fault.
    const std::optional<ScanSaveFailure>& saveFailure() const { return m_saveFailure; }
    void clearSaveFailure() { setSaveFailure(std::nullopt); }
    const std::optional<scans::ScanRecord>& pendingDuplicate() const { return m_pendingDuplicate; }
    const std::optional<std::filesystem::path>& pendingDuplicateURL() const { return m_pendingDuplicateURL; }
    void clearPendingDuplicate();
    bool pendingSingleModelWarning() const { return m_pendingSingleModelWarning; }
    /// The single-model alert was read.
    void clearPendingSingleModelWarning();
    /// A sentence about the library itself that the user must read (a recovered index).
    const std::optional<std::string>& libraryNotice() const { return m_libraryNotice; }
    void clearLibraryNotice();

    /// Opens the scan as `currentSession`; failures go to `lastError`. `finished` runs
    /// on the main thread when this opening ends (also when a later one overtook it).
    void openScan(const scans::ScanRecord& record, std::function<void()> finished = {});
    /// Imports a mesh file, folder, ZIP or RAR archive or exocad page, then opens it.
    /// Asked while an import or opening loads, it waits its turn: the imports asked
    /// meanwhile run one after another, in the order asked, once the store is idle. A
    /// duplicate of a stored scan is held back in `pendingDuplicate` unless
    /// `allowDuplicate`. `finished` runs when it all ends.
    void importScan(const std::filesystem::path& source, bool allowDuplicate = false,
                    std::optional<std::string> preferredTitle = std::nullopt, std::function<void()> finished = {});
    /// Imports the held-back duplicate after all.
    void importPendingDuplicate(std::function<void()> finished = {});

    /// Replaces the record with the same id: writes the index first and changes memory
    /// (and the session's copy) only when that worked; a failure goes to `saveFailure`
    /// under `failureTitle`, which names what was being saved.
    bool updateRecord(const scans::ScanRecord& record,
                      std::string_view failureTitle = "Не удалось сохранить изменения скана");
    /// Removes the scan's folder and record. Fails with the user's sentence: a folder
    /// name that leaves the library ("небезопасный путь"), a folder that cannot be
    /// removed, or an index that cannot be written.
    std::expected<void, std::string> deleteScan(const scans::ScanRecord& record);
    void setModelRole(const core::Uuid& modelID, scans::ScanModelRole role);
    void attachToSeries(const std::string& seriesUID, const std::string& patientName);

    // Changes of the open scan's placement, links and analysis; a failure to write goes to
    // `saveFailure`.
    bool commitRecord(const scans::ScanRecord& record, ScanSession& session, std::string_view failureTitle);
    bool saveModelTransforms(const std::set<core::Uuid>& modelIDs);
    bool applyUnitScale(float factor);
    bool restoreOriginalTransforms();
    /// Stores the role's registration in the selected record's link to the series; false
    /// when there is no such link or the index could not be written.
    bool updateAttachmentTransform(const std::string& seriesUID, scans::ScanModelRole role,
                                   std::optional<scans::TransformArray> transform);
    void saveOrthodonticAnalysis();
    /// The models of the scan registered last onto the series, read in the background;
    /// `done` gets an empty list when there is none or the record changed meanwhile.
    void contourModels(const std::string& seriesUID, std::function<void(std::vector<scans::IOSContourModel>)> done);

    /// The scan viewer's cache folder (created); `clearWorkFolder` empties it. The
    /// clearing refuses a folder that is empty or relative.
    std::filesystem::path workFolder() const;
    void clearWorkFolder();

signals:
    void recordsChanged();
    void selectedRecordIDChanged();
    void currentSessionChanged();
    void isLoadingChanged();
    void loadingMessageChanged();
    void lastErrorChanged();
    void saveFailureChanged();
    void pendingDuplicateChanged();
    void pendingSingleModelWarningChanged();
    void libraryNoticeChanged();

private:
    void loadIndex();
    std::expected<void, std::string> writeRecords(const std::vector<scans::ScanRecord>& records);
    /// Writes the index; a failure becomes `saveFailure` under `failureTitle`.
    bool saveRecords(const std::vector<scans::ScanRecord>& records, std::string_view failureTitle);
    void setRecords(std::vector<scans::ScanRecord> records);
    void setSelectedRecordID(std::optional<core::Uuid> id);
    void setSession(std::unique_ptr<ScanSession> session);
    void setLoading(bool loading);
    void setLoadingMessage(std::string message);
    void setLastError(std::optional<std::string> error);
    void setSaveFailure(std::optional<ScanSaveFailure> failure);
    void publishOpening(std::uint64_t request, const scans::ScanRecord& requested, ScanOpening opening);
    void finishImport(std::expected<PreparedScan, std::string> prepared, const std::filesystem::path& source,
                      bool allowDuplicate, std::function<void()> finished);
    /// Takes back an import whose first opening failed: its folder and record go, the
    /// selection returns to what it was, and `lastError` keeps the reason.
    void withdrawImport(const scans::ScanRecord& record, std::optional<core::Uuid> previousSelection,
                        bool previousWarning);
    void setPendingSingleModelWarning(bool warn);
    /// An import asked while the store was loading.
    struct QueuedImport {
        std::filesystem::path source;
        bool allowDuplicate = false;
        std::optional<std::string> preferredTitle;
        std::function<void()> finished;
    };
    void startImport(QueuedImport import);
    /// Starts the first waiting import once nothing loads (from the event loop, so the
    /// `finished` of what just ended runs first).
    void scheduleQueuedImport();
    /// Runs `work` on the thread pool and `done` with its result, or the failure when it
    /// threw (`desktop::BackgroundResult`), on the main thread, unless the store is gone by then.
    template <typename Work, typename Done>
    void inBackground(Work work, Done done);
    std::optional<std::filesystem::path> scanFolder(const scans::ScanRecord& record) const;

    std::optional<std::filesystem::path> m_scanDirectory;
    std::vector<scans::ScanRecord> m_records;
    std::optional<core::Uuid> m_selectedRecordID;
    std::unique_ptr<ScanSession> m_session;
    bool m_isLoading = false;
    std::string m_loadingMessage;
    std::optional<std::string> m_lastError;
    std::optional<ScanSaveFailure> m_saveFailure;
    std::optional<scans::ScanRecord> m_pendingDuplicate;
    std::optional<std::filesystem::path> m_pendingDuplicateURL;
    bool m_pendingSingleModelWarning = false;
    std::optional<std::string> m_libraryNotice;
    std::uint64_t m_openRequest = 0;
    std::deque<QueuedImport> m_queuedImports;
    bool m_queuedImportScheduled = false;
    std::shared_ptr<library::MainThreadMailbox> m_mailbox;
};

/// The records whose patient name, title or study date holds the trimmed, lower-cased
/// search text, directly or through the transliteration-tolerant name key; all records
/// for an empty search.
std::vector<scans::ScanRecord> filterScanRecords(const std::vector<scans::ScanRecord>& records, std::string_view search);

} // namespace quor::scanlibrary
