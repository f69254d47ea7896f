// SPDX-License-Identifier: LicenseRef-Quor
#include "LocalHttpsServer.h"

#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QSslSocket>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace quor::inbox::test {

namespace {

// BIO_get_mem_data only lends a pointer into the BIO's own buffer, which has no terminating zero
// and goes with BIO_free. The size is therefore passed on, and the returned array holds its own
// copy.
QByteArray pem(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// A P-256 key and a self-signed certificate for 127.0.0.1, valid for a day.
std::pair<QByteArray, QByteArray> makeCertificate()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The start lies a minute back, so a certificate used within the second it was made is already
    // valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs; the extension
    // context below names `cert` in both roles for the same reason.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    // A client that connects to an IP address looks for it in the subject alternative names, as an
    // IP entry. CA:TRUE lets the certificate stand as the root of its own chain.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // X509_add_ext stores a copy, so the extension made here must still be freed; -1 appends
        // it.
        X509_add_ext(cert, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes after all fields and extensions are set, because the signature covers them and
    // a later change would make it invalid.
    if (X509_sign(cert, key, EVP_sha256()) == 0)
        throw std::runtime_error("cannot sign the test certificate");
    BIO* certBio = BIO_new(BIO_s_mem());
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    auto result = std::pair{pem(certBio), pem(keyBio)};
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return result;
}

} // namespace

// One request may arrive in several pieces, so the bytes are gathered here until serve() finds
// them complete.
struct LocalHttpsServer::Connection {
    QSslSocket* socket = nullptr;
    QByteArray buffer;
};

LocalHttpsServer::LocalHttpsServer(Handler handler) : m_handler(std::move(handler)), m_server(new QSslServer)
{
    const auto [certPem, keyPem] = makeCertificate();
    m_certificate = QSslCertificate(certPem, QSsl::Pem);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(QSslKey(keyPem, QSsl::Ec, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server->setSslConfiguration(tls);
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (m_server->hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(m_server->nextPendingConnection());
            if (!socket)
                continue;
            // The readyRead closure shares ownership, so the buffer lives as long as that
            // connection to the socket does. The socket itself is held by a plain pointer and
            // deletes itself after disconnecting.
            auto connection = std::make_shared<Connection>();
            connection->socket = socket;
            QObject::connect(socket, &QSslSocket::readyRead, this, [this, connection] {
                connection->buffer += connection->socket->readAll();
                serve(*connection);
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system choose a free one; base() then reports the port actually bound.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("cannot listen on 127.0.0.1");
}

// Defined here because deleting the QSslServer needs its full type, which the header only
// declares.
LocalHttpsServer::~LocalHttpsServer() = default;

std::string LocalHttpsServer::base() const
{
    return "https://127.0.0.1:" + std::to_string(m_server->serverPort());
}

// Runs again for each piece that arrives and parses the buffer from the start, returning without
// effect until headers and body are both there.
void LocalHttpsServer::serve(Connection& connection)
{
    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    HttpExchange exchange;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    // The split leaves a '\r' at the end of the line, which trimmed() removes. "GET /x HTTP/1.1"
    // gives method "GET" and path "/x"; value() yields an empty string for a missing part instead
    // of reading out of range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    exchange.method = first.value(0).toStdString();
    exchange.path = first.value(1).toStdString();
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0)
            continue;
        const std::string name = lines[i].left(colon).trimmed().toLower().toStdString();
        const std::string value = lines[i].mid(colon + 1).trimmed().toStdString();
        exchange.headers[name] = value;
        if (name == "content-length")
            length = std::stoll(value);
    }
    // The 4 is the length of the blank-line marker. With headerEnd at 100 and a Content-Length of
    // 20, the request is complete at 124 bytes.
    if (connection.buffer.size() < headerEnd + 4 + length)
        return;
    exchange.body = connection.buffer.mid(headerEnd + 4, length);
    connection.buffer.clear();
    // Recorded before the handler runs, so a request that is left hanging also shows up in
    // exchanges().
    m_exchanges.push_back(exchange);
    const HttpAnswer answer = m_handler(exchange);
    if (answer.hang)
        return;
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\nContent-Length: " +
                       QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    connection.socket->write(reply);
    // Closes only after the bytes still queued by write() have gone out, so the reply is not cut
    // short.
    connection.socket->disconnectFromHost();
}

} // namespace quor::inbox::test
