// SPDX-License-Identifier: LicenseRef-Quor
// Typing into a widget as a keyboard layout delivers the characters.
#pragma once

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace quor::test {

/// Sends each character of `text` to `widget` as a key press and release carrying it,
/// so any script can be typed (QTest's key clicks know only ASCII).
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace quor::test
