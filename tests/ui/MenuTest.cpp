// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorAppMenuButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopTransition.h"
#include "ui/QuorPopover.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace quor::ui {
namespace {

// Tests menus, popovers, the pop animation and the application menu button, from pure placement
// and state rules up to live widgets. Menu tests record callbacks in a list, because the order
// matters: a normal row dismisses the menu first and acts second. Popover placement is checked
// with fixed rectangles and then on the real screen. Animation tests let real time pass while
// events run, and compare only the final geometry.
void key(QWidget& widget, int code)
{
    // Only the press is sent, and straight to the widget, so the list needs no keyboard focus.
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// Builds the options for a row with a title; keepsOpen marks a row that acts without dismissing
// the menu.
QuorMenuItem::Options row(const QString& title, bool keepsOpen = false)
{
    QuorMenuItem::Options options;
    options.title = title;
    options.keepsOpen = keepsOpen;
    return options;
}

TEST(MenuKeyboardTest, NextRowSkipsDisabledAndWraps)
{
    const QList<bool> enabled{true, false, true, true};
    // With nothing highlighted, moving down starts at the first enabled row and moving up at the
    // last.
    EXPECT_EQ(nextMenuRow(std::nullopt, enabled, +1), 0);
    EXPECT_EQ(nextMenuRow(std::nullopt, enabled, -1), 3);
    // From row 0 the disabled row 1 is skipped, giving 2; from the last row, 3, the step wraps to
    // 0.
    EXPECT_EQ(nextMenuRow(0, enabled, +1), 2);
    EXPECT_EQ(nextMenuRow(2, enabled, -1), 0);
    EXPECT_EQ(nextMenuRow(3, enabled, +1), 0);
    // When every row is disabled the search must end with no row instead of circling forever.
    EXPECT_EQ(nextMenuRow(0, {false, false}, +1), std::nullopt);
    // An empty list has no row to wrap to and gives no result.
    EXPECT_EQ(nextMenuRow(std::nullopt, {}, +1), std::nullopt);
}

TEST(MenuListTest, RowsDismissThenActUnlessKeptOpen)
{
    QuorMenuList list;
    QStringList calls;
    // Dismissal and the row actions write to the same list, which makes their relative order
    // visible.
    list.setDismiss([&] { calls << QStringLiteral("dismiss"); });
    auto* closes = list.addItem(row(QStringLiteral("Открыть")), [&] { calls << QStringLiteral("open"); });
    list.addDivider();
    auto* keeps = list.addItem(row(QStringLiteral("Слой"), true), [&] { calls << QStringLiteral("layer"); });
    auto* off = list.addItem(row(QStringLiteral("Выключено")), [&] { calls << QStringLiteral("off"); });
    off->setEnabled(false);
    closes->trigger();
    keeps->trigger();
    off->trigger();
    // The first row dismisses and then acts, the kept-open row only acts, and the disabled one
    // adds nothing.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("open"), QStringLiteral("layer")}));
    EXPECT_EQ(list.items().size(), 3); // the divider is not a row
}

TEST(MenuListTest, TrailingWidgetSitsAtTheEndAndWidensTheRow)
{
    QuorMenuList list;
    auto* badge = new QWidget;
    badge->setFixedSize(40, 16);
    QuorMenuItem::Options options = row(QStringLiteral("Серия"));
    options.trailingWidget = badge;
    auto* item = list.addItem(options, {});
    // The same title without a badge gives the base width, so the check does not depend on the
    // font.
    const int plain = QuorMenuItem(row(QStringLiteral("Серия")), {}).sizeHint().width();
    EXPECT_EQ(item->sizeHint().width(), plain + 40);
    list.show();
    // The size is set by hand so that the badge position below can be worked out exactly.
    item->resize(200, 34);
    EXPECT_EQ(badge->parentWidget(), item);
    // The badge ends 10 pixels from the right edge, so x = 200 - 10 - 40 = 150; it is centred
    // vertically, so y = (34 - 16) / 2 = 9.
    EXPECT_EQ(badge->geometry(), QRect(200 - 10 - 40, 9, 40, 16));
}

TEST(MenuListTest, RowWithoutHostOnlyActs)
{
    QuorMenuList list;
    int ran = 0;
    // No dismiss callback was set, and the row must run its action all the same.
    list.addItem(row(QStringLiteral("Один")), [&] { ++ran; })->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(list.hasDismiss());
}

TEST(MenuListTest, KeyboardWalksAndPresses)
{
    QuorMenuList list;
    QStringList calls;
    list.setDismiss([&] { calls << QStringLiteral("dismiss"); });
    list.addItem(row(QStringLiteral("А")), [&] { calls << QStringLiteral("a"); });
    list.addItem(row(QStringLiteral("Б")), [&] { calls << QStringLiteral("b"); })->setEnabled(false);
    list.addItem(row(QStringLiteral("В")), [&] { calls << QStringLiteral("c"); });
    // The first press highlights row 0; the second passes the disabled row 1 and lands on row 2.
    key(list, Qt::Key_Down);
    key(list, Qt::Key_Down);
    EXPECT_EQ(list.highlightedRow(), 2);
    EXPECT_TRUE(list.items()[2]->highlighted());
    // Return acts on the highlighted row in the same way as trigger(): dismiss first, then the
    // action.
    key(list, Qt::Key_Return);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("c")}));
    calls.clear();
    key(list, Qt::Key_Escape);
    // Escape only dismisses; the row still highlighted must not run.
    EXPECT_EQ(calls, QStringList{QStringLiteral("dismiss")});
}

TEST(MenuListTest, WidthAndDisabledLook)
{
    QuorMenuList natural;
    natural.addItem(row(QStringLiteral("Да")), {});
    // A short title does not shrink the list below 168.
    EXPECT_EQ(natural.sizeHint().width(), 168);
    // A width given to the constructor wins over the content, however long the title.
    QuorMenuList fixed(216.0);
    fixed.addItem(row(QString(QStringLiteral("Очень длинный пункт меню ")).repeated(4)), {});
    EXPECT_EQ(fixed.sizeHint().width(), 216);
    QuorMenuList wide;
    wide.addItem(row(QString(QStringLiteral("Очень длинный пункт меню ")).repeated(2)), {});
    EXPECT_GT(wide.sizeHint().width(), 168); // long titles widen a list without a width
}

// A host with empty painting, since the test looks only at the open state, the rows and the
// tooltip. The inherited constructors keep the base's arguments.
class TestHost : public QuorMenuHost {
public:
    using QuorMenuHost::QuorMenuHost;

protected:
    void paintHostFace(QPainter&, bool) override {}
};

TEST(MenuHostTest, OpenCloseAndTooltip)
{
    int built = 0;
    // The builder counts its calls, which shows that rows are made on opening and not when the
    // host is constructed.
    TestHost host(ArrowEdge::bottom, QStringLiteral("Вид"), std::nullopt, [&](QuorMenuList& list) {
        ++built;
        list.addItem(row(QStringLiteral("Сверху")), {});
    });
    host.resize(40, 30);
    auto* tooltip = hoverTooltip(&host, QStringLiteral("Вид"));
    EXPECT_EQ(tooltip->text(), QStringLiteral("Вид"));
    host.setOpen(true);
    // The list is used through this pointer below, so a missing one must stop the test.
    ASSERT_TRUE(host.openList());
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(tooltip->text().isEmpty()); // no tooltip over an open menu
    // The row has no action of its own; triggering it closes the host through the dismissal alone,
    // and the tooltip text comes back.
    host.openList()->items().first()->trigger();
    EXPECT_FALSE(host.isOpen());
    EXPECT_EQ(tooltip->text(), QStringLiteral("Вид"));
    host.setOpen(true);
    EXPECT_EQ(built, 2); // rows are built afresh each time
    host.setOpen(false);
}

TEST(PopoverTest, PlacementByEdge)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect anchor(500, 100, 40, 30);
    const QSize size(200, 100);
    auto below = placePopover(anchor, size, ArrowEdge::bottom, screen);
    // The anchor's centre is x = 520, so a width of 200 starts at 420. The anchor ends at y = 130,
    // and a gap of 2 gives 132.
    EXPECT_EQ(below.topLeft, QPoint(420, 132));
    EXPECT_DOUBLE_EQ(below.arrowOffset, 100);
    // Above the anchor the top would be 100 - 2 - 100 = -2, so it is moved to the 8 pixel screen
    // margin.
    EXPECT_EQ(placePopover(anchor, size, ArrowEdge::top, screen).topLeft.y(), 8); // clamped inside
    // Beside the anchor: 500 + 40 + 2 = 542.
    EXPECT_EQ(placePopover(anchor, size, ArrowEdge::trailing, screen).topLeft.x(), 542);
    // Near the right edge: kept 8 pt inside; the arrow follows the anchor but stays
    // clear of the rounded corner.
    auto clamped = placePopover(QRect(960, 100, 30, 30), size, ArrowEdge::bottom, screen);
    // The limit is 1000 - 8 - 200 = 792.
    EXPECT_EQ(clamped.topLeft.x(), 792);
    // The anchor's centre, 975, would put the arrow at 975 - 792 = 183, so it is held at 180.
    EXPECT_DOUBLE_EQ(clamped.arrowOffset, 200 - 12 - 8);
    auto nearer = placePopover(QRect(900, 100, 30, 30), size, ArrowEdge::bottom, screen);
    // Here the centre is 915 and the offset 123, which needs no limit.
    EXPECT_DOUBLE_EQ(nearer.arrowOffset, 915 - 792);
}

// A popover whose content grows while it shows (the send panel once a code is accepted)
// stays where it was while it fits, and moves up rather than hide its buttons below the
// bottom of a short screen.
TEST(PopoverTest, APopoverThatGrowsStaysOnTheScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect anchor(500, 700, 40, 30);
    const auto placed = placePopover(anchor, QSize(200, 100), ArrowEdge::trailing, screen);
    // The popover is centred on y = 715: 715 - 50 = 665.
    EXPECT_EQ(placed.topLeft, QPoint(542, 665));
    // At a height of 110 it would end at 665 + 110 = 775, still within the limit of 792, so it
    // must not move, not even to centre itself again.
    const auto fits = keepPopoverInside(anchor, placed.topLeft, QSize(200, 110), ArrowEdge::trailing, screen);
    EXPECT_EQ(fits.topLeft, placed.topLeft);
    // At 180 it would end at 845, past 792, so its top moves up to 612.
    const auto grown = keepPopoverInside(anchor, placed.topLeft, QSize(200, 180), ArrowEdge::trailing, screen);
    EXPECT_EQ(grown.topLeft, QPoint(542, 800 - 8 - 180));
    EXPECT_DOUBLE_EQ(grown.arrowOffset, 715 - 612); // still at the anchor

    auto* content = new QWidget;
    content->setFixedSize(200, 100);
    QuorPopover popover(content, ArrowEdge::trailing);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The anchor sits close to the bottom of the real screen, so content 300 high cannot stay
    // centred on it.
    popover.showAt(QRect(available.left() + 100, available.bottom() - 60, 40, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return popover.isVisible(); }, 5000));
    content->setFixedSize(200, 300);
    // Checks the grown height together with both screen margins; height alone could be right
    // before the popover has moved.
    const auto inside = [&] {
        return popover.height() >= 300 && popover.geometry().bottom() <= available.bottom() - 8 &&
               popover.geometry().top() >= available.top() + 8;
    };
    // The new size takes effect through events, so the condition is polled instead of checked
    // once.
    EXPECT_TRUE(QTest::qWaitFor(inside, 5000)) << popover.geometry().top() << " " << popover.geometry().bottom()
                                                << " on a screen to " << available.bottom();
}

TEST(PopTransitionTest, Phases)
{
    // The first argument says whether the widget is shown, the second whether motion is reduced.
    // Hidden means slightly smaller and fully transparent.
    EXPECT_DOUBLE_EQ(QuorPopPhase::at(false, false).scale, 0.96);
    EXPECT_DOUBLE_EQ(QuorPopPhase::at(false, false).opacity, 0);
    EXPECT_DOUBLE_EQ(QuorPopPhase::at(false, true).scale, 1); // reduced motion: only the fade
    EXPECT_DOUBLE_EQ(QuorPopPhase::at(true, false).scale, 1);
    EXPECT_DOUBLE_EQ(QuorPopPhase::at(true, true).opacity, 1);
}

TEST(PopTransitionTest, APopFollowsTheLayoutWhenARowAboveItGrowsMeanwhile)
{
    // A message pops in under a row that grows in the same turn (a tooth chosen: the notes
    // row takes its field, the message says something about the tooth). The pop must end
    // where the layout puts the message now, under the row, not on the frame it had.
    QWidget stack;
    auto* layout = new QVBoxLayout(&stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Top alignment keeps the two widgets together instead of spreading them over the 400 pixel
    // height.
    layout->setAlignment(Qt::AlignTop);
    auto* row = new QWidget(&stack);
    row->setFixedSize(300, 40);
    auto* message = new QWidget(&stack);
    message->setFixedSize(300, 30);
    layout->addWidget(row);
    layout->addWidget(message);
    // A hidden widget takes no space in the layout, so the message gets a place only when it is
    // shown.
    message->hide();
    stack.resize(300, 400);
    stack.show();
    QCoreApplication::processEvents();

    message->setVisible(true);
    // Forces the layout now, so the pop starts from the message's place under the short row, y =
    // 40 + 8 = 48. Without it popIn could start from an outdated frame.
    layout->activate();
    popIn(message, QPointF(0.5, 0));
    row->setFixedSize(300, 120); // the row grows while the message pops
    QElapsedTimer clock;
    clock.start();
    // The animation needs real time and a running event loop; a plain sleep would not let it
    // advance.
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // bottom() is the last row of pixels, 119, hence the + 1; with the spacing of 8 the message
    // ends at y = 128.
    EXPECT_EQ(message->y(), row->geometry().bottom() + 1 + 8) << "under the grown row";
    EXPECT_EQ(message->size(), QSize(300, 30)) << "grown to its full size";
    EXPECT_FALSE(message->geometry().intersects(row->geometry()));
}

TEST(PopTransitionTest, AFixedSizePanelPopsInOnItsOwnFrame)
{
    // A side panel of fixed width placed by hand against the right edge (the ceph points
    // panel). Its size cannot follow the pop's scale; the pop must not take the frame the
    // widget's limits gave it for a move by someone else and walk it off the screen.
    struct Case {
        QPointF anchor;
        bool fixedHeight;
    };
    // The anchors cover a right corner, the centre and a left corner, with the height both free
    // and fixed.
    for (const Case c : {Case{{1, 0}, false}, Case{{1, 0}, true}, Case{{0.5, 0.5}, true}, Case{{0, 0}, false}}) {
        QWidget screen;
        screen.resize(1200, 800);
        auto* panel = new QWidget(&screen);
        panel->setFixedWidth(250);
        if (c.fixedHeight)
            panel->setFixedHeight(460);
        // The frame ends at 939 + 250 = 1189, so drift to the right would soon leave the 1200
        // pixel parent.
        const QRect frame(939, 60, 250, 460);
        panel->setGeometry(frame);
        panel->hide();
        screen.show();
        QCoreApplication::processEvents();

        popIn(panel, c.anchor);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // At a scale of 0.96 the width would be 240, which the fixed width of 250 refuses; the
        // final frame must still be the original one.
        EXPECT_EQ(panel->geometry(), frame) << "anchor " << c.anchor.x() << "," << c.anchor.y();
        // An effect still attached would mean the pop had not cleaned up after itself.
        EXPECT_EQ(panel->graphicsEffect(), nullptr) << "the pop ended";
    }
}

TEST(AppMenuTest, EntriesSummaryAndPick)
{
    EXPECT_EQ(appMenuSummary(allAppMenuItems()), QStringLiteral("Настройки, инструкция"));
    EXPECT_EQ(appMenuSummary({}), QString());
    EXPECT_EQ(appMenuEntry(QuorAppMenuItem::settings).trailing, QStringLiteral("Ctrl+,"));
    EXPECT_EQ(appMenuEntry(QuorAppMenuItem::guide).rawValue, QStringLiteral("guide"));

    QuorAppMenuButton button;
    QStringList order;
    // The handler notes whether the menu is still open at the moment the signal arrives, which a
    // later check could not tell.
    QObject::connect(&button, &QuorAppMenuButton::guideRequested,
                     [&] { order << (button.isOpen() ? QStringLiteral("guide while open") : QStringLiteral("guide")); });
    button.setOpen(true);
    ASSERT_TRUE(button.openList());
    ASSERT_EQ(button.openList()->items().size(), 2);
    // Row 1 is the guide, after the settings.
    button.openList()->items().at(1)->trigger();
    EXPECT_EQ(order, QStringList{QStringLiteral("guide")}); // closed before the guide opens
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Меню Quor"));
}

TEST(AppMenuTest, StateRules)
{
    AppMenuButtonState state;
    EXPECT_EQ(state.ringColour().rgba(), Palette::quorStroke().rgba());
    state.hover = true;
    EXPECT_EQ(state.ringColour().rgba(), Palette::white(0.34).rgba());
    state.open = true; // accent whenever open, even under the pointer
    // hover is still true here, so this shows that open takes priority over it.
    EXPECT_EQ(state.ringColour().rgba(), Palette::withOpacity(Palette::quorAccent(), 0.8).rgba());
    EXPECT_TRUE(state.tooltipText().isEmpty());

    // Only the third flag is set, the pending hint, which is enough for the beacon but not for the
    // bubble.
    AppMenuButtonState hint{false, false, true, false};
    EXPECT_TRUE(hint.showsBeacon());
    EXPECT_FALSE(hint.showsBubble()); // not before the delay
    EXPECT_EQ(hint.tooltipText(), QStringLiteral("Настройки, инструкция"));
    hint.bubbleReady = true;
    EXPECT_TRUE(hint.showsBubble());
    // The bubble replaces the tooltip, so the two never appear together in this state.
    EXPECT_TRUE(hint.tooltipText().isEmpty());
    hint.open = true;
    EXPECT_FALSE(hint.showsBubble());
    hint.hintPending = false;
    // The beacon lasts as long as the hint is pending, even with the menu open, and ends with it.
    EXPECT_FALSE(hint.showsBeacon());
}

} // namespace
} // namespace quor::ui
