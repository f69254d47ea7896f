// SPDX-License-Identifier: LicenseRef-Quor
// One running copy per user session: a second start hands its items to the first.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <filesystem>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace quor::shell {

/// The local socket between two starts of the program of one user. The socket
/// lives in the user's runtime folder (XDG_RUNTIME_DIR, private to the user), or
/// in a per-user folder of the temporary folder when there is none. The running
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
    static constexpr int peerTimeoutMs = 5000;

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
    /// (then this start should end). False when no copy answers.
    static bool forwardToRunning(const QString& path, const std::vector<std::filesystem::path>& items,
                                 int timeoutMs = 3000);

    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    /// Starts listening at `path`, replacing a stale socket that no copy answers on.
    bool listen(const QString& path);

signals:
    /// A second start handed these items over (main thread).
    void itemsReceived(const std::vector<std::filesystem::path>& items);

private:
    void accept(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};

} // namespace quor::shell
