// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MarkupContext.h"

#include "planning/Measurement.h"
#include "volume/Volume.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/model/DentalViewModel.h"

namespace quor::workspace {

// Turns pane taps into volume geometry and gives markup edits a shared ending. resolveTap reads
// the model's pane state once into a PaneTapFrame, whose point methods then work without the
// model. Both commit paths fill missing world points before the save; commit wraps that in one
// undoable change, while commitDrag registers the undo step for edits already made.
core::Vec3 PaneTapFrame::clampedPointMM() const { return planning::clampToExtent(pointMM, extentMM); }

core::Vec3 PaneTapFrame::pointAtDepthOf(const core::Vec3& point) const
{
    // Signed distance of the point from the pane along n. With n = (0, 0, 1), the pane at z = 50
    // and the point at z = 53, the depth is 3, so the result lies at z = 53 under the pointer.
    const double depth = axes.n.dot(point - paneCentreMM);
    return planning::clampToExtent(pointMM + axes.n * depth, extentMM);
}

void MarkupContext::commit(const QString& name, const std::function<void()>& body) const
{
    MarkupUndo(model).performUndoableMarkupChange(name, [&] {
        body();
        if (fillMissingWorldPoints)
            fillMissingWorldPoints();
        model.saveMarkup();
    });
}

void MarkupContext::commitDrag(const QString& name) const
{
    if (fillMissingWorldPoints)
        fillMissingWorldPoints();
    model.saveMarkup();
    MarkupUndo(model).registerDragUndo(name);
}

void MarkupContext::message(const QString& text) const
{
    if (showTransientMessage)
        showTransientMessage(text);
    else
        model.setAutoTraceMessage(text);
}

std::optional<PaneTapFrame> MarkupContext::resolveTap(const PaneTap& tap) const
{
    const auto& volume = model.volume();
    if (!volume)
        return std::nullopt;
    PaneTapFrame frame;
    frame.plane = tap.plane;
    frame.axes = PaneNavigation::planeAxes(model, tap.plane);
    frame.extentMM = PaneNavigation::extentOf(*volume);
    const core::Vec3 volumeCentre = frame.extentMM / 2.0;
    const auto it = model.paneCenters().find(tap.plane);
    frame.paneCentreMM = it == model.paneCenters().end() ? volumeCentre : it->second;
    // Fractions count from the pane's middle: x = 0.75 on an 80 mm wide pane is 20 mm to the
    // right, x = 0.25 is 20 mm to the left.
    const double right = (tap.x - 0.5) * tap.widthMM;
    const double down = (tap.y - 0.5) * tap.heightMM;
    frame.pointMM = frame.paneCentreMM + frame.axes.u * right + frame.axes.v * down;
    frame.planePointMM = {right + tap.offsetMM.x, down + tap.offsetMM.y};
    // Measured from the volume centre, not the box corner, so a pane without its own centre gets a
    // distance of zero.
    frame.sliceIndex = planning::sliceIndexOfDistance(frame.axes.n.dot(frame.paneCentreMM - volumeCentre));
    return frame;
}

bool markupTapsAllowed(const DentalViewModel& model)
{
    const auto& volume = model.volume();
    return volume && volume->hasReliablePixelSpacing && volume->hasReliableSliceGeometry;
}

} // namespace quor::workspace
