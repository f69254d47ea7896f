// SPDX-License-Identifier: LicenseRef-Quor
// Shift held for temporary navigation: the app-wide, observable hold state.
#pragma once

#include "ui/EventMonitors.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

class QWidget;

namespace quor::ui {

/// A callback scheduled to run once, later, on the main thread. Destroying the handle
/// cancels it.
class DelayedCall {
public:
    virtual ~DelayedCall() = default;
};

/// Schedules `callback` after `delay` on the main thread and answers its handle.
using DelayScheduler =
    std::function<std::unique_ptr<DelayedCall>(std::chrono::milliseconds delay, std::function<void()> callback)>;

/// The scheduler over a precise single-shot `QTimer` (monotonic clock).
DelayScheduler timerScheduler();

/// The undelayed hold: changed at once by every input.
struct NavigationHoldDetector {
    bool isHeld = false;
};

/// Whether Shift is held for temporary navigation. The published `isHeld` turns off at once
/// but turns on only after Shift has been held for 120 ms, never while Ctrl is also held or a
/// text field has the keyboard focus. Main thread only.
class NavigationHoldState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds holdDelay{120};

    /// The modifier state of one moment: from an event, or re-read from the keyboard.
    struct Modifiers {
        bool shift = false;
        bool ctrl = false;
        bool textFocus = false; ///< the window concerned has a text object focused
    };
    /// The application lost the keyboard.
    struct Release {};
    using Input = std::variant<Modifiers, Release>;

    /// The one app-wide instance, made on first use.
    static NavigationHoldState& shared();

    /// A state of its own with the given scheduler (tests use a fake clock).
    explicit NavigationHoldState(DelayScheduler scheduler, QObject* parent = nullptr);
    ~NavigationHoldState() override;

    bool isHeld() const { return isHeld_; }
    const NavigationHoldDetector& detector() const { return detector_; }
    bool isWaiting() const { return pendingOn_ != nullptr; }

    /// Advances the state. The slice panes also call it on pointer moves.
    void update(const Input& input);

    /// Installs the monitor of clicks and modifier keys and the observers of the
    /// application's state and of closing menus, once per run.
    void install();
    /// Re-reads the keyboard (`QGuiApplication::queryKeyboardModifiers`) and the active
    /// window's text focus.
    void resync();
    void release() { update(Release{}); }

signals:
    void isHeldChanged(bool held);

private:
    void setHeld(bool held);
    bool handleEvent(const InputEvent& input);

    bool isHeld_ = false;
    NavigationHoldDetector detector_;
    bool installed_ = false;
    int monitorToken_ = 0;
    std::unique_ptr<DelayedCall> pendingOn_;
    DelayScheduler scheduler_;
};

/// Shows the hold to a view: calls `content` with `isHeld` and-ed with whether `view`'s window
/// is the active one, each time that value changes (and once at creation). Owned by `view`.
class NavigationHoldReader : public QObject {
    Q_OBJECT
public:
    NavigationHoldReader(QWidget* view, std::function<void(bool)> content,
                         NavigationHoldState& state = NavigationHoldState::shared());

    bool shown() const { return shown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QPointer<QWidget> view_;
    std::function<void(bool)> content_;
    NavigationHoldState& state_;
    bool shown_ = false;
};

} // namespace quor::ui
