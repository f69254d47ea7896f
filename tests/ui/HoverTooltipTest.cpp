// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/HoverTooltip.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace quor::ui {
namespace {

TEST(HoverTooltipTest, InitialDelayFromTheStoredValue)
{
    const std::pair<QVariant, double> cases[] = {
        {QVariant(), 1.5},                        // unset
        {QVariant(300), 0.3},                     // milliseconds
        {QVariant(QStringLiteral("300")), 0.3},   // as an INI file gives it back
        {QVariant(-5), 0.0},                      // negative: at once
        {QVariant(QStringLiteral("soon")), 1.5},  // not a number: ignored
    };
    for (const auto& [stored, seconds] : cases)
        EXPECT_DOUBLE_EQ(initialTooltipDelay(stored), seconds) << stored.toString().toStdString();
}

TEST(HoverTooltipTest, WarmPeriodCapsTheWait)
{
    EXPECT_DOUBLE_EQ(tooltipWait(1.5, std::nullopt, 10), 1.5);
    EXPECT_DOUBLE_EQ(tooltipWait(1.5, 9.7, 10), 0.5);  // 0.3 s after a close
    EXPECT_DOUBLE_EQ(tooltipWait(0.2, 9.7, 10), 0.2);  // a shorter delay stays
    EXPECT_DOUBLE_EQ(tooltipWait(1.5, 9.5, 10), 1.5);  // exactly 0.5 s: over
    EXPECT_DOUBLE_EQ(tooltipWait(1.5, 11.0, 10), 1.5); // a close "in the future"
}

TEST(HoverTooltipTest, Placement)
{
    const QRectF screen(0, 0, 1000, 800);
    const QSizeF size(100, 24);
    struct Case {
        QRectF control;
        bool preferAbove;
        bool above;
    };
    const Case cases[] = {
        {{400, 300, 40, 30}, false, false}, // room everywhere: below
        {{400, 300, 40, 30}, true, true},   // preferred above with room
        {{400, 760, 40, 30}, false, true},  // 10 pt from the bottom: above
        {{400, 10, 40, 30}, true, false},   // no room above, room below
        {{400, 10, 40, 770}, true, true},   // room in neither place, preferred above
        {{400, 10, 40, 770}, false, false}, // room in neither place: below
    };
    for (const auto& c : cases) {
        const auto place = placeTooltip(c.control, size, screen, c.preferAbove);
        EXPECT_EQ(place.above, c.above) << c.control.y() << " " << c.preferAbove;
        EXPECT_DOUBLE_EQ(place.topLeft.y(), c.above ? c.control.top() - 6 - 24 : c.control.bottom() + 6);
    }
    // Centred on the control, then kept 8 pt inside the edges.
    EXPECT_DOUBLE_EQ(placeTooltip({400, 300, 40, 30}, size, screen, false).topLeft.x(), 370);
    EXPECT_DOUBLE_EQ(placeTooltip({3, 300, 20, 30}, size, screen, false).topLeft.x(), 8);
    EXPECT_DOUBLE_EQ(placeTooltip({990, 300, 10, 30}, size, screen, false).topLeft.x(), 892);
    // A screen narrower than the tooltip: the left margin wins.
    EXPECT_DOUBLE_EQ(placeTooltip({0, 300, 10, 30}, size, QRectF(0, 0, 50, 800), false).topLeft.x(), 8);
}

TEST(HoverTooltipTest, PresenterClosesAndReplaces)
{
    auto& presenter = HoverTooltipPresenter::shared();
    double clock = 100;
    presenter.setClock([&clock] { return clock; });
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    int firstDismissed = 0;
    presenter.show(first, QStringLiteral("Линейка"), false, QRectF(100, 100, 40, 30), false,
                   [&] { ++firstDismissed; });
    ASSERT_EQ(presenter.currentId(), first);
    const auto closedBefore = presenter.lastClosedAt();
    // Another control's tooltip replaces it: the first learns, the close time stays.
    presenter.show(second, QStringLiteral("Угол"), false, QRectF(200, 100, 40, 30), false, [] {});
    EXPECT_EQ(firstDismissed, 1);
    EXPECT_EQ(presenter.lastClosedAt(), closedBefore);
    // Hiding for a control that is not shown does nothing.
    presenter.hide(first);
    EXPECT_EQ(presenter.currentId(), second);
    clock = 105;
    presenter.hide(second);
    EXPECT_FALSE(presenter.currentId());
    EXPECT_EQ(presenter.lastClosedAt(), 105);
    // A dismissal counts even with nothing shown.
    const int before = presenter.dismissals();
    presenter.dismissCurrent();
    EXPECT_EQ(presenter.dismissals(), before + 1);
    // An empty text shows nothing.
    presenter.show(first, QString(), false, QRectF(0, 0, 10, 10), false, [] {});
    EXPECT_FALSE(presenter.currentId());
    presenter.setClock({});
}

TEST(HoverTooltipTest, AClickOnTheControlThatTakesItClosesTheTooltip)
{
    // A button takes the press, so the press never reaches its window: the button's own
    // tooltip stayed on screen after the click and covered what the click showed.
    auto& presenter = HoverTooltipPresenter::shared();
    presenter.installObservers();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Авторазметка канала"), &window);
    layout->addWidget(button);
    window.show();
    QCoreApplication::processEvents();
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicked] { ++clicked; });
    for (const auto wheel : {false, true}) {
        presenter.show(QUuid::createUuid(), QStringLiteral("Построить канал"), false,
                       QRectF(button->mapToGlobal(QPoint()), button->size()), false, [] {});
        ASSERT_TRUE(presenter.currentId());
        const int before = presenter.dismissals();
        if (wheel) {
            QWheelEvent scroll(QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(button, &scroll);
        } else {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        EXPECT_FALSE(presenter.currentId()) << wheel;
        EXPECT_GT(presenter.dismissals(), before) << wheel;
    }
    EXPECT_EQ(clicked, 1);
}

TEST(HoverTooltipTest, PanelWrapsLongTextAndFitsShortText)
{
    HoverTooltipPanel panel;
    panel.setText(QStringLiteral("Линейка"));
    const QSize narrow = panel.fittingSize();
    EXPECT_LT(narrow.width(), 120);
    panel.setText(QString(QStringLiteral("Очень длинная подсказка ")).repeated(6));
    const QSize wide = panel.fittingSize();
    EXPECT_LE(wide.width(), 320 + 16);
    EXPECT_GT(wide.height(), narrow.height() * 2 - 8);
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

} // namespace
} // namespace quor::ui
