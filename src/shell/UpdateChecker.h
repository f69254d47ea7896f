// SPDX-License-Identifier: LicenseRef-Quor
// The "Проверить обновления…" command: tells whether a newer version exists.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <filesystem>
#include <optional>

namespace quor::shell {

/// Packages update the program on Linux, so this checker never downloads or runs
/// anything: it reads a small JSON feed ({"version": "1.2.0"}) over HTTPS from the
/// address in the setting "quor.updateFeedURL" and tells the user whether that
/// version is newer than the running one. Without a feed address (or with one
/// that is not HTTPS) the command is not offered. The fetch itself is done by the
/// plugin of UpdateFeedPlugin.h, opened on the first check; without a usable
/// plugin the check fails with the reason. `canCheckForUpdates` is false while a
/// check runs. Main thread only.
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
    /// A checker that fetches through the plugin file `plugin`.
    UpdateChecker(QUrl feed, QString runningVersion, std::filesystem::path plugin, QObject* parent = nullptr);

    /// Where the running program's fetch plugin lives.
    static std::filesystem::path feedPluginPath();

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
    void finish(const Outcome& outcome);

    QUrl m_feed;
    QString m_runningVersion;
    std::filesystem::path m_plugin;
    bool m_canCheck = true;
};

} // namespace quor::shell
