// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ProgramStart.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace quor::shell {
namespace {

const QString kExplode = QStringLiteral("showExplodeMode");
const QString kMarker = QStringLiteral("quor.releaseDefaults.experimentalModes.v2");
const QString kLanguages = QStringLiteral("AppleLanguages");

class ProgramStartTest : public ::testing::Test {
protected:
    desktop::UserDefaults open() { return desktop::UserDefaults(QString::fromStdString((m_dir / "quor.conf").string())); }
    test::TempDir m_dir;
};

TEST_F(ProgramStartTest, FirstLaunchRegistersDefaultsRunsMigrationAndForcesRussian)
{
    auto defaults = open();
    prepareUserDefaults(defaults, {QStringLiteral("en-US"), QStringLiteral("ru-RU")});
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("showPanoMode")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("showCephMode")));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showPanoMode"))); // registered, not written
    EXPECT_TRUE(defaults.hasStoredValue(kExplode));
    EXPECT_FALSE(defaults.boolValue(kExplode));
    EXPECT_TRUE(defaults.boolValue(kMarker));
    EXPECT_EQ(defaults.stringListValue(kLanguages), QStringList{QStringLiteral("ru")});
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showXRayMode")));
}

TEST_F(ProgramStartTest, MigrationRunsOnlyOnceUnlessTheMarkerIsRemoved)
{
    {
        auto defaults = open();
        prepareUserDefaults(defaults, {});
        defaults.setValue(kExplode, true); // the user turns the explode view on
        defaults.sync();
    }
    {
        auto defaults = open();
        prepareUserDefaults(defaults, {});
        EXPECT_TRUE(defaults.boolValue(kExplode));
        defaults.remove(kMarker);
        defaults.sync();
    }
    auto defaults = open();
    prepareUserDefaults(defaults, {});
    EXPECT_FALSE(defaults.boolValue(kExplode));
}

TEST_F(ProgramStartTest, PreferredLanguagesAreLeftAloneOnlyWhenRussianIsExactlyFirst)
{
    struct Case {
        QStringList system;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("ru"), QStringLiteral("en")}, {QStringLiteral("ru"), QStringLiteral("en")}},
        {{QStringLiteral("ru-RU")}, {QStringLiteral("ru")}},
        {{QStringLiteral("en")}, {QStringLiteral("ru")}},
        {{}, {QStringLiteral("ru")}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        desktop::UserDefaults defaults(QString::fromStdString((dir / "quor.conf").string()));
        prepareUserDefaults(defaults, c.system);
        const QStringList stored =
            defaults.hasStoredValue(kLanguages) ? defaults.stringListValue(kLanguages) : c.system;
        EXPECT_EQ(stored, c.expected) << c.system.join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(ProgramStartTest, RussianInterfaceTranslatesStandardButtons)
{
    ASSERT_TRUE(installRussianInterface(*QCoreApplication::instance()));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

} // namespace
} // namespace quor::shell
