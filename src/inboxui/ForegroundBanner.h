// SPDX-License-Identifier: LicenseRef-Quor
// Desktop notifications about received studies and finished shipments.
#pragma once

#include <QtCore/QObject>
#include <QtDBus/QDBusConnection>

#include <map>
#include <string>

namespace quor::inboxui {

/// Posts notifications through the desktop's notification server (freedesktop
/// "org.freedesktop.Notifications" on the session bus), shown at once. A second
/// notification with the same identifier replaces the first (both of one parcel
/// share "inbox-" and its item id). Titles are plain text; bodies are escaped,
/// since servers read a subset of markup in them. Asks asynchronously and reports
/// nothing back: without a notification server the first post writes one log
/// line and nothing else happens. Main thread.
class ForegroundBanner : public QObject {
public:
    /// The banner on the session bus.
    static ForegroundBanner& shared();
    explicit ForegroundBanner(QDBusConnection bus, QObject* parent = nullptr);

    void post(const std::string& identifier, const std::string& title, const std::string& body);

    /// `text` with "&", "<" and ">" written as entities.
    static QString escaped(const std::string& text);

private:
    QDBusConnection m_bus;
    std::map<std::string, uint> m_shown; ///< identifier -> the server's notification id
    bool m_toldMissing = false;
};

} // namespace quor::inboxui
