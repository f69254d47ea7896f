// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/UpdateChecker.h"

#include "platform/PluginLibrary.h"
#include "shell/UpdateFeedPlugin.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QMetaObject>
#include <QtCore/QRegularExpression>

namespace quor::shell {

namespace {

const QString failedMessage = QStringLiteral("Не удалось проверить обновления. Попробуйте позже.");

std::optional<std::vector<int>> versionParts(const QString& version)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,6}(\\.\\d{1,6}){0,3}$"));
    if (!pattern.match(version).hasMatch())
        return std::nullopt;
    std::vector<int> parts;
    for (const QString& part : version.split(QLatin1Char('.')))
        parts.push_back(part.toInt());
    parts.resize(4, 0);
    return parts;
}

} // namespace

UpdateChecker::UpdateChecker(QUrl feed, QString runningVersion, QObject* parent)
    : UpdateChecker(std::move(feed), std::move(runningVersion), feedPluginPath(), parent)
{
}

UpdateChecker::UpdateChecker(QUrl feed, QString runningVersion, std::filesystem::path plugin, QObject* parent)
    : QObject(parent), m_feed(std::move(feed)), m_runningVersion(std::move(runningVersion)), m_plugin(std::move(plugin))
{
}

std::filesystem::path UpdateChecker::feedPluginPath()
{
    return platform::PluginLibrary::pathOf(UpdateFeedPlugin::fileName);
}

// Accepts only an https address with a host, after trimming the spaces around it; anything else
// gives no feed.
std::optional<QUrl> UpdateChecker::feedFrom(const QString& setting)
{
    const QUrl url(setting.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

bool UpdateChecker::isNewer(const QString& candidate, const QString& running)
{
    const auto a = versionParts(candidate);
    const auto b = versionParts(running);
    // Vectors compare number by number from the left, so 1.10 is newer than 1.9, which a
    // comparison of text would get wrong. When either version cannot be read the answer is false.
    return a && b && *a > *b;
}

UpdateChecker::Outcome UpdateChecker::outcomeOf(const QByteArray& body, const QString& runningVersion)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // Reading before the check below is harmless: a body that is not a JSON object yields an empty
    // object, and a missing or non-text "version" yields an empty string, which versionParts()
    // refuses.
    const QString version = document.object().value(QStringLiteral("version")).toString();
    if (!document.isObject() || !versionParts(version))
        return {Outcome::Kind::failed, failedMessage};
    if (isNewer(version, runningVersion))
        return {Outcome::Kind::newer, QStringLiteral("Доступна новая версия Quor %1 (установлена %2). "
                                                     "Обновите программу через менеджер пакетов.")
                                          .arg(version, runningVersion)};
    return {Outcome::Kind::upToDate, QStringLiteral("Установлена последняя версия Quor (%1).").arg(runningVersion)};
}

void UpdateChecker::setCanCheck(bool can)
{
    if (can == m_canCheck)
        return;
    m_canCheck = can;
    emit canCheckForUpdatesChanged(can);
}

void UpdateChecker::finish(const Outcome& outcome)
{
    // Checking is allowed again before the outcome is told, so a slot of finished() may start the
    // next check at once.
    setCanCheck(true);
    emit finished(outcome);
}

void UpdateChecker::checkForUpdates()
{
    // The flag doubles as the guard against overlap: a call made while a check is running is
    // ignored, with no signal.
    if (!m_canCheck)
        return;
    // Only finish() sets this back, so every path from here on must end there, or no later check
    // can start.
    setCanCheck(false);
    // The plugin is looked up at the time of the check, not in the constructor, so one that cannot
    // be used is reported as a failed outcome.
    const auto fetch =
        platform::PluginLibrary::entry<UpdateFeedPlugin::Entry>(m_plugin, UpdateFeedPlugin::entryName);
    if (!fetch) {
        const Outcome failed{Outcome::Kind::failed,
                             QStringLiteral("Не удалось проверить обновления: %1. Переустановите программу.")
                                 .arg(QString::fromStdString(fetch.error().message("связи")))};
        // Told later, as a fetch would be: the caller is not re-entered.
        QMetaObject::invokeMethod(this, [this, failed] { finish(failed); }, Qt::QueuedConnection);
        return;
    }
    (*fetch)(m_feed, maxFeedBytes, timeoutMs, this, [this](std::optional<QByteArray> body) {
        // No body means the fetch failed and gives the general message; a body received still has
        // to pass outcomeOf().
        finish(body ? outcomeOf(*body, m_runningVersion) : Outcome{Outcome::Kind::failed, failedMessage});
    });
}

} // namespace quor::shell
