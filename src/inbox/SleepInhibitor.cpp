// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/SleepInhibitor.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusUnixFileDescriptor>

#include <unistd.h>

namespace quor::inbox {

// Holds a logind lock against sleep and idle for as long as the caller wants it. The lock is a
// file descriptor received over D-Bus, and closing it gives the lock back. The request is
// asynchronous, so a counter ties each reply to the call that asked for it.
SleepInhibitor::SleepInhibitor(QString reason, QObject* parent) : QObject(parent), m_reason(std::move(reason)) {}

SleepInhibitor::~SleepInhibitor() { release(); }

void SleepInhibitor::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SleepInhibitor::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    // Makes older replies stale: after on, off, on the counter is 3, and the reply to request 1 is
    // dropped.
    const unsigned request = ++m_request;
    if (!held) {
        release();
        return;
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Quor") << m_reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || request != m_request || !m_held)
            return;
        release();
        // The reply closes its own descriptor when it is destroyed, so a duplicate is kept.
        m_fd = ::dup(reply.value().fileDescriptor());
    });
}

} // namespace quor::inbox
