// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MarkupContext.h"

#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/PaneNavigation.h"

namespace quor::workspace {

void MarkupContext::commit(const QString& name, const std::function<void()>& body) const
{
    MarkupUndo(model).performUndoableMarkupChange(name, [&] {
        body();
        if (fillMissingWorldPoints)
            fillMissingWorldPoints();
        model.saveMarkup();
    });
}

void MarkupContext::message(const QString& text) const
{
    if (showTransientMessage)
        showTransientMessage(text);
    else
        model.setAutoTraceMessage(text);
}

core::Vec3 tapPoint(const DentalViewModel& model, const PaneTap& tap)
{
    const auto& volume = model.volume();
    const core::Vec3 volumeCentre = volume ? PaneNavigation::extentOf(*volume) / 2.0 : core::Vec3{};
    const auto it = model.paneCenters().find(tap.plane);
    const core::Vec3 centre = it == model.paneCenters().end() ? volumeCentre : it->second;
    const planning::DentalPlaneAxes axes = PaneNavigation::planeAxes(model, tap.plane);
    return centre + axes.u * ((tap.x - 0.5) * tap.widthMM) + axes.v * ((tap.y - 0.5) * tap.heightMM);
}

bool markupTapsAllowed(const DentalViewModel& model)
{
    const auto& volume = model.volume();
    return volume && volume->hasReliablePixelSpacing && volume->hasReliableSliceGeometry;
}

} // namespace quor::workspace
