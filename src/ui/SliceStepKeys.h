// SPDX-License-Identifier: LicenseRef-Quor
// Alt+Down and Alt+Up step the slice pane under the pointer by one slice.
#pragma once

#include "ui/EventMonitors.h"

#include <QtCore/QPoint>

#include <functional>

class QWidget;

namespace quor::ui {

namespace SliceStepKeys {

/// Hands a slice step (+1 or -1) to a pane.
using StepSink = std::function<void(int step)>;
/// The slice panes' answer to "which pane steps at this point of this window": its sink,
/// or an empty function for none.
using TargetLookup = std::function<StepSink(QWidget* window, QPoint windowPoint)>;

/// The step a key press asks for: Alt (alone among Shift, Ctrl, Alt and Meta) with Down
/// gives -1, with Up +1; anything else gives 0.
int stepForKey(int key, Qt::KeyboardModifiers modifiers);

/// Steps the pane that `lookup` names at the pointer and consumes the key, unless the
/// window has a text object focused (text editing keeps its own Alt+arrow meaning) or no
/// pane qualifies; then passes the key on (answers false).
bool monitorHandler(const InputEvent& input, const TargetLookup& lookup);

/// Installs the key monitor over `lookup`, once per run (later calls change nothing).
void install(TargetLookup lookup);

} // namespace SliceStepKeys

} // namespace quor::ui
