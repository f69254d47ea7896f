// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's measurement edits, crosshair navigation and animated view changes.
#include "workspace/screen/DentalView.h"

#include "workspace/actions/CrosshairNavigation.h"

#include "planning/DentalPlaneGeometry.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/model/MarkupUndo.h"
#include "workspace/actions/MeasurementEdits.h"

#include "ui/Accessibility.h"
#include "volume/Volume.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

namespace quor::workspace {

// ---- measurements -----------------------------------------------------------------------

void DentalView::removeMeasurement(DentalPlane plane, const core::Uuid& id)
{
    // Edits a copy of all measurements and stores it back as a whole. No undo step is opened here:
    // the pane's delete callback wraps this call in one.
    auto measurements = vm().measurements();
    MeasurementEdits::remove(measurements[plane], id);
    setMeasurements(std::move(measurements));
    saveMarkup();
}

void DentalView::resetMeasurementLabel(DentalPlane plane, const core::Uuid& id)
{
    // Checks that the measurement exists before the undo call, so a stale plane or id leaves no
    // empty step.
    const auto found = vm().measurements().find(plane);
    if (found == vm().measurements().end())
        return;
    const auto& list = found->second;
    if (std::none_of(list.begin(), list.end(), [&id](const planning::Measurement& m) { return m.id == id; }))
        return;
    const core::Uuid target = id;
    performUndoableMarkupChange(QStringLiteral("Вернуть подпись измерения"), [this, plane, target] {
        auto measurements = vm().measurements();
        for (planning::Measurement& m : measurements[plane])
            if (m.id == target) {
                m.labelOffsetMM = {};
                break;
            }
        setMeasurements(std::move(measurements));
        saveMarkup();
    });
}

// Handles one pointer move of a drag. The result goes to the model but is not saved here: the
// pane's drag-end callback commits the whole drag as one change.
void DentalView::dragMeasurementPoint(DentalPlane plane, const core::Uuid& id, int pointIndex, double x, double y,
                                      double w, double h, core::Vec2 offset)
{
    auto measurements = vm().measurements();
    auto& list = measurements[plane];
    const auto found =
        std::find_if(list.begin(), list.end(), [&id](const planning::Measurement& m) { return m.id == id; });
    // The negative test stands before the cast to an unsigned type. With three points the indices
    // 0 to 2 pass, while -1 and 3 are refused.
    if (found == list.end() || pointIndex < 0 || static_cast<std::size_t>(pointIndex) >= found->points.size())
        return;
    // Comes after the checks and before the model is written, so a refused drag starts no undo and
    // the model still holds the state ahead of this move.
    beginDragUndo();
    const planning::PlaneAxes axes = planeAxes(plane);
    if (volumePtr())
        MeasurementEdits::reproject(*found, axes);
    const PanePointer pointer{x, y, w, h, offset};
    // Stays empty without a volume, and dragPoint then gets the in-plane point alone.
    std::optional<core::Vec3> world;
    if (volumePtr()) {
        const auto centre = vm().paneCenters().find(plane);
        world = pointer.worldPoint(centre != vm().paneCenters().end() ? centre->second : axes.origin, axes);
    }
    MeasurementEdits::dragPoint(*found, pointIndex, pointer.planePoint(), world, axes);
    setMeasurements(std::move(measurements));
}

// The label counterpart of dragMeasurementPoint, with the same order: find, begin the undo,
// re-project, change the copy, store it.
void DentalView::dragMeasurementLabel(DentalPlane plane, const core::Uuid& id, double x, double y, double w,
                                      double h, core::Vec2 offset)
{
    auto measurements = vm().measurements();
    auto& list = measurements[plane];
    const auto found =
        std::find_if(list.begin(), list.end(), [&id](const planning::Measurement& m) { return m.id == id; });
    if (found == list.end())
        return;
    beginDragUndo();
    if (volumePtr())
        MeasurementEdits::reproject(*found, planeAxes(plane));
    // When dragLabel reports false, the edited copy is thrown away and the model announces
    // nothing.
    if (!MeasurementEdits::dragLabel(*found, PanePointer{x, y, w, h, offset}.planePoint()))
        return;
    setMeasurements(std::move(measurements));
}

// ---- crosshair navigation --------------------------------------------------------------

void DentalView::writeCrosshair(const core::Vec3& crosshair, const std::vector<DentalPlane>& followers)
{
    // Must be taken before setCrosshairMM below, or the move would come out as zero and the
    // followers would stay behind.
    const core::Vec3 delta = crosshair - vm().crosshairMM();
    const core::Vec3 extent = volumeExtent();
    auto centres = vm().paneCenters();
    for (const DentalPlane plane : followers) {
        const core::Vec3 normal = planeAxes(plane).n;
        const auto found = centres.find(plane);
        // A pane without a stored centre starts from the middle of the volume.
        const core::Vec3 centre = found != centres.end() ? found->second : extent / 2.0;
        centres[plane] = CrosshairNavigation::followedCentre(centre, normal, delta, extent);
    }
    vm().setCrosshairMM(crosshair);
    vm().setPaneCenters(std::move(centres));
}

// Finds the planes whose slice changes with a move, by the part of the move along each normal. For
// a normal of (0, 0, 1), a move of (3, 0, 0) gives 0 and leaves the plane out, while (0, 0, -2)
// gives 2 after the absolute value and is compared with the threshold.
std::vector<DentalPlane> DentalView::planesCutBy(const core::Vec3& delta) const
{
    std::vector<DentalPlane> planes;
    for (const DentalPlane plane : kDentalPlanes)
        if (std::abs(delta.dot(planeAxes(plane).n)) > CrosshairNavigation::kFollowEpsilonMM)
            planes.push_back(plane);
    return planes;
}

// With `pan` the crosshair slides within the pane's own plane; otherwise it moves along the normal
// to another slice, and `dx` is ignored.
void DentalView::scrollPane(DentalPlane plane, double dx, double dy, bool pan)
{
    const auto volume = volumePtr();
    if (!volume)
        return;
    vm().finishViewAnimation();
    const planning::PlaneAxes axes = planeAxes(plane);
    const core::Vec3 extent = volumeExtent();
    const core::Vec3 crosshair = vm().crosshairMM();
    if (pan) {
        // The minus sign moves the crosshair against the scroll deltas.
        const double k = -CrosshairNavigation::panStepMM(volume->voxelSpacing);
        const core::Vec3 displacement = axes.u * (dx * k) + axes.v * (dy * k);
        if (displacement == core::Vec3{})
            return;
        // The scrolled pane is left out of the followers, so its own centre stays put and only the
        // other panes move along.
        std::vector<DentalPlane> others;
        for (const DentalPlane p : kDentalPlanes)
            if (p != plane)
                others.push_back(p);
        writeCrosshair(planning::clampToExtent(crosshair + displacement, extent), others);
        return;
    }
    const double m = -dy * CrosshairNavigation::sliceStepMM(volume->voxelSpacing);
    if (std::abs(m) <= CrosshairNavigation::kMinimalScrollMM)
        return;
    writeCrosshair(planning::clampToExtent(crosshair + axes.n * m, extent),
                   std::vector<DentalPlane>(kDentalPlanes.begin(), kDentalPlanes.end()));
}

// Moves by whole voxel steps along the pane's normal, and the sign of `count` gives the direction.
// With a step of 0.4 mm, a count of -3 moves 1.2 mm against the normal.
void DentalView::stepSlices(DentalPlane plane, int count)
{
    const auto volume = volumePtr();
    if (!volume)
        return;
    vm().finishViewAnimation();
    if (count == 0)
        return;
    const core::Vec3 normal = planeAxes(plane).n;
    const double step = planning::voxelStepAlong(normal, volume->voxelSpacing);
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0.0))
        return;
    const core::Vec3 target =
        planning::clampToExtent(vm().crosshairMM() + normal * (step * count), volumeExtent());
    // The followers are worked out from the clamped target. At the edge of the volume, where
    // clamping takes the whole step away, the move is zero and no pane shifts.
    writeCrosshair(target, planesCutBy(target - vm().crosshairMM()));
}

// `x` and `y` are fractions of the pane, with 0.5 at its centre, and `w` and `h` are its size in
// millimetres. In a pane 100 mm wide, x = 0.75 lies 25 mm from the centre along `u`.
void DentalView::clickCrosshair(DentalPlane plane, double x, double y, double w, double h)
{
    if (!volumePtr())
        return;
    const planning::PlaneAxes axes = planeAxes(plane);
    const auto found = vm().paneCenters().find(plane);
    const core::Vec3 centre = found != vm().paneCenters().end() ? found->second : axes.origin;
    const core::Vec3 point = centre + axes.u * ((x - 0.5) * w) + axes.v * ((y - 0.5) * h);
    moveCrosshair(planning::clampToExtent(point, volumeExtent()));
}

void DentalView::moveCrosshair(const core::Vec3& point)
{
    // The view animation is completed first, so the distance below is measured from the crosshair
    // position it ends on.
    vm().finishViewAnimation();
    if (core::distance(point, vm().crosshairMM()) > CrosshairNavigation::kAnimatedJumpMM) {
        animateCrosshair(point);
        return;
    }
    // A crosshair animation still running would overwrite the new point with its next frame.
    stopAnimation();
    setCrosshair(point);
}

// Also serves as the frame step of animateCrosshair, so it must not stop the animation itself:
// that would end the run at its first frame.
void DentalView::setCrosshair(const core::Vec3& point)
{
    if (!volumePtr())
        return;
    const core::Vec3 target = planning::clampToExtent(point, volumeExtent());
    writeCrosshair(target, planesCutBy(target - vm().crosshairMM()));
}

void DentalView::stopAnimation()
{
    if (vm().crosshairAnimTask)
        vm().crosshairAnimTask->cancel();
    vm().crosshairAnimTask.reset();
    if (m_animation) {
        m_animation->stop();
        // deleteLater keeps the timer alive until control is back in the event loop, which matters
        // if the stop comes from within its own timeout handler.
        m_animation->deleteLater();
        m_animation = nullptr;
    }
}

// Runs one animation at a time on a timer. `frame` gets the eased progress, and `finish` sets the
// exact end state once the time is up. Progress comes from elapsed time and not from a frame
// count, so slow frames make the motion coarser but not longer.
void DentalView::runFrames(double durationS, std::function<void(double)> frame, std::function<void()> finish)
{
    stopAnimation();
    auto* timer = new QTimer(this);
    m_animation = timer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The model cancels the ticket when it completes the animation itself.
    const TaskTicket ticket = vm().startTask();
    vm().crosshairAnimTask = ticket;
    timer->setInterval(CrosshairNavigation::kFrameIntervalMS);
    connect(timer, &QTimer::timeout, this,
            [this, timer, clock, ticket, durationS, frame, finish = std::move(finish)] {
                // A cancelled run ends without calling `finish`. The comparison with m_animation
                // keeps it from clearing the pointer of a newer run.
                if (ticket.isCancelled()) {
                    timer->stop();
                    if (m_animation == timer) {
                        m_animation = nullptr;
                        timer->deleteLater();
                    }
                    return;
                }
                // With a duration of 0.25 s, 100 ms on the clock gives 0.4. A duration of zero
                // gives infinity or NaN, neither of which is below 1, so the first tick goes
                // straight to the finish.
                const double t = static_cast<double>(clock->elapsed()) / 1000.0 / durationS;
                if (t < 1.0) {
                    frame(CrosshairNavigation::easeOutCubic(t));
                    return;
                }
                timer->stop();
                if (m_animation == timer) {
                    m_animation = nullptr;
                    timer->deleteLater();
                }
                // Cleared before `finish` runs, so a new animation started from there keeps its
                // own ticket.
                vm().crosshairAnimTask.reset();
                finish();
            });
    frame(0.0);
    timer->start();
}

void DentalView::animateCrosshair(const core::Vec3& target)
{
    stopAnimation();
    // A view animation cut short by this one must not leave its target behind.
    vm().viewAnimTarget.reset();
    const core::Vec3 start = vm().crosshairMM();
    // Each frame is computed from the fixed start point and not from the previous frame, so errors
    // do not add up. The last call sets the target itself.
    runFrames(
        CrosshairNavigation::kCrosshairAnimationS,
        [this, start, target](double e) { setCrosshair(start + (target - start) * e); },
        [this, target] { setCrosshair(target); });
}

void DentalView::animateView(const MPRViewState& target, double durationSeconds)
{
    stopAnimation();
    // Read after the stop, so a new animation starts from wherever the previous one was halted.
    const MPRViewState current = vm().currentViewState();
    // With reduced motion, or nothing to change, the target is applied in one go and no timer is
    // made.
    if (target == current || ui::Accessibility::instance().reduceMotion()) {
        vm().viewAnimTarget.reset();
        vm().applyViewState(target);
        return;
    }
    // The target stays in the model while the frames run and is cleared by the finish step, after
    // the exact end state has been applied.
    vm().viewAnimTarget = target;
    const volume::Mat3 frame = anatomicalFrame();
    runFrames(
        durationSeconds,
        [this, current, target, frame](double e) {
            vm().applyViewState(MPRViewState::interpolated(current, target, frame, e));
        },
        [this, target] {
            vm().applyViewState(target);
            vm().viewAnimTarget.reset();
        });
}

} // namespace quor::workspace
