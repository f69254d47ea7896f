// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/NavigationHoldState.h"

#include "SyntheticInput.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quor::ui {
namespace {

using namespace std::chrono_literals;
using Hold = NavigationHoldState;

/// A scheduler on a fake clock: calls run when `advance` passes their time.
class FakeClock {
public:
    // The returned function captures this clock by address, so the clock must outlive whatever
    // schedules through it.
    DelayScheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) -> std::unique_ptr<DelayedCall> {
            // The due time is absolute: a delay of 120 ms asked for at 60 ms falls due at 180.
            // Clock and handle share the entry, so the handle can be destroyed without leaving the
            // clock a dangling pointer.
            auto entry = std::make_shared<Entry>(Entry{now_ + delay, std::move(callback), false});
            entries_.push_back(entry);
            return std::make_unique<Handle>(entry);
        };
    }

    // Moves the time by the whole step, then runs what is due in the order it was scheduled, not
    // in the order of due times.
    void advance(std::chrono::milliseconds step)
    {
        now_ += step;
        // A callback may schedule another call and grow the vector, so the loop uses an index and
        // reads the size again each time.
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // The copied pointer keeps the entry alive even if the vector reallocates during the
            // callback.
            const auto entry = entries_[i];
            if (!entry->cancelled && !entry->done && entry->due <= now_) {
                // Marked before the call, so an advance from inside the callback cannot run it a
                // second time.
                entry->done = true;
                entry->callback();
            }
        }
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> callback;
        bool cancelled;
        bool done = false;
    };
    struct Handle final : DelayedCall {
        explicit Handle(std::shared_ptr<Entry> e) : entry(std::move(e)) {}
        // Destroying the handle is the way to cancel. After the call has run this changes nothing,
        // because done already stops it.
        ~Handle() override { entry->cancelled = true; }
        std::shared_ptr<Entry> entry;
    };

    std::chrono::milliseconds now_{0};
    // Entries stay here after they run or are cancelled; the flags keep them from running again.
    std::vector<std::shared_ptr<Entry>> entries_;
};

// Input with Shift down; the arguments add Ctrl or focus in a text field, each of which must keep
// the hold off.
Hold::Input shift(bool ctrl = false, bool textFocus = false)
{
    return Hold::Modifiers{true, ctrl, textFocus};
}
const Hold::Input noKeys = Hold::Modifiers{};
// Stands for losing the application, a separate kind of input from a keyboard without modifiers.
const Hold::Input release = Hold::Release{};

struct Step {
    std::chrono::milliseconds wait; // advanced before the input
    // Empty means that only time passes in this step.
    std::optional<Hold::Input> input;
    bool held; // published state after the input
};

struct HoldCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(NavigationHoldState, PublishesTheHoldAfter120ms)
{
    // Waits add up within a case. In the last one the first wait is dropped at 60 ms and a new one
    // starts, due at 180: at 120, when the old wait would have ended, the hold must still be off.
    const std::vector<HoldCase> cases = {
        {"tap shorter than the delay never shows",
         {{0ms, shift(), false}, {119ms, std::nullopt, false}, {0ms, noKeys, false}, {500ms, std::nullopt, false}}},
        {"held 120 ms shows, release clears at once",
         {{0ms, shift(), false}, {120ms, std::nullopt, true}, {1000ms, noKeys, false}}},
        {"repeated Shift events do not restart the wait",
         {{0ms, shift(), false}, {100ms, shift(), false}, {20ms, std::nullopt, true}}},
        {"text focus keeps it off; leaving the field starts the wait",
         {{0ms, shift(false, true), false},
          {500ms, std::nullopt, false},
          {0ms, shift(), false},
          {119ms, std::nullopt, false},
          {1ms, std::nullopt, true}}},
        {"Ctrl clears it at once; letting Ctrl go waits again",
         {{0ms, shift(), false},
          {150ms, std::nullopt, true},
          {0ms, shift(true), false},
          {0ms, shift(), false},
          {100ms, std::nullopt, false},
          {20ms, std::nullopt, true}}},
        {"losing the application clears it and cancels the wait",
         {{0ms, shift(), false},
          {60ms, release, false},
          {200ms, std::nullopt, false},
          {0ms, shift(), false},
          {120ms, std::nullopt, true},
          {0ms, release, false}}},
        {"a stale wait never switches it on",
         {{0ms, shift(), false},
          {60ms, noKeys, false},
          {0ms, shift(), false},
          {60ms, std::nullopt, false},
          {60ms, std::nullopt, true}}},
    };
    for (const HoldCase& c : cases) {
        // Each case gets its own clock and state. The clock is declared first so that it is
        // destroyed last.
        FakeClock clock;
        Hold hold(clock.scheduler());
        int changes = 0;
        bool last = false;
        // Counts as an error any signal that repeats the value already told; last starts as false,
        // like the hold.
        QObject::connect(&hold, &Hold::isHeldChanged, [&](bool held) {
            ++changes;
            EXPECT_NE(held, last) << c.name << ": told without a change";
            last = held;
        });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Time moves before the input, so a wait that ends in this step takes effect before
            // the keys change.
            clock.advance(c.steps[i].wait);
            if (c.steps[i].input)
                hold.update(*c.steps[i].input);
            EXPECT_EQ(hold.isHeld(), c.steps[i].held) << c.name << ", step " << i;
        }
        // The last value told must match the state, so a change without a signal is caught too.
        EXPECT_EQ(last, hold.isHeld()) << c.name;
    }
}

TEST(NavigationHoldState, CancelledWaitOutlivedByItsStateDoesNothing)
{
    FakeClock clock;
    {
        Hold hold(clock.scheduler());
        hold.update(shift());
        // Confirms that a call is really pending; otherwise the advance after the scope would
        // prove nothing.
        EXPECT_TRUE(hold.isWaiting());
    }
    clock.advance(200ms); // the wait died with its state
}

TEST(NavigationHoldState, TimerSchedulerRunsAfterTheDelay)
{
    Hold hold(timerScheduler());
    // This runs on a real timer, so the hold must be off right after the update and is then polled
    // for.
    hold.update(shift());
    EXPECT_FALSE(hold.isHeld());
    EXPECT_TRUE(test::waitUntil([&] { return hold.isHeld(); }));
}

// Members are destroyed in reverse order: the window and its children go first, then the list they
// write to, then the hold, and the clock last.
class NavigationHoldEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The monitors are one shared instance, so modifiers left over from an earlier test are
        // cleared.
        EventMonitors::instance().resetModifiers();
        window.resize(200, 200);
        field = new QLineEdit(&window);
        // A failed assertion in SetUp keeps the test body from running with an inactive window.
        ASSERT_TRUE(test::showActive(window));
        hold.install();
    }

    FakeClock clock;
    Hold hold{clock.scheduler()};
    std::vector<bool> shown; // what a reader was told, outlives the window
    QWidget window;
    // The window is the parent and deletes the field.
    QLineEdit* field = nullptr;
};

TEST_F(NavigationHoldEvents, ShiftKeyAndClicksDriveTheState)
{
    // Focus goes to the window itself, because focus in the line edit would keep the hold off.
    window.setFocus();
    // The modifiers passed are those from before the key event: none when Shift goes down, Shift
    // when it comes up.
    test::sendKey(window, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, 50);
    clock.advance(120ms);
    EXPECT_TRUE(hold.isHeld());
    test::pressCtrl(window, ScanCode::leftCtrl, Qt::ShiftModifier);
    EXPECT_FALSE(hold.isHeld());
    test::releaseCtrl(window, ScanCode::leftCtrl, Qt::ShiftModifier | Qt::ControlModifier);
    // Letting Ctrl go starts a full new wait, so another 120 ms are needed.
    clock.advance(120ms);
    EXPECT_TRUE(hold.isHeld());

    // A click into the text field, with Shift still down, gives the tool back.
    field->setFocus();
    // The hold depends on text focus, so the focus must be in place before the click is sent.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), window.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    test::send(window, click);
    EXPECT_FALSE(hold.isHeld());
    test::sendKey(window, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier, 50);
    // The release comes after the hold has already ended and must not bring it back.
    EXPECT_FALSE(hold.isHeld());
}

TEST_F(NavigationHoldEvents, ClosingAMenuRereadsTheKeyboard)
{
    // Shift is fed only to the hold and never pressed on a keyboard, so a fresh reading finds it
    // up.
    hold.update(shift());
    clock.advance(120ms);
    ASSERT_TRUE(hold.isHeld());
    // Shift went up while the menu had the keyboard: the keyboard, read afresh, has no Shift.
    QMenu menu;
    menu.addAction(QStringLiteral("Пункт"));
    menu.popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    // Opening the menu alone must not end the hold; that happens when it closes.
    EXPECT_TRUE(hold.isHeld());
    menu.hide();
    // The new reading need not happen inside hide(), so the result is polled for.
    EXPECT_TRUE(test::waitUntil([&] { return !hold.isHeld(); }));
}

TEST_F(NavigationHoldEvents, ReaderShowsTheHoldOnlyInTheActiveWindow)
{
    auto* view = new QWidget(&window);
    new NavigationHoldReader(
        view, [&](bool held) { shown.push_back(held); }, hold);
    hold.update(shift());
    clock.advance(120ms);
    // The reader is told the current value, false, as soon as it is created, and then the change
    // to true.
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));

    QWidget other;
    ASSERT_TRUE(test::showActive(other));
    // The hold itself stays on while another window is active; only what the reader is told
    // changes.
    EXPECT_TRUE(hold.isHeld());
    EXPECT_EQ(shown.back(), false);
    ASSERT_TRUE(test::showActive(window));
    // Returning to the window restores the value without another key press or wait.
    EXPECT_EQ(shown.back(), true);
}

} // namespace
} // namespace quor::ui
