// SPDX-License-Identifier: LicenseRef-Quor
// The ceph mode through the program's main window: a study opened, "Cephview" chosen, the
// source chooser offered, the lateral cephalogram projected from the study's volume, a
// landmark placed and taken back with the mode's undo, and the chooser again after leaving.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "cephview/CephView.h"
#include "cephview/CephViewScreen.h"
#include "cephview/OrtoCephInteractLayer.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"
#include "shell/ViewerModes.h"
#include "support/TempDir.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <filesystem>

namespace quor::app::test {
namespace {

/// A study of `side` x `side` x `slices` voxels written under `folder`.
void writeStudy(const std::filesystem::path& folder, int side, int slices, int uidNumber)
{
    bench::SyntheticSeries series;
    series.columns = series.rows = side;
    series.slices = slices;
    series.spacingMM = 0.8;
    series.uidNumber = uidNumber;
    bench::writeSyntheticSeries(folder, series);
}

/// Opens `study` in the shell's window and chooses the ceph mode (offered while its switch
/// in Settings is on, as it is by default); ends once the screen shows its source chooser.
void openCephMode(ShellOpenHarness& shell, const std::filesystem::path& study, shell::DetailArea*& detail,
                  cephview::CephViewScreen*& screen)
{
    ASSERT_TRUE(shell.showWindow());
    ASSERT_TRUE(shell.openUntilSlicePainted(study, 120000));
    detail = shell.window().findChild<shell::DetailArea*>();
    ASSERT_NE(detail, nullptr);
    shell::ModeSwitches switches;
    switches.showCephMode = true;
    detail->model().setSwitches(switches);
    detail->selectMode(library::ViewerMode::ceph);
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return (screen = shell.window().findChild<cephview::CephViewScreen*>()) && screen->isVisible(); },
        10000));
    // Nothing stored for the study: the chooser asks for a source.
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return screen->view().state().showSourceChooser; }, 10000));
}

TEST(CephModeTest, ProjectsTheStudyAndUndoesAPlacedPoint)
{
    quor::test::TempDir scratch;
    writeStudy(scratch.path() / "study", 128, 64, 601);
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    shell::DetailArea* detail = nullptr;
    cephview::CephViewScreen* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCephMode(shell, scratch.path() / "study", detail, screen));
    cephview::CephView& view = screen->view();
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

// One left-button click at `at`, as the window system hands it to a widget; the second
// click of a double-click comes as a press followed by a double-click event.
void click(QWidget& widget, QPointF at, bool secondOfDouble = false)
{
    const QPointF global = widget.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    if (secondOfDouble) {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &dbl);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST(CephModeTest, ADoubleClickPlacesOneLandmarkAndTwoClicksPlaceTwo)
{
    quor::test::TempDir scratch;
    writeStudy(scratch.path() / "study", 96, 48, 602);
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    shell::DetailArea* detail = nullptr;
    cephview::CephViewScreen* screen = nullptr;
    ASSERT_NO_FATAL_FAILURE(openCephMode(shell, scratch.path() / "study", detail, screen));
    cephview::CephView& view = screen->view();
    view.createFromCBCT();
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view.finalImageReady(); }, 60000));
    view.togglePointsMode();
    ASSERT_TRUE(view.state().activeLandmark.has_value());
    auto* layer = screen->findChild<cephview::OrtoCephInteractLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return layer->isVisible() && layer->width() > 100; }, 10000));

    const ceph::CephLandmark first = *view.state().activeLandmark;
    const QPointF spot(layer->width() * 0.4, layer->height() * 0.5);
    click(*layer, spot);
    ASSERT_TRUE(view.state().activeLandmark.has_value());
    const ceph::CephLandmark second = *view.state().activeLandmark;
    ASSERT_NE(second, first);
    click(*layer, spot, /*secondOfDouble=*/true);
    ShellOpenHarness::runUntil([] { return false; }, 50);
    // The habitual double-click leaves the next landmark for the clinician to place.
    EXPECT_EQ(view.state().landmarks.size(), 1u);
    EXPECT_TRUE(view.state().landmarks.contains(first));
    EXPECT_EQ(view.state().activeLandmark, second);

    // Two separate clicks at one spot still place two landmarks there.
    click(*layer, spot);
    EXPECT_EQ(view.state().landmarks.size(), 2u);
    EXPECT_TRUE(view.state().landmarks.contains(second));
}

} // namespace
} // namespace quor::app::test
