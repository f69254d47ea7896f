// SPDX-License-Identifier: LicenseRef-Quor
// A scan handed to the program (dropped or opened from outside) goes to the scan library.
#include "app/AppScreens.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "shell/ModeScreens.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

namespace {

TEST(ScanDrop, TheProgramImportsADroppedScanAndReportsTheOpenSession)
{
    quor::shell::ModeScreens screens;
    quor::app::registerScreens(screens);
    ASSERT_TRUE(screens.importScan);
    quor::test::TempDir dir;
    const auto stl = dir.write("Upper_jaw.stl", "solid t\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid t\n");
    std::optional<bool> sessionCurrent;
    screens.importScan(stl, [&sessionCurrent](bool current) { sessionCurrent = current; });
    QElapsedTimer timer;
    timer.start();
    while (!sessionCurrent && timer.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(sessionCurrent);
    EXPECT_TRUE(*sessionCurrent);
    auto& scans = quor::scanlibrary::ScanLibraryStore::shared();
    ASSERT_EQ(scans.records().size(), 1u);
    EXPECT_EQ(scans.records().front().title, "Upper_jaw");
    EXPECT_EQ(scans.records().front().models.front().role, quor::scans::ScanModelRole::upper);
}

} // namespace
