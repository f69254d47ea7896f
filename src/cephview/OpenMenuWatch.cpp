// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OpenMenuWatch.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quor::cephview {

namespace {

bool isPopup(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow() && widget->windowType() == Qt::Popup;
}

} // namespace

OpenMenuWatch& OpenMenuWatch::shared()
{
    static auto* watch = new OpenMenuWatch; // lives for the whole run
    return *watch;
}

OpenMenuWatch::OpenMenuWatch()
{
    qApp->installEventFilter(this);
    update(nullptr);
}

bool OpenMenuWatch::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && isPopup(watched))
        update(event->type() == QEvent::Hide ? static_cast<QWidget*>(watched) : nullptr);
    return false;
}

void OpenMenuWatch::update(const QWidget* hiding)
{
    // A popup that is hiding may still count as shown while its hide event runs.
    bool open = false;
    for (const QWidget* window : QApplication::topLevelWidgets())
        open = open || (window != hiding && isPopup(window) && window->isVisible());
    if (open == m_open)
        return;
    m_open = open;
    emit openChanged(open);
}

} // namespace quor::cephview
