// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/PinchCatcher.h"

#include "SyntheticInput.h"

#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace quor::ui {
namespace {

// Routes synthetic pinches and Ctrl wheels to one globally registered catcher and records what it
// receives. The fixture lays an overlay over the catcher, so input that is not taken shows up in
// the overlay's counters instead. Each test sends input to the window and compares the two sides.
// The current catcher is process-wide state: SetUp registers it last, once the window is shown and
// the pointer is placed, and TearDown clears it.
struct Catcher : QWidget, PinchCatcher {
    using QWidget::QWidget;
    struct Pinch {
        double magnification;
        QPointF windowPoint;
    };
    std::vector<Pinch> pinches;
    void handlePinch(double magnification, QPointF windowPoint) override
    {
        pinches.push_back({magnification, windowPoint});
    }
};

/// The view under the pointer: counts the zoom input that reaches it.
struct Overlay : QSlider {
    using QSlider::QSlider;
    int gestures = 0;
    int wheels = 0;
    bool event(QEvent* e) override
    {
        // Counting here, ahead of QSlider's own handling, registers the event whether or not the
        // slider makes use of it.
        if (e->type() == QEvent::NativeGesture)
            ++gestures;
        if (e->type() == QEvent::Wheel)
            ++wheels;
        return QSlider::event(e);
    }
};

class PinchRouting : public ::testing::Test {
protected:
    void SetUp() override
    {
        PinchZoom::install();
        // The modifier state lives in a singleton, so a key left down by an earlier test would
        // otherwise carry over.
        EventMonitors::instance().resetModifiers();
        window.resize(300, 300);
        // A level between window and catcher lets a test hide or fade an ancestor while leaving
        // the overlay, a child of the window, untouched.
        container = new QWidget(&window);
        container->setGeometry(0, 0, 300, 300);
        catcher = new Catcher(container);
        catcher->setGeometry(0, 0, 300, 300);
        overlay = new Overlay(&window); // a control drawn over the pane, under the pointer
        overlay->setGeometry(0, 0, 300, 300);
        ASSERT_TRUE(test::showActive(window));
        pointer.moveOver(window, {40, 60});
        setCurrentPinchCatcher(catcher);
    }
    // Runs before the fixture's window is destroyed, so the catcher is still alive when it stops
    // being the target.
    void TearDown() override { setCurrentPinchCatcher(nullptr); }

    test::FakePointer pointer;
    QWidget window;
    QWidget* container = nullptr;
    Catcher* catcher = nullptr;
    Overlay* overlay = nullptr;
};

TEST_F(PinchRouting, PinchGoesToTheCurrentCatcherWhateverLiesOnTop)
{
    test::sendGesture(window, Qt::ZoomNativeGesture, 0.25);
    ASSERT_EQ(catcher->pinches.size(), 1u);
    EXPECT_DOUBLE_EQ(catcher->pinches[0].magnification, 0.25);
    // The point is where the fixture put the pointer, in the window's coordinates.
    EXPECT_EQ(catcher->pinches[0].windowPoint, QPointF(40, 60));
    EXPECT_EQ(overlay->gestures, 0);
}

TEST_F(PinchRouting, CtrlWheelZoomsLikeAPinch)
{
    // The second list is the angle delta: 120 counts as 0.1 of magnification, so 240 gives 0.2 and
    // -120 gives -0.1.
    test::sendWheel(window, {}, {0, 240}, Qt::ControlModifier);
    test::sendWheel(window, {}, {0, -120}, Qt::ControlModifier);
    ASSERT_EQ(catcher->pinches.size(), 2u);
    EXPECT_DOUBLE_EQ(catcher->pinches[0].magnification, 0.2);
    EXPECT_DOUBLE_EQ(catcher->pinches[1].magnification, -0.1);
    EXPECT_EQ(overlay->wheels, 0);

    // Other wheels are not zoom input.
    test::sendWheel(window, {}, {0, 120}, Qt::NoModifier);
    // Shift next to Ctrl turns the zoom off, so this wheel reaches the overlay like the plain one.
    test::sendWheel(window, {}, {0, 120}, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(catcher->pinches.size(), 2u);
    EXPECT_EQ(overlay->wheels, 2);
}

TEST_F(PinchRouting, PinchPassesOnWhenTheCatcherCannotTakeIt)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> undo;
    };
    // The container owns the effect once it is set, and setting a null effect deletes it. The
    // pointer is therefore valid for a single use, which is enough as its case runs once.
    auto* nearlyClear = new QGraphicsOpacityEffect(container);
    const Case cases[] = {
        {"no catcher", [] { setCurrentPinchCatcher(nullptr); }, [this] { setCurrentPinchCatcher(catcher); }},
        {"catcher hidden", [this] { catcher->hide(); }, [this] { catcher->show(); }},
        {"ancestor hidden", [this] { container->hide(); }, [this] { container->show(); }},
        {"ancestor nearly transparent",
         [&] {
             // Just below the limit of 0.01 under which an ancestor counts as invisible.
             nearlyClear->setOpacity(0.009);
             container->setGraphicsEffect(nearlyClear);
         },
         [this] { container->setGraphicsEffect(nullptr); }},
        {"catcher left its window", [this] { catcher->setParent(nullptr); },
         [this] {
             // Changing the parent hides a widget, so show() has to follow before the catcher can
             // take pinches again.
             catcher->setParent(container);
             catcher->show();
             setCurrentPinchCatcher(catcher);
         }},
    };
    // Each case lets exactly one more gesture through to the overlay, while the catcher's list,
    // which is not cleared between cases, must stay empty.
    int expectedGestures = 0;
    for (const Case& c : cases) {
        c.setUp();
        test::sendGesture(window, Qt::ZoomNativeGesture, 0.1);
        EXPECT_TRUE(catcher->pinches.empty()) << c.name;
        EXPECT_EQ(overlay->gestures, ++expectedGestures) << c.name;
        c.undo();
    }
    // With all obstacles undone the catcher takes the pinch again; an undo that left its obstacle
    // in place would fail here.
    test::sendGesture(window, Qt::ZoomNativeGesture, 0.1);
    EXPECT_EQ(catcher->pinches.size(), 1u);
}

TEST(PinchCatcher, OpacityOfExactlyOneHundredthCountsAsVisible)
{
    QWidget parent;
    auto* child = new QWidget(&parent);
    parent.show();
    // The effect sits on the parent while the child is asked, so the answer has to come from the
    // ancestors too. The limit is inclusive: 0.01 is visible, 0.0099 is not.
    auto* effect = new QGraphicsOpacityEffect;
    effect->setOpacity(0.01);
    parent.setGraphicsEffect(effect);
    EXPECT_TRUE(PinchCatcher::isVisible(child));
    effect->setOpacity(0.0099);
    EXPECT_FALSE(PinchCatcher::isVisible(child));
}

TEST(PinchCatcher, TargetIsWeakAndOnlyACatcher)
{
    auto* catcher = new Catcher;
    setCurrentPinchCatcher(catcher);
    EXPECT_EQ(currentPinchCatcher(), catcher);
    // The registration must not keep a dangling pointer: after the deletion the target reads as
    // null without having been cleared.
    delete catcher;
    EXPECT_EQ(currentPinchCatcher(), nullptr);

    QWidget plain;
    // Any widget can be passed in, but one that is not a PinchCatcher leaves no target.
    setCurrentPinchCatcher(&plain);
    EXPECT_EQ(currentPinchCatcher(), nullptr);
}

} // namespace
} // namespace quor::ui
