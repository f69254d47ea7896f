// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/SliceStepKeys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quor::ui::SliceStepKeys {

// Turns Alt with an arrow key into a slice step for the pane under the pointer. The installed
// monitor owns the lookup and passes it to the handler with each key press. The handler works out
// the window, pointer position and step, and asks the lookup for a sink only when the step is not
// 0 and no text has focus.
int stepForKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Other flags are masked out first, since Qt on macOS marks arrow keys with the keypad
    // modifier, which would spoil the comparison.
    const Qt::KeyboardModifiers chord =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (chord != Qt::AltModifier)
        return 0;
    if (key == Qt::Key_Down)
        return -1;
    if (key == Qt::Key_Up)
        return 1;
    return 0;
}

bool monitorHandler(const InputEvent& input, const TargetLookup& lookup)
{
    if (input.kind != InputKind::KeyDown || !lookup)
        return false;
    QWidget* window = widgetForWindow(input.window);
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return false;
    const QPoint point = window->mapFromGlobal(EventMonitors::pointerPosition());
    const int step = stepForKey(static_cast<const QKeyEvent*>(input.event)->key(), input.modifiers.flags);
    if (step == 0 || windowHasTextFocus(window))
        return false;
    const StepSink sink = lookup(window, point);
    if (!sink)
        return false;
    sink(step);
    return true;
}

void install(TargetLookup lookup)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    EventMonitors::instance().add(InputKind::KeyDown, [lookup = std::move(lookup)](const InputEvent& input) {
        return monitorHandler(input, lookup);
    });
}

} // namespace quor::ui::SliceStepKeys
