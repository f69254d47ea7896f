// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quor::desktop {
namespace {

TEST(UserDefaultsTest, RegisteredDefaultsAnswerUntilAValueIsStored)
{
    test::TempDir dir;
    const QString file = QString::fromStdString((dir / "quor.conf").string());
    {
        UserDefaults defaults(file);
        defaults.registerDefaults({{QStringLiteral("showPanoMode"), true}});
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("showPanoMode")));
        EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showPanoMode")));
        EXPECT_FALSE(defaults.value(QStringLiteral("unknown")).isValid());
        defaults.setValue(QStringLiteral("showPanoMode"), false);
        defaults.setValue(QStringLiteral("quor.inbox.senderName"), QStringLiteral("Клиника «Улыбка»"));
        defaults.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("ru")});
        defaults.sync();
    }
    UserDefaults reopened(file);
    reopened.registerDefaults({{QStringLiteral("showPanoMode"), true}});
    EXPECT_FALSE(reopened.boolValue(QStringLiteral("showPanoMode")));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("quor.inbox.senderName")), QStringLiteral("Клиника «Улыбка»"));
    EXPECT_EQ(reopened.stringListValue(QStringLiteral("AppleLanguages")), QStringList{QStringLiteral("ru")});
    reopened.remove(QStringLiteral("showPanoMode"));
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("showPanoMode")));
}

} // namespace
} // namespace quor::desktop
