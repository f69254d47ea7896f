// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/InstanceChannel.h"

#include "library/FileUrl.h"
#include "library/LocalFileUrl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStandardPaths>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace quor::shell {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray header = QByteArrayLiteral("QUOR-OPEN 1");
const QByteArray trailer = QByteArrayLiteral("END");
const QByteArray reply = QByteArrayLiteral("OK\n");

/// A descriptor closed when it goes out of scope unless released.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    int get() const { return m_descriptor; }
    int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor;
};

std::optional<sockaddr_un> addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

const sockaddr* asSocketAddress(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

int newSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

/// Whether the other end of a connected local socket runs as this user.
bool peerIsThisUser(int descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

/// Waits until `events` are possible on `descriptor`; false on time out.
bool waitFor(int descriptor, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd watched{descriptor, events, 0};
        const int ready = ::poll(&watched, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

/// How one hand-over ended.
enum class HandOver {
    taken,   ///< the copy answered
    noCopy,  ///< nobody listens there, or another user does
    retry,   ///< a copy listens but did not take the items this time
};

/// Connects to the socket at `address`, retrying while its queue is full.
HandOver connectBefore(int descriptor, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;) {
        if (::connect(descriptor, asSocketAddress(address), sizeof(address)) == 0)
            return HandOver::taken;
        if (errno == EINPROGRESS) {
            if (!waitFor(descriptor, POLLOUT, deadline))
                return HandOver::retry;
            int error = 0;
            socklen_t length = sizeof(error);
            if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                return HandOver::noCopy;
            return error == 0 ? HandOver::taken : error == ECONNREFUSED ? HandOver::noCopy : HandOver::retry;
        }
        if (errno != EAGAIN && errno != EINTR)
            return HandOver::noCopy;
        if (Clock::now() >= deadline)
            return HandOver::retry;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

/// Writes all of `bytes` to a non-blocking socket; never raises SIGPIPE.
bool sendAll(int descriptor, const QByteArray& bytes, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written = ::send(descriptor, bytes.constData() + sent,
                                       static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(descriptor, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

/// Whether `file` is a socket of this user that nobody listens on any more.
bool isStaleSocket(const std::string& file)
{
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != ::getuid())
        return false;
    const Descriptor probe(newSocket());
    const auto address = addressOf(file);
    if (probe.get() < 0 || !address)
        return false;
    // A listening copy accepts (or, its queue full, asks to try again); nobody refuses.
    return ::connect(probe.get(), asSocketAddress(*address), sizeof(*address)) != 0 && errno == ECONNREFUSED;
}

ino_t inodeOf(const std::string& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

/// A 0700 folder of this user at `folder`, made when missing; empty when the
/// path is taken by something else (another user's folder, a link, a file).
QString privateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return {};
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return {};
    if ((status.st_mode & 0777) != S_IRWXU && ::chmod(name.constData(), S_IRWXU) != 0)
        return {};
    return folder;
}

} // namespace

/// One connection being read.
struct InstanceChannel::Peer {
    int descriptor = -1;
    QByteArray buffer;
    QSocketNotifier* notifier = nullptr;
    QTimer* timeout = nullptr;
    Clock::time_point giveUp; ///< the end of its time however busy it is
};

QString InstanceChannel::socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = privateFolder(QDir::tempPath() + QStringLiteral("/quor-") + QString::number(::getuid()));
    if (folder.isEmpty())
        return {};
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
            if (const auto path = library::localFilePath(url))
                items.push_back(*path);
            continue;
        }
        const QString absolute = QDir(workingFolder).absoluteFilePath(argument);
        items.emplace_back(QDir::cleanPath(absolute).toStdString());
    }
    return items;
}

namespace {

HandOver handOver(const sockaddr_un& address, const QByteArray& message, Clock::time_point deadline)
{
    const Descriptor socket(newSocket());
    if (socket.get() < 0)
        return HandOver::noCopy;
    if (const HandOver connected = connectBefore(socket.get(), address, deadline); connected != HandOver::taken)
        return connected;
    // Another user's socket gets none of our paths.
    if (!peerIsThisUser(socket.get()))
        return HandOver::noCopy;
    if (!sendAll(socket.get(), message, deadline))
        return HandOver::retry;
    QByteArray answer;
    while (answer.size() < reply.size()) {
        char chunk[16];
        const ssize_t got = ::recv(socket.get(), chunk, sizeof(chunk), 0);
        if (got > 0) {
            answer.append(chunk, got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(socket.get(), POLLIN, deadline))
                return HandOver::retry;
        } else {
            break; // closed without (the whole) answer: its places were taken
        }
    }
    return answer.startsWith(reply) ? HandOver::taken : HandOver::retry;
}

} // namespace

bool InstanceChannel::forwardToRunning(const QString& path, const std::vector<std::filesystem::path>& items,
                                       int timeoutMs)
{
    const auto address = addressOf(QFile::encodeName(path).toStdString());
    if (!address)
        return false;
    const QByteArray message = encode(items);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A copy that listens but is busy with other connections frees a place soon (it
    // drops silent peers quickly): becoming a second copy instead would let two copies
    // write the same files.
    for (;;) {
        switch (handOver(*address, message, deadline)) {
        case HandOver::taken:
            return true;
        case HandOver::noCopy:
            return false;
        case HandOver::retry:
            break;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel()
{
    close();
}

bool InstanceChannel::listen(const QString& path)
{
    close();
    const std::string file = QFile::encodeName(path).toStdString();
    const auto address = addressOf(file);
    Descriptor socket(newSocket());
    if (!address || socket.get() < 0)
        return false;
    if (::bind(socket.get(), asSocketAddress(*address), sizeof(*address)) != 0) {
        // A socket file that nobody answers on was left by a copy that crashed.
        if (errno != EADDRINUSE || !isStaleSocket(file) || ::unlink(file.c_str()) != 0 ||
            ::bind(socket.get(), asSocketAddress(*address), sizeof(*address)) != 0)
            return false;
    }
    // The folder is the user's own already; the file mode keeps it so if it is not.
    if (::chmod(file.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket.get(), SOMAXCONN) != 0) {
        ::unlink(file.c_str());
        return false;
    }
    m_listener = socket.release();
    m_path = file;
    m_inode = inodeOf(file);
    m_notifier = new QSocketNotifier(static_cast<qintptr>(m_listener), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::acceptPending);
    return true;
}

void InstanceChannel::close()
{
    while (!m_peers.empty())
        drop(*m_peers.back());
    if (m_listener < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    // Only our own socket file: another copy may have replaced it since.
    if (inodeOf(m_path) == m_inode)
        ::unlink(m_path.c_str());
    m_path.clear();
}

void InstanceChannel::acceptPending()
{
    for (;;) {
        const int descriptor = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // none left waiting (or no descriptor free: the next readiness retries)
        }
        if (!peerIsThisUser(descriptor) || m_peers.size() >= maxPeers) {
            ::close(descriptor);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        Peer* raw = peer.get();
        raw->descriptor = descriptor;
        raw->notifier = new QSocketNotifier(static_cast<qintptr>(descriptor), QSocketNotifier::Read, this);
        connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { readFrom(*raw); });
        // A peer that stays silent is not waited for.
        raw->timeout = new QTimer(this);
        raw->timeout->setSingleShot(true);
        connect(raw->timeout, &QTimer::timeout, this, [this, raw] { drop(*raw); });
        raw->giveUp = Clock::now() + std::chrono::milliseconds(peerTimeoutMs);
        raw->timeout->start(std::min(peerIdleMs, peerTimeoutMs));
        m_peers.push_back(std::move(peer));
    }
}

void InstanceChannel::readFrom(Peer& peer)
{
    bool ended = false;
    for (;;) {
        char chunk[16384];
        const ssize_t got = ::recv(peer.descriptor, chunk, sizeof(chunk), 0);
        if (got > 0) {
            peer.buffer.append(chunk, got);
            if (peer.buffer.size() > maxMessageBytes)
                return drop(peer);
            // Idle time counts from the last byte, up to the peer's whole time.
            peer.timeout->start(std::min(peerIdleMs, millisecondsLeft(peer.giveUp)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (!peer.buffer.endsWith('\n' + trailer + '\n')) {
        if (ended)
            drop(peer);
        return;
    }
    const auto items = decode(peer.buffer);
    if (items) // the answer is three bytes into an empty socket buffer: it never waits
        sendAll(peer.descriptor, reply, Clock::now() + std::chrono::milliseconds(100));
    drop(peer);
    if (items)
        emit itemsReceived(*items);
}

void InstanceChannel::drop(const Peer& peer)
{
    const auto found = std::ranges::find_if(m_peers, [&peer](const auto& held) { return held.get() == &peer; });
    if (found == m_peers.end())
        return;
    // Called from the notifier's or the timer's own signal: both are deleted later.
    peer.notifier->setEnabled(false);
    peer.notifier->deleteLater();
    peer.timeout->stop();
    peer.timeout->deleteLater();
    ::close(peer.descriptor);
    m_peers.erase(found);
}

} // namespace quor::shell
