// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/ProgramStart.h"

#include "desktop/UserDefaults.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtGui/QAbstractFileIconProvider>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <pwd.h>
#include <unistd.h>

namespace quor::shell {
namespace {

// Checks the steps taken at program start: default settings and their one-time migration, the
// Russian interface with C numbers that keep the decimal point, and the choice of a home folder.
// The settings tests open several UserDefaults objects on one file in the fixture's folder, each
// standing for a launch or a thread, so values pass between them through that file. The number and
// home tests change state of the whole process, the C locale and the HOME variable, so they must
// not run in parallel with others in one process.
const QString kExplode = QStringLiteral("showExplodeMode");
// Stored as true once the migration has run. While it is there a later start leaves
// showExplodeMode as the user set it; without it the next start turns the mode off again.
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
    // The explode mode is really written, unlike the registered values above. The stored check
    // matters because a missing value could read as false too.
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
        // Written out here so that the next object on the file sees both the marker and the user's
        // choice.
        defaults.sync();
    }
    {
        auto defaults = open();
        prepareUserDefaults(defaults);
        EXPECT_TRUE(defaults.boolValue(kExplode));
        defaults.remove(kMarker);
        defaults.sync();
    }
    // With the marker gone, the third launch migrates again and overwrites the true that the
    // second launch had kept.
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
    // Joined at once, so the helper has finished with the file before the window's objects read
    // it.
    std::thread([this] {
        desktop::UserDefaults helper = open();
        migrateUserDefaults(helper);
    }).join();
    desktop::UserDefaults openedAfter = open();
    for (desktop::UserDefaults* defaults : {&openedBefore, &openedAfter}) {
        // Registering only supplies defaults and does not migrate, so the false and the marker
        // read below must come from the helper. For openedBefore this means its own earlier true
        // has been replaced.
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
    // The box is made after the translation is installed, because a standard button takes its text
    // when it is created.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    // The type column of the file dialogs, which Qt's catalogue leaves in English.
    EXPECT_EQ(QAbstractFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Папка"));
}

TEST_F(ProgramStartTest, NumbersKeepTheirDecimalPointOnARussianSystem)
{
    // With a null argument setlocale only reports the current locale. The name is copied because a
    // later call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // What the application object does on a clinic's Russian system.
    ASSERT_NE(std::setlocale(LC_ALL, "ru_RU.UTF-8"), nullptr) << "scripts/bootstrap makes the ru_RU.UTF-8 locale";
    auto printed = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return std::string(text);
    };
    // Proves that the comma is in force first; otherwise the checks after the install would pass
    // without testing anything.
    ASSERT_EQ(printed(72.1), "72,1"); // the reports' and files' numbers without the start's step
    installRussianInterface(*QCoreApplication::instance());
    EXPECT_EQ(printed(72.1), "72.1");
    // Under a decimal comma strtod would stop at the point and return 0, so reading is checked as
    // well as printing.
    EXPECT_EQ(std::strtod("0.25", nullptr), 0.25);
    EXPECT_EQ(std::to_string(1.5), "1.500000");
    EXPECT_EQ(QLocale().toString(72.1, 'f', 1), QStringLiteral("72,1")); // texts for people keep the Russian form
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(ProgramStartTest, AStartWithoutAUsableHomeTakesTheAccountsOne)
{
    const char* kept = std::getenv("HOME");
    // Copied before HOME is changed, because setenv and unsetenv may invalidate the pointer from
    // getenv.
    const std::string previous = kept ? kept : "";
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string accountHome = account->pw_dir;
    struct Case {
        const char* home; // nullptr: unset
        std::string expected;
    };
    const std::string own = m_dir.path().string();
    // Only an absolute path is kept: unset, empty and relative values all give way to the home
    // folder in the account record. The last row points into own, which must therefore outlive the
    // table.
    const Case cases[] = {{nullptr, accountHome}, {"", accountHome}, {"relative/home", accountHome}, {own.c_str(), own}};
    for (const Case& c : cases) {
        if (c.home)
            ::setenv("HOME", c.home, 1);
        else
            ::unsetenv("HOME");
        adoptAccountHomeWhenUnset();
        const char* now = std::getenv("HOME");
        ASSERT_NE(now, nullptr) << (c.home ? c.home : "unset");
        EXPECT_EQ(std::string(now), c.expected) << (c.home ? c.home : "unset");
        // The study library follows: never a folder under /tmp that the next boot empties.
        EXPECT_EQ(platform::AppPaths::studyLibraryFolder().string().rfind(c.expected, 0), 0u)
            << platform::AppPaths::studyLibraryFolder();
    }
    ::setenv("HOME", previous.c_str(), 1);
}

} // namespace
} // namespace quor::shell
