// SPDX-License-Identifier: LicenseRef-Quor
// A left click whose press and release carry a given window-system time, for tests of
// click counting that must not depend on when the events are handled.
#pragma once

#include <QtCore/QPointF>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quor::workspace {

inline void timedClick(QWidget* view, QPointF at, quint64 milliseconds)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, view->mapTo(view->window(), at), view->mapToGlobal(at), Qt::LeftButton, held,
                          Qt::NoModifier);
        event.setTimestamp(milliseconds);
        QApplication::sendEvent(view, &event);
    }
}

} // namespace quor::workspace
