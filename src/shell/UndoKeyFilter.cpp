// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/UndoKeyFilter.h"

#include "shell/KeepAliveHost.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace quor::shell {

namespace {

// Tells whether a widget keeps the undo keys for itself. A read-only text edit or a combo box that
// is not editable answers false, so the chord still reaches the mode; line edits and spin boxes
// answer true even when read-only.
bool editsText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    // The viewport of a text edit gets the keys of its edit.
    return widget->parentWidget() && (qobject_cast<const QTextEdit*>(widget->parentWidget()) ||
                                      qobject_cast<const QPlainTextEdit*>(widget->parentWidget())) &&
           editsText(widget->parentWidget());
}

} // namespace

int UndoKeyFilter::undoChord(const QKeyEvent& event)
{
    const quint32 scanCode = event.nativeScanCode();
    // A scan code, when present, decides alone: key 52 counts whatever letter the layout gives it,
    // and another key that types Z does not.
    const bool isZ = scanCode != 0 ? scanCode == physicalZScanCode : event.key() == Qt::Key_Z;
    if (!isZ)
        return 0;
    // The keypad flag is dropped because the comparisons below are exact; with any other extra
    // modifier, such as Ctrl+Alt+Z, the result is 0.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier)
        return 1;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return 2;
    return 0;
}

bool UndoKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int chord = undoChord(*static_cast<QKeyEvent*>(event));
    if (chord == 0)
        return false;
    const auto* target = qobject_cast<const QWidget*>(watched);
    // An application-wide filter also sees events sent to objects that are not widgets, such as a
    // QWindow; the active window stands in for those.
    const QWidget* window = target ? target->window() : QApplication::activeWindow();
    if (!window || editsText(window->focusWidget()))
        return false;
    // True stops the key press here, while false lets it go on to its receiver.
    return KeepAliveHost::undoInWindow(window, chord == 2);
}

} // namespace quor::shell
