// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/InstanceChannel.h"

#include "library/FileUrl.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace quor::shell {

namespace {

const QByteArray header = QByteArrayLiteral("QUOR-OPEN 1");
const QByteArray trailer = QByteArrayLiteral("END");
const QByteArray reply = QByteArrayLiteral("OK\n");

/// Whether the peer of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

QString InstanceChannel::socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/quor-") + QString::number(::getuid());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return folder + QStringLiteral("/quor-instance");
}

QByteArray InstanceChannel::encode(const std::vector<std::filesystem::path>& items)
{
    QByteArray message = header + '\n';
    for (const auto& item : items)
        message += QByteArray::fromStdString(library::fileUrlFromPath(item)) + '\n';
    return message + trailer + '\n';
}

std::optional<std::vector<std::filesystem::path>> InstanceChannel::decode(const QByteArray& message)
{
    if (message.size() > maxMessageBytes || !message.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = message.chopped(1).split('\n');
    if (lines.size() < 2 || lines.front() != header || lines.back() != trailer)
        return std::nullopt;
    if (static_cast<std::size_t>(lines.size() - 2) > maxItems)
        return std::nullopt;
    std::vector<std::filesystem::path> items;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const std::optional<std::filesystem::path> path = library::pathFromFileUrl(lines[i].toStdString());
        if (!path)
            return std::nullopt;
        items.push_back(*path);
    }
    return items;
}

std::vector<std::filesystem::path> InstanceChannel::itemsFromArguments(const QStringList& arguments,
                                                                       const QString& workingFolder)
{
    std::vector<std::filesystem::path> items;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.contains(QStringLiteral("://"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                items.emplace_back(url.toLocalFile().toStdString());
            continue;
        }
        const QString absolute = QDir(workingFolder).absoluteFilePath(argument);
        items.emplace_back(QDir::cleanPath(absolute).toStdString());
    }
    return items;
}

bool InstanceChannel::forwardToRunning(const QString& path, const std::vector<std::filesystem::path>& items,
                                       int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(encode(items));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray answer;
    while (answer.size() < reply.size() && socket.waitForReadyRead(timeoutMs))
        answer += socket.readAll();
    return answer.startsWith(reply);
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const QString& path)
{
    if (m_server->listen(path))
        return true;
    // A socket file that nobody answers on was left by a copy that crashed.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void InstanceChannel::accept(QLocalSocket* socket)
{
    socket->setParent(this);
    if (!peerIsThisUser(*socket)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* timeout = new QTimer(socket);
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    timeout->start(peerTimeoutMs);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > maxMessageBytes) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        if (!buffer->endsWith('\n' + trailer + '\n'))
            return;
        const auto items = decode(*buffer);
        if (!items) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        socket->write(reply);
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
        emit itemsReceived(*items);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace quor::shell
