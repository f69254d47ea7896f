// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/UpdateChecker.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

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
    : QObject(parent), m_feed(std::move(feed)), m_runningVersion(std::move(runningVersion)),
      m_network(new QNetworkAccessManager(this))
{
    // Never follow a redirect from HTTPS to plain HTTP.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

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
    return a && b && *a > *b;
}

UpdateChecker::Outcome UpdateChecker::outcomeOf(const QByteArray& body, const QString& runningVersion)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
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

void UpdateChecker::checkForUpdates()
{
    if (!m_canCheck)
        return;
    setCanCheck(false);
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [reply, body] {
        *body += reply->read(maxFeedBytes + 1 - body->size());
        if (body->size() > maxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body] {
        reply->deleteLater();
        *body += reply->read(std::max<qint64>(0, maxFeedBytes + 1 - body->size()));
        const bool ok = reply->error() == QNetworkReply::NoError && body->size() <= maxFeedBytes &&
                        reply->url().scheme() == QStringLiteral("https");
        setCanCheck(true);
        emit finished(ok ? outcomeOf(*body, m_runningVersion) : Outcome{Outcome::Kind::failed, failedMessage});
    });
}

} // namespace quor::shell
