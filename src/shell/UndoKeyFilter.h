// SPDX-License-Identifier: LicenseRef-Quor
// Sends Ctrl+Z and Ctrl+Shift+Z to the undo history of the mode on display.
#pragma once

#include <QtCore/QObject>

class QKeyEvent;

namespace quor::shell {

/// An application-wide key filter, installed once by the first kept-alive host.
/// It takes a key press only when it is the physical Z key (X11 key code 52, so a
/// Russian layout works too; the key Z when the platform gives no scan code) with
/// exactly Ctrl or Ctrl+Shift, no text field has the focus, and the active host of
/// the window can undo (or redo). Anything else passes on unchanged.
class UndoKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// 0 for no undo chord, 1 for undo, 2 for redo.
    static int undoChord(const QKeyEvent& event);
    static constexpr quint32 physicalZScanCode = 52;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quor::shell
