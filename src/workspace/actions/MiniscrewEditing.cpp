// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MiniscrewEditing.h"

#include "planning/DentalPlaneGeometry.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/PaneNavigation.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::MiniscrewEditing {
namespace {

// Runs a two-click placement through state held in the model: the first click stores an entry
// point, the second takes the direction from it and files a new or re-aimed screw as one undoable
// change. Selecting a screw also ends a pending placement, which is how a finished one clears its
// state. Moves and aims share editScrew, which edits a copy of the list as a drag step and does
// not save.
bool insideBox(const core::Vec3& p, const core::Vec3& extent)
{
    // NaN fails every comparison, so a point that is not a number lies outside.
    return p.x >= 0 && p.x <= extent.x && p.y >= 0 && p.y <= extent.y && p.z >= 0 && p.z <= extent.z;
}

/// Runs `change` on the screw with `id` as one drag step; nothing when there is none.
void editScrew(DentalViewModel& model, const core::Uuid& id,
               const std::function<void(planning::OrthodonticMiniscrew&)>& change)
{
    auto screws = model.miniscrews();
    const auto it = std::ranges::find_if(screws, [&id](const auto& screw) { return screw.id == id; });
    if (it == screws.end())
        return;
    // Begun only after the screw is found, so an unknown id starts no drag step, and before the
    // change, so the markup is still in its starting state.
    MarkupUndo(model).beginDragUndo();
    change(*it);
    model.setMiniscrews(std::move(screws));
}

} // namespace

void cancelPlacement(DentalViewModel& model)
{
    model.setMiniscrewEntryMM(std::nullopt);
    // A re-aim id left behind would turn the next placement into a change of that old screw.
    model.setMiniscrewRetargetID(std::nullopt);
}

void select(DentalViewModel& model, const core::Uuid& id)
{
    cancelPlacement(model);
    model.setSelectedMiniscrewID(id);
}

void handleClick(const MarkupContext& context, const core::Vec3& point, const ClickSide& side)
{
    DentalViewModel& model = context.model;
    // The first test also guarantees that a volume exists, which the dereference below relies on.
    if (!markupTapsAllowed(model) || model.miniscrewGeometryMismatch())
        return;
    // A point outside is refused rather than clamped, and a pending entry stays in place for
    // another click.
    if (!insideBox(point, PaneNavigation::extentOf(*model.volume()))) {
        context.message(QStringLiteral("Выберите точку внутри объёма КЛКТ"));
        return;
    }
    const std::optional<core::Vec3> entry = model.miniscrewEntryMM();
    if (!entry) {
        // The id of a screw being re-aimed is not cleared here, so the next click still changes
        // that screw and gives it this entry.
        model.setSelectedMiniscrewID(std::nullopt);
        model.setMiniscrewEntryMM(point);
        model.finishViewAnimation();
        if (side.moveCrosshair)
            side.moveCrosshair(point);
        return;
    }
    const auto& screws = model.miniscrews();
    // An id that no longer matches a screw yields end(), just like no id, and the click then
    // places a new screw.
    const auto retarget = model.miniscrewRetargetID()
                              ? std::ranges::find_if(screws, [&](const auto& s) { return s.id == *model.miniscrewRetargetID(); })
                              : screws.end();
    const bool reaims = retarget != screws.end();
    planning::OrthodonticMiniscrew screw;
    screw.id = reaims ? retarget->id : core::Uuid::random();
    screw.size = reaims ? retarget->size : model.miniscrewSize();
    const core::Vec3 toTip = point - *entry;
    const double k = toTip.length();
    // A second click on the entry itself gives length 0 and no direction, so it is refused before
    // the division. The entry remains, and the user can click again. For entry (10, 10, 10) and
    // point (10, 10, 14), k is 4 and the direction is (0, 0, 1).
    if (!std::isfinite(k) || k <= 1e-6 || !screw.size.isValid()) {
        context.message(QStringLiteral("Выберите точку на направлении к кончику"));
        return;
    }
    screw.entryMM = *entry;
    screw.direction = toTip / k;
    // The iterator belongs to the model's list, while the change below edits a separate copy, so
    // the position is carried over as an index.
    const auto index = reaims ? std::optional(static_cast<std::size_t>(retarget - screws.begin())) : std::nullopt;
    context.commit(reaims ? QStringLiteral("Изменить направление минивинта") : QStringLiteral("Поставить минивинт"),
                   [&model, &screw, index, &side] {
                       auto list = model.miniscrews();
                       if (index)
                           list[*index] = screw;
                       else
                           list.push_back(screw);
                       model.setMiniscrews(std::move(list));
                       // Selecting inside the change also clears the entry and the re-aim id, so
                       // the next click begins a new placement.
                       select(model, screw.id);
                       if (side.clearImplantSelection)
                           side.clearImplantSelection();
                   });
}

void move(DentalViewModel& model, const core::Uuid& id, const core::Vec3& delta)
{
    if (!model.volume())
        return;
    const core::Vec3 extent = PaneNavigation::extentOf(*model.volume());
    editScrew(model, id, [&](planning::OrthodonticMiniscrew& screw) {
        // Only the entry is clamped; direction and size stay. With an extent of 100 on x, an entry
        // at 98 moved by 5 stops at 100.
        screw.entryMM = planning::clampToExtent(screw.entryMM + delta, extent);
    });
}

void aim(DentalViewModel& model, const core::Uuid& id, const core::Vec3& target, const core::Vec3& normal)
{
    // Turning the screw leaves the clamping to the box out, so this step needs no volume.
    editScrew(model, id, [&](planning::OrthodonticMiniscrew& screw) { screw.aim(target, normal); });
}

} // namespace quor::workspace::MiniscrewEditing
