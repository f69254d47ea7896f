// SPDX-License-Identifier: LicenseRef-Quor
// The update check reads only an HTTPS feed and only tells what it found.
#include "shell/UpdateChecker.h"

#include "support/TempDir.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace quor::shell {
namespace {

// Checks three sides of UpdateChecker: which feed addresses it takes, how a feed's bytes become an
// outcome, and how a whole check runs through the plugin library. The first two call static
// functions and need no checker object. The last goes through checkOnce, which starts one check,
// lets the event loop run until the checker is free again and hands back the outcomes that
// arrived, so the caller can judge both their number and their text.
TEST(UpdateCheckerTest, OnlyAnHttpsFeedIsUsed)
{
    // Spaces around the address do not get it refused.
    EXPECT_TRUE(UpdateChecker::feedFrom(QStringLiteral(" https://updates.example.org/quor.json ")));
    // The https address without a host is refused too, so the right scheme alone is not enough.
    for (const char* refused : {"", "http://updates.example.org/quor.json", "file:///etc/quor.json",
                                "ftp://example.org/x", "https:///nohost", "not a url"})
        EXPECT_FALSE(UpdateChecker::feedFrom(QString::fromUtf8(refused))) << refused;
}

TEST(UpdateCheckerTest, FeedVersionsCompareNumericallyAndBadFeedsFail)
{
    using Kind = UpdateChecker::Outcome::Kind;
    // Each body is judged against an installed 0.1.0. A shorter version is still comparable: 1 is
    // newer, while 0.1 is not. A suffix such as -beta, a version given as a JSON number, a missing
    // version and a body that is not JSON all fail, rather than pass for up to date.
    const struct {
        const char* body;
        Kind kind;
    } cases[] = {
        {R"({"version": "0.2.0"})", Kind::newer},
        {R"({"version": "0.1.10"})", Kind::newer},
        {R"({"version": "1"})", Kind::newer},
        {R"({"version": "0.1.0"})", Kind::upToDate},
        {R"({"version": "0.0.9"})", Kind::upToDate},
        {R"({"version": "0.1"})", Kind::upToDate},
        {R"({"version": "0.2.0-beta"})", Kind::failed},
        {R"({"version": 2})", Kind::failed},
        {R"({"url": "https://x/quor.deb"})", Kind::failed},
        {"<html>", Kind::failed},
        {"", Kind::failed},
    };
    for (const auto& c : cases) {
        const auto outcome = UpdateChecker::outcomeOf(QByteArray(c.body), QStringLiteral("0.1.0"));
        EXPECT_EQ(outcome.kind, c.kind) << c.body;
        // Failed and up-to-date outcomes carry a text as well, not only the newer ones.
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    EXPECT_EQ(UpdateChecker::outcomeOf(R"({"version": "0.3.1"})", QStringLiteral("0.1.0")).message,
              QStringLiteral("Доступна новая версия Quor 0.3.1 (установлена 0.1.0). "
                             "Обновите программу через менеджер пакетов."));
}

/// The outcomes of one check through `plugin`, collected until the checker may check again.
std::vector<UpdateChecker::Outcome> checkOnce(const QUrl& feed, const std::filesystem::path& plugin)
{
    UpdateChecker checker(feed, QStringLiteral("0.1.0"), plugin);
    std::vector<UpdateChecker::Outcome> outcomes;
    // Connected before the check starts, so that no outcome can be missed.
    QObject::connect(&checker, &UpdateChecker::finished,
                     [&outcomes](const UpdateChecker::Outcome& outcome) { outcomes.push_back(outcome); });
    checker.checkForUpdates();
    EXPECT_FALSE(checker.canCheckForUpdates());
    EXPECT_TRUE(outcomes.empty()); // told later, never from inside the command
    // Waiting processes events, which lets the outcome arrive; it gives up after 20 seconds.
    // EXPECT is used because GoogleTest's ASSERT macros cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(QTest::qWaitFor([&checker] { return checker.canCheckForUpdates(); }, 20000));
    QTest::qWait(50); // nothing more arrives
    return outcomes;
}

TEST(UpdateCheckerTest, TheFetchRunsInItsPluginAndFailsPlainlyWithoutOne)
{
    namespace fs = std::filesystem;
    const fs::path plugin = UpdateChecker::feedPluginPath();
    EXPECT_EQ(plugin.filename(), "quor_update_feed.so");
    ASSERT_TRUE(fs::is_regular_file(plugin)) << plugin;

    quor::test::TempDir dir;
    const fs::path writable = dir / "writable" / "quor_update_feed.so";
    fs::create_directories(writable.parent_path());
    fs::copy_file(plugin, writable);
    // The add option keeps the bits the copy already has; without it the file would be left with
    // write permission for others and nothing else.
    fs::permissions(writable, fs::perms::others_write, fs::perm_options::add);
    const QString tryLater = QStringLiteral("Не удалось проверить обновления. Попробуйте позже.");
    // The first three cases load the real plugin and fail in the fetch, so the message says to try
    // later. The last two fail on the plugin file itself, and the message says to reinstall.
    const struct {
        const char* feed;
        fs::path plugin;
        QString message;
    } cases[] = {
        // The plugin itself refuses anything but HTTPS, whatever it is handed.
        {"http://127.0.0.1:1/quor.json", plugin, tryLater},
        {"file:///etc/hostname", plugin, tryLater},
        // Nobody answers on this machine's port 1.
        {"https://127.0.0.1:1/quor.json", plugin, tryLater},
        {"https://updates.example.org/quor.json", dir / "missing" / "quor_update_feed.so",
         QStringLiteral("Не удалось проверить обновления: модуль связи quor_update_feed.so не найден. "
                        "Переустановите программу.")},
        {"https://updates.example.org/quor.json", writable,
         QStringLiteral("Не удалось проверить обновления: модуль связи quor_update_feed.so отклонён: доступен для "
                        "записи другим пользователям. Переустановите программу.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed);
        SCOPED_TRACE(c.plugin.string());
        const auto outcomes = checkOnce(QUrl(QString::fromUtf8(c.feed)), c.plugin);
        // Stops the test here when nothing arrived, since front() on an empty vector is undefined.
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes.front().kind, UpdateChecker::Outcome::Kind::failed);
        EXPECT_EQ(outcomes.front().message, c.message);
    }
}

} // namespace
} // namespace quor::shell
