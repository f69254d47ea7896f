// SPDX-License-Identifier: LicenseRef-Quor
// Drawing nerve canals point by point on the slice panes.
#pragma once

#include "core/Uuid.h"
#include "planning/NerveCanal.h"
#include "workspace/actions/MarkupContext.h"

#include <optional>

namespace quor::workspace {

/// The nerve tool's edits. "The canal of the side" is the first canal of the context's
/// side; a side never gets a second canal by drawing. Every change is one undoable step
/// followed by a save; a point drag is one step too, which its end registers.
///
/// The panes' markup gestures each enter here once: a tap (`handlePaneTap`, every markup
/// tool), a canal point's drag (`moveCanalPoint` per event, `endCanalPointDrag` at its
/// end), a point's deletion (`deleteCanalPoint`) and the canal's finish (`finishCanal`).
/// A tap is resolved into its `PaneTapFrame` once, at the entry.
namespace CanalEditing {

/// The common pane tap of the measurement, canal and probe tools. On a volume without
/// reliable geometry it only drops the measurement in progress.
void handlePaneTap(const MarkupContext& context, const PaneTap& tap);
/// The index of a finished canal (2 points or more) whose tube contains the tap point.
std::optional<std::size_t> finishedCanalAt(const DentalViewModel& model, const PaneTapFrame& frame);
/// Appends the clamped tap point to the side's open canal, or starts the side's canal;
/// a finished side only shows why nothing happened.
void addCanalPoint(const MarkupContext& context, const PaneTapFrame& frame);
/// Finishes the side's canal when it has at least 2 points ("Завершить канал").
void finishCanal(const MarkupContext& context);
/// Takes back the side's last point; a canal left without points goes.
void deleteLastCanalPoint(const MarkupContext& context);
/// Deletes one point of a canal; a canal left without points goes.
void deleteCanalPoint(const MarkupContext& context, const core::Uuid& canalID, std::size_t index);
/// One drag event of a canal point: it follows the pointer in the pane's plane and keeps
/// its depth from it, clamped into the volume. The first event keeps the markup for the
/// drag's step; no save and no step here.
void moveCanalPoint(const MarkupContext& context, const core::Uuid& canalID, std::size_t index, const PaneTap& tap);
/// The end of a canal point's drag: the save and one step "Переместить точку канала" for
/// the whole drag.
void endCanalPointDrag(const MarkupContext& context);
/// Removes every canal of the side ("Удалить канал").
void deleteCanal(const MarkupContext& context, planning::NerveCanal::Side side);

/// "Правый" / "Левый" + " канал завершён. Чтобы дополнить, щёлкните по нему; или выберите другую сторону".
QString finishedSideMessage(planning::NerveCanal::Side side);

} // namespace CanalEditing

} // namespace quor::workspace
