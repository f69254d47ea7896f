// SPDX-License-Identifier: LicenseRef-Quor
// The hand-over between two starts: the message format, and two real processes.
#include "shell/InstanceChannel.h"

#include "support/TempDir.h"

#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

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
    test::TempDir home;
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
    {
        QLocalSocket stranger;
        stranger.connectToServer(QString::fromStdString((runtime / "quor-instance").string()));
        ASSERT_TRUE(stranger.waitForConnected(5000));
        stranger.write("rm -rf /\nEND\n");
        stranger.waitForBytesWritten(2000);
        stranger.waitForReadyRead(1000);
        EXPECT_TRUE(stranger.readAll().isEmpty());
    }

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
