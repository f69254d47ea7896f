// SPDX-License-Identifier: LicenseRef-Quor
// The observable state of one dental CBCT workspace (one series).
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/CoalescedRuns.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/ImplantSiteAnalysis.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "planning/OrthodonticMiniscrew.h"
#include "planning/StoredSeriesMeasurements.h"
#include "volume/Mat3.h"
#include "volume/PanoramicCurve.h"
#include "workspace/model/ClickRecord.h"
#include "workspace/model/DentalMarkupSnapshot.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/ImplantRotation.h"
#include "workspace/model/MPRViewState.h"
#include "workspace/model/MarkupUndoStep.h"
#include "workspace/model/TaskTicket.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUndoStack>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}
namespace quor::planning {
class MeasurementsStore;
struct ToothRootMap;
}

namespace quor::workspace {

/// The state of one dental workspace screen of one series: the built volume, the MPR
/// navigation, the panorama arch, the active tool, all markup with the implant safety
/// results, and the bookkeeping of undo, clicks, saving and background tasks. Every
/// view of the workspace reads it and every workspace action writes it; it has no
/// interface of its own.
///
/// Observed properties have a getter, a setter and an `xChanged(value)` signal that is
/// emitted only when the value really changes (`measurements`, `storedMeasurements` and
/// `miniscrewGeometry` on every assignment). Bookkeeping (task tickets, guards, undo and
/// click records) is held in plain public members that no view watches.
///
/// Background work is started with a `TaskTicket` from `startTask`; its result is
/// handed back with `deliver`, which drops it unless the ticket still belongs to the
/// present series and generation. Switching the series (`setSeriesId`) and the model's
/// teardown cancel every task it started. Main thread only.
class DentalViewModel : public QObject {
    Q_OBJECT

public:
    /// A model over the application's annotation store.
    explicit DentalViewModel(QObject* parent = nullptr);
    /// A model writing through `store` (tests use a store in a private folder).
    explicit DentalViewModel(planning::MeasurementsStore& store, QObject* parent = nullptr);
    ~DentalViewModel() override;

    // Series, tasks and the undo stack.

    const std::string& seriesId() const { return m_seriesId; }
    /// Binds the model to a series. A different id cancels every running task, starts a
    /// new generation and forgets that the markup was restored (nothing is saved for the
    /// new series until `markMarkupRestored`).
    void setSeriesId(std::string seriesId);
    std::uint64_t generation() const { return m_generation; }
    /// A ticket of the present series and generation, cancelled on a series switch and at teardown.
    TaskTicket startTask();
    /// True when the ticket is of the present series and generation and was not cancelled.
    bool accepts(const TaskTicket& ticket) const;
    /// Runs `apply` on the main thread once the event loop gets there, only while the
    /// ticket was not cancelled and `model->accepts(ticket)`. Callable from any thread;
    /// `model` is touched only on the main thread and only while the ticket lives (the
    /// model cancels its tickets when it goes away), so a worker may outlive the model.
    template <typename Apply>
    static void deliver(DentalViewModel* model, const TaskTicket& ticket, Apply apply)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [model, ticket, apply = std::move(apply)]() mutable {
                if (!ticket.isCancelled() && model->accepts(ticket))
                    apply();
            },
            Qt::QueuedConnection);
    }
    /// Cancels every task started through `startTask`.
    void cancelAllTasks();

    /// The viewer mode's undo stack (else the window's); none: changes are made, not registered.
    QUndoStack* undoStack() const { return m_undoStack.data(); }
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }

    planning::MeasurementsStore& store() const { return m_store; }

    // Observed properties.

    /// The series' CT volume once built.
    const std::shared_ptr<const volume::Volume>& volume() const { return m_volume; }
    /// The GPU texture of that volume.
    const std::shared_ptr<const render::VolumeTexture>& volumeTex() const { return m_volumeTex; }
    /// Why the volume build failed (not set when it was cancelled).
    const std::optional<QString>& buildError() const { return m_buildError; }
    /// Build progress 0...1, shown as "Сборка 3D-объёма…" while there is no volume.
    double buildProgress() const { return m_buildProgress; }
    /// A 2-D preview of the study while the volume is built.
    const QImage& openPreview() const { return m_openPreview; }
    /// The user closed the volume's spacing warning.
    bool spacingWarningDismissed() const { return m_spacingWarningDismissed; }
    /// Where the three MPR planes meet.
    const core::Vec3& crosshairMM() const { return m_crosshairMM; }
    /// Per pane, the point at its centre; absent: the volume centre.
    const PlaneMap<core::Vec3>& paneCenters() const { return m_paneCenters; }
    /// Per pane, its last laid-out size; absent: 1 x 1.
    const PlaneMap<QSizeF>& paneSizes() const { return m_paneSizes; }
    /// Per pane, its zoom (1 when absent).
    const PlaneMap<double>& paneZooms() const { return m_paneZooms; }
    /// Rotation of the MPR frame (oblique navigation).
    const volume::Mat3& rotationMatrix() const { return m_rotationMatrix; }
    /// The tooth the MPR is aligned on.
    const std::optional<MPRSelectedTooth>& selectedTooth() const { return m_selectedTooth; }
    /// A fresh value asks the panorama pane to reset its zoom and pan.
    const core::Uuid& paneResetSignal() const { return m_paneResetSignal; }
    /// A fresh value asks the 3-D view to reset its camera.
    const core::Uuid& volume3DResetSignal() const { return m_volume3DResetSignal; }
    /// The pane shown enlarged; none shows all panes.
    const std::optional<DentalPlane>& focusedPlane() const { return m_focusedPlane; }
    /// The plane focused last; kept when the focus is cleared.
    DentalPlane focusHostPlane() const { return m_focusHostPlane; }
    /// The size of the enlarged pane's area.
    const QSizeF& focusPaneSize() const { return m_focusPaneSize; }
    /// The dental arch of the panorama.
    const volume::PanoramicCurve& curve() const { return m_curve; }
    /// Slab thickness of the panorama.
    double panoramaThicknessMM() const { return m_panoramaThicknessMM; }
    /// The active pane tool.
    planning::MeasurementTool tool() const { return m_tool; }
    /// Finished measurements of each plane (announced on every assignment).
    const PlaneMap<std::vector<planning::Measurement>>& measurements() const { return m_measurements; }
    /// The plane of the measurement being drawn.
    const std::optional<DentalPlane>& inProgressPlane() const { return m_inProgressPlane; }
    /// The measurement being drawn.
    const std::optional<planning::Measurement>& inProgress() const { return m_inProgress; }
    /// The series' annotation record as last read or written (announced on every assignment).
    const planning::StoredSeriesMeasurements& storedMeasurements() const { return m_storedMeasurements; }
    /// The short status line over the workspace.
    const std::optional<QString>& autoTraceMessage() const { return m_autoTraceMessage; }
    /// The canals of the series.
    const std::vector<planning::NerveCanal>& nerveCanals() const { return m_nerveCanals; }
    /// The point under the nerve probe.
    const std::optional<core::Vec3>& nerveProbeMM() const { return m_nerveProbeMM; }
    /// Automatic canal tracing is running.
    bool autoCanalRunning() const { return m_autoCanalRunning; }
    /// The planned implants.
    const std::vector<planning::DentalImplant>& implants() const { return m_implants; }
    /// Per implant, its closest approach to a canal.
    const std::map<core::Uuid, planning::ImplantClosestApproach>& implantClosestApproach() const { return m_implantClosestApproach; }
    /// Per implant, the analysis of its bone site.
    const std::map<core::Uuid, planning::ImplantSiteAnalysis>& implantSiteAnalysis() const { return m_implantSiteAnalysis; }
    /// The implant turn the user is dragging.
    const std::optional<ImplantRotation>& implantRotation() const { return m_implantRotation; }
    /// The planned miniscrews.
    const std::vector<planning::OrthodonticMiniscrew>& miniscrews() const { return m_miniscrews; }
    /// The geometry of the volume the screws are planned on (announced on every assignment).
    const std::optional<planning::MiniscrewVolumeGeometry>& miniscrewGeometry() const { return m_miniscrewGeometry; }
    /// The stored screw plan belongs to a volume of another geometry.
    bool miniscrewGeometryMismatch() const { return m_miniscrewGeometryMismatch; }
    /// Entry point of a screw waiting for its second click.
    const std::optional<core::Vec3>& miniscrewEntryMM() const { return m_miniscrewEntryMM; }
    /// The screw being re-aimed.
    const std::optional<core::Uuid>& miniscrewRetargetID() const { return m_miniscrewRetargetID; }
    /// The selected screw.
    const std::optional<core::Uuid>& selectedMiniscrewID() const { return m_selectedMiniscrewID; }
    /// Size given to new screws (1.6 x 8.0 mm).
    const planning::OrthodonticMiniscrew::Size& miniscrewSize() const { return m_miniscrewSize; }
    /// The screw shown in the trajectory review.
    const std::optional<planning::OrthodonticMiniscrew>& miniscrewReview() const { return m_miniscrewReview; }
    /// The selected screw's axis guide is drawn on the panes.
    bool showsMiniscrewAxis() const { return m_showsMiniscrewAxis; }
    /// The screw size editor is open.
    bool editingMiniscrewSize() const { return m_editingMiniscrewSize; }
    /// A fresh value after every markup restore.
    const core::Uuid& markupRestoreSignal() const { return m_markupRestoreSignal; }

    void setVolume(const std::shared_ptr<const volume::Volume>& value);
    void setVolumeTex(const std::shared_ptr<const render::VolumeTexture>& value);
    void setBuildError(const std::optional<QString>& value);
    void setBuildProgress(double value);
    void setOpenPreview(const QImage& value);
    void setSpacingWarningDismissed(bool value);
    void setCrosshairMM(const core::Vec3& value);
    void setPaneCenters(const PlaneMap<core::Vec3>& value);
    void setPaneSizes(const PlaneMap<QSizeF>& value);
    void setPaneZooms(const PlaneMap<double>& value);
    void setRotationMatrix(const volume::Mat3& value);
    void setSelectedTooth(const std::optional<MPRSelectedTooth>& value);
    void setPaneResetSignal(const core::Uuid& value);
    void setVolume3DResetSignal(const core::Uuid& value);
    void setFocusedPlane(const std::optional<DentalPlane>& value);
    void setFocusHostPlane(DentalPlane value);
    void setFocusPaneSize(const QSizeF& value);
    void setCurve(const volume::PanoramicCurve& value);
    void setPanoramaThicknessMM(double value);
    void setTool(planning::MeasurementTool value);
    void setMeasurements(const PlaneMap<std::vector<planning::Measurement>>& value);
    void setInProgressPlane(const std::optional<DentalPlane>& value);
    void setInProgress(const std::optional<planning::Measurement>& value);
    void setStoredMeasurements(const planning::StoredSeriesMeasurements& value);
    void setAutoTraceMessage(const std::optional<QString>& value);
    void setNerveCanals(const std::vector<planning::NerveCanal>& value);
    void setNerveProbeMM(const std::optional<core::Vec3>& value);
    void setAutoCanalRunning(bool value);
    void setImplants(const std::vector<planning::DentalImplant>& value);
    void setImplantClosestApproach(const std::map<core::Uuid, planning::ImplantClosestApproach>& value);
    void setImplantSiteAnalysis(const std::map<core::Uuid, planning::ImplantSiteAnalysis>& value);
    void setImplantRotation(const std::optional<ImplantRotation>& value);
    void setMiniscrews(const std::vector<planning::OrthodonticMiniscrew>& value);
    void setMiniscrewGeometry(const std::optional<planning::MiniscrewVolumeGeometry>& value);
    void setMiniscrewGeometryMismatch(bool value);
    void setMiniscrewEntryMM(const std::optional<core::Vec3>& value);
    void setMiniscrewRetargetID(const std::optional<core::Uuid>& value);
    void setSelectedMiniscrewID(const std::optional<core::Uuid>& value);
    void setMiniscrewSize(const planning::OrthodonticMiniscrew::Size& value);
    void setMiniscrewReview(const std::optional<planning::OrthodonticMiniscrew>& value);
    void setShowsMiniscrewAxis(bool value);
    void setEditingMiniscrewSize(bool value);
    void setMarkupRestoreSignal(const core::Uuid& value);

    // Operations of the model itself.

    /// Ends a running view animation at once by applying its target.
    void finishViewAnimation();
    /// The present rotation, crosshair, pane centres and zooms.
    MPRViewState currentViewState() const;
    /// Assigns rotation, crosshair, pane centres and zooms of a view state (each only when it changed).
    void applyViewState(const MPRViewState& state);
    /// Resets navigation and transient state to `rotation` and `crosshair`; markup,
    /// the measurement in progress and the panorama stay.
    void resetView(const volume::Mat3& rotation, const core::Vec3& crosshair);
    /// Reverses, in place, the axis of every candidate implant that `pointsAgainstJaw`
    /// says points against its jaw and that was not turned before; returns how many.
    int turnImplantsByJawModel(const std::set<core::Uuid>& candidates,
                               const std::function<bool(const planning::DentalImplant&)>& pointsAgainstJaw);
    /// A safety recomputation is wanted; true when the caller must start one now.
    bool requestSafetyRun() { return safetyRuns.requestRun(); }
    /// A safety run's results were stored; true when one more run must start now.
    bool finishSafetyRun() { return safetyRuns.finishRun(); }

    // Markup snapshots and saving.

    /// The present measurements, canals, implants, screws and turned implants.
    DentalMarkupSnapshot markupSnapshot() const;
    /// Puts `snapshot` back (keeping later jaw-check turns), clears the safety maps, saves
    /// and signals `markupRestoreSignal`. The measurement in progress, the tool, the
    /// selection and `createdMeasurementIDs` stay.
    void restoreMarkup(const DentalMarkupSnapshot& snapshot);
    /// The series' stored markup has been read into the model; saving is allowed from now on.
    void markMarkupRestored() { m_markupRestored = true; }
    bool isMarkupRestored() const { return m_markupRestored; }
    /// Writes the workspace's part of the series' annotation file (measurements, canals,
    /// implants, volume fingerprint, the miniscrew plan when it changed) and keeps the rest.
    /// Does nothing before the stored markup was restored; without a file location the
    /// user is told that the markup could not be saved.
    void saveMarkup();
    /// Whether the last write of the markup was refused (a full or read-only disk, the
    /// folder held by another copy): the screen then holds more than the file.
    bool markupUnsaved() const { return m_markupUnsaved; }

    // Bookkeeping (not observed).

    std::optional<TaskTicket> buildTask;
    std::optional<MPRViewState> viewAnimTarget;
    std::optional<TaskTicket> crosshairAnimTask;
    std::optional<TaskTicket> panoramaArchTask;
    /// The arch fit of `panoramaArchTask` has not ended yet; `panoramaArchWaiters` run
    /// when it does (`PanoramaArch::whenSettled`).
    bool panoramaArchRunning = false;
    std::vector<std::function<void()>> panoramaArchWaiters;
    bool panoramaCurveFromStore = false;
    bool panoramaExportRunning = false;
    /// Measurements created in this workspace, oldest first (Delete removes the newest).
    std::vector<core::Uuid> createdMeasurementIDs;
    bool nerveSliderDragging = false;
    planning::CoalescedRuns safetyRuns;
    std::shared_ptr<const planning::ToothRootMap> toothRootMap;
    bool toothRootMapStarted = false;
    std::set<core::Uuid> implantsAwaitingJaw;
    std::set<core::Uuid> implantsAwaitingNeighbours;
    /// Implants whose axis the jaw check reversed; part of every snapshot.
    std::set<core::Uuid> modelTurnedImplants;
    bool jawWaitStarted = false;
    /// The screws as this workspace last wrote or loaded them (base of the merge).
    std::vector<planning::OrthodonticMiniscrew> savedMiniscrews;
    std::optional<DentalMarkupSnapshot> dragUndoSnapshot;
    MarkupUndoToken lastUndoStep;
    std::optional<ClickRecord> lastClick;

signals:
    void volumeChanged(const std::shared_ptr<const volume::Volume>& value);
    void volumeTexChanged(const std::shared_ptr<const render::VolumeTexture>& value);
    void buildErrorChanged(const std::optional<QString>& value);
    void buildProgressChanged(double value);
    void openPreviewChanged(const QImage& value);
    void spacingWarningDismissedChanged(bool value);
    void crosshairMMChanged(const core::Vec3& value);
    void paneCentersChanged(const PlaneMap<core::Vec3>& value);
    void paneSizesChanged(const PlaneMap<QSizeF>& value);
    void paneZoomsChanged(const PlaneMap<double>& value);
    void rotationMatrixChanged(const volume::Mat3& value);
    void selectedToothChanged(const std::optional<MPRSelectedTooth>& value);
    void paneResetSignalChanged(const core::Uuid& value);
    void volume3DResetSignalChanged(const core::Uuid& value);
    void focusedPlaneChanged(const std::optional<DentalPlane>& value);
    void focusHostPlaneChanged(DentalPlane value);
    void focusPaneSizeChanged(const QSizeF& value);
    void curveChanged(const volume::PanoramicCurve& value);
    void panoramaThicknessMMChanged(double value);
    void toolChanged(planning::MeasurementTool value);
    void measurementsChanged(const PlaneMap<std::vector<planning::Measurement>>& value);
    void inProgressPlaneChanged(const std::optional<DentalPlane>& value);
    void inProgressChanged(const std::optional<planning::Measurement>& value);
    void storedMeasurementsChanged(const planning::StoredSeriesMeasurements& value);
    void autoTraceMessageChanged(const std::optional<QString>& value);
    void nerveCanalsChanged(const std::vector<planning::NerveCanal>& value);
    void nerveProbeMMChanged(const std::optional<core::Vec3>& value);
    void autoCanalRunningChanged(bool value);
    void implantsChanged(const std::vector<planning::DentalImplant>& value);
    void implantClosestApproachChanged(const std::map<core::Uuid, planning::ImplantClosestApproach>& value);
    void implantSiteAnalysisChanged(const std::map<core::Uuid, planning::ImplantSiteAnalysis>& value);
    void implantRotationChanged(const std::optional<ImplantRotation>& value);
    void miniscrewsChanged(const std::vector<planning::OrthodonticMiniscrew>& value);
    void miniscrewGeometryChanged(const std::optional<planning::MiniscrewVolumeGeometry>& value);
    void miniscrewGeometryMismatchChanged(bool value);
    void miniscrewEntryMMChanged(const std::optional<core::Vec3>& value);
    void miniscrewRetargetIDChanged(const std::optional<core::Uuid>& value);
    void selectedMiniscrewIDChanged(const std::optional<core::Uuid>& value);
    void miniscrewSizeChanged(const planning::OrthodonticMiniscrew::Size& value);
    void miniscrewReviewChanged(const std::optional<planning::OrthodonticMiniscrew>& value);
    void showsMiniscrewAxisChanged(bool value);
    void editingMiniscrewSizeChanged(bool value);
    void markupRestoreSignalChanged(const core::Uuid& value);

private:
    template <typename T, typename Signal>
    void assign(T& member, const T& value, Signal signal)
    {
        if (member == value)
            return;
        member = value;
        emit(this->*signal)(member);
    }
    template <typename T, typename Signal>
    void assignAlways(T& member, const T& value, Signal signal)
    {
        member = value;
        emit(this->*signal)(member);
    }

    planning::MeasurementsStore& m_store;
    QPointer<QUndoStack> m_undoStack;
    std::string m_seriesId;
    std::uint64_t m_generation = 0;
    std::vector<TaskTicket> m_tasks;
    bool m_markupRestored = false;
    bool m_markupUnsaved = false;

    std::shared_ptr<const volume::Volume> m_volume{};
    std::shared_ptr<const render::VolumeTexture> m_volumeTex{};
    std::optional<QString> m_buildError{};
    double m_buildProgress{0.0};
    QImage m_openPreview{};
    bool m_spacingWarningDismissed{false};
    core::Vec3 m_crosshairMM{};
    PlaneMap<core::Vec3> m_paneCenters{};
    PlaneMap<QSizeF> m_paneSizes{};
    PlaneMap<double> m_paneZooms{{{DentalPlane::axial, 1.0}, {DentalPlane::sagittal, 1.0}, {DentalPlane::coronal, 1.0}}};
    volume::Mat3 m_rotationMatrix{};
    std::optional<MPRSelectedTooth> m_selectedTooth{};
    core::Uuid m_paneResetSignal{core::Uuid::random()};
    core::Uuid m_volume3DResetSignal{core::Uuid::random()};
    std::optional<DentalPlane> m_focusedPlane{};
    DentalPlane m_focusHostPlane{DentalPlane::axial};
    QSizeF m_focusPaneSize{1.0, 1.0};
    volume::PanoramicCurve m_curve{};
    double m_panoramaThicknessMM{25.0};
    planning::MeasurementTool m_tool{planning::MeasurementTool::pan};
    PlaneMap<std::vector<planning::Measurement>> m_measurements{};
    std::optional<DentalPlane> m_inProgressPlane{};
    std::optional<planning::Measurement> m_inProgress{};
    planning::StoredSeriesMeasurements m_storedMeasurements{planning::StoredSeriesMeasurements::empty({}, 0.0)};
    std::optional<QString> m_autoTraceMessage{};
    std::vector<planning::NerveCanal> m_nerveCanals{};
    std::optional<core::Vec3> m_nerveProbeMM{};
    bool m_autoCanalRunning{false};
    std::vector<planning::DentalImplant> m_implants{};
    std::map<core::Uuid, planning::ImplantClosestApproach> m_implantClosestApproach{};
    std::map<core::Uuid, planning::ImplantSiteAnalysis> m_implantSiteAnalysis{};
    std::optional<ImplantRotation> m_implantRotation{};
    std::vector<planning::OrthodonticMiniscrew> m_miniscrews{};
    std::optional<planning::MiniscrewVolumeGeometry> m_miniscrewGeometry{};
    bool m_miniscrewGeometryMismatch{false};
    std::optional<core::Vec3> m_miniscrewEntryMM{};
    std::optional<core::Uuid> m_miniscrewRetargetID{};
    std::optional<core::Uuid> m_selectedMiniscrewID{};
    planning::OrthodonticMiniscrew::Size m_miniscrewSize{};
    std::optional<planning::OrthodonticMiniscrew> m_miniscrewReview{};
    bool m_showsMiniscrewAxis{false};
    bool m_editingMiniscrewSize{false};
    core::Uuid m_markupRestoreSignal{core::Uuid::random()};
};

} // namespace quor::workspace
