// SPDX-License-Identifier: LicenseRef-Quor
// Target-based undo steps of the comparison on the mode's undo stack.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include <functional>

namespace quor::comparisonview {

/// Pushes one step for a change already made: undoing runs `undo`, redoing runs `redo`, so one
/// step alternates between the two states as a step registered during undo would. The step
/// belongs to `target` and does nothing once the target is gone. Nothing without a stack.
void pushComparisonUndo(QUndoStack* stack, QObject* target, const QString& name, std::function<void()> undo,
                        std::function<void()> redo);

/// Drops every step of `target` from the stack without running it.
void removeComparisonUndoSteps(QUndoStack* stack, const QObject* target);

} // namespace quor::comparisonview
