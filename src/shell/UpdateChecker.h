// SPDX-License-Identifier: LicenseRef-Quor
// The "Проверить обновления…" command: tells whether a newer version exists.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace quor::shell {

/// Packages update the program on Linux, so this checker never downloads or runs
/// anything: it reads a small JSON feed ({"version": "1.2.0"}) over HTTPS from the
/// address in the setting "quor.updateFeedURL" and tells the user whether that
/// version is newer than the running one. Without a feed address (or with one
/// that is not HTTPS) the command is not offered. `canCheckForUpdates` is false
/// while a check runs. Main thread only.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    static constexpr char feedKey[] = "quor.updateFeedURL";
    static constexpr qint64 maxFeedBytes = 64 * 1024;
    static constexpr int timeoutMs = 15000;

    /// The outcome of one check, with the sentence shown to the user.
    struct Outcome {
        enum class Kind { newer, upToDate, failed } kind;
        QString message;
    };

    UpdateChecker(QUrl feed, QString runningVersion, QObject* parent = nullptr);

    /// The feed address when it is a usable HTTPS URL.
    static std::optional<QUrl> feedFrom(const QString& setting);
    /// Compares dotted versions numerically ("1.10" is newer than "1.9").
    static bool isNewer(const QString& candidate, const QString& running);
    /// The outcome of a feed body.
    static Outcome outcomeOf(const QByteArray& body, const QString& runningVersion);

    bool canCheckForUpdates() const { return m_canCheck; }
    void checkForUpdates();

signals:
    void canCheckForUpdatesChanged(bool can);
    void finished(const quor::shell::UpdateChecker::Outcome& outcome);

private:
    void setCanCheck(bool can);

    QUrl m_feed;
    QString m_runningVersion;
    QNetworkAccessManager* m_network = nullptr;
    bool m_canCheck = true;
};

} // namespace quor::shell
