// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorImageViewportEvents.h"

#include "SyntheticInput.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace quor::ui {
namespace {

using Check = OwnershipCheck;

/// A window with a canvas inside a frame, a slider and a text view floating over the canvas,
/// a label over it and a line edit beside it.
class CanvasWindow : public ::testing::Test {
protected:
    // Builds the baseline in which every ownership check passes. The frame takes x 0 to 300 of a
    // window 400 wide, which leaves a strip on the right where the pointer is off the canvas. The
    // slider, text view and label are siblings of the canvas created after it, so they are stacked
    // above it.
    void SetUp() override
    {
        EventMonitors::instance().resetModifiers();
        window.resize(400, 300);
        frame = new QWidget(&window);
        frame->setGeometry(0, 0, 300, 300);
        canvas = new QWidget(frame);
        canvas->setGeometry(0, 0, 300, 300);
        slider = new QSlider(frame);
        slider->setGeometry(200, 200, 80, 30);
        notes = new QPlainTextEdit(frame);
        notes->setGeometry(200, 10, 80, 60);
        label = new QLabel(QStringLiteral("42 мм"), frame);
        label->setGeometry(10, 250, 80, 30);
        field = new QLineEdit(&window);
        field->setGeometry(310, 10, 80, 30);
        ASSERT_TRUE(test::showActive(window));
        // Focus goes to the window itself, since a text widget holding it would fail the text
        // focus check in the baseline.
        window.setFocus();
        pointer.moveOver(*canvas, {50, 50});
    }

    // Reads the pointer position at the time of the call, so the last moveOver counts. An empty
    // result means that no check failed and the canvas owns the input.
    std::optional<Check> ownership(bool active = true)
    {
        return ViewportOwnership::firstFailure({canvas, active, &window, EventMonitors::pointerPosition()});
    }

    test::FakePointer pointer;
    QWidget window;
    QWidget* frame = nullptr;
    QWidget* canvas = nullptr;
    QSlider* slider = nullptr;
    QPlainTextEdit* notes = nullptr;
    QLabel* label = nullptr;
    QLineEdit* field = nullptr;
};

// Several cases break more than one condition, and the earliest check must be the one reported.
// With the canvas moved to x 310, for example, the pointer left at (50, 50) is off it as well, yet
// visibleRect is expected and not pointerInside.
TEST_F(CanvasWindow, OwnershipTestsFailInOrder)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::optional<Check> expected;
        // Passed to ownership() as the canvas's active flag; a single case turns it off.
        bool active = true;
    };
    // The cases capture this pointer by reference, so they use whichever effect it points to when
    // they run, not the one made here.
    auto* nearlyClear = new QGraphicsOpacityEffect(frame);
    nearlyClear->setOpacity(0.005);
    const Case cases[] = {
        {"pointer on the canvas", [] {}, std::nullopt},
        {"pointer on a label over the canvas",
         [&] {
             pointer.moveOver(*label, {5, 5});
         },
         std::nullopt},
        {"canvas not taking input", [] {}, Check::active, false},
        {"frame hidden", [&] { frame->hide(); }, Check::visibleChain},
        {"frame nearly transparent", [&] { frame->setGraphicsEffect(nearlyClear); }, Check::visibleChain},
        {"canvas outside its frame", [&] { canvas->move(310, 0); }, Check::visibleRect},
        {"typing in the line edit", [&] { field->setFocus(); }, Check::noTextFocus},
        {"window drawn transparent", [&] { window.setWindowOpacity(0.0005); }, Check::opaqueChain},
        {"pointer beside the canvas",
         [&] {
             // The canvas ends at x 300, so 350 lies beside it though still in the window.
             pointer.moveOver(window, {350, 100});
         },
         Check::pointerInside},
        {"pointer on the clipped part of the canvas",
         [&] {
             // The canvas now spans x 100 to 400 while its frame still clips at 300. It keeps a
             // visible part, so visibleRect passes, but x 320 falls in the part cut off.
             canvas->move(100, 0);
             pointer.moveOver(window, {320, 100}); // inside the canvas, outside its frame
         },
         Check::pointerInside},
        {"pointer on the slider",
         [&] {
             // The slider lies within the canvas's rectangle, so pointerInside passes and the
             // control on top is what fails.
             pointer.moveOver(*slider, {10, 10});
         },
         Check::notOverControl},
        {"pointer on the text view",
         [&] {
             pointer.moveOver(*notes, {10, 10});
         },
         Check::notOverControl},
    };
    for (const Case& c : cases) {
        c.setUp();
        // Lets pending focus, visibility and pointer changes be delivered before the checks read
        // them.
        QCoreApplication::processEvents();
        EXPECT_EQ(ownership(c.active), c.expected) << c.name;
        // Back to the baseline.
        frame->show();
        frame->setGraphicsEffect(nullptr);
        canvas->move(0, 0);
        window.setWindowOpacity(1.0);
        // Takes the focus back from the line edit, which would otherwise fail the cases that
        // follow.
        window.setFocus();
        // Comes after the canvas is back at (0, 0), because the position is given relative to the
        // canvas.
        pointer.moveOver(*canvas, {50, 50});
        // Removing the effect above deleted it if this case had installed it, so the next round
        // needs a new one.
        nearlyClear = new QGraphicsOpacityEffect(frame);
        nearlyClear->setOpacity(0.005);
    }
}

TEST_F(CanvasWindow, OwnershipNeedsTheCanvasWindowActiveAndUnblocked)
{
    // Never shown and without a parent, this widget also differs from the reference window;
    // hasWindow is reported because it is checked earlier.
    QWidget loose;
    EXPECT_EQ(ViewportOwnership::firstFailure({&loose, true, &window, {}}), Check::hasWindow);

    QWidget other;
    other.resize(50, 50);
    // The canvas is fully usable here, but the window asked about is not the one it belongs to.
    EXPECT_EQ(ViewportOwnership::firstFailure({canvas, true, &other, EventMonitors::pointerPosition()}),
              Check::referenceWindow);
    // Activating the other window takes activation away from the canvas's window, which alone is
    // enough to lose ownership.
    ASSERT_TRUE(test::showActive(other));
    EXPECT_EQ(ownership(), Check::keyWindow);
    // Makes the canvas's window active again before the sheet is opened on it.
    ASSERT_TRUE(test::showActive(window));

    // A window-modal dialog counts as a sheet of its parent window alone, and just while it is
    // shown, hence the checks on the other window and after hide().
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_TRUE(ViewportOwnership::hasAttachedSheet(&window));
    EXPECT_FALSE(ViewportOwnership::hasAttachedSheet(&other));
    sheet.hide();
    EXPECT_FALSE(ViewportOwnership::hasAttachedSheet(&window));

    // Read first without an application-modal dialog, so that the later true can be put down to
    // the dialog shown below.
    EXPECT_FALSE(ViewportOwnership::hasModalWindow());
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    // Polled instead of read once, so the test does not depend on the moment at which the modal
    // state takes effect.
    ASSERT_TRUE(test::waitUntil([] { return ViewportOwnership::hasModalWindow(); }));
}

/// What the canvas's callbacks were called with.
struct Calls {
    // Magnification step and the point it applies to, in order of arrival.
    std::vector<std::pair<double, QPointF>> magnify;
    std::vector<QSizeF> pan;
    // Keeps the step alone; the point passed along with it is dropped.
    std::vector<double> loupeScroll;
    int toggles = 0;
    // A point means show the loupe there, an empty entry means hide it.
    std::vector<std::optional<QPointF>> loupe;

    // The lambdas hold a pointer to this object, so it has to stay at the same address while the
    // callbacks are installed. They are matched by position; the empty slot is the smart-zoom
    // callback, left unset so that a test can see such a gesture pass on.
    QuorImageViewportEvents::Callbacks callbacks()
    {
        return {
            [this](double m, QPointF p) { magnify.emplace_back(m, p); },
            [this](QSizeF s) { pan.push_back(s); },
            [this](double v, QPointF) { loupeScroll.push_back(v); },
            [this] { ++toggles; },
            {},
            [this](std::optional<QPointF> p) { loupe.push_back(p); },
        };
    }
};

class CanvasInput : public CanvasWindow {
protected:
    void SetUp() override
    {
        // The base has to run first, as it creates the canvas that the event handler is attached
        // to.
        CanvasWindow::SetUp();
        events = new QuorImageViewportEvents(canvas);
        events->setActive(true);
        events->setCanPan(true);
        events->setCallbacks(calls.callbacks());
    }

    /// Sends a modifier key; `before` is the state before it, as the window system reports.
    void modifierKey(QEvent::Type type, int key, Qt::KeyboardModifiers before, bool autoRepeat = false)
    {
        // Ctrl is sent as the left Ctrl key; the tests use this helper for Ctrl and Alt alone.
        const quint32 scanCode = key == Qt::Key_Control ? ScanCode::leftCtrl : 64;
        test::sendKey(window, type, key, before, scanCode, autoRepeat);
    }

    Calls calls;
    QuorImageViewportEvents* events = nullptr;
};

TEST_F(CanvasInput, CtrlAltTogglesPointsOncePerPress)
{
    const auto ctrl = Qt::ControlModifier;
    const auto alt = Qt::AltModifier;
    // The state passed along is the one before the key: Ctrl goes down with nothing held, then Alt
    // with Ctrl held, and that second press completes the chord.
    modifierKey(QEvent::KeyPress, Qt::Key_Control, {});
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, ctrl);
    EXPECT_EQ(calls.toggles, 1);
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, ctrl | alt, true); // held
    EXPECT_EQ(calls.toggles, 1);
    // Releasing Alt is enough to arm the chord again. Ctrl stays down, and the next Alt press
    // gives the second toggle.
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt, ctrl | alt);
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, ctrl);
    EXPECT_EQ(calls.toggles, 2);
    // Both keys are released so that the part with Shift starts with no chord pending.
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt, ctrl | alt);
    modifierKey(QEvent::KeyRelease, Qt::Key_Control, ctrl);

    // With Shift also down, or with the pointer off the canvas, nothing toggles.
    modifierKey(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, Qt::ShiftModifier | ctrl);
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt, Qt::ShiftModifier | ctrl | alt);
    modifierKey(QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier | ctrl);
    // x 350 is to the right of the canvas, so the same key sequence that toggled at the start must
    // now do nothing.
    pointer.moveOver(window, {350, 200});
    modifierKey(QEvent::KeyPress, Qt::Key_Control, {});
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, ctrl);
    EXPECT_EQ(calls.toggles, 2);
}

TEST_F(CanvasInput, AltShowsTheLoupeAtThePointerAndModifierKeysPassOn)
{
    const test::KeyCounter* focus = test::focusedKeyCounter(window);
    ASSERT_NE(focus, nullptr);

    modifierKey(QEvent::KeyPress, Qt::Key_Alt, {});
    modifierKey(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    pointer.moveOver(window, {350, 200});
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, {});
    // Pressing Alt over the canvas shows the loupe at the pointer, releasing it hides it, and
    // pressing it off the canvas reports hidden again instead of a point.
    const std::vector<std::optional<QPointF>> expected = {QPointF(50, 50), std::nullopt, std::nullopt};
    EXPECT_EQ(calls.loupe, expected);
    // Three key events were sent and all three reach the focused widget: showing the loupe does
    // not swallow the key.
    EXPECT_EQ(focus->keys, 3);
}

TEST_F(CanvasInput, ScrollPansZoomsOrMovesTheLoupe)
{
    enum class Call { pan, loupe, magnify, none };
    struct Case {
        const char* name;
        QPoint pixels;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        bool canPan;
        Call call;
        QSizeF value; // pan size, or the loupe/magnify step as width
    };
    // Pixel deltas win over angles when both are given. Otherwise an angle of 120 is one notch,
    // worth 8 of panning or loupe movement, or 0.1 of zoom. An angle of 15 is an eighth of that: 8
    // / 8 = 1 of panning, 0.1 / 8 = 0.0125 of zoom. Alt takes precedence over Ctrl, and with Alt a
    // horizontal angle counts like a vertical one.
    const Case cases[] = {
        {"touchpad pans by pixels", {3, -4}, {24, -32}, {}, true, Call::pan, {3, -4}},
        {"wheel pans 8 per line", {}, {0, 120}, {}, true, Call::pan, {0, 8}},
        {"high-resolution wheel pans its share of a line", {}, {0, 15}, {}, true, Call::pan, {0, 1}},
        {"high-resolution Ctrl wheel zooms its share of a notch",
         {},
         {0, 15},
         Qt::ControlModifier,
         true,
         Call::magnify,
         {0.0125, 0}},
        {"Alt scroll moves the loupe", {}, {0, -120}, Qt::AltModifier, true, Call::loupe, {-8, 0}},
        {"Alt wheel turned sideways by X11", {}, {120, 0}, Qt::AltModifier, true, Call::loupe, {8, 0}},
        {"Alt with Ctrl still moves the loupe",
         {0, 5},
         {0, 40},
         Qt::AltModifier | Qt::ControlModifier,
         true,
         Call::loupe,
         {5, 0}},
        {"Ctrl wheel zooms", {}, {0, 120}, Qt::ControlModifier, true, Call::magnify, {0.1, 0}},
        {"Ctrl with Shift passes on", {}, {0, 120}, Qt::ControlModifier | Qt::ShiftModifier, true, Call::none, {}},
        {"no panning passes on", {}, {0, 120}, {}, false, Call::none, {}},
    };
    // Stands in for whatever lies under the pointer and receives the wheels that the canvas does
    // not take.
    struct WheelCounter : QWidget {
        using QWidget::QWidget;
        int wheels = 0;
        void wheelEvent(QWheelEvent* e) override
        {
            ++wheels;
            // Accepting stops Qt from offering the wheel to the parent widgets as well.
            e->accept();
        }
    };
    auto* under = new WheelCounter(canvas);
    under->setGeometry(canvas->rect());
    // A child added to a parent that is already visible stays hidden until it is shown.
    under->show();
    for (const Case& c : cases) {
        // Assigned in place, so the object keeps its address and the pointers captured by its
        // callbacks remain valid.
        calls = Calls{};
        events->setCallbacks(calls.callbacks());
        events->setCanPan(c.canPan);
        under->wheels = 0;
        test::sendWheel(window, c.pixels, c.angle, c.modifiers);
        // A wheel is either handled or passed on, never both: the widget below sees it exactly
        // when no call is expected.
        EXPECT_EQ(under->wheels, c.call == Call::none ? 1 : 0) << c.name;
        switch (c.call) {
        case Call::pan:
            ASSERT_EQ(calls.pan.size(), 1u) << c.name;
            EXPECT_EQ(calls.pan[0], c.value) << c.name;
            break;
        case Call::loupe:
            ASSERT_EQ(calls.loupeScroll.size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(calls.loupeScroll[0], c.value.width()) << c.name;
            break;
        case Call::magnify:
            ASSERT_EQ(calls.magnify.size(), 1u) << c.name;
            EXPECT_DOUBLE_EQ(calls.magnify[0].first, c.value.width()) << c.name;
            break;
        case Call::none:
            EXPECT_TRUE(calls.pan.empty() && calls.loupeScroll.empty() && calls.magnify.empty());
            break;
        }
    }
}

TEST_F(CanvasInput, PinchZoomsAtThePointerUnlessOverAControl)
{
    test::sendGesture(window, Qt::ZoomNativeGesture, 0.3);
    ASSERT_EQ(calls.magnify.size(), 1u);
    EXPECT_DOUBLE_EQ(calls.magnify[0].first, 0.3);
    EXPECT_EQ(calls.magnify[0].second, QPointF(50, 50));

    // The slider covers part of the canvas, so ownership fails there and the count stays at one.
    pointer.moveOver(*slider, {5, 5});
    test::sendGesture(window, Qt::ZoomNativeGesture, 0.3);
    EXPECT_EQ(calls.magnify.size(), 1u);

    // Without a smart-zoom callback the double tap passes on.
    pointer.moveOver(*canvas, {50, 50});
    test::sendGesture(window, Qt::SmartZoomNativeGesture, 0);
    EXPECT_EQ(calls.magnify.size(), 1u);
}

TEST_F(CanvasInput, OnlyTheActiveCanvasUnderThePointerTakesInput)
{
    // Covers the first canvas completely and is stacked above it, so the choice between the two
    // has to come from the active flag and not from what is on top.
    auto* second = new QWidget(&window);
    second->setGeometry(0, 0, 300, 300);
    second->show();
    label->raise();
    Calls secondCalls;
    auto* secondEvents = new QuorImageViewportEvents(second);
    secondEvents->setCallbacks(secondCalls.callbacks());
    secondEvents->setCanPan(true);
    secondEvents->setActive(false);

    test::sendWheel(window, {}, {0, 120}, {});
    EXPECT_EQ(calls.pan.size(), 1u);
    EXPECT_TRUE(secondCalls.pan.empty());
}

TEST_F(CanvasInput, LosingTheWindowHidesTheLoupeAndForgetsTheChord)
{
    modifierKey(QEvent::KeyPress, Qt::Key_Control, {});
    modifierKey(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_TRUE(events->modifierState().wasPressed);
    // Drops the entry made by the Alt press, so that whatever is found afterwards was caused by
    // the change of window.
    calls.loupe.clear();
    QWidget other;
    ASSERT_TRUE(test::showActive(other));
    // Once another window is active, the key releases go there. A remembered chord would stay
    // pressed and block the next toggle.
    EXPECT_FALSE(events->modifierState().wasPressed);
    ASSERT_FALSE(calls.loupe.empty());
    // Only the last entry matters: however many reports came, the loupe must end up hidden.
    EXPECT_EQ(calls.loupe.back(), std::nullopt);
}

TEST(LoupeCenter, SitsAboveThePointerWhenThereIsRoomAndStaysInside)
{
    struct Case {
        const char* name;
        QPointF pointer;
        QPointF expected;
    };
    const QRectF bounds(0, 0, 400, 300);
    const double diameter = 100; // margin 54
    // The centre goes 74 above the pointer, 200 - 74 = 126, or 74 below it when there is too
    // little room, 120 + 74 = 194. It is then kept 54 from each edge: 120.5 - 74 = 46.5 becomes
    // 54, and x 390 becomes 400 - 54 = 346.
    const Case cases[] = {
        {"room above", {200, 200}, {200, 126}},
        {"near the top goes below", {200, 120}, {200, 194}},
        {"just enough room goes above, clamped to the top", {200, 120.5}, {200, 54}},
        {"near the right edge is clamped", {390, 200}, {346, 126}},
        {"near the left edge is clamped", {10, 200}, {54, 126}},
    };
    // The two checks after the loop exercise the far edge. In a height of 200, 115 + 74 = 189 is
    // pulled back to 200 - 54 = 146. In a square of 60 the near limit is 54 and the far one 60 -
    // 54 = 6, and the far one is applied last.
    for (const Case& c : cases)
        EXPECT_EQ(loupeCenter(c.pointer, diameter, bounds), c.expected) << c.name;
    // Below the pointer in a short canvas it is clamped to the bottom.
    EXPECT_EQ(loupeCenter({200, 115}, diameter, QRectF(0, 0, 400, 200)), QPointF(200, 146));
    // Bounds too small for the loupe: the far edge wins.
    EXPECT_EQ(loupeCenter({30, 30}, diameter, QRectF(0, 0, 60, 60)), QPointF(6, 6));
}

} // namespace
} // namespace quor::ui
