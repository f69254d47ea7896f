// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/QuitKeyFilter.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quor::shell {

QuitKeyFilter::QuitKeyFilter(QWidget& mainWindow) : QObject(&mainWindow), m_mainWindow(&mainWindow) {}

bool QuitKeyFilter::isQuitChord(const QKeyEvent& event)
{
    const quint32 scanCode = event.nativeScanCode();
    const bool isQ = scanCode != 0 ? scanCode == physicalQScanCode : event.key() == Qt::Key_Q;
    return isQ && (event.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

bool QuitKeyFilter::ownsWindow(const QWidget* window) const
{
    for (const QWidget* at = window; at; at = at->parentWidget() ? at->parentWidget()->window() : nullptr)
        if (at == m_mainWindow)
            return true;
    return false;
}

bool QuitKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_mainWindow || m_closing)
        return false;
    if (!isQuitChord(*static_cast<QKeyEvent*>(event)))
        return false;
    const auto* target = qobject_cast<const QWidget*>(watched);
    // An open menu keeps its keys, as it does for the item's own shortcut.
    if (!target || QApplication::activePopupWidget() || !ownsWindow(target->window()))
        return false;
    // A quit question raised by this close is owned by the window too: a second Ctrl+Q
    // over it must not ask again inside the first.
    m_closing = true;
    m_mainWindow->close();
    m_closing = false;
    return true;
}

} // namespace quor::shell
