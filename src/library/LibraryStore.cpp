// SPDX-License-Identifier: LicenseRef-Quor
#include "library/LibraryStore.h"

#include "anatomy/SegmentationModel.h"
#include "anatomy/SegmentationRun.h"
#include "core/PathText.h"
#include "desktop/GpuContext.h"
#include "dicom/MainSeriesChoice.h"
#include "library/FolderScan.h"
#include "library/ImportError.h"
#include "library/ImportPipeline.h"
#include "library/MainThreadMailbox.h"
#include "library/PatientNames.h"
#include "library/RecentItems.h"
#include "library/StudyLibrary.h"
#include "platform/MemoryTier.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <algorithm>
#include <set>
#include <chrono>
#include <span>
#include <system_error>
#include <utility>

namespace quor::library {

namespace fs = std::filesystem;

namespace {

// Both `fetchSeries` and `resolveSeries` report this text, so a study without a folder and a
// rescan that brings no files read the same to the user.
constexpr const char* noStudyFilesMessage = "Файлы исследования не найдены в библиотеке.";

// The two overloads differ only in whether the signal takes its argument by reference or by value;
// the signal passed in picks one. `field` and `value` must deduce the same T, so a caller that
// holds a plain value for an optional field has to wrap it first.
template <typename T>
void setIfChanged(LibraryStore* store, T& field, T value, void (LibraryStore::*signal)(const T&))
{
    if (field == value)
        return;
    // The field is set before the signal goes out, so a slot that reads the store back already
    // sees the new value. An equal value emits nothing.
    field = std::move(value);
    (store->*signal)(field);
}

template <typename T>
void setIfChanged(LibraryStore* store, T& field, T value, void (LibraryStore::*signal)(T))
{
    if (field == value)
        return;
    field = value;
    (store->*signal)(field);
}

} // namespace

// Binds each service to the shared library, import pipeline and builders. Typed errors are reduced
// to their message text here, so the store handles only strings. Much of the store tests a service
// for being set before it calls it, so a caller may leave those empty.
LibraryStore::Services LibraryStore::standardServices()
{
    Services services;
    services.memoryTier = platform::memoryClass();
    services.loadLibrary = [] { return StudyLibrary::shared().loadStudies(); };
    services.markOpened = [](const fs::path& folder) { StudyLibrary::markOpened(folder); };
    services.deleteStudyFolder = [](const fs::path& folder) -> std::expected<void, std::string> {
        auto removed = StudyLibrary::deleteStudyFolder(folder, StudyLibrary::shared().rootURL());
        if (!removed)
            return std::unexpected(removed.error().message());
        return {};
    };
    services.deleteAllStudies = []() -> std::expected<void, std::string> {
        auto cleared = StudyLibrary::shared().deleteAllStudies();
        if (!cleared)
            return std::unexpected(cleared.error().message());
        return {};
    };
    services.isInsideLibrary = [](const fs::path& folder) { return StudyLibrary::shared().isInsideLibrary(folder); };
    services.copiedStudyFolder = [](const dicom::DicomPatient& patient, const dicom::DicomStudy& study) {
        return StudyLibrary::shared().copiedStudyFolder(patient, study);
    };
    services.archive = [](const std::vector<dicom::DicomPatientPtr>& patients, const fs::path& folder,
                          std::function<void()> done) { StudyLibrary::shared().archive(patients, folder, std::move(done)); };
    services.restoreCard = [](const fs::path& folder, const std::vector<dicom::DicomPatientPtr>& patients) {
        return StudyLibrary::shared().restoreCard(folder, patients);
    };
    // A folder is resolved and scanned on one worker, with no turn through the main thread
    // (busy painting the loading state) in between.
    services.resolveSourceNow = [](const fs::path& url,
                                   const StatusText& status) -> std::expected<fs::path, std::string> {
        auto folder = ImportPipeline::shared().resolveSourceNow(url, status);
        if (!folder)
            return std::unexpected(folder.error().message());
        return *folder;
    };
    services.scanFolder = scanFolder;
    services.preferredVolumeSeries = dicom::preferredVolumeSeries;
    services.discardResolved = [](const fs::path& source, const fs::path& folder) {
        ImportPipeline::shared().discardUnused(source, folder);
    };
    services.recentItems = &RecentItems::shared();
    services.markup = SeriesMarkup::standard();
    services.buildVolume = [](const std::vector<dicom::DicomFilePtr>& files, const Progress& progress,
                              const StopCheck& stop) {
        // The screens' bars follow the slices as they decode, not only the end of the build.
        volume::VolumeBuilder::Options options;
        // The same callback serves as the builder's progress and as its per-slice report, so it is
        // called from both.
        options.slicesDecoded = progress;
        return volume::VolumeBuilder::build(std::span<const dicom::DicomFilePtr>(files), progress, stop, options);
    };
    services.makeTexture = [](const volume::Volume& volume, const StopCheck& stop) {
        return render::VolumeTexture::make(volume, stop);
    };
    // A failed segmentation comes back as null and its reason is dropped, so callers can tell only
    // that there is no result.
    services.segment = [](const volume::Volume& volume,
                          const volume::VolumeWorkCancellation& cancellation) -> SegmentationPtr {
        auto result = anatomy::segmentAnatomy(volume, anatomy::defaultSegmentationModelPath(), &cancellation);
        if (!result)
            return nullptr;
        return std::make_shared<const SegmentationResult>(std::move(*result));
    };
    return services;
}

// `m_import` and `m_caches` take their callbacks out of `m_services`, and `m_caches` also takes
// the mailbox. Members initialise in declaration order, so the class must declare those two
// sources first. The last lambda lets the caches ask whether a series still has a tab; it reads
// `m_tabs` at the time of the call, so it follows later opens and closes.
LibraryStore::LibraryStore(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_mailbox(std::make_shared<MainThreadMailbox>(this)),
      m_import({m_services.resolveSourceNow, m_services.scanFolder, m_services.preferredVolumeSeries,
                m_services.discardResolved},
               this),
      m_caches({m_services.buildVolume, m_services.makeTexture, m_services.segment}, m_mailbox,
               [this](const std::string& seriesID) { return m_tabs.contains(seriesID); })
{
    // A memory tier of 0 allows one open tab, any other tier five. `importEvents` and
    // `finishImport` compare the tab count with this limit before they start a volume early.
    m_tabs = OpenTabs(m_services.memoryTier != 0 ? 5 : 1);
    // Assigned directly, with no `patientsChanged`: nothing can be connected to the store yet, so
    // a screen reads the first tree itself.
    if (m_services.loadLibrary)
        m_patients = m_services.loadLibrary();
}

LibraryStore::~LibraryStore()
{
    // A copy held for a build that will not report any more starts now: the study
    // still lands in the library when the program goes on without this store.
    startHeldCopies(std::nullopt);
    // The list holds weak pointers, so a head start that has already gone is skipped, and one
    // still alive elsewhere is told to stop.
    for (const auto& weak : m_headStarts)
        if (const auto headStart = weak.lock())
            headStart->cancel();
    m_mailbox->close(); // the caches cancel their jobs as they go
}

// Observed state -----------------------------------------------------------------

void LibraryStore::setPatients(std::vector<dicom::DicomPatientPtr> patients)
{
    m_patients = std::move(patients);
    notifyPatients();
}

// Emits without comparing. Many changes happen inside the patient and study objects, for example a
// new library folder, and leave the list of pointers equal to what it was, so a test like the one
// in `setIfChanged` would miss them.
void LibraryStore::notifyPatients()
{
    emit patientsChanged(m_patients);
}

void LibraryStore::setIsLoading(bool value)
{
    setIfChanged(this, m_isLoading, value, &LibraryStore::isLoadingChanged);
}

void LibraryStore::setLoadingProgress(double value)
{
    setIfChanged(this, m_loadingProgress, value, &LibraryStore::loadingProgressChanged);
}

void LibraryStore::setLoadingMessage(std::string value)
{
    setIfChanged(this, m_loadingMessage, std::move(value), &LibraryStore::loadingMessageChanged);
}

void LibraryStore::setLastError(std::optional<std::string> text)
{
    setIfChanged(this, m_lastError, std::move(text), &LibraryStore::lastErrorChanged);
}

void LibraryStore::setLibraryDeletionError(std::optional<std::string> text)
{
    setIfChanged(this, m_libraryDeletionError, std::move(text), &LibraryStore::libraryDeletionErrorChanged);
}

void LibraryStore::setSliceWarning(std::optional<std::string> text)
{
    setIfChanged(this, m_sliceWarning, std::move(text), &LibraryStore::sliceWarningChanged);
}

// Has no signal: `importReceivedPackage` reads the value when its import answers, and
// `finishImport` therefore sets it before it calls back.
void LibraryStore::setLastLoadFailureReason(std::optional<std::string> text)
{
    m_lastLoadFailureReason = std::move(text);
}

void LibraryStore::setSelectedSeriesID(std::optional<std::string> id)
{
    setIfChanged(this, m_selectedSeriesID, std::move(id), &LibraryStore::selectedSeriesIDChanged);
}

void LibraryStore::setCurrentMode(ViewerMode mode)
{
    setIfChanged(this, m_currentMode, mode, &LibraryStore::currentModeChanged);
}

void LibraryStore::requestViewerMode(ViewerMode mode)
{
    // The mode goes first, so a slot on the token signal reads the mode that belongs to it.
    setIfChanged(this, m_requestedViewerMode, std::optional<ViewerMode>(mode),
                 &LibraryStore::requestedViewerModeChanged);
    // The token grows with each request, so asking for the same mode twice is still noticed: the
    // second request leaves the mode equal and silent, but the token goes, say, from 4 to 5 and
    // emits.
    setIfChanged(this, m_viewerModeRequestToken, m_viewerModeRequestToken + 1,
                 &LibraryStore::viewerModeRequestTokenChanged);
}

void LibraryStore::requestLibraryToggle()
{
    // A counter stands in for an event: its value means nothing, only the change does.
    setIfChanged(this, m_libraryToggleRequest, m_libraryToggleRequest + 1, &LibraryStore::libraryToggleRequestChanged);
}

// Tree, selection and tabs -------------------------------------------------------

void LibraryStore::mergeScanned(const std::vector<dicom::DicomPatientPtr>& scanned)
{
    // Merges by ID at three levels. An unknown patient or study is taken over as the scanned
    // object; a known one keeps its own object, and with it the opening time and library folder
    // stored there. So the scanned study may not be the one in the tree, and later code must look
    // it up with `ownerOfStudy`.
    for (const auto& patient : scanned) {
        const auto known = std::ranges::find_if(
            m_patients, [&patient](const dicom::DicomPatientPtr& p) { return p->id() == patient->id(); });
        if (known == m_patients.end()) {
            m_patients.push_back(patient);
            continue;
        }
        std::vector<dicom::DicomStudyPtr> studies = (*known)->studies();
        for (const auto& study : patient->studies()) {
            const auto knownStudy = std::ranges::find_if(
                studies, [&study](const dicom::DicomStudyPtr& s) { return s->id() == study->id(); });
            if (knownStudy == studies.end()) {
                studies.push_back(study);
                continue;
            }
            // A scanned series replaces the listed one with the same ID, which is how an entry
            // without files gets its files. Series the scan did not meet stay. Pointers to the
            // replaced series held from before the merge are no longer those of the tree.
            std::vector<dicom::DicomSeriesPtr> series = (*knownStudy)->series();
            for (const auto& fresh : study->series()) {
                std::erase_if(series, [&fresh](const dicom::DicomSeriesPtr& s) { return s->id() == fresh->id(); });
                series.push_back(fresh);
            }
            // Fresh series were appended, so the order has to be restored: listed 1 and 3 plus a
            // fresh 2 become 1, 2, 3. The sort is stable, so among equal numbers the listed series
            // stay ahead of the fresh ones.
            std::ranges::stable_sort(series, {}, [](const dicom::DicomSeriesPtr& s) { return s->seriesNumber(); });
            (*knownStudy)->setSeries(std::move(series));
        }
        (*known)->setStudies(std::move(studies));
    }
    notifyPatients();
}

dicom::DicomSeriesPtr LibraryStore::findSeries(const std::string& seriesID) const
{
    for (const auto& patient : m_patients) {
        for (const auto& study : patient->studies()) {
            for (const auto& series : study->series()) {
                if (series->id() == seriesID)
                    return series;
            }
        }
    }
    return nullptr;
}

dicom::DicomSeriesPtr LibraryStore::selectedSeries() const
{
    return m_selectedSeriesID ? findSeries(*m_selectedSeriesID) : nullptr;
}

namespace {

struct Owner {
    dicom::DicomPatientPtr patient;
    dicom::DicomStudyPtr study;
};

// Walks down from the patients and returns the first study that holds the series, together with
// its patient. An unknown ID gives an empty result, which callers treat as nothing to do or show
// with a placeholder.
std::optional<Owner> ownerOf(const std::vector<dicom::DicomPatientPtr>& patients, const std::string& seriesID)
{
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies()) {
            if (std::ranges::any_of(study->series(),
                                    [&seriesID](const dicom::DicomSeriesPtr& s) { return s->id() == seriesID; }))
                return Owner{patient, study};
        }
    }
    return std::nullopt;
}

// Both IDs must match, so a study with the same ID under another patient is not taken for this
// one.
std::optional<Owner> ownerOfStudy(const std::vector<dicom::DicomPatientPtr>& patients, const std::string& patientID,
                                  const std::string& studyID)
{
    for (const auto& patient : patients) {
        if (patient->id() != patientID)
            continue;
        for (const auto& study : patient->studies())
            if (study->id() == studyID)
                return Owner{patient, study};
    }
    return std::nullopt;
}

} // namespace

void LibraryStore::openTab(const std::string& seriesID)
{
    // Kept to compare with the list after the call, so opening a tab that leaves the list as it
    // was sends no `openTabsChanged`.
    const std::vector<std::string> before = m_tabs.ids();
    const std::vector<std::string> evicted = m_tabs.open(seriesID);
    if (m_tabs.ids() != before)
        emit openTabsChanged(m_tabs.ids());
    setSelectedSeriesID(seriesID);
    // Looks the series up in the tree, so a scan must be merged before its tab opens; otherwise no
    // opening time is recorded.
    markStudyOpened(seriesID);
    // Evicted tabs are released last, once they have left the tab list and the selection has moved
    // to the new series. With a limit of one, opening B while A is open selects B first and then
    // frees what the caches hold for A.
    for (const std::string& oldest : evicted)
        releaseSeries(oldest);
}

void LibraryStore::closeTab(const std::string& seriesID)
{
    // Read before the tab closes. Only closing the selected tab moves the selection; closing
    // another one leaves it alone.
    const bool wasSelected = m_selectedSeriesID == seriesID;
    const OpenTabs::Closed closed = m_tabs.close(seriesID);
    // A series without a tab ends here, before its caches are released, which is why
    // `forgetStudyFiles` releases them itself.
    if (!closed.wasOpen)
        return;
    emit openTabsChanged(m_tabs.ids());
    releaseSeries(seriesID);
    if (wasSelected)
        setSelectedSeriesID(closed.nextSelection);
}

void LibraryStore::releaseSeries(const std::string& seriesID)
{
    m_caches.release(seriesID);
}

void LibraryStore::markStudyOpened(const std::string& seriesID)
{
    const std::optional<Owner> owner = ownerOf(m_patients, seriesID);
    if (!owner)
        return;
    // The time is always set on the study in memory, but reaches the disk only when the study has
    // a library folder. For a study still waiting for its copy, `adoptLibraryFolders` writes the
    // mark later.
    owner->study->setLastOpenedAt(std::chrono::system_clock::now());
    if (owner->study->libraryFolder() && m_services.markOpened)
        m_services.markOpened(*owner->study->libraryFolder());
}

// Joins the short patient name and the study description, with a placeholder for each empty part:
// with both empty the title is "— · Исследование". A series missing from the tree gets the bare
// word without a dash.
std::string LibraryStore::tabTitle(const std::string& seriesID) const
{
    const std::optional<Owner> owner = ownerOf(m_patients, seriesID);
    if (!owner)
        return "Исследование";
    const std::string& name = owner->patient->name();
    const std::string& description = owner->study->description();
    return (name.empty() ? std::string("—") : shortPatientName(name)) + " · " +
           (description.empty() ? std::string("Исследование") : description);
}

std::string LibraryStore::patientShortName(const std::string& seriesID) const
{
    const std::optional<Owner> owner = ownerOf(m_patients, seriesID);
    return owner ? shortPatientName(owner->patient->name()) : "—";
}

// Empty in two cases, an unknown series and a study with no library folder; `fetchSeries` finds
// the series first, so there it means the second.
std::optional<fs::path> LibraryStore::libraryFolderOfSeries(const std::string& seriesID) const
{
    const std::optional<Owner> owner = ownerOf(m_patients, seriesID);
    return owner ? owner->study->libraryFolder() : std::nullopt;
}

// Opening and scanning -----------------------------------------------------------

void LibraryStore::openWithPanel(bool openAfter, SeriesCallback done)
{
    // Cleared before the panel shows, so an earlier error does not outlive a cancelled choice.
    // Cancelling answers with null and sets no error of its own.
    setLastError(std::nullopt);
    const std::optional<fs::path> chosen = m_openPanel ? m_openPanel() : std::nullopt;
    if (!chosen) {
        if (done)
            done(nullptr);
        return;
    }
    openURL(*chosen, openAfter, true, std::move(done));
}

void LibraryStore::openURL(const fs::path& url, bool openAfter, bool recordRecent, SeriesCallback done)
{
    // The worker starts before the loading state is shown; everything it reports reaches
    // this thread later, through the event loop.
    m_import.open(url, importEvents({url, openAfter, recordRecent, CopyWait::none, nullptr}, std::move(done)));
    beginLoading("Открытие…");
}

// Scans a folder that needs no resolving. With no `sourceURL`, the recent entry is recorded under
// the scanned folder. The loading state is not set here but by the `scanning` event.
void LibraryStore::importFolder(const fs::path& folder, std::optional<fs::path> sourceURL, bool openAfter,
                                bool recordRecent, SeriesCallback done)
{
    startImport(folder, {std::move(sourceURL), openAfter, recordRecent, CopyWait::none, nullptr}, std::move(done));
}

// An open from a URL comes through here twice, first on the request and again when its scan
// begins, so progress starts again from zero. Clearing the error and warning here means that
// whatever shows after the import belongs to it.
void LibraryStore::beginLoading(std::string message)
{
    setIsLoading(true);
    setLoadingProgress(0.0);
    setLoadingMessage(std::move(message));
    setLastError(std::nullopt);
    setSliceWarning(std::nullopt);
}

void LibraryStore::startImport(const fs::path& folder, ImportRequest request, SeriesCallback done)
{
    m_import.scan(folder, importEvents(std::move(request), std::move(done)));
}

StudyImport::Events LibraryStore::importEvents(ImportRequest request, SeriesCallback done)
{
    StudyImport::Events events;
    // An open into a free tab, with no other import under way, has its volume built by the
    // scanning worker as soon as the scan ends; `finishImport` lets the tab's build adopt
    // it, or cancels it when the tab does not open or already has its volume.
    if (request.openAfter && m_services.buildVolume && m_importsUnderWay == 0 &&
        std::cmp_less(m_tabs.ids().size(), m_tabs.limit())) {
        // Drops entries whose head start has gone, so the list does not grow with each import over
        // the life of the store.
        std::erase_if(m_headStarts, [](const std::weak_ptr<VolumeHeadStart>& weak) { return weak.expired(); });
        request.headStart = m_caches.headStart();
        m_headStarts.push_back(request.headStart);
        // Captures only the head start and not the store, because this step belongs to the worker.
        // An empty function, returned when the claim is refused, means there is no volume to
        // build.
        events.afterScan = [headStart = request.headStart](const dicom::DicomSeriesPtr& preferred) {
            if (!headStart->claim(preferred))
                return std::function<void()>{};
            return std::function<void()>([headStart] { headStart->run(); });
        };
    }
    // Counted up here and down in `finished`, so each set of events must go to exactly one import.
    // A second import prepared while the first runs sees a count of 1 and gets no head start.
    ++m_importsUnderWay;
    events.status = [this](const std::string& text) { setLoadingMessage(text); };
    events.progress = [this](std::int64_t parsed, std::int64_t total) { reportParseProgress(parsed, total); };
    events.scanning = [this](const fs::path&) {
        beginLoading("Сканирую…");
        setLastLoadFailureReason(std::nullopt);
    };
    events.finished = [this, request = std::move(request), done = std::move(done)](StudyImport::Outcome outcome) {
        // Lowered before `finishImport`, so an import started from its callback is not held back
        // by the one that has just ended.
        --m_importsUnderWay;
        finishImport(request, std::move(outcome), done);
    };
    return events;
}

// The steps depend on their order. The merge comes before the warnings and the tab, which look
// studies up in the tree; the copy comes last and takes over answering `done`. On failure `done`
// gets null and the tree is left as it was.
void LibraryStore::finishImport(const ImportRequest& request, StudyImport::Outcome outcome,
                                const SeriesCallback& done)
{
    // The build starts before anything else, the tab's screen included (the end of the
    // loading state repaints the window). Not when the tab closes an older one: that
    // tab's volume goes first, so two are never held at once.
    if (outcome && request.openAfter && outcome->preferred &&
        (m_tabs.contains(outcome->preferred->id()) || std::cmp_less(m_tabs.ids().size(), m_tabs.limit())))
        prebuildOpenedVolume(outcome->preferred, request.headStart);
    else if (request.headStart)
        request.headStart->cancel();
    setIsLoading(false);
    if (!outcome) {
        // Both texts are set before `done` runs, since a callback may read them to explain the
        // failure.
        setLastLoadFailureReason(outcome.error().scanReason);
        setLastError(outcome.error().message);
        if (done)
            done(nullptr);
        return;
    }
    mergeScanned(outcome->patients);
    takeReadWarnings(outcome->folder, outcome->patients);
    if (outcome->warning)
        setSliceWarning(outcome->warning);
    if (request.openAfter && outcome->preferred)
        openTab(outcome->preferred->id());
    if (request.recordRecent)
        recordRecentItem(request.sourceURL.value_or(outcome->folder), outcome->patients, outcome->preferred);
    copyIntoLibrary(*outcome, request.copyWait, done);
}

// The name is chosen in three steps: a named patient who holds the preferred series, then the
// first patient with a name, then the folder's own name. If the preferred series belongs to an
// unnamed patient and the next one has a name, the second step uses that name.
void LibraryStore::recordRecentItem(const fs::path& url, const std::vector<dicom::DicomPatientPtr>& patients,
                                    const dicom::DicomSeriesPtr& preferred)
{
    if (!m_services.recentItems)
        return;
    // A folder of several patients is named after the one whose study opens.
    const auto holdsPreferred = [&preferred](const dicom::DicomPatientPtr& patient) {
        return std::ranges::any_of(patient->studies(), [&](const dicom::DicomStudyPtr& study) {
            // Compares pointers and not IDs, so `preferred` must be the very object found in
            // `patients`, as it is when both come from one scan.
            return std::ranges::find(study->series(), preferred) != study->series().end();
        });
    };
    auto named = std::ranges::find_if(patients, [&](const dicom::DicomPatientPtr& p) {
        return preferred && !p->name().empty() && holdsPreferred(p);
    });
    if (named == patients.end())
        named = std::ranges::find_if(patients, [](const dicom::DicomPatientPtr& p) { return !p->name().empty(); });
    m_services.recentItems->add(url, named != patients.end() ? (*named)->name() : core::pathText(url.filename()));
}

// A folder already in the library is never copied again; at most its card is restored. Otherwise
// `copyWait` decides when `done` is called: at once, with the copy running or held, or after the
// copy has finished.
void LibraryStore::copyIntoLibrary(const StudyImport::Scanned& scanned, CopyWait copyWait, const SeriesCallback& done)
{
    const bool insideLibrary = m_services.isInsideLibrary && m_services.isInsideLibrary(scanned.folder);
    if (!m_services.archive || insideLibrary) {
        if (insideLibrary && m_services.restoreCard && m_services.restoreCard(scanned.folder, scanned.patients))
            adoptRestoredCard(scanned.folder, scanned.patients);
        if (done)
            done(scanned.preferred);
        return;
    }
    // A copy may outlast the store, so its callbacks hold a guarded pointer, which becomes null
    // when the store is destroyed, instead of `this`.
    QPointer<LibraryStore> self(this);
    auto adopt = [self, patients = scanned.patients] {
        if (self)
            self->adoptLibraryFolders(patients);
    };
    if (copyWait == CopyWait::none) {
        // The study is read from its source while the copy waits or runs: the first
        // image never waits for the library's disk writes.
        auto start = [archive = m_services.archive, patients = scanned.patients, folder = scanned.folder, adopt] {
            archive(patients, folder, adopt);
        };
        if (scanned.preferred && m_caches.isBuildingVolume(scanned.preferred->id())) {
            const std::string seriesID = scanned.preferred->id();
            // Put on the list before the volume is requested, so whichever answer comes finds the
            // copy there. The destructor starts those still waiting.
            m_heldCopies.emplace_back(seriesID, std::move(start));
            // Every end of the build answers, a cancelled one too (a closed tab). A built
            // volume is being drawn: the copy waits for its first image, or a while.
            m_caches.volume(scanned.preferred, requestFrom(this), [self, seriesID](const VolumeResult& result) {
                if (!self)
                    return;
                if (!result) {
                    self->startHeldCopies(seriesID);
                    return;
                }
                // A failed or cancelled build releases the copy at once, as there is no image to
                // wait for. After a built one the timer sets the longest wait: if the copy was
                // started sooner, this call finds nothing under the series ID and does nothing.
                QTimer::singleShot(kCopyWaitForFirstImageMS, self, [self, seriesID] {
                    if (self)
                        self->startHeldCopies(seriesID);
                });
            });
        } else {
            start();
        }
        if (done)
            done(scanned.preferred);
        return;
    }
    m_services.archive(scanned.patients, scanned.folder, [self, adopt, preferred = scanned.preferred, done] {
        // The folders are adopted before `done`, so the receiver of the answer already finds the
        // copied studies linked to the library. If the store has gone, nobody is answered.
        adopt();
        if (self && done)
            done(preferred);
    });
}

// Links each scanned study in the tree to the folder, then removes entries that point to the same
// folder but were not found in it. If the tree lists X for the folder and the scan finds Y, Y gets
// the folder and X goes; a patient left without studies goes too.
void LibraryStore::adoptRestoredCard(const fs::path& folder, const std::vector<dicom::DicomPatientPtr>& scanned)
{
    for (const auto& patient : scanned) {
        for (const auto& study : patient->studies()) {
            if (const std::optional<Owner> owner = ownerOfStudy(m_patients, patient->id(), study->id()))
                owner->study->setLibraryFolder(folder);
        }
    }
    for (const auto& patient : m_patients) {
        std::vector<dicom::DicomStudyPtr> studies = patient->studies();
        const auto standIn = [&folder, &scanned](const dicom::DicomStudyPtr& study) {
            return study->libraryFolder() == folder &&
                   std::ranges::none_of(scanned, [&study](const dicom::DicomPatientPtr& p) {
                       return std::ranges::any_of(p->studies(),
                                                  [&study](const dicom::DicomStudyPtr& s) { return s->id() == study->id(); });
                   });
        };
        if (std::erase_if(studies, standIn) > 0)
            patient->setStudies(std::move(studies));
    }
    std::erase_if(m_patients, [](const dicom::DicomPatientPtr& p) { return p->studies().empty(); });
    notifyPatients();
}

void LibraryStore::adoptLibraryFolders(const std::vector<dicom::DicomPatientPtr>& copied)
{
    if (!m_services.copiedStudyFolder)
        return;
    bool changed = false;
    for (const auto& patient : copied) {
        for (const auto& study : patient->studies()) {
            // The tree's object: a study already listed kept its own when merged.
            const std::optional<Owner> owner = ownerOfStudy(m_patients, patient->id(), study->id());
            // A study that already has a folder keeps it, so calling this again for the same
            // patients changes nothing and sends no signal.
            if (!owner || owner->study->libraryFolder())
                continue;
            const std::optional<fs::path> folder = m_services.copiedStudyFolder(*owner->patient, *owner->study);
            if (!folder)
                continue;
            owner->study->setLibraryFolder(*folder);
            // The study was opened before its copy existed, when `markStudyOpened` had no folder
            // to write to, so the mark is made up for here.
            if (owner->study->lastOpenedAt() && m_services.markOpened)
                m_services.markOpened(*folder);
            changed = true;
        }
    }
    if (changed)
        notifyPatients();
}

void LibraryStore::prebuildOpenedVolume(const dicom::DicomSeriesPtr& series,
                                        const std::shared_ptr<VolumeHeadStart>& headStart)
{
    // With no builder, no files or a volume already cached there is nothing to build, so a head
    // start handed in is cancelled and not left running. `series` must not be null; `finishImport`
    // checks that before the call.
    if (!m_services.buildVolume || series->files().empty() || m_caches.cachedVolume(series->id())) {
        if (headStart)
            headStart->cancel();
        return;
    }
    // The result is ignored on purpose: the request exists to get the build going and to pass on
    // the head start. `copyIntoLibrary` can then see that the volume is under way.
    m_caches.volume(series, requestFrom(this), [](const VolumeResult&) {}, {}, headStart);
}

// With an ID, starts the copies held for that series; with none, all of them. If copies are held
// for A and B, a call for A leaves B waiting. An ID with no held copy is harmless.
void LibraryStore::startHeldCopies(const std::optional<std::string>& seriesID)
{
    std::vector<std::function<void()>> starting;
    std::erase_if(m_heldCopies, [&](std::pair<std::string, std::function<void()>>& held) {
        if (seriesID && held.first != *seriesID)
            return false;
        starting.push_back(std::move(held.second));
        return true;
    });
    // Run only after the started entries have left `m_heldCopies`, so a copy that calls back into
    // the store does not meet the list half changed.
    for (const auto& start : starting)
        start();
}

void LibraryStore::reportParseProgress(std::int64_t parsed, std::int64_t total)
{
    // 50 of 200 files gives 0.25. A total of zero gives 0.0 in place of a division by zero.
    setLoadingProgress(total >= 1 ? static_cast<double>(parsed) / static_cast<double>(total) : 0.0);
    setLoadingMessage("Распарсено " + std::to_string(parsed) + " из " + std::to_string(total));
}

void LibraryStore::openSeries(const std::string& seriesID, SeriesCallback done)
{
    fetchSeries(seriesID, true, std::move(done));
}

void LibraryStore::loadSeries(const std::string& seriesID, SeriesCallback done)
{
    fetchSeries(seriesID, false, std::move(done));
}

void LibraryStore::resolveSeries(const std::string& seriesID, SeriesCallback done)
{
    // Narrows the answer to a series that has files, or null with an error set. It also covers
    // what `fetchSeries` passes on silently, an ID missing from the tree, and replaces a rescan's
    // own error with the general text.
    fetchSeries(seriesID, false, [this, done = std::move(done)](dicom::DicomSeriesPtr series) {
        if (!series || series->files().empty()) {
            setLastError(std::string(noStudyFilesMessage));
            series = nullptr;
        }
        if (done)
            done(std::move(series));
    });
}

// Takes one of three ways: a series with files, or an unknown one, is answered at once; one
// without files is rescanned from its library folder; and without a folder the call fails with an
// error. Each way ends in `finish`, so the warning, tab and answer come in the same order.
void LibraryStore::fetchSeries(const std::string& seriesID, bool openAfter, SeriesCallback done)
{
    // A series that ends up with files becomes the newest, selected tab when asked,
    // even when the rescan of its study preferred another one.
    auto finish = [this, seriesID, openAfter, done = std::move(done)](dicom::DicomSeriesPtr series) {
        if (series)
            tellUnreadFiles(seriesID);
        if (series && openAfter)
            openTab(seriesID);
        if (done)
            done(std::move(series));
    };
    const dicom::DicomSeriesPtr series = findSeries(seriesID);
    // Here `done` runs before `fetchSeries` returns, while after a rescan it runs later. Callers
    // must be ready for both.
    if (!series || !series->files().empty()) {
        finish(series);
        return;
    }
    const std::optional<fs::path> folder = libraryFolderOfSeries(seriesID);
    if (!folder) {
        setLastError(std::string(noStudyFilesMessage));
        finish(nullptr);
        return;
    }
    importFolder(*folder, std::nullopt, openAfter, true,
                 [this, seriesID, finish = std::move(finish)](dicom::DicomSeriesPtr) {
                     // The merge put a new object in place of the old series, so it is looked up
                     // again by ID. The preferred series the import reports is ignored, as it may
                     // be another one of the study.
                     const dicom::DicomSeriesPtr reloaded = findSeries(seriesID);
                     finish(reloaded && !reloaded->files().empty() ? reloaded : nullptr);
                 });
}

void LibraryStore::takeReadWarnings(const fs::path& folder, const std::vector<dicom::DicomPatientPtr>& scanned)
{
    // A rescan of the library's copy reads every file the copy holds: the files its
    // first scan lost stay told. A scan from elsewhere is what the tree now shows.
    if (m_services.isInsideLibrary && m_services.isInsideLibrary(folder))
        return;
    for (const auto& patient : scanned) {
        for (const auto& study : patient->studies()) {
            // An empty warning is copied too, so a complete scan from elsewhere clears one left by
            // an earlier scan.
            if (const std::optional<Owner> owner = ownerOfStudy(m_patients, patient->id(), study->id()))
                owner->study->setReadWarning(study->readWarning());
        }
    }
}

void LibraryStore::tellUnreadFiles(const std::string& seriesID)
{
    const std::optional<Owner> owner = ownerOf(m_patients, seriesID);
    if (!owner || owner->study->readWarning().empty())
        return;
    // Joined to a warning already showing, unless that one contains the text: "A" with "B" becomes
    // "A B", and telling "B" again leaves it as it is.
    const std::string& unread = owner->study->readWarning();
    if (!m_sliceWarning)
        setSliceWarning(unread);
    else if (m_sliceWarning->find(unread) == std::string::npos)
        setSliceWarning(*m_sliceWarning + " " + unread);
}

// Waits for any running load, checks the package, then imports it without opening a tab or adding
// a recent entry. `done` must be set, since it is called without a test.
void LibraryStore::importReceivedPackage(const fs::path& packageFolder, std::function<void(InboxImportOutcome)> done)
{
    if (m_isLoading) {
        // Tries again every 300 ms while a load is running. The timer is tied to the store, so if
        // the store goes, the retry is dropped and `done` is not called. `done` is moved along
        // from one try to the next.
        QTimer::singleShot(300, this, [this, packageFolder, done = std::move(done)]() mutable {
            importReceivedPackage(packageFolder, std::move(done));
        });
        return;
    }
    const PackageContents contents = inspectPackageFolder(packageFolder);
    const std::optional<std::string> archivesNotice =
        contents.unopenableArchives.empty() ? std::nullopt
                                            : std::optional(packageArchivesMessage(contents.unopenableArchives));
    // Answered before any import begins, so the loading state and the messages on screen stay
    // untouched.
    if (!contents.hasCandidates) {
        done({InboxImportOutcome::Failed{archivesNotice.value_or("В посылке нет файлов КТ.")}});
        return;
    }
    // The sender's package folder may go once the import is answered, so the
    // answer waits for the copy into the library.
    startImport(packageFolder, {std::nullopt, false, false, CopyWait::untilCopied, nullptr},
                [this, savedError = m_lastError, savedWarning = m_sliceWarning, archivesNotice,
                 done = std::move(done)](dicom::DicomSeriesPtr preferred) {
                    // The import ran through the shared loading state, which clears the error and
                    // the warning and may set new ones. Its reason is copied for the answer, and
                    // then the messages from before the import are put back, so a package arriving
                    // in the background does not change what the user was reading.
                    const std::optional<std::string> reason = m_lastLoadFailureReason;
                    setLastError(savedError);
                    setSliceWarning(savedWarning);
                    if (preferred) {
                        done({InboxImportOutcome::Imported{preferred->id(), archivesNotice}});
                        return;
                    }
                    // Picks the most specific text there is: archives that could not be opened,
                    // then the reason given by the scan, then the general sentence.
                    done({InboxImportOutcome::Failed{archivesNotice.value_or(
                        reason.value_or("В посылке не нашлось снимков КТ, которые Quor может открыть."))}});
                });
}

// Removal ------------------------------------------------------------------------

void LibraryStore::deleteStudy(const dicom::DicomStudyPtr& study)
{
    if (!study->libraryFolder()) {
        setLibraryDeletionError(std::string("Это исследование не находится во внутренней библиотеке Quor."));
        return;
    }
    const fs::path folder = *study->libraryFolder();
    if (!m_services.deleteStudyFolder) {
        setLibraryDeletionError(StudyLibraryDeletionError{StudyLibraryDeletionError::Kind::unavailable}.message());
        return;
    }
    // The disk goes first: if the folder cannot be removed, the study stays in the tree with its
    // tabs and markup, and only the error is shown.
    if (auto removed = m_services.deleteStudyFolder(folder); !removed) {
        setLibraryDeletionError(removed.error());
        return;
    }

    forgetStudies({study});
}

std::optional<std::string> LibraryStore::deleteAllStudies()
{
    if (!m_services.deleteAllStudies)
        return StudyLibraryDeletionError{StudyLibraryDeletionError::Kind::unavailable}.message();
    // The outcome is kept and returned only at the end, because a partly failed deletion still
    // needs the clean-up below.
    const std::expected<void, std::string> cleared = m_services.deleteAllStudies();
    // Whatever was removed leaves the tree, the tabs and the recents, even
    // when some folders stayed behind.
    std::vector<dicom::DicomStudyPtr> removed;
    // Collected first and forgotten afterwards, since `forgetStudies` changes both the patient
    // list and the study lists that these loops walk. Studies without a library folder are not
    // touched.
    for (const auto& patient : m_patients) {
        for (const auto& study : patient->studies()) {
            std::error_code ec;
            if (study->libraryFolder() && !fs::exists(*study->libraryFolder(), ec))
                removed.push_back(study);
        }
    }
    if (!removed.empty())
        forgetStudies(removed);
    // Returned to the caller, unlike in `deleteStudy`, which puts its error into
    // `libraryDeletionError`.
    if (!cleared)
        return cleared.error();
    return std::nullopt;
}

// Clears the markup, tabs and volumes of each study first, then takes the studies out of the tree
// by ID, drops patients left empty and notifies once for the whole batch.
void LibraryStore::forgetStudies(const std::vector<dicom::DicomStudyPtr>& studies)
{
    std::set<std::string> ids;
    for (const auto& study : studies) {
        ids.insert(study->id());
        forgetStudyFiles(*study);
    }
    for (const auto& patient : m_patients) {
        std::vector<dicom::DicomStudyPtr> kept = patient->studies();
        if (std::erase_if(kept, [&ids](const dicom::DicomStudyPtr& s) { return ids.contains(s->id()); }) > 0)
            patient->setStudies(std::move(kept));
    }
    std::erase_if(m_patients, [](const dicom::DicomPatientPtr& p) { return p->studies().empty(); });
    notifyPatients();
}

void LibraryStore::forgetStudyFiles(const dicom::DicomStudy& study)
{
    const std::vector<dicom::DicomSeriesPtr> series = study.series();
    const SeriesMarkup& markup = m_services.markup;
    for (const auto& one : series) {
        // The steps form a chain: `cephSource` runs only if `clear` succeeded, and an error in
        // either skips the remaining markup of this series. The loop then goes on to the next
        // series, and with several failures the last one is the text that stays.
        std::expected<void, std::string> cleared = markup.clear(one->id());
        if (cleared && markup.cephSource)
            cleared = markup.cephSource(one->id());
        if (!cleared) {
            setLibraryDeletionError("Исследование удалено, но часть его служебных данных не удалось очистить: " +
                                    cleared.error());
            continue;
        }
        if (markup.superimpositions)
            markup.superimpositions(one->id());
        if (markup.comparisonMeasurements)
            markup.comparisonMeasurements(one->id());
    }
    // A separate loop, so tabs and volumes go for every series, even one whose markup could not be
    // cleared.
    for (const auto& one : series) {
        closeTab(one->id());
        // A tab-less series may still hold a volume built from files that are now gone.
        releaseSeries(one->id());
    }
    // The recent entry is looked up by library folder, so a study that has none leaves the recents
    // alone.
    if (m_services.recentItems && study.libraryFolder())
        m_services.recentItems->remove(*study.libraryFolder());
}

} // namespace quor::library
