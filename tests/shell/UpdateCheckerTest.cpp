// SPDX-License-Identifier: LicenseRef-Quor
// The update check reads only an HTTPS feed and only tells what it found.
#include "shell/UpdateChecker.h"

#include <gtest/gtest.h>

namespace quor::shell {
namespace {

TEST(UpdateCheckerTest, OnlyAnHttpsFeedIsUsed)
{
    EXPECT_TRUE(UpdateChecker::feedFrom(QStringLiteral(" https://updates.example.org/quor.json ")));
    for (const char* refused : {"", "http://updates.example.org/quor.json", "file:///etc/quor.json",
                                "ftp://example.org/x", "https:///nohost", "not a url"})
        EXPECT_FALSE(UpdateChecker::feedFrom(QString::fromUtf8(refused))) << refused;
}

TEST(UpdateCheckerTest, FeedVersionsCompareNumericallyAndBadFeedsFail)
{
    using Kind = UpdateChecker::Outcome::Kind;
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
        EXPECT_FALSE(outcome.message.isEmpty());
    }
    EXPECT_EQ(UpdateChecker::outcomeOf(R"({"version": "0.3.1"})", QStringLiteral("0.1.0")).message,
              QStringLiteral("Доступна новая версия Quor 0.3.1 (установлена 0.1.0). "
                             "Обновите программу через менеджер пакетов."));
}

} // namespace
} // namespace quor::shell
