// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/CanalEditing.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/actions/MeasurementPlacement.h"

#include <algorithm>
#include <limits>

namespace quor::workspace::CanalEditing {

using planning::NerveCanal;

namespace {

// Applies the nerve tool's taps, drags and deletions to the model's canals, and passes taps of the
// other markup tools on to `MeasurementPlacement`. Each edit finds its canal by side or by id,
// copies the whole list, changes the copy and hands it back with `setNerveCanals`. Discrete edits
// do this inside `context.commit`. A drag instead changes the model on every event and is
// committed once by `endCanalPointDrag`. The finished flag decides what a tap does: an open canal
// takes points, a finished one must first be reopened by a tap on its tube.
std::optional<std::size_t> canalOfSide(const std::vector<NerveCanal>& canals, NerveCanal::Side side)
{
    for (std::size_t i = 0; i < canals.size(); ++i)
        if (canals[i].side == side)
            return i;
    return std::nullopt;
}

// Lookup by id lets a point drag or deletion reach a canal of either side, whichever side the
// context has selected.
std::optional<std::size_t> canalWithID(const std::vector<NerveCanal>& canals, const core::Uuid& id)
{
    for (std::size_t i = 0; i < canals.size(); ++i)
        if (canals[i].id == id)
            return i;
    return std::nullopt;
}

void setFinalized(DentalViewModel& model, std::size_t index, bool flag)
{
    std::vector<NerveCanal> canals = model.nerveCanals();
    canals.at(index).isFinalized = flag;
    model.setNerveCanals(canals);
}

// Removes point `index` of canal `canalIndex`, and the canal when it is left empty.
void removePoint(DentalViewModel& model, std::size_t canalIndex, std::size_t index)
{
    // Neither index is checked here, so callers must compare both with the current list before
    // they call.
    std::vector<NerveCanal> canals = model.nerveCanals();
    // Refers into the local copy, so it can still be read after that copy was handed to the model,
    // up to the erase of the canal itself.
    auto& points = canals[canalIndex].pointsMM;
    points.erase(points.begin() + static_cast<std::ptrdiff_t>(index));
    model.setNerveCanals(canals);
    if (points.empty()) {
        canals.erase(canals.begin() + static_cast<std::ptrdiff_t>(canalIndex));
        model.setNerveCanals(canals);
    }
}

} // namespace

QString finishedSideMessage(NerveCanal::Side side)
{
    return QString::fromUtf8(NerveCanal::sideTitle(side)) +
           QStringLiteral(" канал завершён. Чтобы дополнить, щёлкните по нему; или выберите другую сторону");
}

void handlePaneTap(const MarkupContext& context, const PaneTap& tap)
{
    DentalViewModel& model = context.model;
    // The test comes before the tap is resolved, so a refused tap clears the unfinished
    // measurement and reaches no tool.
    if (!markupTapsAllowed(model)) {
        model.setInProgress(std::nullopt);
        if (model.inProgressPlane())
            model.setInProgressPlane(std::nullopt);
        return;
    }
    const auto frame = context.resolveTap(tap);
    if (!frame)
        return;
    switch (model.tool()) {
    case planning::MeasurementTool::nerve:
        // Tested before a point is added: a tap inside a finished tube reopens that canal, even
        // one of the other side, and adds no point. The next tap can then extend it if its side is
        // the selected one.
        if (const auto index = finishedCanalAt(model, *frame))
            context.commit(QStringLiteral("Править канал"), [&] { setFinalized(model, *index, false); });
        else
            addCanalPoint(context, *frame);
        return;
    case planning::MeasurementTool::nerveProbe:
        MeasurementPlacement::placeNerveProbe(model, *frame);
        return;
    default:
        MeasurementPlacement::measurementTap(context, *frame);
        return;
    }
}

std::optional<std::size_t> finishedCanalAt(const DentalViewModel& model, const PaneTapFrame& frame)
{
    const core::Vec3& p = frame.pointMM;
    const auto& canals = model.nerveCanals();
    for (std::size_t i = 0; i < canals.size(); ++i) {
        if (!canals[i].isFinalized || canals[i].pointsMM.size() < 2)
            continue;
        // The tap is compared with sample points of the smoothed curve, not with the placed
        // points. With a tube radius of 1.5 mm, a nearest sample at 1.4 mm is a hit and one at 1.6
        // mm is not. Where tubes overlap, the canal earlier in the list wins.
        const std::vector<core::Vec3> samples = canals[i].smoothedPoints(14);
        if (samples.empty())
            continue;
        double nearest = std::numeric_limits<double>::infinity();
        for (const core::Vec3& s : samples)
            nearest = std::min(nearest, core::distance(p, s));
        if (nearest <= canals[i].tubeRadiusMM)
            return i;
    }
    return std::nullopt;
}

void addCanalPoint(const MarkupContext& context, const PaneTapFrame& frame)
{
    DentalViewModel& model = context.model;
    const core::Vec3 p = frame.clampedPointMM();
    std::vector<NerveCanal> canals = model.nerveCanals();
    if (const auto index = canalOfSide(canals, context.nerveSide)) {
        // Reached when the tap missed the finished tube; the message tells the user how to go on,
        // and no undo step is made.
        if (canals[*index].isFinalized) {
            context.message(finishedSideMessage(context.nerveSide));
            return;
        }
        // A canal of more points would not be loaded again.
        if (canals[*index].pointsMM.size() >= NerveCanal::maxPoints)
            return;
        canals[*index].pointsMM.push_back(p);
    } else {
        NerveCanal canal;
        canal.id = core::Uuid::random();
        canal.side = context.nerveSide;
        canal.pointsMM = {p};
        canal.tubeRadiusMM = context.nerveTubeRadius;
        canal.safetyMarginMM = context.nerveSafetyMargin;
        canals.push_back(std::move(canal));
    }
    // Everything above changed only the local copy, so the early returns leave the model
    // untouched.
    context.commit(QStringLiteral("Точка канала"), [&] { model.setNerveCanals(canals); });
}

void finishCanal(const MarkupContext& context)
{
    const auto index = canalOfSide(context.model.nerveCanals(), context.nerveSide);
    // A canal of one point stays open, which matches `finishedCanalAt`, where fewer than 2 points
    // never count as finished.
    if (!index || context.model.nerveCanals()[*index].pointsMM.size() < 2)
        return;
    context.commit(QStringLiteral("Завершить канал"), [&] { setFinalized(context.model, *index, true); });
}

void deleteLastCanalPoint(const MarkupContext& context)
{
    const auto index = canalOfSide(context.model.nerveCanals(), context.nerveSide);
    if (!index || context.model.nerveCanals()[*index].pointsMM.empty())
        return;
    const std::size_t last = context.model.nerveCanals()[*index].pointsMM.size() - 1;
    context.commit(QStringLiteral("Удалить точку канала"), [&] { removePoint(context.model, *index, last); });
}

void deleteCanalPoint(const MarkupContext& context, const core::Uuid& canalID, std::size_t index)
{
    // An unknown id or an index past the end returns before the commit, so it leaves no empty undo
    // step.
    const auto canal = canalWithID(context.model.nerveCanals(), canalID);
    if (!canal || index >= context.model.nerveCanals()[*canal].pointsMM.size())
        return;
    context.commit(QStringLiteral("Удалить точку канала"), [&] { removePoint(context.model, *canal, index); });
}

void moveCanalPoint(const MarkupContext& context, const core::Uuid& canalID, std::size_t index, const PaneTap& tap)
{
    DentalViewModel& model = context.model;
    const auto frame = context.resolveTap(tap);
    const auto canal = canalWithID(model.nerveCanals(), canalID);
    if (!frame || !canal || index >= model.nerveCanals()[*canal].pointsMM.size())
        return;
    // Must come before `setNerveCanals`, so that the state kept for undo is the one before the
    // drag. It follows the checks, so an event that cannot move a point does not open a drag.
    MarkupUndo(model).beginDragUndo();
    std::vector<NerveCanal> canals = model.nerveCanals();
    core::Vec3& point = canals[*canal].pointsMM[index];
    // The depth is taken from the point's current position, so only its place within the pane's
    // plane follows the pointer.
    point = frame->pointAtDepthOf(point);
    model.setNerveCanals(canals);
}

void endCanalPointDrag(const MarkupContext& context)
{
    context.commitDrag(QStringLiteral("Переместить точку канала"));
}

void deleteCanal(const MarkupContext& context, NerveCanal::Side side)
{
    if (!canalOfSide(context.model.nerveCanals(), side))
        return;
    context.commit(QStringLiteral("Удалить канал"), [&] {
        std::vector<NerveCanal> canals = context.model.nerveCanals();
        // Removes all canals of the side, while `canalOfSide` finds only the first; a loaded list
        // may hold more than one.
        std::erase_if(canals, [side](const NerveCanal& canal) { return canal.side == side; });
        context.model.setNerveCanals(canals);
    });
}

} // namespace quor::workspace::CanalEditing
