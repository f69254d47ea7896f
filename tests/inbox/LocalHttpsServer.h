// SPDX-License-Identifier: LicenseRef-Quor
// An HTTPS server on 127.0.0.1 with a certificate made at run time, for the inbox client's tests.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtNetwork/QSslCertificate>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSslServer;

namespace quor::inbox::test {

struct HttpExchange {
    std::string method;
    std::string path; ///< with the query, as requested
    std::map<std::string, std::string> headers; ///< names lower-cased
    QByteArray body;
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    /// Never answer (the client's time-out or cancel ends the exchange).
    bool hang = false;
};

/// Speaks just enough HTTP/1.1 (Content-Length bodies, one request per
/// connection) for QNetworkAccessManager. The certificate is self-signed for the
/// IP address 127.0.0.1 and made when the server starts; trust it in the client
/// under test only (`certificate()`). Main thread.
class LocalHttpsServer : public QObject {
public:
    using Handler = std::function<HttpAnswer(const HttpExchange&)>;

    explicit LocalHttpsServer(Handler handler);
    ~LocalHttpsServer() override;

    std::string base() const; ///< "https://127.0.0.1:<port>"
    QList<QSslCertificate> certificate() const { return {m_certificate}; }
    const std::vector<HttpExchange>& exchanges() const { return m_exchanges; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    struct Connection;
    void serve(Connection& connection);

    Handler m_handler;
    QSslCertificate m_certificate;
    std::unique_ptr<QSslServer> m_server;
    std::vector<HttpExchange> m_exchanges;
};

} // namespace quor::inbox::test
