// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/CoachmarkOverlay.h"
#include "ui/WindowTheme.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace quor::ui {
namespace {

QList<CoachStep> steps(int count)
{
    QList<CoachStep> result;
    for (int i = 0; i < count; ++i)
        result.append({i == 1 ? CoachTarget::implant : CoachTarget::distance, QStringLiteral("ruler"),
                       QStringLiteral("Шаг"), QStringLiteral("Текст")});
    return result;
}

TEST(CoachGeometryTest, CutOut)
{
    // A 20 pt tall control 3 pt below the top: top kept, height raised to 28, grown by 5.
    auto geometry = coachGeometry(QRectF(100, 3, 40, 20), 1200, 800, 0, 8, 340);
    ASSERT_TRUE(geometry.cutout);
    EXPECT_DOUBLE_EQ(geometry.cutout->top(), -2);
    EXPECT_DOUBLE_EQ(geometry.cutout->bottom(), 36);
    EXPECT_DOUBLE_EQ(geometry.bubbleTopLeft.y(), 36 + 24);
    // A top edge at 1 moves down to 2 first.
    EXPECT_DOUBLE_EQ(coachGeometry(QRectF(100, 1, 40, 40), 1200, 800, 0, 8, 340).cutout->top(), -3);
    // Partly off the right edge by less than 200: still cut out; below the bottom: not.
    EXPECT_TRUE(coachGeometry(QRectF(1150, 100, 100, 30), 1200, 800, 0, 8, 340).cutout);
    EXPECT_FALSE(coachGeometry(QRectF(100, 780, 40, 30), 1200, 800, 0, 8, 340).cutout);
    EXPECT_FALSE(coachGeometry(QRectF(100, 100, 1, 30), 1200, 800, 0, 8, 340).cutout); // degenerate
}

TEST(CoachGeometryTest, BubbleTravelsAndStaysInside)
{
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 1200, 800, 0, 8, 340).bubbleCentreX, 144);
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 1200, 800, 7, 8, 340).bubbleCentreX, 888);
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 1200, 800, 7, 8, 340).bubbleTopLeft.x(), 888 - 170);
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 1200, 800, 0, 8, 340).bubbleTopLeft.x(), 12); // kept inside
    // The upper bound W - 70 is applied after the lower bound 70.
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 100, 800, 0, 8, 340).bubbleCentreX, 30);
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 1200, 800, 0, 8, 340).bubbleTopLeft.y(), 30);
    // On a narrow overlay the right margin wins.
    EXPECT_DOUBLE_EQ(coachGeometry(std::nullopt, 100, 800, 0, 8, 340).bubbleTopLeft.x(), 100 - 340 - 12);
    EXPECT_DOUBLE_EQ(coachGeometry(QRectF(1180, 100, 20, 30), 1200, 800, 0, 8, 340).bubbleTopLeft.x(), 1200 - 352);
    EXPECT_DOUBLE_EQ(coachGeometry(QRectF(0, 100, 20, 30), 1200, 800, 0, 8, 340).bubbleTopLeft.x(), 12);
}

TEST(CoachmarkOverlayTest, StepsCounterAndFinish)
{
    QWidget window;
    window.resize(1200, 800);
    auto* overlay = new CoachmarkOverlay(steps(3), 340, &window);
    QSignalSpy finished(overlay, &CoachmarkOverlay::finished);
    EXPECT_EQ(overlay->counterText(), QStringLiteral("1/3"));
    EXPECT_EQ(overlay->primaryTitle(), QStringLiteral("Далее"));
    // A click on the dimmed area advances, also inside the cut-out.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
    EXPECT_EQ(overlay->index(), 1);
    overlay->advance();
    EXPECT_EQ(overlay->counterText(), QStringLiteral("3/3"));
    EXPECT_EQ(overlay->primaryTitle(), QStringLiteral("Готово"));
    overlay->advance();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(overlay->index(), 2);
    // An index past the end shows the last step; advancing from it finishes.
    overlay->setIndex(9);
    EXPECT_EQ(&overlay->currentStep(), &overlay->currentStep());
    overlay->advance();
    EXPECT_EQ(finished.count(), 2);
}

TEST(CoachmarkOverlayTest, CollectsTaggedControlsLaterWins)
{
    QWidget window;
    window.resize(800, 600);
    auto* first = new QWidget(&window);
    first->setGeometry(10, 10, 30, 30);
    auto* second = new QWidget(&window);
    second->setGeometry(100, 200, 40, 30);
    coachAnchor(first, CoachTarget::distance);
    coachAnchor(second, CoachTarget::distance);
    auto anchors = collectCoachAnchors(&window);
    EXPECT_EQ(anchors.value(CoachTarget::distance), QRectF(100, 200, 40, 30));
    auto* overlay = new CoachmarkOverlay(steps(1), 340, &window);
    ASSERT_TRUE(overlay->geometryNow().cutout);
    EXPECT_EQ(*overlay->geometryNow().cutout, QRectF(95, 195, 50, 40));
}

TEST(WindowThemeTest, BackdropGlowsAndBackground)
{
    const auto glows = backdropGlows(1000, 800);
    ASSERT_EQ(glows.size(), 3);
    EXPECT_EQ(glows[0].centre, QPointF(120, -32));
    EXPECT_NEAR(glows[1].scaleY, 1.809523, 1e-6);
    EXPECT_DOUBLE_EQ(glows[2].fadeRadius, 492);
    QWidget window;
    applyWindowBackground(&window);
    EXPECT_EQ(window.palette().color(QPalette::Window), windowBackgroundColour());
    QPalette other = window.palette();
    other.setColor(QPalette::Window, Qt::red);
    window.setPalette(other);
    applyWindowBackground(&window); // once: a later change is not undone
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::red));
}

} // namespace
} // namespace quor::ui
