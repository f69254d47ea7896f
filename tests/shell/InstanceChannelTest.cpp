// SPDX-License-Identifier: LicenseRef-Quor
// The hand-over between two starts: the message format, and two real processes.
#include "shell/InstanceChannel.h"

#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>

namespace quor::shell {
namespace {

namespace fs = std::filesystem;

TEST(InstanceChannelTest, MessagesCarryOnlyAbsoluteLocalFiles)
{
    const std::vector<fs::path> items{"/home/врач/КТ Иванов", "/tmp/a b/scan.stl", "/x/END"};
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode(items)), items);
    EXPECT_EQ(InstanceChannel::decode(InstanceChannel::encode({})), std::vector<fs::path>{});

    const char* refused[] = {
        "",
        "QUOR-OPEN 1\n",                                         // no end
        "QUOR-OPEN 2\nfile:///a\nEND\n",                         // another version
        "QUOR-OPEN 1\nfile:///a\nEND",                           // cut short
        "QUOR-OPEN 1\n/etc/passwd\nEND\n",                       // not a URL
        "QUOR-OPEN 1\nhttps://example.org/x.zip\nEND\n",         // not local
        "QUOR-OPEN 1\nfile://otherhost/a\nEND\n",                // another host
        "QUOR-OPEN 1\nfile:///a\nEND\nfile:///b\n",              // trailing lines
        "QUOR-OPEN 1\nfile:///a%ZZ\nEND\n",                      // bad escape
    };
    for (const char* message : refused)
        EXPECT_FALSE(InstanceChannel::decode(QByteArray(message))) << message;

    QByteArray many = "QUOR-OPEN 1\n";
    for (std::size_t i = 0; i <= InstanceChannel::maxItems; ++i)
        many += "file:///a\n";
    EXPECT_FALSE(InstanceChannel::decode(many + "END\n"));
}

TEST(InstanceChannelTest, ArgumentsBecomeAbsolutePathsAndOtherUrlsAreSkipped)
{
    const auto items = InstanceChannel::itemsFromArguments(
        {QStringLiteral("study"), QStringLiteral("../scan.stl"), QStringLiteral("/abs/ct.zip"),
         QStringLiteral("file:///home/u/%D0%9A%D0%A2"), QStringLiteral("https://example.org/x"),
         QStringLiteral("--option"), QString()},
        QStringLiteral("/work/here"));
    EXPECT_EQ(items, (std::vector<fs::path>{"/work/here/study", "/work/scan.stl", "/abs/ct.zip", "/home/u/КТ"}));
}

/// A raw client socket connected to `path` (blocking), or -1.
int connectTo(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

/// Sends `message` from a raw client and ends its side, then reads until the other end closes or
/// two seconds pass; what came back.
std::string sendRaw(const fs::path& path, const std::string& message)
{
    const int descriptor = connectTo(path);
    if (descriptor < 0)
        return "no connection";
    timeval wait{2, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    ::setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t written = ::send(descriptor, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            break; // the copy hung up on us
        sent += static_cast<std::size_t>(written);
    }
    ::shutdown(descriptor, SHUT_WR);
    std::string answer;
    char chunk[64];
    for (ssize_t got; (got = ::recv(descriptor, chunk, sizeof(chunk), 0)) > 0;)
        answer.append(chunk, static_cast<std::size_t>(got));
    ::close(descriptor);
    return answer;
}

/// Runs `work` on another thread while this one serves the event loop.
template <typename Work>
auto whileServing(Work work)
{
    auto result = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(QTest::qWaitFor(
        [&result] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    return result.get();
}

TEST(InstanceChannelTest, TheRunningCopyTakesWholeMessagesOnlyAndKeepsListening)
{
    quor::test::TempDir folder;
    const fs::path socket = folder / "quor-instance";
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(QString::fromStdString(socket.string())));
    struct stat status {};
    ASSERT_EQ(::lstat(socket.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::vector<std::vector<fs::path>> received;
    QObject::connect(&channel, &InstanceChannel::itemsReceived,
                     [&received](const std::vector<fs::path>& items) { received.push_back(items); });

    const std::string garbled = "rm -rf /\nEND\n";
    const std::string oversized = "QUOR-OPEN 1\n" + std::string(InstanceChannel::maxMessageBytes, 'x');
    const std::string cut = "QUOR-OPEN 1\nfile:///a\n"; // the sender ends before the last line
    for (const std::string& message : {garbled, oversized, cut}) {
        SCOPED_TRACE(message.substr(0, 20));
        EXPECT_EQ(whileServing([&] { return sendRaw(socket, message); }), "");
        EXPECT_TRUE(received.empty());
    }

    // Sent in two parts, a whole message is taken and answered.
    const std::vector<fs::path> items{"/home/врач/КТ Иванов", "/tmp/scan.stl"};
    const QByteArray whole = InstanceChannel::encode(items);
    EXPECT_EQ(whileServing([&] {
                  const int descriptor = connectTo(socket);
                  ::send(descriptor, whole.constData(), 5, MSG_NOSIGNAL);
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  ::send(descriptor, whole.constData() + 5, static_cast<std::size_t>(whole.size() - 5), MSG_NOSIGNAL);
                  char answer[8]{};
                  const ssize_t got = ::recv(descriptor, answer, sizeof(answer) - 1, 0);
                  ::close(descriptor);
                  return got > 0 ? std::string(answer) : std::string();
              }),
              "OK\n");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received.front(), items);

    EXPECT_TRUE(whileServing([&] { return InstanceChannel::forwardToRunning(QString::fromStdString(socket.string()), {"/x"}); }));
    EXPECT_EQ(received.size(), 2u);
    // A second copy does not take the socket of a copy that answers.
    InstanceChannel other;
    EXPECT_FALSE(other.listen(QString::fromStdString(socket.string())));
    EXPECT_TRUE(fs::exists(socket));
}

TEST(InstanceChannelTest, SilentConnectionsDoNotTurnTheNextStartIntoASecondCopy)
{
    quor::test::TempDir folder;
    const fs::path socket = folder / "quor-instance";
    const QString path = QString::fromStdString(socket.string());
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(path));
    int received = 0;
    QObject::connect(&channel, &InstanceChannel::itemsReceived, [&received](const auto&) { ++received; });

    // More silent connections than the copy reads at once, made before the start.
    std::vector<int> silent;
    for (std::size_t i = 0; i < InstanceChannel::maxPeers + 4; ++i) {
        silent.push_back(connectTo(socket));
        ASSERT_GE(silent.back(), 0);
    }
    QTest::qWait(50); // the copy accepts them
    EXPECT_TRUE(whileServing([&] { return InstanceChannel::forwardToRunning(path, {"/x"}); }));
    EXPECT_EQ(received, 1);
    // The silent ones were hung up on.
    QTest::qWait(InstanceChannel::peerIdleMs + 200);
    for (const int descriptor : silent) {
        char byte = 0;
        EXPECT_EQ(::recv(descriptor, &byte, 1, MSG_DONTWAIT), 0);
        ::close(descriptor);
    }

    // Where no copy listens the start does not wait for its time limit.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(InstanceChannel::forwardToRunning(QString::fromStdString((folder / "none").string()), {"/x"}));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

TEST(InstanceChannelTest, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone)
{
    quor::test::TempDir folder;
    const fs::path socket = folder / "quor-instance";
    // What a crashed copy leaves: a socket file nobody listens on.
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(descriptor);
    }
    const QString path = QString::fromStdString(socket.string());
    EXPECT_FALSE(InstanceChannel::forwardToRunning(path, {"/x"}, 500));
    {
        InstanceChannel channel;
        ASSERT_TRUE(channel.listen(path));
        EXPECT_TRUE(whileServing([&] { return InstanceChannel::forwardToRunning(path, {"/x"}); }));
    }
    // The channel's end removes its socket; the next start sees none.
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(InstanceChannel::forwardToRunning(path, {"/x"}, 500));

    // A file that is no socket is never deleted for one.
    const fs::path plain = folder.write("plain", "keep me");
    InstanceChannel channel;
    EXPECT_FALSE(channel.listen(QString::fromStdString(plain.string())));
    EXPECT_EQ(quor::test::TempDir::read(plain), "keep me");
    // A path too long for a socket address is refused, not cut short.
    EXPECT_FALSE(channel.listen(QString::fromStdString((folder / std::string(120, 'a')).string())));
}

TEST(InstanceChannelTest, AnotherUsersConnectionIsDroppedEvenThroughAnOpenedSocket)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    quor::test::TempDir folder;
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec, fs::perm_options::replace);
    const fs::path socket = folder / "quor-instance";
    InstanceChannel channel;
    ASSERT_TRUE(channel.listen(QString::fromStdString(socket.string())));
    // The file mode is the first guard; opened up, the peer's user id is the second.
    fs::permissions(socket, fs::perms::all, fs::perm_options::replace);
    std::vector<std::vector<fs::path>> received;
    QObject::connect(&channel, &InstanceChannel::itemsReceived,
                     [&received](const std::vector<fs::path>& items) { received.push_back(items); });

    const QByteArray message = InstanceChannel::encode({"/tmp/x"});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    const int status = whileServing([&] {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only system calls here: 0 = dropped unanswered, 1 = answered, 2 = no connection.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                ::_exit(2);
            ::send(descriptor, message.constData(), static_cast<std::size_t>(message.size()), MSG_NOSIGNAL);
            ::shutdown(descriptor, SHUT_WR);
            char answer[8];
            ::_exit(::recv(descriptor, answer, sizeof(answer), 0) > 0 ? 1 : 0);
        }
        int waited = -1;
        ::waitpid(child, &waited, 0);
        return WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    });
    if (status == 2)
        GTEST_SKIP() << "the temporary folder is not reachable for another user";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(received.empty());
}

/// Reads a running process's standard error until `text` shows or time runs out.
bool waitForText(QProcess& process, QByteArray& seen, const QByteArray& text, int milliseconds = 20000)
{
    for (int waited = 0; waited < milliseconds && !seen.contains(text); waited += 50) {
        process.waitForReadyRead(50);
        seen += process.readAllStandardError();
    }
    return seen.contains(text);
}

TEST(InstanceChannelTest, ASecondStartHandsItsItemsToTheRunningCopyAndEnds)
{
    quor::test::TempDir home;
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path first = home / "первое исследование";
    const fs::path second = home / "второе";
    fs::create_directories(first);
    fs::create_directories(second);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUOR_DISABLE_GPU"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUOR_LOG_STDERR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUOR_LOG_PRIVATE"), QStringLiteral("1"));

    QProcess running;
    running.setProcessEnvironment(environment);
    running.start(QStringLiteral(QUOR_EXECUTABLE), {QString::fromStdString(first.string())});
    ASSERT_TRUE(running.waitForStarted(10000));
    QByteArray log;
    // The first start opens its own argument the same way.
    ASSERT_TRUE(waitForText(running, log, QByteArray::fromStdString("incoming study: " + first.string()))) << log.data();

    // A stranger's message is dropped: no answer, and the copy keeps running.
    EXPECT_EQ(sendRaw(runtime / "quor-instance", "rm -rf /\nEND\n"), "");

    QProcess secondStart;
    secondStart.setProcessEnvironment(environment);
    secondStart.setWorkingDirectory(QString::fromStdString(home.path().string()));
    secondStart.start(QStringLiteral(QUOR_EXECUTABLE), {QStringLiteral("второе")});
    ASSERT_TRUE(secondStart.waitForFinished(20000));
    EXPECT_EQ(secondStart.exitCode(), 0);
    EXPECT_TRUE(waitForText(running, log, QByteArray::fromStdString("incoming study: " + second.string())))
        << log.data();
    EXPECT_EQ(running.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(10000));
    EXPECT_EQ(running.exitCode(), 0);

    // With the first copy gone its socket is stale: a new start takes over.
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral(QUOR_EXECUTABLE), {QString::fromStdString(second.string())});
    ASSERT_TRUE(next.waitForStarted(10000));
    QByteArray nextLog;
    EXPECT_TRUE(waitForText(next, nextLog, QByteArray::fromStdString("incoming study: " + second.string())));
    ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
    EXPECT_TRUE(next.waitForFinished(10000));
}

} // namespace
} // namespace quor::shell
