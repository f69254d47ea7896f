// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen in the windows a clinic has: a narrow one (a laptop, half a screen, a
// large system font), where the 3-D toolbar and the fourth pane's corner switch both stay
// readable and clickable, and a maximised one, where the tour's card follows its control.
#include "DentalViewFixture.h"

#include "../render/RenderTestSupport.h"
#include "WorkspaceTestVolume.h"
#include "render/VolumeTexture.h"
#include "ui/CoachmarkOverlay.h"
#include "ui/Glass.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "view3d/Volume3DView.h"
#include "workspace/panes/FourthPaneSwitch.h"
#include "workspace/panes/FourthPaneView.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/screen/DentalViewPanes.h"

#include <QtWidgets/QApplication>

namespace quor::workspace::test {
namespace {

class DentalViewWindowSizes : public DentalViewFixture {};

/// `widget`'s frame in the screen's coordinates.
QRect frameIn(const QWidget& screen, const QWidget& widget)
{
    return QRect(widget.mapTo(&screen, QPoint(0, 0)), widget.size());
}

/// Whether the topmost widget of `screen` at `point` is `widget` or one of its children.
bool takesClickAt(QWidget& screen, const QWidget& widget, QPoint point)
{
    for (const QWidget* hit = screen.childAt(point); hit; hit = hit->parentWidget())
        if (hit == &widget)
            return true;
    return false;
}

TEST_F(DentalViewWindowSizes, TheThreeDToolbarAndTheCornerSwitchKeepClearOfEachOther)
{
    installDentalPaneGrid();
    volumes["A"] = *testVolume(40, 40, 40, {0.5, 0.5, 0.5}, [](int x, int y, int z) {
        return static_cast<std::uint16_t>(900 + 10 * x + 5 * y + z);
    });
    if (!render::test::requireContext())
        GTEST_SKIP() << "no GPU context for the 3-D pane";
    *realTextures = true;
    defaults.setValue(QStringLiteral("quor.didCoach.v1"), true); // the tour has been seen
    DentalView& screen = openLoaded("A");
    screen.setPanesRevealed(true);
    screen.show();
    auto* fourth = screen.findChild<FourthPaneView*>();
    auto* corner = screen.findChild<FourthPaneSwitch*>();
    ASSERT_NE(fourth, nullptr);
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(waitUntil([&] { return fourth->hasVolume3D() && fourth->volume3D().isVisible(); }));
    // The toolbar's text menus are the display menu ("Отображение") first, then the views.
    const auto menus = fourth->volume3D().findChildren<ui::QuorMenuButton*>();
    ASSERT_FALSE(menus.isEmpty());
    ui::QuorMenuButton* display = menus.front();
    const QWidget* bar = display->parentWidget();

    // Window widths: a 1024-point window (a 1280 x 720 laptop at 125 %, half of a 1920
    // screen), a 1366 x 768 laptop at 150 % and the default window, where the bar stays on
    // the pane's bottom edge beside the switch.
    struct Case {
        QSize window;
        bool barOnBottomEdge;
    };
    for (const Case& c : {Case{{1024, 640}, false}, Case{{910, 500}, false}, Case{{1400, 800}, true}}) {
        SCOPED_TRACE(c.window.width());
        screen.resize(c.window);
        ASSERT_TRUE(waitUntil([&] { return fourth->volume3D().width() >= c.window.width() / 2 - 2; }));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        const QRect pane = frameIn(screen, fourth->volume3D());
        const QRect barFrame = frameIn(screen, *bar);
        const QRect cornerFrame = frameIn(screen, *corner);
        EXPECT_TRUE(pane.contains(barFrame)) << "the whole bar is inside its pane";
        EXPECT_FALSE(barFrame.intersects(cornerFrame)) << "the bar runs over the pane's corner switch";
        EXPECT_EQ(barFrame.bottom() == pane.bottom() - 8, c.barOnBottomEdge);

        // A click lands on what is drawn there: the display menu on its title, the switch on its own.
        const QRect menu = frameIn(screen, *display);
        EXPECT_TRUE(takesClickAt(screen, *display, menu.center()));
        EXPECT_TRUE(takesClickAt(screen, *display, menu.topLeft() + QPoint(12, menu.height() / 2)));
        EXPECT_TRUE(takesClickAt(screen, *corner, cornerFrame.center()));
    }
}

TEST_F(DentalViewWindowSizes, TheTourCardStaysWithItsControlWhenTheWindowIsMaximisedAndRestored)
{
    installDentalPaneGrid();
    DentalView& screen = openLoaded("A");
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.findChild<ui::CoachmarkOverlay*>() != nullptr; }));
    auto* tour = screen.findChild<ui::CoachmarkOverlay*>();
    auto* card = tour->findChild<ui::QuorGlass*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(card, nullptr);
    // The first step's card has come to rest under the navigation tool.
    ASSERT_TRUE(waitUntil([&] { return card->pos() == tour->geometryNow().bubbleTopLeft.toPoint(); }));

    // The toolbar is centred again once the window has its new size; the card goes with it.
    for (const QSize window : {QSize(1600, 1000), QSize(900, 700)}) {
        SCOPED_TRACE(window.width());
        const QPoint before = card->pos();
        screen.resize(window);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const ui::CoachGeometry now = tour->geometryNow();
        ASSERT_TRUE(now.cutout) << "the navigation tool is found";
        EXPECT_NE(card->pos(), before);
        EXPECT_EQ(card->pos(), now.bubbleTopLeft.toPoint()) << "the card is where the ring around its tool asks";
    }
}

} // namespace
} // namespace quor::workspace::test
