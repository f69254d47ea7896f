// SPDX-License-Identifier: LicenseRef-Quor
// The comparison mode through the program's main window: two studies of one patient opened,
// "Сравнение" chosen, the first side following the tab, the second filled from the picker,
// the superimposition switched on and a ruler taken back with Ctrl+Z.
#include "ShellOpenHarness.h"

#include "DicomSeriesFixture.h"
#include "comparisonview/ComparisonLibraryPicker.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonToolbar.h"
#include "comparisonview/ComparisonView.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "shell/DetailArea.h"
#include "support/TempDir.h"

#include <QtGui/QKeyEvent>
#include <gtest/gtest.h>

#include <algorithm>

namespace quor::app::test {
namespace {

using comparisonview::ComparisonSide;

TEST(ComparisonModeTest, TwoStudiesSuperimposedWithARulerUndoneByCtrlZ)
{
    quor::test::TempDir scratch;
    // Two small studies of one patient, a year apart, the second shifted by 6 columns.
    bench::SyntheticSeries before;
    before.columns = before.rows = 128;
    before.slices = 64;
    before.spacingMM = 0.5;
    before.uidNumber = 501;
    before.studyDate = "20240110";
    bench::SyntheticSeries after = before;
    after.uidNumber = 502;
    after.studyDate = "20250115";
    after.shiftX = 6;
    bench::writeSyntheticSeries(scratch.path() / "before", before);
    bench::writeSyntheticSeries(scratch.path() / "after", after);

    ShellOpenHarness shell(scratch.path(), /*holdCopies=*/false);
    ASSERT_TRUE(shell.showWindow());
    ASSERT_TRUE(shell.openUntilSlicePainted(scratch.path() / "before", 120000));
    const std::string first = *shell.store().selectedSeriesID();
    shell.window().content().openIncoming(scratch.path() / "after");
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return shell.store().selectedSeriesID() != first; }, 120000));
    const std::string second = *shell.store().selectedSeriesID();
    ASSERT_TRUE(shell.waitForCopies(120000));

    auto* detail = shell.window().findChild<shell::DetailArea*>();
    ASSERT_NE(detail, nullptr);
    detail->selectMode(library::ViewerMode::comparison);
    comparisonview::ComparisonView* view = nullptr;
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return (view = shell.window().findChild<comparisonview::ComparisonView*>()) && view->isVisible(); },
        10000));
    comparisonview::ComparisonWorkspace& workspace = view->workspace();

    // The first side follows the selected tab.
    EXPECT_EQ(workspace.primarySeriesID(), second);
    shell.store().openTab(first);
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return workspace.primarySeriesID() == first; }, 5000));

    // The picker of the second side offers the other study of the patient.
    view->showLibraryPicker(ComparisonSide::secondary);
    comparisonview::ComparisonLibraryPicker* picker = nullptr;
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] { return (picker = view->findChild<comparisonview::ComparisonLibraryPicker*>()) != nullptr; }, 5000));
    const auto row = std::ranges::find_if(picker->rows(), [&](const comparisonview::PickerRow& r) {
        return r.id.ends_with("-" + second);
    });
    ASSERT_NE(row, picker->rows().end());
    picker->activateRow(static_cast<std::size_t>(row - picker->rows().begin()));
    ASSERT_TRUE(ShellOpenHarness::runUntil(
        [&] {
            return workspace.secondaryMPR().hasLoaded(second) && workspace.primaryMPR().hasLoaded(first);
        },
        120000));
    EXPECT_EQ(workspace.secondarySeriesID(), second);

    // Superimposed: one grid over the first study carrying the second.
    view->toolbar()->press("superimpose");
    ASSERT_TRUE(ShellOpenHarness::runUntil([&] { return view->superimposedGrid() != nullptr; }, 5000));
    EXPECT_TRUE(view->isSuperimposedLayout());
    comparisonview::ComparisonMPRGrid* grid = view->superimposedGrid();

    // A ruler drawn with two taps, then Ctrl+Z on the window takes it back.
    view->toolbar()->press("ruler");
    const QSizeF paneSize(grid->pane(planning::DentalPlane::axial)->size());
    const auto taps = grid->paneInputs(planning::DentalPlane::axial, paneSize).onTapMeasurement;
    ASSERT_TRUE(taps);
    taps(QPointF(0.35, 0.5));
    taps(QPointF(0.65, 0.5));
    ASSERT_EQ(workspace.primaryMPR().measurements().size(), 1u);
    const auto press = [grid](Qt::KeyboardModifiers modifiers) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, modifiers);
        QApplication::sendEvent(grid, &key);
    };
    press(Qt::ControlModifier);
    EXPECT_TRUE(workspace.primaryMPR().measurements().empty());
    press(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(workspace.primaryMPR().measurements().size(), 1u);
}

} // namespace
} // namespace quor::app::test
