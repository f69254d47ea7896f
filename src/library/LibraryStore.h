// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide model of the opened studies: tree, tabs, loading state and caches.
#pragma once

#include "core/Uuid.h"
#include "dicom/DicomPatient.h"
#include "library/ReceivedPackage.h"
#include "library/OpenTabs.h"
#include "library/SegmentationResult.h"
#include "library/SeriesCaches.h"
#include "library/SeriesMarkup.h"
#include "library/StudyImport.h"
#include "library/VolumeHeadStart.h"
#include "library/ViewerMode.h"
#include "volume/VolumeBuilder.h"
#include "volume/VolumeWorkCancellation.h"

#include <QtCore/QObject>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}

namespace quor::library {

class MainThreadMailbox;
class RecentItems;

/// The application-wide model of the DICOM data opened in this run: the
/// patient/study/series tree (the study library listed at start plus every
/// scan), the loading state, the selection and the open tabs (at most
/// `maxOpenTabs`) and the viewer-mode requests. The store keeps this state and
/// hands the work to small parts: the tab rules to `OpenTabs`; resolving and
/// scanning what the user opened to `StudyImport`, whose outcome the store
/// applies to its tree, tabs and texts; per series id the built volumes, GPU
/// textures and segmentations with the jobs that fill them to `SeriesCaches`.
/// The open panel is the shell's, installed with `setOpenPanel`.
///
/// Main thread only. Every property has a `xChanged(value)` signal emitted only
/// when the value really changed (`patientsChanged` on every edit of the tree).
/// Background work (scans, volume builds, texture uploads, segmentations) runs
/// on the global thread pool and hands its result back to the main thread; each
/// job carries a generation UUID and a `VolumeWorkCancellation`, so a job that
/// was released or replaced stores nothing and a released build stops early.
/// A volume is built at most once per series while it is cached or being built,
/// however many screens ask. A series that loses its tab loses its volume,
/// texture and segmentation.
class LibraryStore : public QObject {
    Q_OBJECT
public:
    using VolumePtr = SeriesCaches::VolumePtr;
    using TexturePtr = SeriesCaches::TexturePtr;
    using SegmentationPtr = SeriesCaches::SegmentationPtr;
    using BuildError = SeriesCaches::BuildError;
    using VolumeResult = SeriesCaches::VolumeResult;
    using StopCheck = SeriesCaches::StopCheck;
    using Progress = SeriesCaches::Progress;
    using StatusText = StudyImport::StatusText;
    /// What one scan of a folder produced, in the words the store needs.
    using ScanOutcome = StudyImport::ScanOutcome;

    /// The engines and stores the store drives; tests replace them. Every
    /// function but `scanFolder`, `buildVolume`, `makeTexture` and `segment` runs
    /// on the main thread; those four run on worker threads.
    struct Services {
        /// The memory tier (0 keeps one tab, anything else five).
        int memoryTier = 1;
        /// The study library's patients, listed once at start.
        std::function<std::vector<dicom::DicomPatientPtr>()> loadLibrary;
        /// Stamps a library study folder as opened now.
        std::function<void(const std::filesystem::path&)> markOpened;
        /// Removes a study folder of the library after its safety checks.
        std::function<std::expected<void, std::string>(const std::filesystem::path&)> deleteStudyFolder;
        /// Removes every study folder of the library; the scan library and other files stay.
        std::function<std::expected<void, std::string>()> deleteAllStudies;
        std::function<bool(const std::filesystem::path&)> isInsideLibrary;
        /// Copies the scanned studies into the library; calls `done` on the main thread.
        std::function<void(const std::vector<dicom::DicomPatientPtr>&, const std::filesystem::path& folder,
                           std::function<void()> done)>
            archive;
        /// Writes a fresh card for a library study folder whose card was damaged, from
        /// the scan of that folder; true when it did.
        std::function<bool(const std::filesystem::path& folder, const std::vector<dicom::DicomPatientPtr>&)>
            restoreCard;
        /// The library folder holding the published copy of a study, if any.
        std::function<std::optional<std::filesystem::path>(const dicom::DicomPatient&, const dicom::DicomStudy&)>
            copiedStudyFolder;
        /// Turns what the user opened into a folder to scan (worker thread, see `StudyImport`).
        StudyImport::ResolveSourceNow resolveSourceNow;
        StudyImport::ScanFolder scanFolder;
        StudyImport::PreferredSeries preferredVolumeSeries;
        RecentItems* recentItems = nullptr;
        SeriesMarkup markup;
        /// Builds the volume of a series' files (worker thread).
        std::function<std::expected<volume::Volume, BuildError>(const std::vector<dicom::DicomFilePtr>&,
                                                                const Progress&, const StopCheck&)>
            buildVolume;
        /// Uploads a volume to the GPU (worker thread); nothing when it cannot.
        std::function<TexturePtr(const volume::Volume&, const StopCheck&)> makeTexture;
        /// Segments the anatomy of a volume (worker thread); nothing when it cannot or once
        /// the cancellation is raised.
        std::function<SegmentationPtr(const volume::Volume&, const volume::VolumeWorkCancellation&)> segment;
    };

    using SegmentationTask = SeriesCaches::SegmentationTask;
    using SegmentationTaskPtr = SeriesCaches::SegmentationTaskPtr;

    /// The library through `StudyLibrary::shared()`, the import pipeline, the
    /// recent items, the volume builder and the GPU texture upload.
    static Services standardServices();

    explicit LibraryStore(Services services, QObject* parent = nullptr);
    ~LibraryStore() override;

    // Observed state.
    const std::vector<dicom::DicomPatientPtr>& patients() const { return m_patients; }
    bool isLoading() const { return m_isLoading; }
    double loadingProgress() const { return m_loadingProgress; }
    const std::string& loadingMessage() const { return m_loadingMessage; }
    const std::optional<std::string>& lastError() const { return m_lastError; }
    const std::optional<std::string>& libraryDeletionError() const { return m_libraryDeletionError; }
    const std::optional<std::string>& sliceWarning() const { return m_sliceWarning; }
    const std::optional<std::string>& lastLoadFailureReason() const { return m_lastLoadFailureReason; }
    const std::optional<std::string>& selectedSeriesID() const { return m_selectedSeriesID; }
    ViewerMode currentMode() const { return m_currentMode; }
    int libraryToggleRequest() const { return m_libraryToggleRequest; }
    const std::optional<ViewerMode>& requestedViewerMode() const { return m_requestedViewerMode; }
    int viewerModeRequestToken() const { return m_viewerModeRequestToken; }
    const std::vector<std::string>& openTabs() const { return m_tabs.ids(); }
    int maxOpenTabs() const { return m_tabs.limit(); }

    void setPatients(std::vector<dicom::DicomPatientPtr> patients);
    void setLastError(std::optional<std::string> text);
    void setLibraryDeletionError(std::optional<std::string> text);
    void setSliceWarning(std::optional<std::string> text);
    void setSelectedSeriesID(std::optional<std::string> id);
    void setCurrentMode(ViewerMode mode);
    /// Asks the main window to switch to `mode` (bumps the request token).
    void requestViewerMode(ViewerMode mode);
    /// Asks the library panel to toggle.
    void requestLibraryToggle();

    // The tree, the selection and the tabs.
    /// Merges freshly scanned patients into the tree: new patients and studies
    /// are appended; a known study gets its series replaced by id and re-sorted by number.
    void mergeScanned(const std::vector<dicom::DicomPatientPtr>& scanned);
    dicom::DicomSeriesPtr selectedSeries() const;
    dicom::DicomSeriesPtr findSeries(const std::string& seriesID) const;
    /// Makes the series the newest tab and selects it; the oldest tabs beyond
    /// `maxOpenTabs` close and release their series.
    void openTab(const std::string& seriesID);
    /// Removes the tab and releases the series; a closed selected tab passes the
    /// selection to its left neighbour (or the new first tab, or none).
    void closeTab(const std::string& seriesID);
    /// Cancels the series' jobs and drops its volume, texture and segmentation.
    void releaseSeries(const std::string& seriesID);
    void markStudyOpened(const std::string& seriesID);
    std::string tabTitle(const std::string& seriesID) const;
    std::string patientShortName(const std::string& seriesID) const;
    std::optional<std::filesystem::path> libraryFolderOfSeries(const std::string& seriesID) const;

    // Opening and scanning. Every `done` runs on the main thread, once.
    using SeriesCallback = std::function<void(dicom::DicomSeriesPtr)>;
    /// Asks the user for a folder or file to open (a modal panel): the chosen path,
    /// nothing when cancelled.
    using OpenPanel = std::function<std::optional<std::filesystem::path>()>;
    /// The panel belongs to the shell, which installs it; the store shows no window.
    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    /// Asks for a folder, archive or DICOM file in the open panel and opens it
    /// (recorded as recent); `done` gets nothing when the user cancels or no panel
    /// is installed.
    void openWithPanel(bool openAfter, SeriesCallback done = {});
    /// Resolves what the user opened (folder, file, archive) and scans it.
    void openURL(const std::filesystem::path& url, bool openAfter, bool recordRecent, SeriesCallback done = {});
    /// Scans a folder into the tree; `done` gets the preferred series of the scan
    /// as soon as it is in the tree. A study from outside the library is copied
    /// into it in the background meanwhile (once the volume of the series opened
    /// with it is built, when that build runs); a failed copy is announced as a
    /// persistence failure, the opened study stays usable from its source.
    void importFolder(const std::filesystem::path& folder, std::optional<std::filesystem::path> sourceURL,
                      bool openAfter, bool recordRecent, SeriesCallback done = {});
    /// Shows the loader's parse counts as `loadingProgress` and `loadingMessage`.
    void reportParseProgress(std::int64_t parsed, std::int64_t total);
    /// Opens a series as a tab, rescanning a stub from its library folder first.
    void openSeries(const std::string& seriesID, SeriesCallback done = {});
    /// The same without opening a tab; `done` gets the series once it has files.
    void loadSeries(const std::string& seriesID, SeriesCallback done);
    /// `loadSeries` that never changes the tabs or the selection and always explains a
    /// failure: without a series with files `lastError` becomes the library's sentence
    /// for missing study files and `done` gets nothing.
    void resolveSeries(const std::string& seriesID, SeriesCallback done);
    /// Imports a package of the cloud inbox once no other open runs: scanned and
    /// copied like any folder, but without a tab or recent item, and with the
    /// error and warning texts of the interface as they were.
    void importReceivedPackage(const std::filesystem::path& packageFolder,
                               std::function<void(InboxImportOutcome)> done);

    // Removal.
    /// Deletes a library study: its folder, per-series markup, tabs, recent
    /// items and tree nodes. Failures go to `libraryDeletionError`.
    void deleteStudy(const dicom::DicomStudyPtr& study);
    /// Empties the library of its studies ("Удалить всё"), then drops every
    /// library study whose folder is gone from the tree, the tabs and the
    /// recent items, so nothing points at a deleted folder. Returns the
    /// sentence of a failure (some folders stayed), else nothing.
    std::optional<std::string> deleteAllStudies();

    // Caches, kept by `SeriesCaches` (see there); a series keeps its volume while it
    // has a tab.
    using Request = SeriesCaches::Request;
    static Request requestFrom(QObject* context,
                               std::shared_ptr<volume::VolumeWorkCancellation> cancellation = nullptr)
    {
        return SeriesCaches::requestFrom(context, std::move(cancellation));
    }
    void volume(const dicom::DicomSeriesPtr& series, Request request, std::function<void(VolumeResult)> done,
                Progress progress = {})
    {
        m_caches.volume(series, std::move(request), std::move(done), std::move(progress));
    }
    void volumeTexture(const dicom::DicomSeriesPtr& series, Request request, std::function<void(TexturePtr)> done)
    {
        m_caches.volumeTexture(series, std::move(request), std::move(done));
    }
    SegmentationTaskPtr segmentationTask(const std::string& seriesID, VolumePtr volume, int priority = 0)
    {
        return m_caches.segmentationTask(seriesID, std::move(volume), priority);
    }
    SegmentationPtr segmentationResult(const std::string& seriesID) const
    {
        return m_caches.segmentationResult(seriesID);
    }
    VolumePtr cachedVolume(const std::string& seriesID) const { return m_caches.cachedVolume(seriesID); }
    TexturePtr cachedTexture(const std::string& seriesID) const { return m_caches.cachedTexture(seriesID); }
    bool isBuildingVolume(const std::string& seriesID) const { return m_caches.isBuildingVolume(seriesID); }
    /// The screen of an opened series has shown its first image: a copy into the library
    /// held for the open starts now.
    void firstImageShown(const std::string& seriesID) { startHeldCopies(seriesID); }
    /// Whether a copy into the library still waits for an opened study's first image.
    bool holdsCopies() const { return !m_heldCopies.empty(); }
    /// How long a held copy waits after its volume is built for the screen's first image
    /// (a screen that shows no slice never reports one).
    static constexpr int kCopyWaitForFirstImageMS = 1000;
    bool isBuildingTexture(const std::string& seriesID) const { return m_caches.isBuildingTexture(seriesID); }
    std::optional<core::Uuid> volumeGeneration(const std::string& seriesID) const
    {
        return m_caches.volumeGeneration(seriesID);
    }

signals:
    void patientsChanged(const std::vector<quor::dicom::DicomPatientPtr>& patients);
    void isLoadingChanged(bool value);
    void loadingProgressChanged(double value);
    void loadingMessageChanged(const std::string& value);
    void lastErrorChanged(const std::optional<std::string>& value);
    void libraryDeletionErrorChanged(const std::optional<std::string>& value);
    void sliceWarningChanged(const std::optional<std::string>& value);
    void selectedSeriesIDChanged(const std::optional<std::string>& value);
    void currentModeChanged(quor::library::ViewerMode value);
    void libraryToggleRequestChanged(int value);
    void requestedViewerModeChanged(const std::optional<quor::library::ViewerMode>& value);
    void viewerModeRequestTokenChanged(int value);
    void openTabsChanged(const std::vector<std::string>& value);

private:
    void setIsLoading(bool value);
    void setLoadingProgress(double value);
    void setLoadingMessage(std::string value);
    void setLastLoadFailureReason(std::optional<std::string> text);
    void notifyPatients();
    /// Drops the studies from the tree (one notification), after `forgetStudyFiles` for each.
    void forgetStudies(const std::vector<dicom::DicomStudyPtr>& studies);
    /// Clears a removed study's markup and closes its tabs, volumes and recent items.
    void forgetStudyFiles(const dicom::DicomStudy& study);

    /// Whether the caller of a scan hears of it before or after the copy into the library.
    enum class CopyWait { none, untilCopied };
    /// What the caller of one import asked for beside the folder.
    struct ImportRequest {
        std::optional<std::filesystem::path> sourceURL;
        bool openAfter = false;
        bool recordRecent = false;
        CopyWait copyWait = CopyWait::none;
        /// The volume build its scanning worker begins when it opens a tab (see `importEvents`).
        std::shared_ptr<VolumeHeadStart> headStart;
    };
    /// The loading texts of a starting open or scan; the errors of the last one cleared.
    void beginLoading(std::string message);
    void startImport(const std::filesystem::path& folder, ImportRequest request, SeriesCallback done);
    /// The store's answers to one import's reports.
    StudyImport::Events importEvents(ImportRequest request, SeriesCallback done);
    void finishImport(const ImportRequest& request, StudyImport::Outcome outcome, const SeriesCallback& done);
    void recordRecentItem(const std::filesystem::path& url, const std::vector<dicom::DicomPatientPtr>& patients);
    /// Copies a scan from outside the library into it, then answers `done` (at once or once copied).
    /// A copy the caller does not wait for starts once the screen of the opened series shows
    /// its first image (`firstImageShown`, at most `kCopyWaitForFirstImageMS` after the volume
    /// is built), or at once when the build fails or is cancelled: the build and the first
    /// slices drawn do not share the cores, the memory and the disk with it.
    void copyIntoLibrary(const StudyImport::Scanned& scanned, CopyWait copyWait, const SeriesCallback& done);
    /// Starts building the volume of a series about to be opened as a tab, before its
    /// screen is made: the screen joins that build, which is `headStart`'s when it has one.
    void prebuildOpenedVolume(const dicom::DicomSeriesPtr& series, const std::shared_ptr<VolumeHeadStart>& headStart);
    /// Starts the copies held for the series' volume build (all of them without an id).
    void startHeldCopies(const std::optional<std::string>& seriesID);
    /// Points the tree's studies among `copied` that were read from outside at
    /// their new library folders, so they can be deleted (and stamped as opened)
    /// without a restart; an opened one is stamped now, its card being newer
    /// than the moment it was opened.
    void adoptLibraryFolders(const std::vector<dicom::DicomPatientPtr>& copied);
    /// `openSeries` and `loadSeries`: a stub is rescanned from its library folder first.
    void fetchSeries(const std::string& seriesID, bool openAfter, SeriesCallback done);
    /// Adds to `sliceWarning` the sentence about the files the series' study lost
    /// when it was first scanned, unless it is shown already.
    void tellUnreadFiles(const std::string& seriesID);
    /// Gives the tree's studies the unread-files sentences of a scan of `folder`.
    void takeReadWarnings(const std::filesystem::path& folder, const std::vector<dicom::DicomPatientPtr>& scanned);
    /// After the card of library folder `folder` was written afresh from `scanned`:
    /// the study stands in the tree under its own names with that folder, and the
    /// stand-in listed for the folder goes.
    void adoptRestoredCard(const std::filesystem::path& folder, const std::vector<dicom::DicomPatientPtr>& scanned);

    Services m_services;
    OpenPanel m_openPanel;
    std::shared_ptr<MainThreadMailbox> m_mailbox;
    StudyImport m_import;

    std::vector<dicom::DicomPatientPtr> m_patients;
    bool m_isLoading = false;
    double m_loadingProgress = 0.0;
    std::string m_loadingMessage;
    std::optional<std::string> m_lastError;
    std::optional<std::string> m_libraryDeletionError;
    std::optional<std::string> m_sliceWarning;
    std::optional<std::string> m_lastLoadFailureReason;
    std::optional<std::string> m_selectedSeriesID;
    ViewerMode m_currentMode = ViewerMode::dental;
    int m_libraryToggleRequest = 0;
    std::optional<ViewerMode> m_requestedViewerMode;
    int m_viewerModeRequestToken = 0;
    OpenTabs m_tabs{5};
    /// Copies into the library waiting for the first image of a series' screen, by series id.
    std::vector<std::pair<std::string, std::function<void()>>> m_heldCopies;
    /// Imports asked for and not finished.
    int m_importsUnderWay = 0;
    /// The builds begun by scanning workers, cancelled with the store when nobody took them.
    std::vector<std::weak_ptr<VolumeHeadStart>> m_headStarts;

    SeriesCaches m_caches; ///< after the mailbox, which it posts through
};

} // namespace quor::library
