// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's sources: the stored picture restored on the first show, imported files
// and PDF pages, the library, a projection made from the CBCT, closing and loading the volume.
#include "cephview/CephView.h"

#include "ceph/CephSourceStore.h"
#include "cephview/CephSourcePictures.h"
#include "cephview/CephViewLibrary.h"
#include "core/PathText.h"
#include "desktop/QtText.h"

#include "desktop/BackgroundTask.h"

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

// The status texts are UTF-8 byte strings, so each use goes through QString::fromUtf8.
constexpr char kChooseSource[] = "Выберите источник изображения";
constexpr char kChooseLibraryOrFile[] = "Выберите ТРГ из библиотеки или откройте файл";
constexpr char kOpening[] = "Открытие ТРГ…";
constexpr char kGiveScale[] = "Укажите масштаб снимка";

/// The failure of background work as the import's own error, so it is shown where
/// the import's errors are.
CephImageSourceError importFailure(const desktop::BackgroundFailure& failure)
{
    // The passedOn kind carries the task's own message, so finishImport and openStoredSource can
    // report a failed task through the same branch as a failed decode.
    return CephImageSourceError{CephImageSourceError::Kind::passedOn, failure.message()};
}

} // namespace

// Works down a chain and stops at the first step that settles the source: a library failure, no
// series, a stored imported picture, no record, or a usable record. A step that cannot settle it
// opens the chooser or the library, so the user is not left with an empty screen.
void CephView::restoreSource()
{
    // Makes repeated calls harmless: once a source is set, showing the screen again does not
    // reopen it.
    if (m_state.sourceRecord)
        return;
    std::optional<std::string> migrated;
    if (m_services.library) {
        if (auto reloaded = m_services.library->reload(); !reloaded) {
            m_state.sourceError = qText(reloaded.error());
            m_state.showSourceChooser = true;
            markChanged();
            return;
        }
        // Without a series the migration still runs, under the standalone key.
        const std::string key = m_series ? m_series->id() : std::string(kStandaloneKey);
        auto entry = m_services.library->migrateSource(key);
        if (!entry) {
            m_state.sourceError = qText(entry.error());
            m_state.showSourceChooser = true;
            markChanged();
            return;
        }
        migrated = *entry;
    }
    // With no volume to project, the choice is between the library and a file. The library is
    // shown if it has at least one entry, otherwise the chooser.
    if (!m_series) {
        m_state.status = QString::fromUtf8(kChooseLibraryOrFile);
        if (m_services.library && !m_services.library->entryIDs().empty())
            m_state.showLibrary = true;
        else
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    const auto stored = m_services.sources ? m_services.sources->readCephSourceRecord(m_series->id()) : std::nullopt;
    // An imported picture recorded under the series is opened through its library entry, so that
    // it gets claimed like any other entry. If the migration gave no entry ID, the user has to
    // choose again.
    if (stored && stored->kind == ceph::CephSourceKind::imported) {
        if (migrated)
            openLibraryEntry(*migrated);
        else
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    // A library ID already in the state takes precedence over the series ID.
    const auto record = m_services.sources
                            ? m_services.sources->readCephSourceRecord(m_state.libraryID.value_or(m_series->id()))
                            : std::nullopt;
    if (!record) {
        m_state.status = QString::fromUtf8(kChooseSource);
        m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    // The record has to be in the state before loading starts, because the completions in
    // openStoredSource and loadVolume compare against it and drop their result when it does not
    // match.
    m_state.sourceRecord = record;
    reloadMarkup();
    if (record->kind == ceph::CephSourceKind::imported)
        openStoredSource(*record);
    else
        loadVolume();
    markChanged();
}

void CephView::showSourceChooser()
{
    m_state.showSourceChooser = true;
    markChanged();
}

// Without a series there is nothing behind the chooser to return to, so cancelling it also closes
// the mode through m_onClose, if that is set.
void CephView::cancelSourceChooser()
{
    m_state.showSourceChooser = false;
    markChanged();
    if (!m_series && m_onClose)
        m_onClose();
}

void CephView::dismissSourceError()
{
    m_state.sourceError.reset();
    markChanged();
}

void CephView::dismissAnalysisSaveFailed()
{
    m_state.analysisSaveFailed = false;
    markChanged();
}

// Asks for a file and sorts it: pictures and PDFs with fewer than two pages are imported at once,
// while a longer PDF waits for openPDFPage or cancelPDFPage.
void CephView::openCephFile()
{
    if (m_state.building || m_state.aiBusy)
        return;
    m_state.showSourceChooser = false;
    markChanged();
    const std::optional<std::filesystem::path> file =
        m_services.chooseCephFile ? m_services.chooseCephFile() : std::nullopt;
    if (!file) {
        // Cancelling the file dialog brings the chooser back if no source is open; otherwise the
        // current picture simply stays.
        if (!m_state.sourceRecord)
            m_state.showSourceChooser = true;
        markChanged();
        return;
    }
    // Lower-casing lets "SCAN.PDF" match ".pdf". The unsigned char parameter matters because
    // std::tolower is undefined for negative char values.
    std::string extension = file->extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".pdf") {
        importCephFile(*file, 0);
        return;
    }
    const auto pages = cephPDFPageCount(*file);
    if (!pages) {
        m_state.sourceError = qText(pages.error().message());
        markChanged();
        return;
    }
    if (*pages < 2) {
        importCephFile(*file, 0);
        return;
    }
    // For example, a 3-page file is parked here with count 3 and nothing is decoded yet. The
    // building flag stays off until a page has been picked.
    m_state.pendingPDF = *file;
    m_state.pendingPDFPageCount = *pages;
    markChanged();
}

void CephView::openPDFPage(int pageIndex)
{
    if (!m_state.pendingPDF)
        return;
    // The path is copied first, since the reset destroys the stored one. Clearing it also makes a
    // second call for the same request do nothing.
    const std::filesystem::path file = *m_state.pendingPDF;
    m_state.pendingPDF.reset();
    importCephFile(file, pageIndex);
}

void CephView::cancelPDFPage()
{
    m_state.pendingPDF.reset();
    if (!m_state.sourceRecord)
        m_state.showSourceChooser = true;
    markChanged();
}

// Raises the building flag, which makes openCephFile, openLibrary, openLibraryEntry and
// createFromCBCT return early until the import has ended. The page index counts from 0.
void CephView::importCephFile(const std::filesystem::path& file, int pageIndex)
{
    m_state.building = true;
    m_state.status = QString::fromUtf8(kOpening);
    m_state.sourceError.reset();
    markChanged();
    using Imported = std::expected<CephImportedImage, CephImageSourceError>;
    // The worker captures copies of the path and page and not this object, so it reads no view
    // state while decoding.
    desktop::runInBackground(
        "ceph import", this, [file, pageIndex] { return importCephImage(file, pageIndex); },
        [this, name = core::pathText(file.filename())](desktop::BackgroundResult<Imported> result) {
            finishImport(result ? std::move(*result) : std::unexpected(importFailure(result.error())), name);
        });
}

// Stores the decoded picture, reads its record back, claims the entry, and then switches the
// state. A failure at any of these steps leaves the current source in place.
void CephView::finishImport(std::expected<CephImportedImage, CephImageSourceError> result, std::string fileName)
{
    const auto fail = [this](const std::string& message) {
        // Every failure has to lower the flag, otherwise the guards in the opening methods would
        // keep refusing.
        m_state.building = false;
        m_state.status.clear();
        m_state.sourceError = qText(message);
        markChanged();
    };
    if (!result) {
        fail(result.error().message());
        return;
    }
    if (!m_state.mounted) {
        // The screen went away while the file was decoding: nothing reaches the library.
        m_state.building = false;
        markChanged();
        return;
    }
    // Both services are needed: the library stores the picture, and the source store returns the
    // record under the new entry's ID.
    if (!m_services.library || !m_services.sources) {
        fail(CephImageSourceError{CephImageSourceError::Kind::unableToSave, {}}.message());
        return;
    }
    const auto entry = m_services.library->importImage(*result, fileName);
    if (!entry) {
        fail(entry.error());
        return;
    }
    const auto record = m_services.sources->readCephSourceRecord(*entry);
    if (!record) {
        fail(CephImageSourceError{CephImageSourceError::Kind::unableToSave, {}}.message());
        return;
    }
    if (auto claimed = m_services.library->claimEntry(*entry, m_owner); !claimed) {
        fail(claimed.error());
        return;
    }
    m_state.libraryID = *entry;
    m_state.sourceRecord = record;
    discardImage();
    // The building flag stays up across this call, so import and display form one busy period.
    openStoredSource(*record);
}

void CephView::openLibrary()
{
    if (m_state.building || m_state.aiBusy)
        return;
    if (m_services.library) {
        // Reloading comes before the sheet opens; if it fails, the error is shown and the library
        // stays closed.
        if (auto reloaded = m_services.library->reload(); !reloaded) {
            m_state.sourceError = qText(reloaded.error());
            markChanged();
            return;
        }
    }
    m_state.showSourceChooser = false;
    m_state.showLibrary = true;
    markChanged();
}

void CephView::requestImportFromLibrary()
{
    // Just records the wish. The file dialog opens from libraryClosed, after the library sheet has
    // gone.
    m_state.importAfterLibrary = true;
    m_state.showLibrary = false;
    markChanged();
}

void CephView::hideLibrary()
{
    m_state.showLibrary = false;
    markChanged();
}

void CephView::libraryClosed()
{
    m_state.showLibrary = false;
    if (m_state.importAfterLibrary) {
        // The flag is cleared before the dialog opens, so the next closing of the library does not
        // ask for a file again.
        m_state.importAfterLibrary = false;
        markChanged();
        openCephFile();
        return;
    }
    if (!m_state.sourceRecord)
        m_state.showSourceChooser = true;
    markChanged();
}

void CephView::openLibraryEntry(const std::string& id)
{
    if (m_state.building || m_state.aiBusy)
        return;
    m_state.showLibrary = false;
    const auto record = m_services.sources ? m_services.sources->readCephSourceRecord(id) : std::nullopt;
    // A library entry must hold an imported picture; a missing record and a CBCT record are
    // refused alike.
    if (!record || record->kind != ceph::CephSourceKind::imported) {
        m_state.sourceError = QStringLiteral("Сохранённая ТРГ недоступна. Откройте исходный файл ещё раз.");
        markChanged();
        return;
    }
    if (m_services.library) {
        // The claim precedes every change of source, so a refused claim leaves the current picture
        // open.
        if (auto claimed = m_services.library->claimEntry(id, m_owner); !claimed) {
            m_state.sourceError = qText(claimed.error());
            markChanged();
            return;
        }
    }
    m_state.libraryID = id;
    m_state.sourceRecord = record;
    m_state.showSourceChooser = false;
    discardImage();
    openStoredSource(*record);
}

// Switches to a projection of the series. The choice is written to the source store first, and a
// failed write leaves the current source untouched.
void CephView::createFromCBCT()
{
    if (m_state.building || m_state.aiBusy)
        return;
    if (!m_series) {
        m_state.sourceError = QStringLiteral("Сначала откройте исследование КЛКТ.");
        markChanged();
        return;
    }
    const ceph::CephSourceRecord record = ceph::CephSourceRecord::cbct();
    if (m_services.sources) {
        if (auto written = m_services.sources->writeCephSourceRecord(record, m_series->id()); !written) {
            m_state.sourceError = qText(written.error().message());
            markChanged();
            return;
        }
    }
    releaseClaims();
    m_state.libraryID.reset();
    // The generation counters move on with the change of source, and m_liveToken must receive the
    // same new value as genToken. closeImage repeats this sequence.
    ++m_state.genToken;
    m_liveToken->store(m_state.genToken);
    ++m_state.renderGen;
    m_state.image = QImage();
    m_state.slice.reset();
    m_state.sliceIsDraft = false;
    m_state.sourceRecord = record;
    m_state.showSourceChooser = false;
    m_state.calibrationPoints.clear();
    m_state.axis = Volume::CephAxis::lateral;
    emit imageChanged();
    reloadMarkup();
    // A volume already in memory is projected straight away, without another load.
    if (m_state.volume)
        startProjection();
    else
        loadVolume();
    markChanged();
}

void CephView::closeImage()
{
    releaseClaims();
    ++m_state.genToken;
    m_liveToken->store(m_state.genToken);
    ++m_state.renderGen;
    // Lowered here because closing also drops the source record, and the late completions of
    // openStoredSource and loadVolume then return without touching the flag.
    m_state.building = false;
    m_state.sliceIsDraft = false;
    m_state.aiBusy = false;
    m_state.libraryID.reset();
    m_state.sourceRecord.reset();
    m_state.image = QImage();
    m_state.slice.reset();
    // Dropping the volume means that the next projection has to load it again.
    m_state.volume.reset();
    m_state.landmarks.clear();
    m_state.aiProposals.clear();
    m_state.landmarkContext.reset();
    m_state.placedOrder.clear();
    m_state.calibrationPoints.clear();
    m_state.recalibrating = false;
    m_state.pointsMode = false;
    m_state.lengths.clear();
    m_state.lengthMode = false;
    m_state.teeth.clear();
    m_state.toothMode = false;
    m_state.showMetrics = false;
    m_state.activeLandmark.reset();
    removeUndoSteps();
    m_state.status = QString::fromUtf8(kChooseLibraryOrFile);
    emit imageChanged();
    markChanged();
}

// Loads the stored picture in the background, turns it into a gray slice and renders it. The key,
// record and scale are copied up front, so later state changes cannot alter a running load.
void CephView::openStoredSource(const ceph::CephSourceRecord& record)
{
    m_state.building = true;
    m_state.status = QString::fromUtf8(kOpening);
    markChanged();
    const std::string key = studyKey();
    // The worker holds a plain pointer, so the store must outlive the task.
    ceph::CephSourceStore* store = m_services.sources;
    const std::optional<std::pair<double, double>> scale = record.pixelSizeMM();
    using Loaded = std::expected<CephGrayPixels, CephImageSourceError>;
    desktop::runInBackground(
        "ceph stored picture", this,
        [store, key, record, scale]() -> Loaded {
            if (!store)
                return std::unexpected(CephImageSourceError{CephImageSourceError::Kind::unsupportedImage, {}});
            auto picture = loadCephSourcePicture(*store, key, record);
            if (!picture)
                return std::unexpected(picture.error());
            // A record without a scale is loaded at 1.0 by 1.0 mm per pixel, and the completion
            // then asks the user for the real scale.
            return cephGrayPixels(*picture, true, scale.value_or(std::pair{1.0, 1.0}));
        },
        [this, key, record, scale](desktop::BackgroundResult<Loaded> outcome) {
            Loaded loaded = outcome ? std::move(*outcome) : std::unexpected(importFailure(outcome.error()));
            // Key and source ID must both still match. If the user closed the picture during the
            // load, the record is empty and the result is discarded, with state and flag left to
            // whatever came after.
            const bool current =
                studyKey() == key && m_state.sourceRecord && m_state.sourceRecord->sourceID == record.sourceID;
            if (!current)
                return;
            if (!loaded) {
                m_state.building = false;
                m_state.status.clear();
                m_state.sourceError = qText(loaded.error().message());
                markChanged();
                return;
            }
            volume::Slice2D slice;
            slice.data = std::move(loaded->values);
            slice.width = loaded->width;
            slice.height = loaded->height;
            slice.pixelSize = {loaded->pixelSizeMM.first, loaded->pixelSizeMM.second};
            m_state.slice = std::make_shared<const volume::Slice2D>(std::move(slice));
            m_state.sliceIsDraft = false;
            // The display settings start afresh, so adjustments made to the previous picture do
            // not carry over.
            m_state.window = {127.5, 255.0};
            m_state.gamma = 1.0;
            m_state.brightness = 0.0;
            m_state.contrast = 1.0;
            // A stored picture replaces the projection, so the volume is let go.
            m_state.volume.reset();
            m_state.building = false;
            m_state.status = scale ? QString() : QString::fromUtf8(kGiveScale);
            renderImage();
            markChanged();
        });
}

// Ends in startProjection, either directly with a volume already held or from the callback once
// one has been loaded.
void CephView::loadVolume()
{
    if (!m_series) {
        m_state.building = false;
        m_state.status = QStringLiteral("Сначала откройте исследование КЛКТ");
        markChanged();
        return;
    }
    if (m_state.volume) {
        startProjection();
        return;
    }
    m_state.building = true;
    m_state.status = QStringLiteral("Построение объёма…");
    markChanged();
    if (!m_services.loadVolume)
        return;
    const std::string key = studyKey();
    m_services.loadVolume(this, [this, key](std::expected<VolumePtr, std::string> result) {
        // The user may have moved on to another picture meanwhile.
        if (studyKey() != key || !m_state.sourceRecord || m_state.sourceRecord->kind != ceph::CephSourceKind::cbct)
            return;
        // There are two ways to fail: an error, whose text becomes the status, and a success
        // holding a null volume, which leaves the status empty.
        if (!result || !*result) {
            m_state.building = false;
            m_state.status = result ? QString() : qText(result.error());
            markChanged();
            return;
        }
        m_state.volume = *result;
        m_state.status.clear();
        startProjection();
        markChanged();
    });
}

} // namespace quor::cephview
