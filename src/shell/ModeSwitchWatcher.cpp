// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ModeSwitchWatcher.h"

#include <QtCore/QTimer>

namespace quor::shell {

// The switches are read here first, so the initial state emits nothing. The defaults are held by
// reference and must outlive the watcher.
ModeSwitchWatcher::ModeSwitchWatcher(const desktop::UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_current(ModeSwitches::read(defaults)), m_timer(new QTimer(this))
{
    m_timer->setInterval(250);
    connect(m_timer, &QTimer::timeout, this, &ModeSwitchWatcher::poll);
    m_timer->start();
}

void ModeSwitchWatcher::poll()
{
    const ModeSwitches now = ModeSwitches::read(m_defaults);
    if (now == m_current)
        return;
    // Stored before emitting, so slots that call current() see the new values.
    m_current = now;
    emit changed(now);
}

} // namespace quor::shell
