// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/NavigationHoldState.h"

#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace quor::ui {
namespace {

// Owns its timer, so destroying the object before the timeout cancels the callback.
class TimerCall final : public DelayedCall {
public:
    TimerCall(std::chrono::milliseconds delay, std::function<void()> callback)
    {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(callback));
        timer_.start(delay);
    }

private:
    QTimer timer_;
};

/// Closing popups (menus) end a tracking loop that may have taken modifier changes.
class PopupCloseWatcher final : public QObject {
public:
    PopupCloseWatcher(QObject* parent, std::function<void()> onClose) : QObject(parent), onClose_(std::move(onClose))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The window check makes the cast valid, since the application-wide filter sees events of
        // every QObject on the main thread. Returning false lets the event continue.
        if (event->type() == QEvent::Hide && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->type() == Qt::Popup)
            onClose_();
        return false;
    }

private:
    std::function<void()> onClose_;
};

} // namespace

DelayScheduler timerScheduler()
{
    return [](std::chrono::milliseconds delay, std::function<void()> callback) -> std::unique_ptr<DelayedCall> {
        return std::make_unique<TimerCall>(delay, std::move(callback));
    };
}

NavigationHoldState& NavigationHoldState::shared()
{
    static auto* state = new NavigationHoldState(timerScheduler()); // lives for the whole run
    return *state;
}

NavigationHoldState::NavigationHoldState(DelayScheduler scheduler, QObject* parent)
    : QObject(parent), scheduler_(std::move(scheduler))
{
}

// The monitor's callback captures a bare `this`, so it must be removed before the object goes;
// token 0 means none was added.
NavigationHoldState::~NavigationHoldState()
{
    if (monitorToken_ != 0)
        EventMonitors::instance().remove(monitorToken_);
}

// Two stages: `detector_.isHeld` follows the keys at once, while `isHeld_` turns on only after
// `holdDelay`. Shift without Ctrl and outside a text field starts the wait; any other input ends
// the hold immediately, even during the wait.
void NavigationHoldState::update(const Input& input)
{
    bool next = false;
    if (const auto* m = std::get_if<Modifiers>(&input); m && m->shift && !m->ctrl) {
        next = !m->textFocus;
        // Events that repeat the same state must not restart the delay.
        if (next == detector_.isHeld)
            return;
    } else if (!detector_.isHeld) {
        return;
    }
    detector_.isHeld = next;
    // Drops a wait still running, so a Shift released early never turns the hold on.
    pendingOn_.reset();
    if (!next) {
        setHeld(false);
        return;
    }
    QPointer<NavigationHoldState> self(this);
    pendingOn_ = scheduler_(holdDelay, [self] {
        if (!self || !self->detector_.isHeld)
            return;
        self->setHeld(true);
    });
}

void NavigationHoldState::setHeld(bool held)
{
    if (held == isHeld_)
        return;
    // Set before the signal, so slots that call `isHeld()` read the new value.
    isHeld_ = held;
    emit isHeldChanged(held);
}

void NavigationHoldState::install()
{
    // Each reader calls this from its constructor; the flag keeps the monitors and filters from
    // being added twice.
    if (installed_)
        return;
    installed_ = true;
    monitorToken_ =
        EventMonitors::instance().add(InputKind::MouseDown | InputKind::MouseUp | InputKind::ModifiersChanged,
                                      [this](const InputEvent& input) { return handleEvent(input); });
    // Key releases go elsewhere while the application is inactive, so the hold is dropped then and
    // the keyboard read afresh on return.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            resync();
        else
            release();
    });
    new PopupCloseWatcher(this, [this] { resync(); });
}

void NavigationHoldState::resync()
{
    // Asks the window system for the present state, because the last event Qt delivered may be out
    // of date here.
    const Qt::KeyboardModifiers flags = QGuiApplication::queryKeyboardModifiers();
    update(Modifiers{flags.testFlag(Qt::ShiftModifier), flags.testFlag(Qt::ControlModifier),
                     windowHasTextFocus(QApplication::activeWindow())});
}

// Mouse events carry modifiers too, so a click also corrects a state left by a missed key event.
bool NavigationHoldState::handleEvent(const InputEvent& input)
{
    update(Modifiers{input.modifiers.has(Qt::ShiftModifier), input.modifiers.has(Qt::ControlModifier),
                     windowHasTextFocus(widgetForWindow(input.window))});
    return false;
}

NavigationHoldReader::NavigationHoldReader(QWidget* view, std::function<void(bool)> content, NavigationHoldState& state)
    : QObject(view), view_(view), content_(std::move(content)), state_(state)
{
    state_.install();
    connect(&state_, &NavigationHoldState::isHeldChanged, this, &NavigationHoldReader::refresh);
    qApp->installEventFilter(this);
    // `refresh()` calls `content_` only on a change, so the starting state is delivered here
    // first.
    if (content_)
        content_(false);
    refresh();
}

bool NavigationHoldReader::eventFilter(QObject* watched, QEvent* event)
{
    // Activation alters what the view shows even when the shared hold does not change. The window
    // is looked up for each event, so moving the view to another window still works.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) && view_ &&
        watched == view_->window())
        refresh();
    return false;
}

void NavigationHoldReader::refresh()
{
    // The hold is shared by all readers, but only those in the active window show it.
    const bool value = state_.isHeld() && view_ && view_->isActiveWindow();
    if (value == shown_)
        return;
    shown_ = value;
    if (content_)
        content_(value);
}

} // namespace quor::ui
