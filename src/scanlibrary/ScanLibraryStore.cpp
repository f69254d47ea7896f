// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanLibraryStore.h"

#include "archive/FileErrorText.h"
#include "core/TextCase.h"
#include "library/MainThreadMailbox.h"
#include "library/PatientNames.h"
#include "platform/AppPaths.h"
#include "platform/Log.h"
#include "scanlibrary/IOSContourStore.h"
#include "scanlibrary/ScanLibraryError.h"
#include "scanlibrary/ScanLibraryIndex.h"
#include "scanlibrary/ScanLibraryStoreBackground.h"
#include "scanlibrary/ScanOpening.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <fstream>

namespace fs = std::filesystem;

namespace quor::scanlibrary {

// Holds the list of scans, the selection and the one open session, and announces changes through
// signals. List edits are built in a copy, written to the index and only then put in memory;
// deletion is the exception, since its folder is already gone. Openings run on a worker and carry
// a request number, so that only the latest one may replace the session. The constructor reads the
// index synchronously, so the list is filled before anyone can connect. The file ends with a free
// function that filters records by search text.
ScanLibraryStore::ScanLibraryStore(std::optional<fs::path> scanDirectory, QObject* parent)
    : QObject(parent), m_scanDirectory(std::move(scanDirectory)),
      m_mailbox(std::make_shared<library::MainThreadMailbox>(this))
{
    loadIndex();
}

ScanLibraryStore::~ScanLibraryStore()
{
    // Closed before the members are destroyed, because closures still held by workers capture
    // `this`.
    m_mailbox->close();
}

ScanLibraryStore& ScanLibraryStore::shared()
{
    // The application object is the Qt parent and deletes the store, so it must exist at the first
    // call, and the reference must not be used after it is gone.
    static ScanLibraryStore* store = new ScanLibraryStore(std::nullopt, QCoreApplication::instance());
    return *store;
}

// A directory given to the constructor is returned as it is; only the default folder is created
// here.
fs::path ScanLibraryStore::libraryRoot() const
{
    if (m_scanDirectory)
        return *m_scanDirectory;
    const fs::path root = platform::AppPaths::studyLibraryFolder() / "Scans";
    std::error_code error;
    fs::create_directories(root, error);
    // The empty marker file tells macOS Spotlight not to index the folder. It is written once,
    // when it is not there yet.
    if (!fs::exists(root / ".metadata_never_index", error))
        std::ofstream(root / ".metadata_never_index").flush();
    return root;
}

std::optional<fs::path> ScanLibraryStore::scanFolder(const scans::ScanRecord& record) const
{
    // The name is appended to the library root, so it must be a single path component; otherwise
    // the result could lie outside the library.
    if (!scans::isSingleComponent(record.folderName))
        return std::nullopt;
    return libraryRoot() / record.folderName;
}

void ScanLibraryStore::loadIndex()
{
    ScanIndexLoad loaded = ScanLibraryIndex::load(libraryRoot());
    // Assigned directly, without signals, as this runs in the constructor.
    m_records = std::move(loaded.records);
    m_libraryNotice = std::move(loaded.notice);
}

// Writes the disk only; `m_records` is left to the caller, which decides how to report the
// failure.
std::expected<void, std::string> ScanLibraryStore::writeRecords(const std::vector<scans::ScanRecord>& records)
{
    auto saved = ScanLibraryIndex::save(libraryRoot(), records);
    if (!saved)
        platform::Log::tools().error("scan index not written");
    return saved;
}

// Differs from `writeRecords` in that a failure is also published as `m_saveFailure` under the
// given title.
bool ScanLibraryStore::saveRecords(const std::vector<scans::ScanRecord>& records, std::string_view failureTitle)
{
    const auto saved = writeRecords(records);
    if (!saved)
        setSaveFailure(ScanSaveFailure{std::string(failureTitle), saved.error()});
    return saved.has_value();
}

// Returns a copy, so callers can edit it and hand it to `updateRecord` without touching the list.
// An id that is no longer in the list gives nullopt, as no selection does.
std::optional<scans::ScanRecord> ScanLibraryStore::selectedRecord() const
{
    if (!m_selectedRecordID)
        return std::nullopt;
    const auto it = std::ranges::find(m_records, *m_selectedRecordID, &scans::ScanRecord::id);
    if (it == m_records.end())
        return std::nullopt;
    return *it;
}

void ScanLibraryStore::setRecords(std::vector<scans::ScanRecord> records)
{
    if (records == m_records)
        return;
    m_records = std::move(records);
    // The open session keeps its own record, so it is refreshed before the signal goes out. If the
    // list no longer holds that scan, the session keeps the record it had.
    if (m_session) {
        const auto it = std::ranges::find(m_records, m_session->record().id, &scans::ScanRecord::id);
        if (it != m_records.end())
            m_session->setRecord(*it);
    }
    emit recordsChanged();
}

void ScanLibraryStore::setSelectedRecordID(std::optional<core::Uuid> id)
{
    if (id == m_selectedRecordID)
        return;
    m_selectedRecordID = id;
    emit selectedRecordIDChanged();
}

void ScanLibraryStore::setSession(std::unique_ptr<ScanSession> session)
{
    // Going from no session to none emits nothing; any other call does, because a new session
    // object always replaces the old one.
    if (!session && !m_session)
        return;
    if (m_session)
        m_session.release()->deleteLater(); // views may still hold it until they hear the change
    m_session = std::move(session);
    emit currentSessionChanged();
}

void ScanLibraryStore::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    // Called on both changes: after `true` it returns at once, after `false` it starts the next
    // waiting import. It comes after the signal, so a slot that begins another load is respected.
    scheduleQueuedImport();
}

void ScanLibraryStore::setLoadingMessage(std::string message)
{
    if (message == m_loadingMessage)
        return;
    m_loadingMessage = std::move(message);
    emit loadingMessageChanged();
}

void ScanLibraryStore::setLastError(std::optional<std::string> error)
{
    // Repeating the same sentence emits nothing. Imports and openings reset the error at their
    // start, so the same failure twice in a row is still announced twice.
    if (error == m_lastError)
        return;
    m_lastError = std::move(error);
    emit lastErrorChanged();
}

void ScanLibraryStore::setSaveFailure(std::optional<ScanSaveFailure> failure)
{
    if (failure == m_saveFailure)
        return;
    m_saveFailure = std::move(failure);
    emit saveFailureChanged();
}

void ScanLibraryStore::clearPendingSingleModelWarning()
{
    if (!m_pendingSingleModelWarning)
        return;
    m_pendingSingleModelWarning = false;
    emit pendingSingleModelWarningChanged();
}

void ScanLibraryStore::clearPendingDuplicate()
{
    // The record and its source path form one state, so they are cleared together under one
    // signal.
    if (!m_pendingDuplicate && !m_pendingDuplicateURL)
        return;
    m_pendingDuplicate.reset();
    m_pendingDuplicateURL.reset();
    emit pendingDuplicateChanged();
}

void ScanLibraryStore::clearLibraryNotice()
{
    if (!m_libraryNotice)
        return;
    m_libraryNotice.reset();
    emit libraryNoticeChanged();
}

void ScanLibraryStore::openScan(const scans::ScanRecord& record, std::function<void()> finished)
{
    // Taking a number makes every earlier opening stale. If scan A gets 4 and scan B gets 5, A's
    // result arrives with 4, differs from 5 and does not replace the session.
    const std::uint64_t request = ++m_openRequest;
    setLoading(true);
    setLoadingMessage("Загрузка скана…");
    setLastError(std::nullopt);
    const auto folder = scanFolder(record);
    // This failure is reported synchronously: `finished` runs before `openScan` returns.
    if (!folder) {
        setLastError(ScanLibraryError{ScanLibraryError::Kind::incompleteImport, "небезопасный путь"}.message());
        setLoading(false);
        if (finished)
            finished();
        return;
    }
    // The record and folder are copied into the job, so the worker does not depend on the list,
    // which may change meanwhile.
    inBackground([record, folder = *folder] { return ScanOpener::open(record, folder); },
                 [this, request, record, finished = std::move(finished)](desktop::BackgroundResult<ScanOpening> opening) {
                     // An opening that threw opens nothing and says why.
                     if (!opening)
                         opening = ScanOpening{record, false, {}, {}, {}, std::unexpected(opening.error().message())};
                     publishOpening(request, record, std::move(*opening));
                     // Called for a stale opening as well, so a caller must check for itself
                     // whether its scan is the one now open.
                     if (finished)
                         finished();
                 });
}

void ScanLibraryStore::publishOpening(std::uint64_t request, const scans::ScanRecord& requested, ScanOpening opening)
{
    // The files were changed for this record whatever came later: keep the index in step.
    if (opening.recordChanged)
        updateRecord(opening.record, "Не удалось сохранить найденные текстуры моделей");
    if (request != m_openRequest)
        return; // a later click owns the loading state and the session
    if (!opening.models) {
        // The session and selection are not touched, so a scan that was open before stays open
        // after a failed opening.
        setLastError(opening.models.error());
    } else {
        // Looked up after `updateRecord`, which may have replaced the list. The listed record wins
        // over the one the worker returned, since it may have been edited during the opening; the
        // worker's copy serves only if the scan has left the list.
        const auto current = std::ranges::find(m_records, requested.id, &scans::ScanRecord::id);
        scans::ScanRecord record = current != m_records.end() ? *current : opening.record;
        auto session = std::make_unique<ScanSession>(std::move(record), std::move(*opening.models), opening.htmlURL,
                                                     std::move(opening.analysis));
        if (opening.analysisNotice)
            session->setStatusMessage(opening.analysisNotice);
        // Set before the selection, so slots on `selectedRecordIDChanged` already find the
        // matching session.
        setSession(std::move(session));
        setSelectedRecordID(requested.id);
    }
    setLoading(false);
}

// Returns false both for a record that is not in the list and for a failed write; only the failed
// write sets `m_saveFailure`.
bool ScanLibraryStore::updateRecord(const scans::ScanRecord& record, std::string_view failureTitle)
{
    const auto it = std::ranges::find(m_records, record.id, &scans::ScanRecord::id);
    if (it == m_records.end())
        return false;
    std::vector<scans::ScanRecord> changed = m_records;
    // The iterator belongs to `m_records`, not to the copy, so it is turned into a position: for
    // the third record the difference is 2.
    changed[static_cast<std::size_t>(it - m_records.begin())] = record;
    // The disk comes first; if the write fails, memory keeps the old record and no signal claims a
    // change.
    if (!saveRecords(changed, failureTitle))
        return false;
    setRecords(std::move(changed));
    return true;
}

std::expected<void, std::string> ScanLibraryStore::deleteScan(const scans::ScanRecord& record)
{
    const auto unsafe = [] {
        return std::unexpected(ScanLibraryError{ScanLibraryError::Kind::incompleteImport, "небезопасный путь"}.message());
    };
    std::error_code error;
    // Both paths are resolved, with links and ".." removed, so the prefix test below compares real
    // locations.
    const fs::path root = fs::weakly_canonical(libraryRoot(), error);
    if (error || !scans::isSingleComponent(record.folderName))
        return unsafe();
    const fs::path folder = fs::weakly_canonical(root / record.folderName, error);
    // The trailing slash matters: with the root "/a/Scans", the path "/a/Scans2/x" would pass a
    // plain prefix test. It also rejects the root itself, so the whole library cannot be deleted
    // this way.
    if (error || !folder.string().starts_with(root.string() + "/"))
        return unsafe();
    // Deleted before the record: if this fails, the scan stays listed and can be deleted again. A
    // folder that is already gone is not an error, and the record is then removed.
    fs::remove_all(folder, error);
    if (error)
        return std::unexpected("Не удалось удалить папку скана: " + archive::describeFileError(error) + ".");
    // The slice panes of a series the scan was registered onto stop drawing it now, not
    // at the series' next opening.
    std::vector<core::Uuid> modelIDs;
    for (const scans::ScanModelRecord& model : record.models)
        modelIDs.push_back(model.id);
    IOSContourStore::shared().removeModels(modelIDs);
    std::vector<scans::ScanRecord> remaining = m_records;
    std::erase_if(remaining, [&record](const scans::ScanRecord& r) { return r.id == record.id; });
    const auto saved = ScanLibraryIndex::save(libraryRoot(), remaining);
    // The folder is gone: the record leaves memory even when the index keeps it, and
    // the next load drops it because its folder is missing.
    setRecords(std::move(remaining));
    // The session is closed only if the deleted scan is the selected one, which is what lets
    // `withdrawImport` keep the earlier session by restoring the selection first.
    if (m_selectedRecordID == record.id) {
        setSelectedRecordID(std::nullopt);
        setSession(nullptr);
    }
    // Reported even though the folder is gone and memory is updated, because the index on disk
    // still names the scan.
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

void ScanLibraryStore::setModelRole(const core::Uuid& modelID, scans::ScanModelRole role)
{
    auto record = selectedRecord();
    if (!record)
        return;
    const auto model = std::ranges::find(record->models, modelID, &scans::ScanModelRecord::id);
    if (model == record->models.end())
        return;
    // Changes the copy from `selectedRecord`; the list gets the role through `updateRecord` once
    // it is written.
    model->role = role;
    // A failed write stops here, so the displayed model keeps its role and colour in step with the
    // stored record.
    if (!updateRecord(*record, "Не удалось сохранить роль модели"))
        return;
    if (!m_session)
        return;
    auto& loaded = m_session->mutableModels();
    // The session may show another scan than the selected one; the model id is then not found and
    // only the record changes.
    const auto it = std::ranges::find(loaded, modelID, &scans::LoadedScanModel::id);
    if (it == loaded.end())
        return;
    it->record.role = role;
    // Computed after the role is set, because the default colour is derived from the model's
    // record.
    it->color = scans::defaultModelColor(it->record);
    m_session->modelsEdited();
}

void ScanLibraryStore::attachToSeries(const std::string& seriesUID, const std::string& patientName)
{
    auto record = selectedRecord();
    // Attaching the same series again does nothing, so a scan has at most one attachment per
    // series added here.
    if (!record || std::ranges::any_of(record->attachments, [&](const auto& a) { return a.seriesUID == seriesUID; }))
        return;
    record->attachments.push_back({core::Uuid::random(), seriesUID, patientName, std::nullopt, std::nullopt,
                                   std::nullopt, scans::wholeSeconds(std::chrono::system_clock::now())});
    updateRecord(*record, "Не удалось сохранить связь с КТ");
}

// Matches name, title or study date without regard to case and keeps the order of `records`. A
// search that is empty after trimming returns the whole list.
std::vector<scans::ScanRecord> filterScanRecords(const std::vector<scans::ScanRecord>& records, std::string_view search)
{
    const auto characters = core::utf8Characters(search);
    std::size_t first = 0, last = characters.size();
    // A character without a decoded code point does not count as whitespace, so it is kept in the
    // query.
    const auto space = [](const core::Utf8Character& c) { return c.codePoint && core::isUnicodeWhitespace(*c.codePoint); };
    while (first < last && space(characters[first]))
        ++first;
    // The bound is `first`, not 0, so an all-blank search ends with both at the same position:
    // three spaces give 3 and 3, and nothing is copied.
    while (last > first && space(characters[last - 1]))
        --last;
    std::string trimmed;
    for (std::size_t i = first; i < last; ++i)
        trimmed += characters[i].bytes;
    const std::string query = core::lowerCasedText(trimmed);
    if (query.empty())
        return records;
    // A second form of the query, compared with the same key of each field, so a name can match by
    // key where the plain text differs.
    const std::string key = library::patientNameKey(query);
    const auto matches = [&](const std::string& field) {
        if (core::lowerCasedText(field).find(query) != std::string::npos)
            return true;
        // The empty check is needed because `find` with an empty string succeeds at position 0 and
        // would match every record.
        return !key.empty() && library::patientNameKey(field).find(key) != std::string::npos;
    };
    std::vector<scans::ScanRecord> out;
    for (const scans::ScanRecord& r : records)
        if (matches(r.patientName) || matches(r.title) || matches(r.studyDate))
            out.push_back(r);
    return out;
}

} // namespace quor::scanlibrary
