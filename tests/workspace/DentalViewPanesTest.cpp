// SPDX-License-Identifier: LicenseRef-Quor
#include "DentalViewFixture.h"

#include "workspace/DentalEventCatcherView.h"
#include "workspace/DentalViewModel.h"
#include "workspace/DentalViewPanes.h"
#include "workspace/OrthoPane.h"
#include "workspace/PaneGrid.h"

#include <QtWidgets/QApplication>

namespace quor::workspace::test {
namespace {

void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

TEST_F(DentalViewFixture, ThePaneGridShowsTheThreePlanesAndReportsTheirSizes)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    for (const DentalPlane plane : {DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal}) {
        OrthoPane* pane = grid->gridPane(plane);
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(screen.vm().paneSizes().contains(plane)) << "the pane reported its size";
        EXPECT_EQ(screen.vm().paneSizes().at(plane), QSizeF(pane->size()));
        EXPECT_GT(pane->inputs().pixelMMperPt, 0.0);
        EXPECT_EQ(pane->inputs().lines.size(), 2u);
    }
    EXPECT_EQ(grid->gridPane(DentalPlane::sagittal)->inputs().title, "Sagittal");
}

TEST_F(DentalViewFixture, AClickOnAPaneMovesTheCrosshairAndTheFocusButtonEnlargesIt)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    settle();
    auto* grid = screen.findChild<PaneGrid*>();
    ASSERT_NE(grid, nullptr);
    OrthoPane* axial = grid->gridPane(DentalPlane::axial);
    const core::Vec3 before = screen.vm().crosshairMM();
    const QPointF target(axial->width() * 0.25, axial->height() * 0.5);
    DentalEventCatcher& catcher = axial->catcherView()->catcher();
    catcher.mouseDown({target, target, {}, {}, 1});
    catcher.mouseUp({target, target, {}, {}, 1});
    // A long jump of the crosshair is animated.
    EXPECT_TRUE(waitUntil([&] { return std::abs(axial->inputs().crosshair.x() - 0.25) < 0.02; }));
    EXPECT_NE(screen.vm().crosshairMM(), before);
    EXPECT_NEAR(axial->inputs().crosshair.x(), 0.25, 0.02) << "the pane follows the model";

    axial->inputs().onToggleFocus();
    settle();
    EXPECT_EQ(screen.vm().focusedPlane(), DentalPlane::axial);
    ASSERT_NE(grid->enlargedPane(), nullptr);
    EXPECT_TRUE(grid->enlargedPane()->inputs().isFocused);
    grid->enlargedPane()->inputs().onToggleFocus();
    settle();
    EXPECT_FALSE(screen.vm().focusedPlane().has_value());
}

} // namespace
} // namespace quor::workspace::test
