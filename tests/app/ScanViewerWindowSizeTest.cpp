// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer's toolbar in the windows a clinic has: every tool stays clear of the
// window's corner controls (the mode menu and the app button) and takes its own clicks.
#include "ShellOpenHarness.h"

#include "scanlibrary/ScanLibraryStore.h"
#include "scanviewer/ScanViewerView.h"
#include "shell/DetailArea.h"
#include "support/TempDir.h"
#include "ui/QuorControl.h"

#include <QtCore/QUrl>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

using quor::app::test::ShellOpenHarness;

/// Whether the topmost widget of `window` at `point` is `widget` or one of its children.
bool takesClickAt(QWidget& window, const QWidget& widget, QPoint point)
{
    for (const QWidget* hit = window.childAt(point); hit; hit = hit->parentWidget())
        if (hit == &widget)
            return true;
    return false;
}

TEST(ScanViewerWindowSize, EveryToolStandsClearOfTheModeMenuInANarrowWindow)
{
    quor::test::TempDir scratch;
    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    const auto stl = scratch.write("Верхняя челюсть.stl",
                                   "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\n"
                                   "vertex 0 10 0\nendloop\nendfacet\nendsolid t\n");
    auto& scans = quor::scanlibrary::ScanLibraryStore::shared();
    ASSERT_TRUE(shell.window().content().handleDrop({QUrl::fromLocalFile(QString::fromStdString(stl.string()))}));
    quor::scanviewer::ScanViewerView* viewer = nullptr;
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] {
            viewer = shell.window().findChild<quor::scanviewer::ScanViewerView*>();
            return viewer && viewer->isVisible() && viewer->toolbarWidget() && viewer->toolbarWidget()->isVisible();
        },
        20'000))
        << scans.lastError().value_or("the scan viewer did not open");
    const auto record = scans.selectedRecord();
    QWidget* corner = shell.window().content().detail().cornerControls();
    ASSERT_NE(corner, nullptr);

    // 800 points: a window made small, where the bar scrolls; 1024: a 1280 x 720 laptop at
    // 125 %; 1200 the first window; 1600 a wide one, where the bar stays centred.
    for (const int width : {800, 1024, 1200, 1600}) {
        SCOPED_TRACE(width);
        shell.window().resize(width, 760);
        ShellOpenHarness::settle();
        QWidget& window = shell.window();
        const QWidget& toolbar = *viewer->toolbarWidget();
        const QRect bar(toolbar.mapTo(&window, QPoint(0, 0)), toolbar.size());
        const QRect cornerFrame(corner->mapTo(&window, QPoint(0, 0)), corner->size());
        EXPECT_LT(bar.right(), cornerFrame.left()) << "the toolbar runs under the mode menu";
        EXPECT_GE(bar.left(), 0);
        const auto tools = toolbar.findChildren<quor::ui::QuorControl*>();
        ASSERT_FALSE(tools.isEmpty());
        for (const quor::ui::QuorControl* tool : tools) {
            const QPoint centre = tool->mapTo(&window, tool->rect().center());
            if (bar.contains(centre)) { // a tool scrolled out of the bar's view is not drawn
                EXPECT_TRUE(takesClickAt(window, *tool, centre)) << tool->help().toStdString();
            }
        }
        // Where the bar scrolls, a mouse wheel over it brings its last tool into view.
        auto* scroll = toolbar.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const quor::ui::QuorControl* last = tools.back();
        for (const auto* tool : tools)
            if (tool->mapTo(&window, QPoint(0, 0)).x() > last->mapTo(&window, QPoint(0, 0)).x())
                last = tool;
        for (int notch = 0; notch < 40 && !bar.contains(last->mapTo(&window, last->rect().center())); ++notch) {
            const QPointF at(scroll->viewport()->rect().center());
            QWheelEvent wheel(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scroll->viewport(), &wheel);
        }
        const QPoint lastCentre = last->mapTo(&window, last->rect().center());
        EXPECT_TRUE(bar.contains(lastCentre)) << "the last tool cannot be reached";
        EXPECT_TRUE(takesClickAt(window, *last, lastCentre)) << last->help().toStdString();
        if (width == 1600) {
            EXPECT_NEAR(bar.center().x(), window.width() / 2, 2) << "centred where it clears the corner";
        }
    }
    if (record)
        (void)scans.deleteScan(*record);
}

} // namespace
