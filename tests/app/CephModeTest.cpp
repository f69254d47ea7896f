// SPDX-License-Identifier: LicenseRef-Quor
// The ceph mode through the program's main window: a study opened, "Cephview" chosen, the
// source chooser offered, the lateral cephalogram projected from the study's volume, a
// landmark placed and taken back with the mode's undo, and the chooser again after leaving.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "cephview/CephView.h"
#include "cephview/CephViewScreen.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"
#include "shell/ViewerModes.h"
#include "support/TempDir.h"

#include <QtGui/QUndoStack>
#include <gtest/gtest.h>

namespace quor::app::test {
namespace {

TEST(CephModeTest, ProjectsTheStudyAndUndoesAPlacedPoint)
{
    quor::test::TempDir scratch;
    bench::SyntheticSeries series;
    series.columns = series.rows = 128;
    series.slices = 64;
    series.spacingMM = 0.8;
    series.uidNumber = 601;
    bench::writeSyntheticSeries(scratch.path() / "study", series);

    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    ASSERT_TRUE(shell.openUntilSlicePainted(scratch.path() / "study", 120000));

    auto* detail = shell.window().findChild<shell::DetailArea*>();
    ASSERT_NE(detail, nullptr);
    // The mode is offered while its switch in Settings is on (it is by default).
    shell::ModeSwitches switches;
    switches.showCephMode = true;
    detail->model().setSwitches(switches);
    detail->selectMode(library::ViewerMode::ceph);
    cephview::CephViewScreen* screen = nullptr;
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return (screen = shell.window().findChild<cephview::CephViewScreen*>()) && screen->isVisible(); },
        10000));
    cephview::CephView& view = screen->view();
    // Nothing stored for the study: the chooser asks for a source.
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view.state().showSourceChooser; }, 10000));
    EXPECT_EQ(view.state().status, QStringLiteral("Выберите источник изображения"));

    view.createFromCBCT();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view.finalImageReady(); }, 60000));
    EXPECT_FALSE(view.state().showSourceChooser);
    EXPECT_TRUE(view.hasMillimetreScale());

    view.togglePointsMode();
    ASSERT_TRUE(view.state().activeLandmark.has_value());
    const ceph::CephLandmark first = *view.state().activeLandmark;
    view.placeLandmark(first, {0.4, 0.4});
    auto* host = shell::KeepAliveHost::enclosing(screen);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->undoStack()->count(), 1);
    host->undoStack()->undo();
    EXPECT_FALSE(view.state().landmarks.contains(first));

    // Leaving the mode removes the screen's steps; coming back keeps the picture.
    detail->selectMode(library::ViewerMode::dental);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return !view.state().mounted; }, 10000));
    EXPECT_EQ(host->undoStack()->count(), 0);
    detail->selectMode(library::ViewerMode::ceph);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view.state().mounted; }, 10000));
    EXPECT_TRUE(view.finalImageReady());
}

} // namespace
} // namespace quor::app::test
