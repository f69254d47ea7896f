// SPDX-License-Identifier: LicenseRef-Quor
// Starts the real program in a scratch home folder and ends it the way a session
// logout does.
#include "support/TempDir.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace {

QProcessEnvironment scratchEnvironment(const quor::test::TempDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("QUOR_DISABLE_GPU"), QStringLiteral("1"));
    // A runtime folder of its own, so no other running copy takes this start over.
    const auto runtime = home.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.string()));
    return environment;
}

TEST(QuorProcessTest, StartsPreparesItsDefaultsAndQuitsCleanlyOnSigterm)
{
    quor::test::TempDir home;
    QProcess quor;
    quor.setProcessEnvironment(scratchEnvironment(home));
    quor.start(QStringLiteral(QUOR_EXECUTABLE), {});
    ASSERT_TRUE(quor.waitForStarted(10000));

    // The settings file appears once start-up has prepared the defaults.
    const QString settings = QString::fromStdString((home.path() / ".config/Marbelquist2/quor.ini").string());
    for (int i = 0; i < 200 && !QFile::exists(settings) && quor.state() == QProcess::Running; ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(settings)) << quor.readAllStandardError().toStdString();
    QThread::msleep(300); // let the event loop start

    ::kill(static_cast<pid_t>(quor.processId()), SIGTERM);
    ASSERT_TRUE(quor.waitForFinished(10000));
    EXPECT_EQ(quor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quor.exitCode(), 0);

    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("quor.releaseDefaults.experimentalModes.v2=true"));
    EXPECT_TRUE(content.contains("showExplodeMode=false"));
}

// Start-up runs helper threads beside the application object; one of them touching Qt
// first must never become Qt's main thread (such a start never painted its window).
// The race hit one start in ten to twenty, so twenty fresh starts catch it most times.
TEST(QuorProcessTest, EveryStartPaintsItsWindowOnTheMainThread)
{
    for (int start = 0; start < 20; ++start) {
        quor::test::TempDir home;
        QProcessEnvironment environment = scratchEnvironment(home);
        environment.insert(QStringLiteral("QUOR_QUIT_AFTER_FIRST_PAINT"), QStringLiteral("1"));
        QProcess quor;
        quor.setProcessEnvironment(environment);
        quor.start(QStringLiteral(QUOR_EXECUTABLE), {});
        ASSERT_TRUE(quor.waitForStarted(10000));
        const bool finished = quor.waitForFinished(20000);
        if (!finished)
            quor.kill();
        const std::string output = (quor.readAllStandardOutput() + quor.readAllStandardError()).toStdString();
        ASSERT_TRUE(finished) << "start " << start << " never painted: " << output;
        EXPECT_EQ(quor.exitCode(), 0) << output;
        EXPECT_NE(output.find("painted"), std::string::npos) << output;
        EXPECT_EQ(output.find("not created in the main() thread"), std::string::npos) << output;
    }
}

// Libraries that only some paths need are opened on first use (PDF pages, printing,
// archives, TIFF, JPEG, JPEG 2000, QR codes): the loader maps none of them, nor what they
// bring, at start.
TEST(QuorProcessTest, StartLoadsNoLibraryThatOnlySomePathsNeed)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The loader lists every library it would map, and the program does not run.
    environment.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    QProcess quor;
    quor.setProcessEnvironment(environment);
    quor.start(QStringLiteral(QUOR_EXECUTABLE), {});
    ASSERT_TRUE(quor.waitForFinished(10000));
    const std::string loaded = quor.readAllStandardOutput().toStdString();
    ASSERT_NE(loaded.find("libQt6Widgets.so"), std::string::npos) << loaded;
    for (const char* library : {"libQt6Pdf.so", "libQt6Network.so", "libkrb5.so", "libQt6PrintSupport.so",
                                "libarchive.so", "libtiff.so", "libjpeg.so", "libopenjp2.so", "libqrencode.so"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in\n" << loaded;
}

} // namespace
