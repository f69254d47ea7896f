// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/GuideHint.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace quor::shell {
namespace {

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no value
// left by another.
class GuideHintTest : public ::testing::Test {
protected:
    // Declared first because the path of the defaults file is built from it, and so that the
    // folder outlives the defaults.
    quor::test::TempDir dir;
    desktop::UserDefaults defaults{QString::fromStdString((dir / "defaults.ini").string())};
    const QString key = QString::fromLatin1(GuideHint::seenBuildKey);
};

TEST_F(GuideHintTest, PendingUntilTheRunningBuildWasDismissed)
{
    // A stored value of nullopt means the key is absent, which is a different case from any stored
    // text.
    struct Case {
        std::optional<QString> stored;
        QString build;
        bool pending;
    } cases[] = {
        {std::nullopt, QStringLiteral("42"), true}, // first start
        {QStringLiteral("42"), QStringLiteral("42"), false},
        {QStringLiteral("41"), QStringLiteral("42"), true},
        {QStringLiteral(""), QStringLiteral("42"), true},
        {QStringLiteral(""), QStringLiteral(""), false}, // a build without a number stays quiet once dismissed
    };
    for (const Case& c : cases) {
        // The cases share one defaults object, so a case without a stored value would otherwise
        // see the previous one's.
        defaults.remove(key);
        if (c.stored)
            defaults.setValue(key, *c.stored);
        EXPECT_EQ(GuideHint(defaults, c.build).isPending(), c.pending)
            << c.stored.value_or(QStringLiteral("<none>")).toStdString() << " / " << c.build.toStdString();
    }
    EXPECT_FALSE(GuideHint::runningBuild().isEmpty()); // compiled in
}

TEST_F(GuideHintTest, MarkSeenStoresTheBuildOnce)
{
    GuideHint hint(defaults, QStringLiteral(""));
    int changes = 0;
    // Counts the notifications over both markSeen() calls; only the first may add one.
    QObject::connect(&hint, &GuideHint::isPendingChanged, [&changes] { ++changes; });
    ASSERT_TRUE(hint.isPending());
    hint.markSeen();
    EXPECT_FALSE(hint.isPending());
    EXPECT_TRUE(defaults.hasStoredValue(key));
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral(""));
    EXPECT_FALSE(GuideHint(defaults, QStringLiteral("")).isPending()); // the next run stays quiet

    // A different text makes a second write visible. The hint also has to go by its own state
    // here: judged by the stored text again, it would be pending and overwrite "other".
    defaults.setValue(key, QStringLiteral("other"));
    hint.markSeen(); // not pending: nothing is written again
    EXPECT_EQ(defaults.stringValue(key), QStringLiteral("other"));
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace quor::shell
