// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/UserDefaults.h"
#include "desktop/UserDefaultsNotifier.h"

#include "support/TempDir.h"

#include <QtCore/QLockFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

namespace quor::desktop {
namespace {

// Checks the settings store: registered defaults, values kept in a file, change announcements,
// background writes, and paths that must not be used as a settings file. The tests work on files
// in temporary folders and often close one object and open another on the same path, so that
// answers come from the file and not from memory. A value passes from a setter to the file at once
// or through a queue, and sync or the end of the object brings it there. With an unusable path,
// changes are kept in memory for the run.
TEST(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsStored)
{
    quor::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "quor.conf").string());
    {
        // The block ends this object before the file is opened again, so the checks after it
        // depend on what was really written.
        UserDefaults defaults(file);
        defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}});
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("showPanoMode")));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showPanoMode")));
        // A key with neither a default nor a stored value gives an invalid QVariant, not an empty
        // one of some type.
        EXPECT_FALSE(defaults.value(QStringLiteral("unknown")).isValid());
        defaults.setValue(QStringLiteral("showPanoMode"), false);
        defaults.setValue(QStringLiteral("quor.inbox.senderName"), QStringLiteral("Клиника «Улыбка»"));
        defaults.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("ru")});
        defaults.sync();
    }
    UserDefaults reopened(file);
    // The default is true again, so the next check shows the stored false winning over it, and the
    // last check shows it answering once the key is removed.
    reopened.registerDefaults({{QStringLiteral("showPanoMode"), true}});
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("showPanoMode")));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("quor.inbox.senderName")), QStringLiteral("Клиника «Улыбка»"));
    EXPECT_EQ(reopened.stringListValue(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("ru")});
    reopened.remove(QStringLiteral("showPanoMode"));
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("showPanoMode")));
}

TEST(UserDefaultsTest, EveryWriteAndRemovalIsAnnouncedWithItsKey)
{
    quor::test::TempDir dir;
    UserDefaults defaults(QString::fromStdString((dir / "quor.conf").string()));
    QStringList keys;
    // No receiver object is named, so Qt runs the lambda directly inside the emitting call and the
    // test needs no event loop.
    const QMetaObject::Connection connection =
        QObject::connect(&UserDefaultsNotifier::instance(), &UserDefaultsNotifier::changed,
                         [&keys](const QString& key) { keys << key; });
    defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}});
    EXPECT_TRUE(keys.isEmpty()) << "registered defaults are no change";
    defaults.setValue(QStringLiteral("huProbeEnabled"), true);
    defaults.remove(QStringLiteral("huProbeEnabled"));
    // The connection is cut right after this call, without a sync, so the key has to be announced
    // when the write is queued, not when the file has it.
    defaults.setValueInBackground(QStringLiteral("recentDicomItems"), QByteArray("[]"));
    QObject::disconnect(connection);
    // huProbeEnabled appears twice, once for the write and once for the removal.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("huProbeEnabled"), QStringLiteral("huProbeEnabled"),
                                 QStringLiteral("recentDicomItems")}));
}

TEST(UserDefaultsTest, BackgroundWritesLeaveTheCallerFreeWhileTheFileIsBusyAndLandInOrder)
{
    quor::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "quor.conf").string());
    const QString recent = QStringLiteral("recentDicomItems");
    // Another writer holds the file's lock: a write through the file waits for it.
    QLockFile busy(file + QStringLiteral(".lock"));
    ASSERT_TRUE(busy.lock());
    {
        UserDefaults defaults(file);
        const auto start = std::chrono::steady_clock::now();
        defaults.setValueInBackground(recent, QByteArray("first"));
        defaults.setValueInBackground(recent, QByteArray("second"));
        defaults.setValueInBackground(QStringLiteral("quor.count"), 7);
        // The lock is still held here, so a call that waited for the file could not have returned
        // in time.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_EQ(defaults.value(recent).toByteArray(), QByteArray("second")); // answered before the file has it
        EXPECT_TRUE(defaults.hasStoredValue(QStringLiteral("quor.count")));
        // The lock must be released before the next setValue: that write goes through the file and
        // would otherwise wait for a lock held by this same thread.
        busy.unlock();
        // A later change of the key through the file is not overtaken by the queued ones.
        defaults.setValue(recent, QByteArray("third"));
        defaults.sync();
    }
    const UserDefaults reopened(file);
    // The queue held "first" and then "second", and "third" came later through the file. Reading
    // "third" shows that neither queued value was written after it.
    EXPECT_EQ(reopened.value(recent).toByteArray(), QByteArray("third"));
    EXPECT_EQ(reopened.intValue(QStringLiteral("quor.count")), 7);
}

TEST(UserDefaultsTest, BackgroundWritesReachTheFileBeforeTheObjectEnds)
{
    quor::test::TempDir dir;
    const QString file = QString::fromStdString((dir / "quor.conf").string());
    {
        UserDefaults defaults(file);
        // Queues 0 to 49 under one key and never calls sync, so the destructor has to finish the
        // queue. The value 49 read below shows that the last write won.
        for (int i = 0; i < 50; ++i)
            defaults.setValueInBackground(QStringLiteral("quor.step"), i);
    }
    EXPECT_EQ(UserDefaults(file).intValue(QStringLiteral("quor.step")), 49);
}

// One unusable path for the test below. The maker gets the folder as well, so it can place a
// second node beside the settings path, such as the pipe a link points to.
struct RefusedPath {
    const char* name;
    /// Puts something at `file` that must never be read or written as settings.
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& file)> make;
};

TEST(UserDefaultsTest, RefusedSettingsPathsNeitherBlockNorGetWrittenAndTheRunKeepsDefaults)
{
    // Opening a named pipe for reading blocks until a writer appears, so the kind of node has to
    // be checked before a normal open. The link rows show that the check must look at the link's
    // target too.
    const RefusedPath cases[] = {
        {"named pipe", [](const auto&, const auto& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"link to a named pipe",
         [](const auto& folder, const auto& file) {
             ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
             std::filesystem::create_symlink(folder / "pipe", file);
         }},
        {"link to nothing", [](const auto& folder, const auto& file) {
             std::filesystem::create_symlink(folder / "absent" / "node", file);
         }},
        {"a file over the size limit",
         [](const auto&, const auto& file) {
             const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
             ASSERT_GE(fd, 0);
             // Gives the file a length of 1 GiB, 1,073,741,824 bytes, without writing any content.
             ASSERT_EQ(::ftruncate(fd, 1LL << 30), 0); // sparse: no disk used
             ::close(fd);
         }},
        {"a folder", [](const auto&, const auto& file) { std::filesystem::create_directory(file); }},
    };
    for (const RefusedPath& refused : cases) {
        SCOPED_TRACE(refused.name);
        quor::test::TempDir dir;
        const std::filesystem::path file = dir / "quor.ini";
        refused.make(dir.path(), file);
        // symlink_status does not follow links, so the comparison further down would notice a link
        // that had been replaced by a regular file.
        const auto before = std::filesystem::symlink_status(file);
        // file_size throws for a pipe or a folder, so it is asked for regular files only.
        const auto sizeBefore = std::filesystem::is_regular_file(before) ? std::filesystem::file_size(file) : 0;
        const QString path = QString::fromStdString(file.string());

        // A regression blocks in open(): the pipe's writer end then lets it go.
        auto opened = std::async(std::launch::async, [path] {
            // Runs on another thread so that a blocked open can be timed out. The object is held
            // by a unique_ptr, which lets the future hand it over to the test thread.
            auto defaults = std::make_unique<UserDefaults>(path);
            defaults->registerDefaults({{QStringLiteral("implantLength"), 10.0}});
            defaults->setValue(QStringLiteral("showPanoMode"), false);
            defaults->sync();
            return defaults;
        });
        if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // With a reader waiting on the pipe, this open succeeds and frees it. Without one,
            // O_NONBLOCK makes the open fail instead of blocking the test thread too, hence the
            // check of writer before closing.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "opening the settings blocked";
            if (writer >= 0)
                ::close(writer);
            // The worker must have ended before the temporary folder is removed at the end of this
            // round.
            opened.wait();
            continue;
        }
        const auto defaults = opened.get();
        EXPECT_TRUE(defaults->isVolatile());
        EXPECT_TRUE(UserDefaults::unusableReason(path).has_value());
        EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("implantLength")), 10.0);
        // Changes last for the run, and nothing reached the path.
        EXPECT_FALSE(defaults->boolValue(QStringLiteral("showPanoMode")));
        EXPECT_TRUE(defaults->hasStoredValue(QStringLiteral("showPanoMode")));
        const auto after = std::filesystem::symlink_status(file);
        EXPECT_EQ(after.type(), before.type());
        if (std::filesystem::is_regular_file(after)) {
            EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
        }
        // Matters for the link to nothing: a store that created missing parent folders through the
        // link would leave "absent" behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
    }
}

TEST(UserDefaultsTest, ARegularFileOrALinkToOneOrNoFileYetIsUsed)
{
    quor::test::TempDir dir;
    dir.write("real.ini", "[General]\nshowPanoMode=false\n");
    std::filesystem::create_symlink(dir / "real.ini", dir / "linked.ini");
    // The last name lies in a folder that does not exist yet. A plain path with nothing there is
    // accepted, unlike a link that leads nowhere.
    for (const char* name : {"real.ini", "linked.ini", "new/quor.ini"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString((dir / name).string());
        EXPECT_FALSE(UserDefaults::unusableReason(path).has_value());
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.isVolatile());
        defaults.setValue(QStringLiteral("quor.inbox.senderName"), QStringLiteral("Клиника"));
        defaults.sync();
        // A second object reads the path while the first is still open, so the value must have
        // reached the file with the sync.
        EXPECT_EQ(UserDefaults(path).stringValue(QStringLiteral("quor.inbox.senderName")), QStringLiteral("Клиника"));
    }
    // The link still names the file it was written through.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "linked.ini"));
    // The file was rewritten both directly and through the link, and the value it held from the
    // start has to survive both.
    EXPECT_EQ(UserDefaults(QString::fromStdString((dir / "real.ini").string())).boolValue(QStringLiteral("showPanoMode")),
              false);
}

} // namespace
} // namespace quor::desktop
