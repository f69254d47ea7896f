// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ProgramStart.h"

#include "desktop/UserDefaults.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QAbstractFileIconProvider>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <thread>

namespace quor::shell {
namespace {

const QString kExplode = QStringLiteral("showExplodeMode");
const QString kMarker = QStringLiteral("quor.releaseDefaults.experimentalModes.v2");

class ProgramStartTest : public ::testing::Test {
protected:
    desktop::UserDefaults open() { return desktop::UserDefaults(QString::fromStdString((m_dir / "quor.conf").string())); }
    quor::test::TempDir m_dir;
};

TEST_F(ProgramStartTest, FirstLaunchRegistersDefaultsAndRunsMigration)
{
    auto defaults = open();
    prepareUserDefaults(defaults);
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("showPanoMode")));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("showCephMode")));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showPanoMode"))); // registered, not written
    EXPECT_TRUE(defaults.hasStoredValue(kExplode));
    EXPECT_FALSE(defaults.boolValue(kExplode));
    EXPECT_TRUE(defaults.boolValue(kMarker));
    EXPECT_FALSE(defaults.hasStoredValue(QStringLiteral("showXRayMode")));
}

TEST_F(ProgramStartTest, MigrationRunsOnlyOnceUnlessTheMarkerIsRemoved)
{
    {
        auto defaults = open();
        prepareUserDefaults(defaults);
        defaults.setValue(kExplode, true); // the user turns the explode view on
        defaults.sync();
    }
    {
        auto defaults = open();
        prepareUserDefaults(defaults);
        EXPECT_TRUE(defaults.boolValue(kExplode));
        defaults.remove(kMarker);
        defaults.sync();
    }
    auto defaults = open();
    prepareUserDefaults(defaults);
    EXPECT_FALSE(defaults.boolValue(kExplode));
}

TEST_F(ProgramStartTest, AMigrationOnAnotherThreadsObjectIsWhatTheWindowReads)
{
    // Start-up migrates on a helper thread's object for the settings file; the
    // window's object, opened before or after, reads the migrated values.
    desktop::UserDefaults openedBefore = open();
    openedBefore.setValue(kExplode, true); // an older release left the explode view on
    openedBefore.sync();
    std::thread([this] {
        desktop::UserDefaults helper = open();
        migrateUserDefaults(helper);
    }).join();
    desktop::UserDefaults openedAfter = open();
    for (desktop::UserDefaults* defaults : {&openedBefore, &openedAfter}) {
        registerUserDefaults(*defaults);
        EXPECT_FALSE(defaults->boolValue(kExplode));
        EXPECT_TRUE(defaults->boolValue(kMarker));
        EXPECT_TRUE(defaults->boolValue(QStringLiteral("showPanoMode")));
    }
}

TEST_F(ProgramStartTest, RussianInterfaceTranslatesStandardButtons)
{
    ASSERT_TRUE(installRussianInterface(*QCoreApplication::instance()));
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // The type column of the file dialogs, which Qt's catalogue leaves in English.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
}

} // namespace
} // namespace quor::shell
