// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"

#include <QtGui/QAccessible>

#include <QtGui/QMouseEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::ui {
namespace {

// The tests drive a segmented picker and a slider directly, by method calls, synthetic mouse
// events and the accessibility interface, and compare the resulting values and signals. Picker
// tests separate the index that is pressed from the option value that is stored: values 1, 2, 3
// sit at indices 0, 1, 2. The slider's arithmetic is checked first on the plain SliderModel, then
// through the widget, where a press, moves and a release must come in that order to form one drag.
QuorSegmented makePicker(QVariant selection)
{
    return QuorSegmented({{QStringLiteral("1×1"), 1}, {QStringLiteral("2×2"), 2}, {QStringLiteral("3D"), 3}},
                         std::move(selection));
}

TEST(SegmentedTest, PressRules)
{
    // Value 2 sits at index 1, which is why pressing segment 1 below counts as pressing the
    // current selection.
    auto picker = makePicker(2);
    QStringList order;
    QObject::connect(&picker, &QuorSegmented::selectionChanged, [&](const QVariant& v) {
        order << QStringLiteral("write ") + v.toString();
    });
    QObject::connect(&picker, &QuorSegmented::changed, [&] {
        // The change action sees the new value already written.
        order << QStringLiteral("changed ") + picker.selection().toString();
    });
    picker.pressSegment(1); // the selected one: nothing
    EXPECT_TRUE(order.isEmpty());
    picker.pressSegment(0);
    EXPECT_EQ(order, (QStringList{QStringLiteral("write 1"), QStringLiteral("changed 1")}));
    // From outside: redraws without the change action.
    order.clear();
    // Setting the value from code emits neither signal, so a caller can mirror outside state
    // without triggering its own handlers.
    picker.setSelection(3);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(picker.selection(), 3);
}

TEST(SegmentedTest, UnknownSelectionAndHelp)
{
    // 42 matches no option, so no segment counts as already selected and a press on any of them is
    // a change.
    auto picker = makePicker(42);
    QSignalSpy changes(&picker, &QuorSegmented::changed);
    picker.pressSegment(2);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(picker.selection(), 3);
    // Help entries are keyed by the text of the option's value, not by index: "1" finds the option
    // at index 0.
    picker.setOptionHelp({{QStringLiteral("1"), QStringLiteral("Одна панель")}});
    EXPECT_EQ(picker.helpFor(0), QStringLiteral("Одна панель"));
    EXPECT_EQ(picker.helpFor(1), QStringLiteral("2×2")); // no entry: its title
}

TEST(SegmentedTest, ClickOnSegmentAndWidth)
{
    auto picker = makePicker(1);
    picker.resize(picker.sizeHint());
    // segmentRect is in widget coordinates, so its centre can serve as the event position once the
    // widget has its size.
    const QPointF middle = picker.segmentRect(1).center();
    QMouseEvent press(QEvent::MouseButtonPress, middle, middle, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&picker, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, middle, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&picker, &release);
    EXPECT_EQ(picker.selection(), 2);
    EXPECT_EQ(picker.sizeHint().height(), 26 + 8);
    QuorSegmented empty({}, QVariant());
    EXPECT_EQ(empty.sizeHint(), QSize(8, 34)); // only the padded track
    // With fill, the segments share a wide width.
    QuorSegmentedStyle style;
    style.fill = true;
    QuorSegmented filled({{QStringLiteral("А"), 1}, {QStringLiteral("Б"), 2}}, 1, style);
    filled.resize(400, 34);
    // 400 - 8 - 2 leaves 390 for two segments, 195 each; the 8 is the width an empty track reports
    // above.
    EXPECT_NEAR(filled.segmentRect(0).width(), (400 - 8 - 2) / 2.0, 1e-9);
}

TEST(SliderModelTest, Geometry)
{
    const SliderModel symmetric{-1, 1};
    // The range maps onto the full width: 0 is halfway through -1...1, so it lands at 100 of 200.
    EXPECT_DOUBLE_EQ(symmetric.thumbX(0, 200), 100);
    ASSERT_TRUE(symmetric.zeroMarkX(200));
    EXPECT_DOUBLE_EQ(*symmetric.zeroMarkX(200) + 1, 100); // centred under the thumb
    // A zero mark needs zero strictly inside the range; with zero at either end there is none.
    EXPECT_FALSE((SliderModel{0, 1}.zeroMarkX(200)));
    EXPECT_FALSE((SliderModel{-2, 0}.zeroMarkX(200)));
    EXPECT_FALSE((SliderModel{0, 2}.zeroMarkX(200)));
    EXPECT_DOUBLE_EQ((SliderModel{0, 1}.thumbX(1.5, 200)), 200); // drawn clamped
    // Equal bounds give a tiny positive span instead of zero, so a division by it stays finite.
    EXPECT_DOUBLE_EQ((SliderModel{1, 1}.span()), 1e-9);
}

TEST(SliderModelTest, AccessibleValuesAndSteps)
{
    const SliderModel unit{0, 1};
    // Percentages are cut toward zero, not rounded: 0.499 gives 49% and -0.127 gives -12%. A small
    // negative loses its sign, values past the range are not clamped, and non-finite ones become a
    // dash.
    const std::pair<double, const char*> values[] = {
        {0.5, "50%"}, {1.5, "150%"}, {0.499, "49%"}, {-0.005, "0%"}, {-0.127, "-12%"},
        {std::numeric_limits<double>::quiet_NaN(), "—"}, {std::numeric_limits<double>::infinity(), "—"},
    };
    for (const auto& [value, text] : values)
        EXPECT_EQ(unit.accessibleValue(value), QString::fromUtf8(text)) << value;
    // A step is 0.05 here and the result is clamped: 0.97 + 0.05 stops at 1, and 0.02 - 0.05 stops
    // at 0.
    EXPECT_DOUBLE_EQ(unit.stepped(0.97, true), 1.0);
    EXPECT_DOUBLE_EQ(unit.stepped(0.02, false), 0.0);
    EXPECT_NEAR(unit.stepped(0.5, true), 0.55, 1e-12);
}

TEST(SliderTest, DragWithGrabOffset)
{
    QuorSlider slider(0, 1, 0.5, nullptr);
    slider.resize(200, 16);
    QSignalSpy begins(&slider, &QuorSlider::begin);
    QSignalSpy edits(&slider, &QuorSlider::editingChanged);
    // The release reports no buttons held, because Qt's buttons state describes the moment after
    // the event.
    auto send = [&](QEvent::Type type, double x) {
        QMouseEvent event(type, QPointF(x, 8), QPointF(x, 8), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&slider, &event);
    };
    // Pressed 5 pt right of the thumb centre (100): no jump, then a 10 pt move.
    send(QEvent::MouseButtonPress, 105);
    EXPECT_DOUBLE_EQ(slider.value(), 0.5);
    send(QEvent::MouseMove, 115);
    // The 5 pt grab offset is kept: pointer 115 puts the centre at 110, and 110 / 200 is 0.55.
    EXPECT_NEAR(slider.value(), 0.55, 1e-12);
    send(QEvent::MouseMove, 500); // beyond the end: exactly the upper bound
    EXPECT_DOUBLE_EQ(slider.value(), 1.0);
    send(QEvent::MouseButtonRelease, 500);
    EXPECT_EQ(begins.count(), 1);
    // Four mouse events give four notifications; the first carries true and the last false, which
    // marks the end of the edit.
    ASSERT_EQ(edits.count(), 4);
    EXPECT_TRUE(edits.at(0).at(0).toBool());
    EXPECT_FALSE(edits.last().at(0).toBool());
    // Pressed 20 pt away from the thumb: the thumb jumps under the pointer.
    send(QEvent::MouseButtonPress, 60);
    // 60 / 200 is 0.3, with no grab offset kept, so the next move to -40 clamps to the lower
    // bound.
    EXPECT_DOUBLE_EQ(slider.value(), 0.3);
    send(QEvent::MouseMove, -40);
    EXPECT_DOUBLE_EQ(slider.value(), 0.0);
    send(QEvent::MouseButtonRelease, -40);
    EXPECT_EQ(begins.count(), 2);
}

TEST(SliderTest, AssistiveTechnologyReadsTheValueAndStepsIt)
{
    QuorSlider slider(0, 1, 0.5, nullptr);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&slider);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->role(), QAccessible::Slider);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("50%"));
    EXPECT_TRUE(a11y->text(QAccessible::Description).isEmpty()) << "the value is not a description";
    QAccessibleValueInterface* value = a11y->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), 1.0);
    // The accessible action takes the same 0.05 step as the model, and the spoken text follows the
    // new value.
    a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_NEAR(slider.value(), 0.55, 1e-12);
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("55%"));
}

TEST(SliderTest, AdjustCallsBeginThenEnds)
{
    QuorSlider slider(0, 1, 0.97, nullptr);
    QStringList calls;
    QObject::connect(&slider, &QuorSlider::begin, [&] { calls << QStringLiteral("begin"); });
    QObject::connect(&slider, &QuorSlider::editingChanged, [&](bool on) { calls << QString::number(on); });
    slider.adjust(true);
    EXPECT_DOUBLE_EQ(slider.value(), 1.0);
    // A single adjustment announces begin and then just the closing false ("0"); unlike a drag, it
    // sends no true first.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("begin"), QStringLiteral("0")}));
}

} // namespace
} // namespace quor::ui
