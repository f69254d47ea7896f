// SPDX-License-Identifier: LicenseRef-Quor
// The store's import: preparation on the thread pool, then the checks and the move into place.
#include "scanlibrary/ScanLibraryStore.h"

#include "archive/FileErrorText.h"
#include "scanlibrary/ScanLibraryError.h"
#include "scanlibrary/ScanLibraryStoreBackground.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace fs = std::filesystem;

namespace quor::scanlibrary {

// Runs scan imports one at a time, from request to opened scan. `importScan` starts at once or
// queues, `startImport` prepares the files on a worker, and `finishImport` runs back in the store
// to check for duplicates, publish the folder, write the index and open the scan. The loading flag
// links the steps: while it is set new requests wait, and clearing it schedules the next one. An
// import whose scan cannot be opened is withdrawn through `deleteScan`.
void ScanLibraryStore::importScan(const fs::path& source, bool allowDuplicate, std::optional<std::string> preferredTitle,
                                  std::function<void()> finished)
{
    QueuedImport import{source, allowDuplicate, std::move(preferredTitle), std::move(finished)};
    // A scan dropped while another loads waits for it instead of being lost; one asked
    // while others wait goes behind them.
    if (m_isLoading || !m_queuedImports.empty()) {
        m_queuedImports.push_back(std::move(import));
        scheduleQueuedImport();
        return;
    }
    startImport(std::move(import));
}

void ScanLibraryStore::scheduleQueuedImport()
{
    // Returning while a load runs loses nothing, because `setLoading(false)` calls this again. The
    // scheduled flag keeps two timers from being pending for one queue.
    if (m_isLoading || m_queuedImports.empty() || m_queuedImportScheduled)
        return;
    m_queuedImportScheduled = true;
    // The zero timer starts the import from the event loop, so the call that cleared the loading
    // flag, including its `finished` callback, returns before `startImport` resets the error and
    // message.
    QTimer::singleShot(0, this, [this] {
        m_queuedImportScheduled = false;
        if (m_isLoading || m_queuedImports.empty())
            return; // an opening came first; its end schedules again
        QueuedImport next = std::move(m_queuedImports.front());
        m_queuedImports.pop_front();
        startImport(std::move(next));
    });
}

// Sets the loading flag before any work is handed over, so a request made from now on is queued
// instead of running beside this one.
void ScanLibraryStore::startImport(QueuedImport import)
{
    const fs::path source = std::move(import.source);
    const bool allowDuplicate = import.allowDuplicate;
    const std::optional<std::string> preferredTitle = std::move(import.preferredTitle);
    std::function<void()> finished = std::move(import.finished);
    setLoading(true);
    setLoadingMessage("Загрузка скана…");
    setLastError(std::nullopt);
    // Held weakly so that a worker still running does not keep the mailbox alive; once the store
    // has let go of it, `lock` yields null and the text is dropped.
    std::weak_ptr<library::MainThreadMailbox> mailbox = m_mailbox;
    // Progress texts come from the worker; they reach the store only while it lives.
    const auto status = [mailbox, this](const std::string& text) {
        if (const auto box = mailbox.lock())
            box->post([this, text] { setLoadingMessage(text); });
    };
    // Everything the worker needs is copied into the closure, and `libraryRoot()` is evaluated
    // here, so the preparation never reads the store's fields from another thread.
    inBackground(
        [source, root = libraryRoot(), preferredTitle, status] { return prepareScanImport(source, root, preferredTitle, status); },
        [this, source, allowDuplicate, finished = std::move(finished)](
            desktop::BackgroundResult<std::expected<PreparedScan, std::string>> prepared) {
            // A job that threw and a preparation that returned an error sentence are folded into
            // one `expected`, so `finishImport` has a single failure path.
            finishImport(prepared ? std::move(*prepared) : std::unexpected(prepared.error().message()), source,
                         allowDuplicate, finished);
        });
}

void ScanLibraryStore::finishImport(std::expected<PreparedScan, std::string> prepared, const fs::path& source,
                                    bool allowDuplicate, std::function<void()> finished)
{
    // The error is set before loading ends, so a slot on `isLoadingChanged` already sees why the
    // import stopped.
    const auto fail = [this, &finished](std::string message) {
        setLastError(std::move(message));
        setLoading(false);
        if (finished)
            finished();
    };
    if (!prepared)
        return fail(prepared.error());
    const scans::ScanRecord& record = prepared->record;
    const fs::path work = prepared->temporaryFolder;
    std::error_code ignored;
    // Duplicates are found by content hash, so the same files under another title or folder name
    // still match.
    const auto same = std::ranges::find(m_records, record.contentHash, &scans::ScanRecord::contentHash);
    if (same != m_records.end() && !allowDuplicate) {
        m_pendingDuplicate = *same;
        // The source path is kept because the work folder is deleted just below; if the user
        // accepts the duplicate, `importPendingDuplicate` prepares it again from here.
        m_pendingDuplicateURL = source;
        emit pendingDuplicateChanged();
        fs::remove_all(work, ignored);
        setLoading(false);
        if (finished)
            finished();
        return;
    }
    const fs::path destination = libraryRoot() / record.folderName;
    // `symlink_status` does not follow links, so even a dangling link with this name counts as an
    // occupied destination.
    if (fs::exists(fs::symlink_status(destination, ignored))) {
        fs::remove_all(work, ignored);
        return fail(ScanLibraryError{ScanLibraryError::Kind::incompleteImport, "папка назначения уже существует"}.message());
    }
    if (const std::error_code moved = prepared->workFolder->publish(destination)) {
        fs::remove_all(work, ignored); // nothing of a failed move is left for the user to find
        return fail("Не удалось перенести скан в библиотеку: " + archive::describeFileError(moved) + ".");
    }
    // The new list is built in a copy, and `m_records` changes only after the index is written; a
    // failed write leaves memory as it was.
    std::vector<scans::ScanRecord> records = m_records;
    records.push_back(record);
    scans::sortInRecordOrder(records);
    if (const auto written = writeRecords(records); !written) {
        // The published folder has to go too: its "scan.json" would make the next load list a scan
        // whose import was reported as failed.
        fs::remove_all(destination, ignored);
        return fail(written.error());
    }
    // Both values are read before the new scan overwrites them, since `withdrawImport` needs them
    // to restore the earlier state.
    const std::optional<core::Uuid> previousSelection = m_selectedRecordID;
    const bool previousWarning = m_pendingSingleModelWarning;
    setRecords(std::move(records));
    setSelectedRecordID(record.id);
    setPendingSingleModelWarning(record.kind == scans::ScanRecordKind::nativeMesh && record.models.size() == 1);
    const std::uint64_t opening = m_openRequest + 1; // the request number openScan is about to take
    openScan(record, [this, record, opening, previousSelection, previousWarning, finished] {
        // A model no reader understands would make a scan that never opens: the import
        // is taken back, and the scan open before stays open and selected.
        const bool opened = m_session && m_session->record().id == record.id;
        // Withdraws only if this opening is still the latest. With `m_openRequest` at 7, `opening`
        // is 8; a click on another scan meanwhile makes it 9, the comparison fails and the import
        // stays.
        if (opening == m_openRequest && !opened && m_lastError)
            withdrawImport(record, previousSelection, previousWarning);
        setLoading(false);
        if (finished)
            finished();
    });
}

void ScanLibraryStore::setPendingSingleModelWarning(bool warn)
{
    if (warn == m_pendingSingleModelWarning)
        return;
    m_pendingSingleModelWarning = warn;
    emit pendingSingleModelWarningChanged();
}

// Requires `m_lastError` to be set, which the caller checks, because it is dereferenced at once.
void ScanLibraryStore::withdrawImport(const scans::ScanRecord& record, std::optional<core::Uuid> previousSelection,
                                      bool previousWarning)
{
    const std::string reason = *m_lastError;
    // Must come before `deleteScan`, which clears the selection and the session when the deleted
    // record is the selected one. With the earlier selection back, the session that was open
    // survives.
    setSelectedRecordID(std::move(previousSelection));
    setPendingSingleModelWarning(previousWarning);
    if (const auto removed = deleteScan(record); !removed) {
        // When the removal fails as well, the user gets both sentences, the opening error first.
        setLastError(reason + " " + removed.error());
        return;
    }
    setLastError(reason);
}

void ScanLibraryStore::importPendingDuplicate(std::function<void()> finished)
{
    if (!m_pendingDuplicateURL) {
        if (finished)
            finished();
        return;
    }
    // Copied before `clearPendingDuplicate` resets the field it comes from.
    const fs::path source = *m_pendingDuplicateURL;
    clearPendingDuplicate();
    importScan(source, true, std::nullopt, std::move(finished));
}

} // namespace quor::scanlibrary
