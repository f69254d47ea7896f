// SPDX-License-Identifier: LicenseRef-Quor
// The body of the plugin quor_update_feed.so: one HTTPS GET of the update feed.
// Built only into the plugin, never into the program.
#include "shell/UpdateFeedPlugin.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace {

bool isHttps(const QUrl& url)
{
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

void fetch(const QUrl& feed, qint64 maxBytes, int timeoutMs, QObject* owner,
           const quor::shell::UpdateFeedPlugin::Done& done)
{
    if (!isHttps(feed)) {
        // Reported later, as a fetch would be: the caller is not re-entered.
        QMetaObject::invokeMethod(owner, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* network = new QNetworkAccessManager(owner);
    // Never follow a redirect from HTTPS to plain HTTP.
    network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    auto body = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::readyRead, network, [reply, body, maxBytes] {
        *body += reply->read(maxBytes + 1 - body->size());
        if (body->size() > maxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, network, [network, reply, body, maxBytes, done] {
        *body += reply->read(std::max<qint64>(0, maxBytes + 1 - body->size()));
        const bool ok = reply->error() == QNetworkReply::NoError && body->size() <= maxBytes && isHttps(reply->url());
        network->deleteLater();
        done(ok ? std::optional<QByteArray>(*body) : std::nullopt);
    });
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
quorFetchUpdateFeedV1(const QUrl& feed, qint64 maxBytes, int timeoutMs, QObject* owner,
                      const quor::shell::UpdateFeedPlugin::Done& done)
{
    fetch(feed, maxBytes, timeoutMs, owner, done);
}

// The entry point has the type the program calls it through.
static_assert(std::is_same_v<decltype(&quorFetchUpdateFeedV1), quor::shell::UpdateFeedPlugin::Entry>);
