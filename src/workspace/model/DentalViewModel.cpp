// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/DentalViewModel.h"

#include "planning/MeasurementsStore.h"
#include "planning/PersistenceNotices.h"
#include "planning/ToothRootMap.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

#include <algorithm>

namespace quor::workspace {

namespace {

// Keeps the state of a dental workspace, one series at a time. The setters hand a new value and
// its change signal to assign or assignAlways. Background work takes a ticket from startTask, and
// accepts tells whether its result still belongs here; setSeriesId makes older tickets stale. View
// changes go through the same setters, with viewAnimTarget holding the end state of an animation.
// markupSnapshot copies the markup out and restoreMarkup puts it back and saves it. saveMarkup
// does nothing until m_markupRestored is set, so the stored markup has to be read first.
constexpr const char* kNoSaveLocation = "Не удалось определить место для сохранения измерений.";
constexpr const char* kScrewPlanOfOtherVolume =
    "Минивинты не сохранены: план минивинтов этой серии сохранён для другой геометрии КЛКТ и оставлен без "
    "изменений. Поставленные минивинты видны, пока открыт этот снимок.";

} // namespace

DentalViewModel::DentalViewModel(QObject* parent) : DentalViewModel(planning::MeasurementsStore::shared(), parent) {}

DentalViewModel::DentalViewModel(planning::MeasurementsStore& store, QObject* parent) : QObject(parent), m_store(store)
{
}

DentalViewModel::~DentalViewModel()
{
    // Results of work still running would land on a model that is gone or on another
    // series' screen; stop it instead of letting it finish for nobody.
    cancelAllTasks();
}

// Moves the model to another series: stops the old work, then resets the task and run flags so
// that the new series can start its own. Setting the current id again changes nothing and leaves
// running work alone. The volume, the view and the markup lists are not touched here.
void DentalViewModel::setSeriesId(std::string seriesId)
{
    if (seriesId == m_seriesId)
        return;
    cancelAllTasks();
    // The id alone cannot tell two visits to one series apart. Going from A to B and back to A
    // raises the generation twice, so a ticket from the first visit fails accepts although its
    // series matches.
    ++m_generation;
    m_seriesId = std::move(seriesId);
    // Blocks saveMarkup until the new series' markup has been read; otherwise the lists still held
    // from the old series could be written under the new id.
    m_markupRestored = false;
    m_markupUnsaved = false;
    buildTask.reset();
    panoramaArchTask.reset();
    panoramaArchRunning = false;
    panoramaArchWaiters.clear();
    panoramaExportRunning = false;
    jawWaitStarted = false;
    toothRootMapStarted = false;
    safetyRuns = {};
    setAutoCanalRunning(false);
}

// Issues a ticket stamped with the current series and generation. One copy stays in m_tasks for
// cancelAllTasks, the other goes to the caller, who should pass it to accepts before applying a
// result.
TaskTicket DentalViewModel::startTask()
{
    // Drops cancelled tickets so that they do not pile up. Nothing here removes the ticket of work
    // that simply finished; it stays until it is cancelled.
    std::erase_if(m_tasks, [](const TaskTicket& task) { return task.isCancelled(); });
    TaskTicket ticket(m_seriesId, m_generation);
    m_tasks.push_back(ticket);
    return ticket;
}

bool DentalViewModel::accepts(const TaskTicket& ticket) const
{
    return ticket.isValid() && !ticket.isCancelled() && ticket.generation() == m_generation &&
           ticket.seriesId() == m_seriesId;
}

// Cancels every listed ticket and empties the list. crosshairAnimTask is cancelled through its own
// member and stays set, and viewAnimTarget is kept too.
void DentalViewModel::cancelAllTasks()
{
    for (const TaskTicket& task : m_tasks)
        task.cancel();
    m_tasks.clear();
    if (crosshairAnimTask)
        crosshairAnimTask->cancel();
}

// Clearing the focus leaves m_focusHostPlane on the plane focused last, since the host follows
// only a real plane.
void DentalViewModel::setFocusedPlane(const std::optional<DentalPlane>& value)
{
    assign(m_focusedPlane, value, &DentalViewModel::focusedPlaneChanged);
    // The focus rule runs after every assignment, also an equal one.
    if (m_focusedPlane && *m_focusedPlane != m_focusHostPlane)
        setFocusHostPlane(*m_focusedPlane);
}

void DentalViewModel::setVolume(const std::shared_ptr<const volume::Volume>& value)
{
    assign(m_volume, value, &DentalViewModel::volumeChanged);
}

void DentalViewModel::setVolumeTex(const std::shared_ptr<const render::VolumeTexture>& value)
{
    assign(m_volumeTex, value, &DentalViewModel::volumeTexChanged);
}

void DentalViewModel::setBuildError(const std::optional<QString>& value)
{
    assign(m_buildError, value, &DentalViewModel::buildErrorChanged);
}

void DentalViewModel::setBuildProgress(double value)
{
    assign(m_buildProgress, value, &DentalViewModel::buildProgressChanged);
}

void DentalViewModel::setOpenPreview(const QImage& value)
{
    assign(m_openPreview, value, &DentalViewModel::openPreviewChanged);
}

void DentalViewModel::setSpacingWarningDismissed(bool value)
{
    assign(m_spacingWarningDismissed, value, &DentalViewModel::spacingWarningDismissedChanged);
}

void DentalViewModel::setCrosshairMM(const core::Vec3& value)
{
    assign(m_crosshairMM, value, &DentalViewModel::crosshairMMChanged);
}

void DentalViewModel::setPaneCenters(const PlaneMap<core::Vec3>& value)
{
    assign(m_paneCenters, value, &DentalViewModel::paneCentersChanged);
}

void DentalViewModel::setPaneSizes(const PlaneMap<QSizeF>& value)
{
    assign(m_paneSizes, value, &DentalViewModel::paneSizesChanged);
}

void DentalViewModel::setPaneZooms(const PlaneMap<double>& value)
{
    assign(m_paneZooms, value, &DentalViewModel::paneZoomsChanged);
}

void DentalViewModel::setRotationMatrix(const volume::Mat3& value)
{
    assign(m_rotationMatrix, value, &DentalViewModel::rotationMatrixChanged);
}

void DentalViewModel::setSelectedTooth(const std::optional<MPRSelectedTooth>& value)
{
    assign(m_selectedTooth, value, &DentalViewModel::selectedToothChanged);
}

void DentalViewModel::setPaneResetSignal(const core::Uuid& value)
{
    assign(m_paneResetSignal, value, &DentalViewModel::paneResetSignalChanged);
}

void DentalViewModel::setVolume3DResetSignal(const core::Uuid& value)
{
    assign(m_volume3DResetSignal, value, &DentalViewModel::volume3DResetSignalChanged);
}

void DentalViewModel::setFocusHostPlane(DentalPlane value)
{
    assign(m_focusHostPlane, value, &DentalViewModel::focusHostPlaneChanged);
}

void DentalViewModel::setFocusPaneSize(const QSizeF& value)
{
    assign(m_focusPaneSize, value, &DentalViewModel::focusPaneSizeChanged);
}

void DentalViewModel::setCurve(const volume::PanoramicCurve& value)
{
    assign(m_curve, value, &DentalViewModel::curveChanged);
}

void DentalViewModel::setPanoramaThicknessMM(double value)
{
    assign(m_panoramaThicknessMM, value, &DentalViewModel::panoramaThicknessMMChanged);
}

void DentalViewModel::setTool(planning::MeasurementTool value)
{
    assign(m_tool, value, &DentalViewModel::toolChanged);
}

void DentalViewModel::setMeasurements(const PlaneMap<std::vector<planning::Measurement>>& value)
{
    assignAlways(m_measurements, value, &DentalViewModel::measurementsChanged);
}

void DentalViewModel::setInProgressPlane(const std::optional<DentalPlane>& value)
{
    assign(m_inProgressPlane, value, &DentalViewModel::inProgressPlaneChanged);
}

void DentalViewModel::setInProgress(const std::optional<planning::Measurement>& value)
{
    assign(m_inProgress, value, &DentalViewModel::inProgressChanged);
}

void DentalViewModel::setStoredMeasurements(const planning::StoredSeriesMeasurements& value)
{
    assignAlways(m_storedMeasurements, value, &DentalViewModel::storedMeasurementsChanged);
}

void DentalViewModel::setAutoTraceMessage(const std::optional<QString>& value)
{
    assign(m_autoTraceMessage, value, &DentalViewModel::autoTraceMessageChanged);
}

void DentalViewModel::setNerveCanals(const std::vector<planning::NerveCanal>& value)
{
    assign(m_nerveCanals, value, &DentalViewModel::nerveCanalsChanged);
}

void DentalViewModel::setNerveProbeMM(const std::optional<core::Vec3>& value)
{
    assign(m_nerveProbeMM, value, &DentalViewModel::nerveProbeMMChanged);
}

void DentalViewModel::setAutoCanalRunning(bool value)
{
    assign(m_autoCanalRunning, value, &DentalViewModel::autoCanalRunningChanged);
}

void DentalViewModel::setImplants(const std::vector<planning::DentalImplant>& value)
{
    assign(m_implants, value, &DentalViewModel::implantsChanged);
}

void DentalViewModel::setImplantClosestApproach(const std::map<core::Uuid, planning::ImplantClosestApproach>& value)
{
    assign(m_implantClosestApproach, value, &DentalViewModel::implantClosestApproachChanged);
}

void DentalViewModel::setImplantSiteAnalysis(const std::map<core::Uuid, planning::ImplantSiteAnalysis>& value)
{
    assign(m_implantSiteAnalysis, value, &DentalViewModel::implantSiteAnalysisChanged);
}

void DentalViewModel::setImplantRotation(const std::optional<ImplantRotation>& value)
{
    assign(m_implantRotation, value, &DentalViewModel::implantRotationChanged);
}

void DentalViewModel::setMiniscrews(const std::vector<planning::OrthodonticMiniscrew>& value)
{
    assign(m_miniscrews, value, &DentalViewModel::miniscrewsChanged);
}

void DentalViewModel::setMiniscrewGeometry(const std::optional<planning::MiniscrewVolumeGeometry>& value)
{
    assignAlways(m_miniscrewGeometry, value, &DentalViewModel::miniscrewGeometryChanged);
}

void DentalViewModel::setMiniscrewGeometryMismatch(bool value)
{
    assign(m_miniscrewGeometryMismatch, value, &DentalViewModel::miniscrewGeometryMismatchChanged);
}

void DentalViewModel::setMiniscrewEntryMM(const std::optional<core::Vec3>& value)
{
    assign(m_miniscrewEntryMM, value, &DentalViewModel::miniscrewEntryMMChanged);
}

void DentalViewModel::setMiniscrewRetargetID(const std::optional<core::Uuid>& value)
{
    assign(m_miniscrewRetargetID, value, &DentalViewModel::miniscrewRetargetIDChanged);
}

void DentalViewModel::setSelectedMiniscrewID(const std::optional<core::Uuid>& value)
{
    assign(m_selectedMiniscrewID, value, &DentalViewModel::selectedMiniscrewIDChanged);
}

void DentalViewModel::setMiniscrewSize(const planning::OrthodonticMiniscrew::Size& value)
{
    assign(m_miniscrewSize, value, &DentalViewModel::miniscrewSizeChanged);
}

void DentalViewModel::setMiniscrewReview(const std::optional<planning::OrthodonticMiniscrew>& value)
{
    assign(m_miniscrewReview, value, &DentalViewModel::miniscrewReviewChanged);
}

void DentalViewModel::setShowsMiniscrewAxis(bool value)
{
    assign(m_showsMiniscrewAxis, value, &DentalViewModel::showsMiniscrewAxisChanged);
}

void DentalViewModel::setEditingMiniscrewSize(bool value)
{
    assign(m_editingMiniscrewSize, value, &DentalViewModel::editingMiniscrewSizeChanged);
}

void DentalViewModel::setMarkupRestoreSignal(const core::Uuid& value)
{
    assign(m_markupRestoreSignal, value, &DentalViewModel::markupRestoreSignalChanged);
}

// Jumps to the end of a running view animation, so that code coming next works on the final view
// instead of a halfway one. Without a target there is nothing to finish.
void DentalViewModel::finishViewAnimation()
{
    if (!viewAnimTarget)
        return;
    // The animation is stopped before the end state is set, or a later step of it could overwrite
    // that state.
    if (crosshairAnimTask)
        crosshairAnimTask->cancel();
    crosshairAnimTask.reset();
    // The target is copied and cleared before the setters run, so a listener that calls this
    // method again finds no target and returns at once.
    const MPRViewState target = *viewAnimTarget;
    viewAnimTarget.reset();
    setRotationMatrix(target.rotation);
    setCrosshairMM(target.crosshair);
    setPaneCenters(target.paneCenters);
    setPaneZooms(target.paneZooms);
}

// Returns the view as it stands now, which during an animation is a state on the way and not
// viewAnimTarget. The values are listed in the field order of MPRViewState.
MPRViewState DentalViewModel::currentViewState() const
{
    return {m_rotationMatrix, m_crosshairMM, m_paneCenters, m_paneZooms};
}

// Sets the four view values only. It neither cancels an animation nor clears its target, as
// finishViewAnimation and resetView do.
void DentalViewModel::applyViewState(const MPRViewState& state)
{
    setRotationMatrix(state.rotation);
    setCrosshairMM(state.crosshair);
    setPaneCenters(state.paneCenters);
    setPaneZooms(state.paneZooms);
}

// Brings all panes back to one point at zoom 1 with the pan tool, and drops the tooth selection,
// the focus, the nerve probe and the messages. Markup is not touched.
void DentalViewModel::resetView(const volume::Mat3& rotation, const core::Vec3& crosshair)
{
    if (crosshairAnimTask)
        crosshairAnimTask->cancel();
    crosshairAnimTask.reset();
    // With the target gone, a later finishViewAnimation cannot bring back the view that this reset
    // replaces.
    viewAnimTarget.reset();
    setSelectedTooth(std::nullopt);
    setRotationMatrix(rotation);
    setCrosshairMM(crosshair);
    setPaneCenters({{DentalPlane::axial, crosshair}, {DentalPlane::sagittal, crosshair},
                    {DentalPlane::coronal, crosshair}});
    setPaneZooms({{DentalPlane::axial, 1.0}, {DentalPlane::sagittal, 1.0}, {DentalPlane::coronal, 1.0}});
    setTool(planning::MeasurementTool::pan);
    setFocusedPlane(std::nullopt);
    setNerveProbeMM(std::nullopt);
    setSpacingWarningDismissed(false);
    setAutoTraceMessage(std::nullopt);
    // A fresh random id makes each reset a new value, so it is announced even when the view
    // already stood at its reset position.
    setPaneResetSignal(core::Uuid::random());
    setVolume3DResetSignal(core::Uuid::random());
}

// Flips the axis of each candidate implant that the predicate finds pointing against the jaw, and
// returns how many were flipped. It does not call saveMarkup itself.
int DentalViewModel::turnImplantsByJawModel(
    const std::set<core::Uuid>& candidates,
    const std::function<bool(const planning::DentalImplant&)>& pointsAgainstJaw)
{
    int turned = 0;
    for (std::size_t i = 0; i < m_implants.size(); ++i) {
        const planning::DentalImplant& implant = m_implants[i];
        // An implant turned once is never asked about again, so a second run cannot flip it back.
        if (!candidates.contains(implant.id) || modelTurnedImplants.contains(implant.id))
            continue;
        if (!pointsAgainstJaw(implant))
            continue;
        // The change is made on a copy and goes through setImplants so that it is announced. The
        // list keeps its length and order, which keeps the index valid for the next round.
        std::vector<planning::DentalImplant> next = m_implants;
        next[i].axisDirection = -next[i].axisDirection;
        // Recorded before setImplants, so a listener that takes a markupSnapshot sees the reversed
        // axis together with its id. From setImplants on, the reference to the old element must
        // not be used.
        modelTurnedImplants.insert(next[i].id);
        setImplants(next);
        ++turned;
    }
    return turned;
}

// The measurement in progress is not part of the copy. The values follow the member order of
// DentalMarkupSnapshot.
DentalMarkupSnapshot DentalViewModel::markupSnapshot() const
{
    return {m_measurements, m_nerveCanals, m_implants, m_miniscrews, modelTurnedImplants};
}

// Puts a snapshot's markup back, reapplies later jaw-check turns, discards results computed for
// the replaced implants and saves. modelTurnedImplants itself is not set back to the snapshot's
// set.
void DentalViewModel::restoreMarkup(const DentalMarkupSnapshot& snapshot)
{
    setMeasurements(snapshot.measurements);
    setNerveCanals(snapshot.nerveCanals);
    setImplants(snapshot.implants);
    setMiniscrews(snapshot.miniscrews);
    // A jaw-check turn made after the snapshot was taken survives going back to it.
    std::set<core::Uuid> turnedSince;
    // An id already in the snapshot's set was stored with its axis reversed and must not be
    // flipped again. For an implant stored with axis d and turned to -d afterwards, the snapshot
    // brings back d and the loop below makes it -d once more.
    for (const core::Uuid& id : modelTurnedImplants)
        if (!snapshot.modelTurnedImplants.contains(id))
            turnedSince.insert(id);
    // Ids of implants that the snapshot does not contain match nothing here and are passed over.
    for (std::size_t i = 0; i < m_implants.size(); ++i) {
        if (!turnedSince.contains(m_implants[i].id))
            continue;
        std::vector<planning::DentalImplant> next = m_implants;
        next[i].axisDirection = -next[i].axisDirection;
        setImplants(next);
    }
    // Both maps describe the implants as they were before the restore, so they are emptied rather
    // than shown beside other positions.
    setImplantClosestApproach({});
    setImplantSiteAnalysis({});
    // Saving comes after the flips, so the file gets the final axes.
    saveMarkup();
    setMarkupRestoreSignal(core::Uuid::random());
}

// Writes the markup of the current series through the store and takes over the record it returns.
// Measurements, canals and implants go along on each save, while the miniscrews have a baseline
// and a geometry check of their own, handled after the write.
void DentalViewModel::saveMarkup()
{
    // Until the stored markup was read, the model's empty lists would overwrite the file.
    if (!m_markupRestored)
        return;
    if (!m_store.fileURL(m_seriesId)) {
        // A folder that cannot be made was already reported by the store itself.
        if (m_store.folderURL())
            planning::postPersistenceFailure(kNoSaveLocation);
        // With no place to write, the stored record is replaced by an empty one and the markup is
        // flagged as unsaved; the lists on screen stay.
        setStoredMeasurements(planning::StoredSeriesMeasurements::empty(m_seriesId, 0.0));
        m_markupUnsaved = true;
        return;
    }
    planning::DentalMarkupWrite write;
    write.seriesUID = m_seriesId;
    const auto planeList = [this](DentalPlane plane) {
        // A plane without an entry is written as an empty list. Looking it up with find avoids
        // adding an entry to the map.
        const auto it = m_measurements.find(plane);
        return it == m_measurements.end() ? std::vector<planning::Measurement>{} : it->second;
    };
    write.axial = planeList(DentalPlane::axial);
    write.sagittal = planeList(DentalPlane::sagittal);
    write.coronal = planeList(DentalPlane::coronal);
    write.nerveCanals = m_nerveCanals;
    write.implants = m_implants;
    if (m_volume)
        write.volumeGeometry = planning::VolumeGeometryFingerprint::of(*m_volume);
    write.screws = m_miniscrews;
    write.screwBaseline = savedMiniscrews;
    write.screwGeometryMismatch = m_miniscrewGeometryMismatch;
    write.screwGeometry = m_miniscrewGeometry;
    // True only if the screws differ from the list saved last and no mismatch is known. If not,
    // the code after the write leaves the baseline and the mismatch flag alone.
    const bool planWanted = m_miniscrews != savedMiniscrews && !m_miniscrewGeometryMismatch;
    const planning::DentalMarkupWriteResult result = m_store.saveDentalMarkup(write);
    // A failed write leaves the flag set until a later save succeeds.
    m_markupUnsaved = !result.written;
    setStoredMeasurements(result.record);
    if (!planWanted || !result.written || !m_miniscrewGeometry)
        return;
    const bool wasMismatch = m_miniscrewGeometryMismatch;
    // Once this flag is set, planWanted is false on the following saves, so the notice below is
    // not repeated while the mismatch stands.
    setMiniscrewGeometryMismatch(result.planMismatch);
    if (!result.planMismatch) {
        // The baseline moves only after a successful write without a mismatch. After a failed one
        // the screws still differ from it, so the next save counts them as changed again.
        savedMiniscrews = m_miniscrews;
        return;
    }
    // The file holds another volume's plan, which is kept; the screws placed here stay
    // on screen for this session instead of vanishing, and the user is told why they
    // are not saved.
    if (!wasMismatch)
        planning::postPersistenceFailure(kScrewPlanOfOtherVolume);
}

} // namespace quor::workspace
