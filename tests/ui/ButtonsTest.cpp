// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Accessibility.h"
#include "ui/Palette.h"
#include "ui/PressScale.h"
#include "ui/QuorButton.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quor::ui {
namespace {

void click(QWidget& widget, QPointF at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

TEST(QuorButtonTest, LookByKindAndState)
{
    struct Case {
        QuorButtonKind kind;
        bool enabled, busy;
        double hover;
        QColor foreground, fill, border;
        double opacity, lift;
    };
    const QColor clear = Qt::transparent;
    const Case cases[] = {
        {QuorButtonKind::primary, true, false, 0, Palette::quorInkOnAccent(), Palette::quorAccent(), clear, 1, 0},
        {QuorButtonKind::primary, true, false, 1, Palette::quorInkOnAccent(), Palette::quorAccent(), clear, 1, 1},
        {QuorButtonKind::ghost, true, false, 0, Palette::quorText(), Palette::quorFill(), Palette::quorStroke(), 1, 0},
        {QuorButtonKind::danger, true, false, 0, Palette::quorDanger(), clear,
         Palette::withOpacity(Palette::quorDanger(), 0.7), 1, 0},
        // Disabled: dimmed and never lifted, unless busy, which keeps it opaque.
        {QuorButtonKind::ghost, false, false, 1, Palette::quorText(), Palette::quorFill(), Palette::quorStroke(), 0.45, 0},
        {QuorButtonKind::primary, false, true, 1, Palette::quorInkOnAccent(), Palette::quorAccent(), clear, 1, 0},
    };
    for (const auto& c : cases) {
        const auto look = quorButtonLook(c.kind, c.enabled, c.busy, c.hover);
        EXPECT_EQ(look.foreground.rgba(), c.foreground.rgba());
        EXPECT_EQ(look.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(look.border.rgba(), c.border.rgba());
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity);
        EXPECT_DOUBLE_EQ(look.lift, c.lift);
    }
}

TEST(QuorButtonTest, SizesFollowCompactAndPadding)
{
    QuorButton regular(QStringLiteral("Готово"), QuorButtonKind::primary);
    QuorButton compact(QStringLiteral("Готово"), QuorButtonKind::primary);
    compact.setCompact(true);
    EXPECT_EQ(regular.sizeHint().height(), 36);
    EXPECT_EQ(compact.sizeHint().height(), 30);
    // Same title: the regular one is wider by the larger padding (2 x 6) and font.
    EXPECT_GT(regular.sizeHint().width(), compact.sizeHint().width() + 12);
    // Busy without an icon does not change the size: the spinner sits in the padding.
    const QSize before = regular.sizeHint();
    regular.setBusy(true);
    EXPECT_EQ(regular.sizeHint(), before);
}

TEST(QuorButtonTest, BusyStillClicksDisabledDoesNot)
{
    QuorButton button(QStringLiteral("Сохранить"));
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QuorControl::clicked);
    button.setBusy(true);
    click(button, QPointF(10, 10));
    EXPECT_EQ(clicks.count(), 1);
    button.setEnabled(false);
    click(button, QPointF(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(QuorButtonTest, ReleaseOutsideDoesNotClick)
{
    QuorButton button(QStringLiteral("Сохранить"));
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QuorControl::clicked);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(500, 5), QPointF(500, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks.count(), 0);
}

TEST(QuorButtonTest, PrimaryPaintsAccentCapsule)
{
    QuorButton button(QStringLiteral("Далее"), QuorButtonKind::primary);
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Near the left end, inside the capsule but away from the text.
    const QColor pixel = image.pixelColor(12, image.height() / 2);
    EXPECT_NEAR(pixel.red(), 79, 2);
    EXPECT_NEAR(pixel.green(), 156, 2);
    EXPECT_NEAR(pixel.blue(), 255, 2);
    // The corner is outside the capsule.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(PressScaleTest, ShrinksOrDims)
{
    const auto pressed = PressScale::at(1, false);
    EXPECT_DOUBLE_EQ(pressed.scale, 0.96);
    EXPECT_DOUBLE_EQ(pressed.opacity, 1);
    const auto reduced = PressScale::at(1, true);
    EXPECT_DOUBLE_EQ(reduced.scale, 1);
    EXPECT_DOUBLE_EQ(reduced.opacity, 0.7);
    EXPECT_EQ(PressScale::curve(true).kind, Curve::Kind::bezier);
    EXPECT_DOUBLE_EQ(PressScale::curve(true).durationS, 0.16);
    EXPECT_EQ(PressScale::curve(false).kind, Curve::Kind::spring);
}

} // namespace
} // namespace quor::ui
