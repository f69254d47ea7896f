// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/SliceStepKeys.h"

#include "SyntheticInput.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace quor::ui {
namespace {

// Checks how key presses become slice steps, first as a pure mapping from key and modifiers to +1,
// -1 or 0, then through the monitor handler. The handler is called directly with a hand-built
// input event; it asks a lookup for the pane under the fake pointer and passes the step to the
// sink it gets back. Its return value tells whether the key was consumed.
TEST(SliceStepKeys, OnlyAltAloneWithUpOrDownSteps)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        // 0 means the key is not a step and must be left to others.
        int step;
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::AltModifier, 1},
        {Qt::Key_Down, Qt::AltModifier, -1},
        {Qt::Key_Up, Qt::AltModifier | Qt::KeypadModifier, 1}, // other flags do not count
        {Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Up, Qt::AltModifier | Qt::MetaModifier, 0},
        {Qt::Key_Up, Qt::AltModifier | Qt::ControlModifier, 0},
        {Qt::Key_Up, Qt::MetaModifier, 0},
        {Qt::Key_Up, Qt::NoModifier, 0},
        {Qt::Key_Left, Qt::AltModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliceStepKeys::stepForKey(c.key, c.modifiers), c.step) << c.key << " " << c.modifiers.toInt();
}

class SliceStepMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 300);
        field = new QLineEdit(&window);
        field->setGeometry(200, 0, 100, 30);
        // The window must be shown first: the native handle used by press, the focus and the
        // global pointer mapping depend on it.
        ASSERT_TRUE(test::showActive(window));
        window.setFocus();
        pointer.moveOver(window, {120, 80});
    }

    bool press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        const InputEvent input{InputKind::KeyDown, &event, window.windowHandle(), ModifierState{modifiers}};
        return SliceStepKeys::monitorHandler(input, lookup);
    }

    test::FakePointer pointer;
    QWidget window;
    QLineEdit* field = nullptr;
    QPoint askedAt;
    std::vector<int> steps;
    bool paneThere = true;
    // Stands in for the pane search: it records the point asked about, and an empty sink means no
    // pane qualifies there.
    SliceStepKeys::TargetLookup lookup = [this](QWidget* w, QPoint point) -> SliceStepKeys::StepSink {
        EXPECT_EQ(w, &window);
        askedAt = point;
        if (!paneThere)
            return {};
        return [this](int step) { steps.push_back(step); };
    };
};

TEST_F(SliceStepMonitor, StepsThePaneAtThePointerAndConsumesTheKey)
{
    EXPECT_TRUE(press(Qt::Key_Up, Qt::AltModifier));
    EXPECT_TRUE(press(Qt::Key_Down, Qt::AltModifier));
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
    // The pointer was set in global coordinates, so the handler has to map it back to the window's
    // own.
    EXPECT_EQ(askedAt, QPoint(120, 80));
}

TEST_F(SliceStepMonitor, PassesTheKeyOnWhenTypingOrNoPaneQualifies)
{
    EXPECT_FALSE(press(Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier));
    paneThere = false;
    EXPECT_FALSE(press(Qt::Key_Up, Qt::AltModifier));
    // The pane is restored so that the focused text field is the sole reason left for refusing the
    // key.
    paneThere = true;
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    EXPECT_FALSE(press(Qt::Key_Up, Qt::AltModifier));
    EXPECT_TRUE(steps.empty());
}

} // namespace
} // namespace quor::ui
