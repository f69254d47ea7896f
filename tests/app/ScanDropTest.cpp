// SPDX-License-Identifier: LicenseRef-Quor
// A scan handed to the program (dropped or opened from outside) goes to the scan library.
#include "ShellOpenHarness.h"

#include "app/AppScreens.h"
#include "home/StartScreen.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "shell/DetailArea.h"
#include "shell/ModeScreens.h"
#include "support/TempDir.h"
#include "ui/QuorStatus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

namespace {

// Takes a scan file down two ways in: one test calls the registered `importScan` hook and runs
// events until its callback answers, the other drops a file on the real window and follows the
// failure from the scan library through the shell's store to a visible note. Both check exact
// contents of the process-wide `ScanLibraryStore::shared()`, so each needs it empty at its start.
TEST(ScanDrop, TheProgramImportsADroppedScanAndReportsTheOpenSession)
{
    quor::shell::ModeScreens screens;
    quor::app::registerScreens(screens);
    ASSERT_TRUE(screens.importScan);
    quor::test::TempDir dir;
    const auto stl = dir.write("Upper_jaw.stl", "solid t\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid t\n");
    // Empty means no answer yet; the loop below tests only that, so an answer of false ends the
    // wait too and fails at the EXPECT.
    std::optional<bool> sessionCurrent;
    screens.importScan(stl, [&sessionCurrent](const quor::shell::ScanImportOutcome& outcome) {
        sessionCurrent = outcome.sessionCurrent;
    });
    QElapsedTimer timer;
    timer.start();
    while (!sessionCurrent && timer.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(sessionCurrent);
    EXPECT_TRUE(*sessionCurrent);
    auto& scans = quor::scanlibrary::ScanLibraryStore::shared();
    // Stops the test here on an empty library, since `front()` on an empty container is undefined.
    ASSERT_EQ(scans.records().size(), 1u);
    EXPECT_EQ(scans.records().front().title, "Upper_jaw");
    EXPECT_EQ(scans.records().front().models.front().role, quor::scans::ScanModelRole::upper);
}

// A mesh no reader understands, dropped while no study is open: the start screen says
// what the scan library found, the mode stays, and nothing of it is left in the library.
TEST(ScanDrop, AScanThatCannotBeOpenedIsExplainedOnTheStartScreen)
{
    quor::test::TempDir scratch;
    quor::app::test::ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    // 40 + 17 = 57 bytes with no leading "solid": neither a text STL nor long enough for the 84
    // bytes that open a binary one.
    const auto broken = scratch.write("Нижняя челюсть.stl", std::string(40, '\x7f') + "not a mesh at all");
    auto& scans = quor::scanlibrary::ScanLibraryStore::shared();
    const auto modeBefore = shell.store().currentMode();

    ASSERT_TRUE(shell.window().content().handleDrop({QUrl::fromLocalFile(QString::fromStdString(broken.string()))}));
    // The drop's result arrives through the event loop, so wait for the shell's store, the last to
    // learn of it.
    ASSERT_TRUE(quor::app::test::ShellOpenHarness::runUntil([&] { return shell.store().lastError().has_value(); },
                                                            20'000))
        << scans.lastError().value_or("the scan library gave no reason");
    ASSERT_TRUE(scans.lastError());
    EXPECT_EQ(shell.store().lastError(), scans.lastError());
    EXPECT_EQ(shell.store().currentMode(), modeBefore);
    EXPECT_TRUE(scans.records().empty());
    EXPECT_EQ(scans.currentSession(), nullptr);

    quor::app::test::ShellOpenHarness::settle();
    auto* start = shell.window().content().detail().findChild<quor::home::StartScreen*>();
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isVisible());
    const auto notes = start->findChildren<quor::ui::QuorStatusNote*>();
    // `isVisible()` is false under a hidden parent as well, so a note on a concealed panel does
    // not count.
    const auto shown = std::ranges::find_if(notes, [](const quor::ui::QuorStatusNote* note) {
        return note->isVisible() && !note->text().isEmpty();
    });
    ASSERT_NE(shown, notes.end()) << "no failure is shown on the start screen";
    EXPECT_EQ((*shown)->text().toStdString(), *scans.lastError());
}

} // namespace
