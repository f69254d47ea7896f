// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/QtInboxTransport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtNetwork/QSslConfiguration>

#include <atomic>
#include <map>
#include <utility>

namespace quor::inbox {

// Runs HTTPS requests on a private thread and posts each outcome to the thread of the application
// object. Sending and cancelling only queue work, and the table of running requests is touched on
// the network thread alone, so it needs no lock. A request gets its ticket at once, enters the
// table when it starts, gathers its body there and leaves when its reply finishes. Cancellation,
// time-out and the size limit all end in the reply's finished signal, so one function settles the
// outcome of every started request.
struct QtInboxTransport::Network {
    struct Running {
        QNetworkReply* reply = nullptr;
        QByteArray body;
        // Tells the caller's own abort from a time-out or a lost connection, which are reported as
        // failed.
        bool cancelled = false;
        bool tooLarge = false;
    };

    QThread thread;
    QObject* context = nullptr; // lives on `thread`
    QNetworkAccessManager* manager = nullptr;
    // Filled in before the thread starts and only read after that, so it needs no lock.
    QSslConfiguration tls;
    // Starts at 1, so 0 is free to mean that no request was made.
    std::atomic<std::uint64_t> nextTicket{1};
    std::map<std::uint64_t, Running> running; // touched on `thread` only

    void start(std::uint64_t ticket, HttpRequest request, Done done, Sent sent);
    void finish(std::uint64_t ticket, const Done& done, std::int64_t limit);
};

namespace {

/// The proxies the desktop names for each address (https_proxy and no_proxy in the
/// environment, or the desktop's own settings), as other programs of the session use
/// them: a clinic that lets the net only through its proxy reaches the service.
class SystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};

/// Whether the answer's end is marked inside HTTP: a length (which Qt holds the body to),
/// chunks, a content coding with its own end, HTTP/2 frames, or a status without a body.
/// A body that only the connection's close ends cannot be told from one cut short, since
/// Qt does not say whether TLS closed cleanly; such an answer is not complete (RFC 9112, 9.8).
bool isFramed(const QNetworkReply& reply, int status)
{
    if (status == 204 || status == 304 || (status >= 100 && status < 200))
        return true;
    if (reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool())
        return true;
    if (reply.hasRawHeader("Content-Length") || reply.hasRawHeader("Content-Encoding"))
        return true;
    // Coding names ignore case and may come as a list, such as "gzip, Chunked".
    return reply.rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

void deliver(InboxTransport::Done done, std::expected<HttpResponse, TransportError> result)
{
    // The queued call holds only the callback and the result, nothing of the transport, so an
    // answer already posted still arrives after the transport is destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [done = std::move(done), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
}

} // namespace

QtInboxTransport::QtInboxTransport(QList<QSslCertificate> extraRoots) : m_network(std::make_unique<Network>())
{
    Network& n = *m_network;
    n.tls = QSslConfiguration::defaultConfiguration();
    if (!extraRoots.isEmpty())
        n.tls.addCaCertificates(extraRoots);
    n.thread.setObjectName(QStringLiteral("quor-inbox-network"));
    n.thread.start();
    // Made without a parent, because Qt does not move an object that has one to another thread.
    n.context = new QObject;
    n.context->moveToThread(&n.thread);
    // The manager has to be created on the thread it will work on. Blocking until that is done
    // means send() never meets a null manager.
    QMetaObject::invokeMethod(
        n.context,
        [&n] {
            n.manager = new QNetworkAccessManager(n.context);
            n.manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            n.manager->setCookieJar(nullptr);
            n.manager->setProxyFactory(new SystemProxies); // the manager owns it
        },
        Qt::BlockingQueuedConnection);
}

QtInboxTransport::~QtInboxTransport()
{
    Network& n = *m_network;
    // Blocks until the network thread has cleaned up, so the destructor must not run on that
    // thread: it would wait for itself. The table is emptied before the aborts so that finish()
    // finds no ticket and returns.
    QMetaObject::invokeMethod(
        n.context,
        [&n] {
            // An abort reports `finished` at once; the answers of these are never delivered.
            const std::map<std::uint64_t, Network::Running> pending = std::exchange(n.running, {});
            for (const auto& [ticket, run] : pending)
                run.reply->abort();
            // Deleted on its own thread; the manager goes with it as its child.
            delete n.context;
        },
        Qt::BlockingQueuedConnection);
    n.thread.quit();
    // The thread has to have ended before Network is freed, since destroying a running QThread is
    // fatal.
    n.thread.wait();
}

std::uint64_t QtInboxTransport::send(HttpRequest request, Done done, Sent sent)
{
    Network& n = *m_network;
    // The ticket is returned before the request starts. A cancel() called afterwards on the same
    // thread is queued behind the start and so finds the entry.
    const std::uint64_t ticket = n.nextTicket++;
    QMetaObject::invokeMethod(
        n.context,
        [&n, ticket, request = std::move(request), done = std::move(done), sent = std::move(sent)]() mutable {
            n.start(ticket, std::move(request), std::move(done), std::move(sent));
        },
        Qt::QueuedConnection);
    return ticket;
}

void QtInboxTransport::cancel(std::uint64_t ticket)
{
    Network& n = *m_network;
    QMetaObject::invokeMethod(
        n.context,
        [&n, ticket] {
            // Unknown and already finished tickets are ignored; a request that finished first
            // keeps its real answer.
            const auto found = n.running.find(ticket);
            if (found == n.running.end())
                return;
            // Set before the abort, because abort() emits finished at once: finish() reads the
            // flag and erases this entry, so nothing may use it afterwards.
            found->second.cancelled = true;
            found->second.reply->abort();
        },
        Qt::QueuedConnection);
}

void QtInboxTransport::Network::start(std::uint64_t ticket, HttpRequest request, Done done, Sent sent)
{
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    // A refused address still answers through the callback, under the ticket send() has already
    // returned.
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty()) {
        deliver(std::move(done), std::unexpected(TransportError::failed));
        return;
    }
    QNetworkRequest q(url);
    q.setSslConfiguration(tls);
    q.setTransferTimeout(request.timeoutMs);
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    q.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    q.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : request.headers)
        q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // This constructor copies the bytes, so the request's own copy can be released right after; a
    // large upload is then not held twice.
    const QByteArray body(reinterpret_cast<const char*>(request.body.data()),
                          static_cast<qsizetype>(request.body.size()));
    request.body = {};
    QNetworkReply* reply = nullptr;
    // Any method other than POST and PUT is sent as GET, without the body.
    if (request.method == "POST")
        reply = manager->post(q, body);
    else if (request.method == "PUT")
        reply = manager->put(q, body);
    else
        reply = manager->get(q);
    // Entered before the handlers are connected, since they find their state by ticket. They do
    // not keep a reference, as the entry may be gone by the time they run.
    running[ticket] = Running{reply, {}, false, false};
    const std::int64_t limit = request.maxResponseBytes;
    QObject::connect(reply, &QNetworkReply::readyRead, context, [this, ticket, limit] {
        const auto found = running.find(ticket);
        if (found == running.end())
            return;
        Running& run = found->second;
        // Reads at most one byte past the limit. With a limit of 10 and 8 bytes held it takes up
        // to 3; an eleventh byte proves the answer too large without storing the rest.
        run.body += run.reply->read(limit + 1 - run.body.size());
        if (run.body.size() > limit) {
            // As in cancel(), the flag comes before the abort, which erases the entry.
            run.tooLarge = true;
            run.reply->abort();
        }
    });
    if (sent)
        QObject::connect(reply, &QNetworkReply::uploadProgress, context,
                         [sent](qint64 bytesSent, qint64 bytesTotal) { sent(bytesSent, bytesTotal); });
    QObject::connect(reply, &QNetworkReply::finished, context,
                     [this, ticket, done = std::move(done), limit] { finish(ticket, done, limit); });
}

void QtInboxTransport::Network::finish(std::uint64_t ticket, const Done& done, std::int64_t limit)
{
    const auto found = running.find(ticket);
    if (found == running.end())
        return;
    // Taken out of the table first, so a later signal or cancel for this ticket finds nothing and
    // the callback runs once.
    Running run = std::move(found->second);
    running.erase(found);
    // The reply may still be emitting the signal that led here, so it is not deleted directly; it
    // stays usable for the rest of this function.
    run.reply->deleteLater();
    if (run.cancelled) {
        deliver(done, std::unexpected(TransportError::cancelled));
        return;
    }
    // Picks up bytes that no readyRead has handed over yet, again up to one past the limit so that
    // the size test below can see an excess.
    if (!run.tooLarge)
        run.body += run.reply->read(std::max<qint64>(0, limit + 1 - run.body.size()));
    // Invalid when no status line arrived. In the test below, Qt's errors from ContentAccessDenied
    // (201) up come from the server's answer: a 404 is 203 and counts, while a time-out or proxy
    // error has a lower number and fails.
    const QVariant status = run.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP answer of any status counts as an answer; only a transport failure does not.
    const bool answered = status.isValid() && !run.tooLarge && run.body.size() <= limit &&
                          (run.reply->error() == QNetworkReply::NoError ||
                           run.reply->error() >= QNetworkReply::ContentAccessDenied) &&
                          isFramed(*run.reply, status.toInt());
    if (!answered) {
        deliver(done, std::unexpected(TransportError::failed));
        return;
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body.assign(run.body.begin(), run.body.end());
    deliver(done, std::move(response));
}

} // namespace quor::inbox
