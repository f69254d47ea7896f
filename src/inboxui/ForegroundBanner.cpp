// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/ForegroundBanner.h"

#include "platform/Log.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>

namespace quor::inboxui {

// Turns each post into an asynchronous Notify call on the session bus and remembers, per
// identifier, the id the server answers with. The next post under that identifier sends the id
// back, so the server swaps the old notification for the new one. Failures end in the same answer
// handler, which logs the first and drops the rest.
ForegroundBanner& ForegroundBanner::shared()
{
    static auto* banner = new ForegroundBanner(QDBusConnection::sessionBus());
    return *banner;
}

ForegroundBanner::ForegroundBanner(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {}

QString ForegroundBanner::escaped(const std::string& text)
{
    QString out = QString::fromStdString(text);
    // The ampersand goes first: replaced last, it would turn a fresh "&lt;" into "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

void ForegroundBanner::post(const std::string& identifier, const std::string& title, const std::string& body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const auto previous = m_shown.find(identifier);
    // Zero asks the server for a new notification; a remembered id asks it to replace that one.
    const uint replaces = previous == m_shown.end() ? 0u : previous->second;
    // The closing -1 leaves the display time to the server.
    call << QStringLiteral("Quor") << replaces << QString() << QString::fromStdString(title) << escaped(body)
         << QStringList() << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    auto answered = [this, watcher, identifier] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            if (!m_toldMissing) {
                m_toldMissing = true;
                platform::Log::tools().notice("Уведомления недоступны: нет сервера уведомлений");
            }
            return;
        }
        // Stored on success only, so a failed post leaves the earlier id in place.
        m_shown[identifier] = reply.value();
    };
    // A call that failed at once (no bus) is already finished and is not announced.
    if (watcher->isFinished())
        QMetaObject::invokeMethod(this, answered, Qt::QueuedConnection);
    else
        connect(watcher, &QDBusPendingCallWatcher::finished, this, answered);
}

} // namespace quor::inboxui
