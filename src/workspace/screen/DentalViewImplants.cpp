// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's implants: placement, automatic orientation, edits, safety checks.
#include "workspace/screen/DentalView.h"

#include "workspace/actions/CrosshairNavigation.h"

#include "planning/DentalPlaneGeometry.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/ImplantEdits.h"
#include "workspace/screen/RunInBackground.h"

#include "desktop/QtText.h"

#include "library/LibraryStore.h"
#include "teeth/ImplantNeighbourAxis.h"
#include "teeth/ReportTeeth.h"
#include "planning/ImplantPlanEvaluation.h"
#include "planning/SegmentationGrid.h"
#include "planning/ToothRootMap.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>

namespace quor::workspace {

namespace {

// Gives a position, not a pointer: the edits below work on a fresh copy of the list and look the
// id up again in it. An id that is no longer there gives nullopt.
std::optional<std::size_t> indexOf(const std::vector<planning::DentalImplant>& implants, const core::Uuid& id)
{
    const auto found = std::find_if(implants.begin(), implants.end(),
                                    [&id](const planning::DentalImplant& implant) { return implant.id == id; });
    if (found == implants.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - implants.begin());
}

/// Runs `work` on the thread pool and hands its result to `done` on `context`'s thread.

} // namespace

// Adds the implant with the best axis known at once, then lets two background results refine it:
// the jaw from the segmentation and the tilt from the neighbouring teeth. Returns true as soon as
// the implant is in the model, before either has arrived.
bool DentalView::placeImplant(const core::Vec3& center, const core::Vec3& axis)
{
    const auto volume = volumePtr();
    // Diameter, length and position are in millimetres, which mean nothing without reliable
    // spacing and slice geometry. This refusal is silent, while the one for a full list shows a
    // message.
    if (!volume || !volume->hasReliablePixelSpacing || !volume->hasReliableSliceGeometry)
        return false;
    if (vm().implants().size() >= static_cast<std::size_t>(ImplantEdits::kMaxImplants)) {
        showTransientMessage(QString::fromStdString(ImplantEdits::limitText()));
        return false;
    }
    const library::LibraryStore::SegmentationPtr segmentation = m_store.segmentationResult(seriesID());
    // These values stand only while there is no segmentation. The axis made from them is
    // provisional, so the implant is then entered in implantsAwaitingJaw further down.
    int jaw = 2;
    bool flipZ = false;
    if (segmentation) {
        jaw = ImplantEdits::jawAt(*segmentation, center, planning::VolumeGrid::of(*volume));
        flipZ = segmentation->turn.flipZ;
    }
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = center;
    implant.axisDirection = ImplantEdits::placementAxis(axis, jaw, flipZ);
    implant.diameter = implantDiameter();
    implant.length = implantLength();
    performUndoableMarkupChange(QStringLiteral("Поставить имплант"), [this, implant] {
        auto implants = vm().implants();
        implants.push_back(implant);
        vm().setImplants(std::move(implants));
        saveMarkup();
    });
    setSelectedImplantID(implant.id);
    scheduleImplantSafetyCheck();
    if (!segmentation && volumePtr()) {
        // The id goes in before the wait is asked for. If a wait is already running,
        // awaitImplantJaw returns at once, and the running one still picks this id up because it
        // reads the set when it finishes.
        vm().implantsAwaitingJaw.insert(implant.id);
        awaitImplantJaw();
    }
    if (volumePtr())
        tiltImplantToNeighbours(implant.id, center);
    return true;
}

// One wait serves all the implants placed before the segmentation arrives: three placed in a row
// give one task callback and one pass over three ids.
void DentalView::awaitImplantJaw()
{
    if (m_jawWaitStarted || !volumePtr())
        return;
    m_jawWaitStarted = true;
    const auto task = m_store.segmentationTask(seriesID(), volumePtr(), QThread::HighPriority);
    startPanoramaArchFit(task);
    const std::uint64_t generation = m_generation;
    task->whenFinished(this, [this, generation](library::LibraryStore::SegmentationPtr segmentation) {
        if (!isCurrent(generation))
            return;
        m_jawWaitStarted = false;
        // The set is emptied before the segmentation is checked, so a failed one also ends the
        // wait, and those implants keep the axis they have.
        const std::set<core::Uuid> waiting = std::exchange(vm().implantsAwaitingJaw, {});
        const auto volume = volumePtr();
        if (!segmentation || !volume)
            return;
        const int turned = vm().turnImplantsByJawModel(
            waiting, [&](const planning::DentalImplant& implant) {
                return ImplantEdits::crownFacesAwayFromBite(
                    implant.axisDirection, ImplantEdits::jawAt(*segmentation, implant.centerMM,
                                                               planning::VolumeGrid::of(*volume)),
                    segmentation->turn.flipZ);
            });
        // With no implant turned the markup is unchanged, so there is nothing to save, check or
        // announce.
        if (turned <= 0)
            return;
        saveMarkup();
        scheduleImplantSafetyCheck();
        showTransientMessage(turned == 1 ? QStringLiteral("Имплант в верхней челюсти развёрнут коронкой к прикусу")
                                         : QStringLiteral("Импланты в верхней челюсти развёрнуты коронкой к прикусу"));
    });
}

// The id in implantsAwaitingNeighbours works as a ticket for the automatic tilt. Flipping or
// rotating the implant by hand removes it, and the late result then leaves the user's axis alone.
void DentalView::tiltImplantToNeighbours(const core::Uuid& id, const core::Vec3& center)
{
    vm().implantsAwaitingNeighbours.insert(id);
    const std::uint64_t generation = m_generation;
    reportTeeth(volumePtr(), [this, generation, id, center](teeth::ReportTeeth teeth) {
        if (!isCurrent(generation))
            return;
        // The erase both tests and uses up the ticket: 0 means that it was withdrawn while the
        // teeth were being found, 1 means that this result may go on.
        if (!(vm().implantsAwaitingNeighbours.erase(id) > 0))
            return;
        const auto index = indexOf(vm().implants(), id);
        if (!index)
            return;
        const planning::DentalImplant implant = vm().implants()[*index];
        // The neighbours were asked for at the place of the click. An implant dragged elsewhere
        // since then keeps its axis; moveImplant leaves the ticket in place and relies on this
        // comparison.
        if (!(implant.centerMM == center))
            return;
        const auto result = teeth::ImplantNeighbourAxis::compute(teeth.frames, implant.centerMM, superiorDirection());
        if (!result)
            return;
        // The tilt is worked out against the superior direction and settles which way the implant
        // points, so a jaw result that comes later must not turn it again. This stands after the
        // check of the result: without a tilt the jaw wait goes on.
        vm().implantsAwaitingJaw.erase(id);
        // A change of its own, apart from the placement, so that undoing it takes back the tilt
        // and leaves the implant where it was put.
        performUndoableMarkupChange(QStringLiteral("Наклон по соседним зубам"), [this, id, axis = result->axis] {
            auto implants = vm().implants();
            if (const auto at = indexOf(implants, id)) {
                implants[*at].axisDirection = axis;
                vm().setImplants(std::move(implants));
            }
            saveMarkup();
        });
        scheduleImplantSafetyCheck();
        showTransientMessage(QString::fromStdString(teeth::ImplantNeighbourAxis::statusText(result->fdis, "Ctrl+Z")));
    });
}

void DentalView::flipImplant(const core::Uuid& id)
{
    // Checked before the undoable change starts, so an unknown id leaves no empty step behind.
    if (!indexOf(vm().implants(), id))
        return;
    // A flip by hand is the user's decision on the axis. Left waiting, the implant could be turned
    // back by the jaw result or tilted over by the neighbours' result.
    vm().implantsAwaitingJaw.erase(id);
    vm().implantsAwaitingNeighbours.erase(id);
    performUndoableMarkupChange(QStringLiteral("Перевернуть имплант"), [this, id] {
        auto implants = vm().implants();
        if (const auto at = indexOf(implants, id)) {
            // Only the direction changes sign, the centre stays: (0, 0, 1) becomes (0, 0, -1), and
            // a second flip restores it.
            implants[*at].axisDirection = -implants[*at].axisDirection;
            vm().setImplants(std::move(implants));
        }
        saveMarkup();
    });
    scheduleImplantSafetyCheck();
}

void DentalView::setImplantDiameter(double mm)
{
    // The default is written first and whether or not an implant is selected; the selected
    // implant, if there is one, is changed after that.
    writeDefault("implantDiameter", mm);
    if (!m_selectedImplantID || !indexOf(vm().implants(), *m_selectedImplantID))
        return;
    const core::Uuid id = *m_selectedImplantID;
    performUndoableMarkupChange(QStringLiteral("Диаметр импланта"), [this, id, mm] {
        auto implants = vm().implants();
        if (const auto at = indexOf(implants, id)) {
            implants[*at].diameter = mm;
            vm().setImplants(std::move(implants));
        }
        saveMarkup();
    });
    scheduleImplantSafetyCheck();
}

void DentalView::setImplantLength(double mm)
{
    writeDefault("implantLength", mm);
    if (!m_selectedImplantID || !indexOf(vm().implants(), *m_selectedImplantID))
        return;
    const core::Uuid id = *m_selectedImplantID;
    performUndoableMarkupChange(QStringLiteral("Длина импланта"), [this, id, mm] {
        auto implants = vm().implants();
        if (const auto at = indexOf(implants, id)) {
            implants[*at].setLength(mm);
            vm().setImplants(std::move(implants));
        }
        saveMarkup();
    });
    scheduleImplantSafetyCheck();
}

// An unknown id removes nothing, but the list is still set and saved.
void DentalView::removeImplant(const core::Uuid& id)
{
    auto implants = vm().implants();
    const core::Uuid removed = id;
    std::erase_if(implants, [&removed](const planning::DentalImplant& implant) { return implant.id == removed; });
    vm().setImplants(std::move(implants));
    saveMarkup();
}

void DentalView::removeAllImplants()
{
    vm().setImplants({});
    saveMarkup();
}

// One step of a drag: delta is added to the centre as it is now, not to the centre at the start of
// the drag. The step changes the model and does not save the markup itself.
void DentalView::moveImplant(const core::Uuid& id, const core::Vec3& delta)
{
    auto implants = vm().implants();
    const auto at = indexOf(implants, id);
    if (!at)
        return;
    // Must come before setImplants, so that the undo state is the one from before the drag moved
    // anything.
    beginDragUndo();
    implants[*at].centerMM = planning::clampToExtent(implants[*at].centerMM + delta, volumeExtent());
    vm().setImplants(std::move(implants));
    scheduleImplantSafetyCheck();
}

// Takes the pointer's position, not a delta, and gets the new axis from it and the implant's end
// being held. As with a flip, turning by hand ends both automatic corrections.
void DentalView::rotateImplant(const core::Uuid& id, bool isApex, DentalPlane plane, const core::Vec3& pointMM)
{
    auto implants = vm().implants();
    const auto at = indexOf(implants, id);
    if (!at)
        return;
    vm().implantsAwaitingJaw.erase(id);
    vm().implantsAwaitingNeighbours.erase(id);
    // Read before beginDragUndo, which starts the drag's undo state: asked afterwards, the first
    // step would look like a continued drag.
    const bool dragHeld = vm().dragUndoSnapshot.has_value();
    beginDragUndo();
    const core::Vec3 normal = planeAxes(plane).n;
    const auto current = vm().implantRotation();
    // The record keeps the axis from the drag's first step. Later steps on the same implant leave
    // it alone, or the starting axis would follow the pointer; a new drag or another implant
    // replaces it.
    if (!(dragHeld && current && current->implantID == id))
        vm().setImplantRotation(ImplantRotation{id, isApex, normal, implants[*at].axisDirection});
    const auto axis = ImplantEdits::rotatedAxis(implants[*at], isApex, normal, pointMM);
    // No axis can be had from this point, so the implant keeps its last one and the drag goes on.
    if (!axis)
        return;
    implants[*at].axisDirection = *axis;
    vm().setImplants(std::move(implants));
    scheduleImplantSafetyCheck();
}

// ---- safety checks --------------------------------------------------------------------

void DentalView::scheduleImplantSafetyCheck()
{
    // Asked for on each check, but the check does not wait for the map: it runs with what is
    // there, and the finished map brings another check.
    buildToothRootMapIfNeeded();
    // When the model answers no, nothing is started here; finishSafetyRun at the end of a run
    // tells whether to evaluate again. Quick drag steps therefore need not start a task each.
    if (vm().requestSafetyRun())
        evaluateImplantSafety();
}

void DentalView::buildToothRootMapIfNeeded()
{
    const auto volume = volumePtr();
    if (vm().implants().empty() || vm().toothRootMapStarted || !volume)
        return;
    // Set before the request, because each scheduled check comes through here, the one from the
    // map's own callback included. Without the flag each would ask for the map again.
    vm().toothRootMapStarted = true;
    ensureToothRootMap(
        volume,
        [this](std::shared_ptr<const planning::ToothRootMap> map) {
            if (map)
                scheduleImplantSafetyCheck();
        },
        QThread::LowPriority);
}

void DentalView::evaluateImplantSafety()
{
    // Without implants there is nothing to check and the evaluation is the empty one: it is
    // stored at once. Each open asks for a check as its markup is read, and a task on the
    // pool would then run beside the first slices drawn there for nothing.
    if (vm().implants().empty()) {
        // Goes through the same path as a real result, which replaces the old distances and site
        // analysis and also closes the run that was requested.
        applyImplantEvaluation(planning::ImplantPlanEvaluation{});
        return;
    }
    // Everything is gathered here, before the task starts, so the work on the pool reads these
    // inputs and not the view model, which the user may be editing meanwhile.
    planning::ImplantPlanEvaluation::Inputs inputs;
    inputs.implants = vm().implants();
    inputs.canals = vm().nerveCanals();
    inputs.volume = volumePtr();
    inputs.rootMap = vm().toothRootMap;
    inputs.segmentation = m_store.segmentationResult(seriesID());
    const std::uint64_t generation = m_generation;
    runInBackground<planning::ImplantPlanEvaluation>(
        this, [inputs = std::move(inputs)] { return planning::ImplantPlanEvaluation::evaluate(inputs); },
        [this, generation](desktop::BackgroundResult<planning::ImplantPlanEvaluation> evaluation) {
            if (!isCurrent(generation))
                return;
            if (evaluation) {
                applyImplantEvaluation(*evaluation);
                // applyImplantEvaluation has already finished the run; going on would finish it
                // twice.
                return;
            }
            // The previous evaluation stays; the run is over all the same.
            showTransientMessage(desktop::qText(evaluation.error().message()));
            if (vm().finishSafetyRun())
                evaluateImplantSafety();
        },
        QThread::HighPriority);
}

void DentalView::applyImplantEvaluation(const planning::ImplantPlanEvaluation& evaluation)
{
    const auto& current = vm().implants();
    // The results are put onto the implants as they are now, not onto the list that was evaluated,
    // so edits made during the run are not overwritten by older positions.
    const auto annotated = planning::ImplantPlanEvaluation::annotatedImplants(evaluation, current);
    // An unchanged list is not set again.
    if (annotated != current)
        vm().setImplants(annotated);
    vm().setImplantClosestApproach(evaluation.closestApproach);
    vm().setImplantSiteAnalysis(evaluation.site);
    // Comes last, so this result is stored before another run may begin.
    if (vm().finishSafetyRun())
        evaluateImplantSafety();
}

} // namespace quor::workspace
