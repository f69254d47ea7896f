// SPDX-License-Identifier: LicenseRef-Quor
// One running copy per user session: a second start hands its items to the first.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace quor::shell {

/// The local socket between two starts of the program of one user: a plain Unix
/// stream socket watched by the event loop (no network library is loaded for it).
/// The socket (mode 0600) lives in the user's runtime folder (XDG_RUNTIME_DIR,
/// private to the user), or in a 0700 per-user folder of the temporary folder when
/// there is none. Both ends check that the other runs as the same user. The running
/// copy accepts only connections from its own user id and only a message of file
/// paths: a header line, then one "file://" URL per line, then "END". Anything
/// else (a wrong header, a line that is no absolute local file URL, more than
/// `maxItems` items or `maxMessageBytes` bytes, a peer that stays silent) is
/// dropped unread; nothing a peer sends is ever run.
class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t maxItems = 256;
    static constexpr qsizetype maxMessageBytes = 1 << 20;
    /// The longest a connection is read, however busy its peer.
    static constexpr int peerTimeoutMs = 5000;
    /// A peer that sends nothing for this long is dropped: silent connections never
    /// hold the places a later start needs.
    static constexpr int peerIdleMs = 500;
    /// Connections read at once; more are closed unread (the start retries).
    static constexpr std::size_t maxPeers = 16;

    /// The socket path for this user session.
    static QString socketPath();

    /// The message for `items`; items must be absolute paths.
    static QByteArray encode(const std::vector<std::filesystem::path>& items);
    /// The items of a whole message; nothing when it is malformed in any way.
    static std::optional<std::vector<std::filesystem::path>> decode(const QByteArray& message);

    /// The items of a command line: local paths (made absolute against
    /// `workingFolder`) and "file://" URLs; other URLs and options are skipped.
    static std::vector<std::filesystem::path> itemsFromArguments(const QStringList& arguments,
                                                                 const QString& workingFolder);

    /// Hands `items` to a copy already listening at `path`; true when it took them
    /// (then this start should end). While a copy listens, a hand-over that the copy
    /// closed unanswered (all its places taken) is tried again until `timeoutMs` has
    /// passed. False when no copy listens, when the socket belongs to another user, or
    /// when the copy has not taken the items within `timeoutMs`.
    static bool forwardToRunning(const QString& path, const std::vector<std::filesystem::path>& items,
                                 int timeoutMs = 3000);

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    /// Starts listening at `path`, replacing a stale socket that no copy answers on.
    /// False when another copy answers there or the socket cannot be made.
    bool listen(const QString& path);

signals:
    /// A second start handed these items over (main thread).
    void itemsReceived(const std::vector<std::filesystem::path>& items);

private:
    struct Peer;

    void acceptPending();
    void readFrom(Peer& peer);
    void drop(const Peer& peer);
    void close();

    int m_listener = -1;
    std::string m_path;
    unsigned long m_inode = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

} // namespace quor::shell
