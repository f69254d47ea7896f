// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's keys, toolbar visibility and whole-view commands.
#include "workspace/screen/DentalView.h"

#include "workspace/actions/AutoCanalTrace.h"
#include "workspace/actions/CanalEditing.h"
#include "workspace/screen/DentalCoachSteps.h"
#include "workspace/actions/MarkupContext.h"
#include "workspace/actions/MPRToothView.h"
#include "workspace/model/MPRViewState.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/model/MarkupUndo.h"
#include "workspace/actions/MeasurementEdits.h"

#include "planning/MeasurementsStore.h"
#include "ui/CoachmarkOverlay.h"
#include "volume/Volume.h"

#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <cmath>

namespace quor::workspace {

namespace {

/// Whether the keyboard focus is in a text editor, which then gets Delete, 0 and Space.
bool textEditorHasFocus()
{
    // With no focused widget every cast gives null and the answer is false, so the keys then act
    // on the view.
    QWidget* focus = QApplication::focusWidget();
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

// Compares element by element with a tolerance, since a rotation reached by calculation rarely
// matches its target to the last bit. A difference of 0.0000000005 in one element still counts as
// equal, 0.001 does not.
bool nearlyEqual(const volume::Mat3& a, const volume::Mat3& b)
{
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r)
            if (std::abs(volume::Mat3::component(a.column(c), r) - volume::Mat3::component(b.column(c), r)) > 1e-9)
                return false;
    return true;
}

} // namespace

// Undoes one thing per press, and the order of the branches decides which. With a note editor open
// in notes mode, the first press closes the editor and the second leaves the mode. The key counts
// as handled even when there was nothing to cancel.
bool DentalView::handleEscape()
{
    if (m_toolbarNoteEditorID) {
        setToolbarNoteEditorID(std::nullopt);
    } else if (m_notesMode) {
        setNotesMode(false);
    } else if (vm().miniscrewEntryMM()) {
        cancelMiniscrewPlacement();
    } else if (vm().selectedMiniscrewID()) {
        vm().setSelectedMiniscrewID(std::nullopt);
    } else if (m_selectedImplantID) {
        setSelectedImplantID(std::nullopt);
    } else if (vm().inProgress()) {
        // The unfinished measurement and its plane belong together and are cleared as a pair, here
        // and in the other methods that drop a measurement.
        setInProgressMeasurement(std::nullopt);
        vm().setInProgressPlane(std::nullopt);
    } else if (vm().nerveProbeMM()) {
        vm().setNerveProbeMM(std::nullopt);
    } else if (vm().focusedPlane()) {
        vm().setFocusedPlane(std::nullopt);
    }
    return true;
}

// The result says whether the key was used; false leaves it to the caller, as when a text editor
// has the focus. The active tool is looked at before the selection.
bool DentalView::handleDelete()
{
    if (textEditorHasFocus())
        return false;
    if (vm().tool() == planning::MeasurementTool::miniscrew) {
        // With this tool active the key concerns miniscrews only. If none is selected the method
        // stops here, so a selected implant is not deleted by surprise.
        const auto selected = vm().selectedMiniscrewID();
        if (!selected)
            return false;
        deleteMiniscrew(*selected);
        return true;
    }
    // The canal tool removes its last point whatever else is selected or drawn.
    if (vm().tool() == planning::MeasurementTool::nerve) {
        deleteLastCanalPoint();
        return true;
    }
    if (m_selectedImplantID) {
        deleteImplant(*m_selectedImplantID);
        return true;
    }
    const auto& measurements = vm().measurements();
    // A plane can keep an entry whose list is empty, so the lists are tested and not the map.
    const bool anyMeasurement = std::any_of(measurements.begin(), measurements.end(),
                                            [](const auto& entry) { return !entry.second.empty(); });
    if (!vm().inProgress() && !anyMeasurement)
        return false;
    deleteLastMeasurement();
    return true;
}

// Puts the planes back to the anatomical frame through resetPlaneTilt, unless the user is typing a
// zero.
bool DentalView::handleZeroKey()
{
    if (textEditorHasFocus())
        return false;
    resetPlaneTilt();
    return true;
}

bool DentalView::handleSpace()
{
    if (textEditorHasFocus())
        return false;
    setHideCrosshair(!m_hideCrosshair);
    return true;
}

void DentalView::deleteImplant(const core::Uuid& id)
{
    // handleDelete passes a reference into `m_selectedImplantID`, which is reset below, so the id
    // is copied before anything changes.
    const core::Uuid deleted = id;
    performUndoableMarkupChange(QStringLiteral("Удалить имплант"), [this, deleted] { removeImplant(deleted); });
    if (m_selectedImplantID == deleted)
        setSelectedImplantID(std::nullopt);
    // Asked for after the removal, so that the check sees the plan without this implant.
    scheduleImplantSafetyCheck();
}

// Takes back the most recent step: a canal point with the canal tool, else the unfinished
// measurement, else the newest finished one that still exists.
void DentalView::deleteLastMeasurement()
{
    if (vm().tool() == planning::MeasurementTool::nerve) {
        deleteLastCanalPoint();
        return;
    }
    if (vm().inProgress()) {
        setInProgressMeasurement(std::nullopt);
        vm().setInProgressPlane(std::nullopt);
        return;
    }
    // Walks back from the newest id and discards those no longer found in any plane. Example: A, B
    // and C were created and C is already gone; C is popped and skipped, B is popped and removed,
    // and A stays for the next press. If no id matches, nothing is removed.
    while (!vm().createdMeasurementIDs.empty()) {
        const std::optional<core::Uuid> id = vm().createdMeasurementIDs.back();
        vm().createdMeasurementIDs.pop_back();
        for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
            const auto found = vm().measurements().find(plane);
            if (found == vm().measurements().end())
                continue;
            const auto& list = found->second;
            const bool present = std::any_of(list.begin(), list.end(),
                                             [&id](const planning::Measurement& m) { return m.id == *id; });
            if (!present)
                continue;
            const core::Uuid removed = *id;
            performUndoableMarkupChange(QStringLiteral("Удалить измерение"),
                                        [this, plane, removed] { removeMeasurement(plane, removed); });
            return;
        }
    }
}

void DentalView::deleteLastCanalPoint()
{
    CanalEditing::deleteLastCanalPoint(markupContext());
}

void DentalView::deleteCanal(planning::NerveCanal::Side side)
{
    CanalEditing::deleteCanal(markupContext(), side);
}

// Does nothing while a trace is running. The trace gets a function that hooks its callback to the
// segmentation task, so it can wait without knowing about the store.
void DentalView::startAutoCanalTrace()
{
    const auto volume = volumePtr();
    if (!volume || vm().autoCanalRunning())
        return;
    const auto task = m_store.segmentationTask(seriesID(), volume, QThread::HighPriority);
    startPanoramaArchFit(task);
    // The new canals change the model's canal list, which re-runs the implant checks.
    AutoCanalTrace::start(markupContext(), [this, task](auto done) {
        task->whenFinished(this, [done](library::LibraryStore::SegmentationPtr segmentation) { done(segmentation); });
    });
}

void DentalView::selectToothByFDI(int fdi)
{
    // The selection code works on the view model and gets the labels, the sections and two
    // callbacks for messages and animation, so it does not depend on this class.
    const MPRToothView::ToothSelection selection{
        toothLabels(), toothSections(), [this](const QString& text) { showTransientMessage(text); },
        [this](const MPRViewState& target, double seconds) { animateView(target, seconds); }};
    MPRToothView::selectToothByFDI(vm(), selection, fdi);
}

// Built afresh for each command, so the nerve side, radius and margin are those in force at that
// moment. The callbacks capture this view and may be called only while it lives.
MarkupContext DentalView::markupContext()
{
    return MarkupContext{vm(),
                         m_nerveSide,
                         nerveTubeRadius(),
                         nerveSafetyMargin(),
                         [this](const QString& text) { showTransientMessage(text); },
                         [this] { fillMissingWorldPoints(); }};
}

void DentalView::toggleToolbar()
{
    if (!volumePtr())
        return;
    setToolbarHidden(!m_mprToolbarHidden);
}

void DentalView::setToolbarHidden(bool hidden)
{
    // Setting the present value again must not emit the signal or refresh the toolbar.
    if (hidden == m_mprToolbarHidden)
        return;
    m_mprToolbarHidden = hidden;
    emit mprToolbarHiddenChanged(hidden);
    refreshToolbarState();
}

// Reloads the series record and takes over its panorama curve if the record accepts it for the x
// and y extent of this volume. An absent curve, or one equal to the current, changes nothing.
void DentalView::refreshStoredPanoramaCurve()
{
    if (!volumePtr())
        return;
    const planning::StoredSeriesMeasurements record = vm().store().load(seriesID());
    const core::Vec3 extent = PaneNavigation::extentOf(*volumePtr());
    const auto points = record.acceptedPanoramaCurve({extent.x, extent.y});
    if (!points || *points == vm().curve().controlPoints)
        return;
    vm().setCurve(volume::PanoramicCurve{*points});
    // prepareReport reads this flag and then does not wait for an arch fit.
    vm().panoramaCurveFromStore = true;
}

void DentalView::resetPlaneTilt()
{
    if (!volumePtr())
        return;
    // A running animation is brought to its end first; otherwise the comparison below would look
    // at a rotation halfway through.
    vm().finishViewAnimation();
    vm().setSelectedTooth(std::nullopt);
    const volume::Mat3 target = anatomicalFrame();
    // Planes that are already straight need no animation.
    if (nearlyEqual(target, vm().rotationMatrix()))
        return;
    // Only the rotation is replaced in the current state, and the view turns there in 0.3 s.
    animateView(vm().currentViewState().withRotation(target), 0.3);
}

// Returns the view to its starting state without touching finished markup: anatomical rotation,
// centre of the volume, default window and slab. For an extent of 100 × 100 × 80 the centre is 50,
// 50, 40.
void DentalView::resetView()
{
    const auto volume = volumePtr();
    if (!volume)
        return;
    vm().resetView(anatomicalFrame(), volumeExtent() / 2.0);
    setInProgressMeasurement(std::nullopt);
    vm().setInProgressPlane(std::nullopt);
    // A suggested width of zero or less is not usable as a window, so a fixed one takes its place.
    setWindow(volume->suggestedWindow.width > 0 ? volume->suggestedWindow
                                               : volume::SliceRenderer::Window{400.0, 1500.0});
    setSlabMM(0.0);
    setSlabMode(render::MprSlabMode::mip);
    setSelectedImplantID(std::nullopt);
}

void DentalView::deleteAllMarkup()
{
    // Unfinished work and selections are dropped before the markup goes, so that none of them is
    // left pointing at something deleted.
    setInProgressMeasurement(std::nullopt);
    vm().setInProgressPlane(std::nullopt);
    vm().setNerveProbeMM(std::nullopt);
    setSelectedImplantID(std::nullopt);
    cancelMiniscrewPlacement();
    vm().setSelectedMiniscrewID(std::nullopt);
    markupUndo().deleteAllMarkup();
}

void DentalView::finishCoachTour()
{
    // The signal is sent only if the tour was showing, while the tour is recorded as done in
    // either case.
    if (m_coachActive) {
        m_coachActive = false;
        emit coachActiveChanged(false);
    }
    setDidCoach(true);
    layoutOverlays();
}

} // namespace quor::workspace
