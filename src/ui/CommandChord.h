// SPDX-License-Identifier: LicenseRef-Quor
// The two-Ctrl chord: left and right Ctrl pressed together with nothing else in between.
#pragma once

#include "ui/EventMonitors.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <variant>

class QWidget;

namespace quor::ui {

/// The dynamic property a viewer-mode container sets to false while its mode is kept alive
/// but not on screen. A widget's renderer is active unless it or an ancestor says false.
inline constexpr char rendererActiveProperty[] = "quorRendererActive";

/// Whether the viewer mode that hosts `widget` is the one on screen (see
/// `rendererActiveProperty`).
bool isRendererActive(const QWidget* widget);

/// Detects the chord from the application's input. It fires at the moment the second Ctrl
/// key goes down, in either order and with no time limit, at most once per press: a press
/// is spoiled by any other modifier or by a click, key, scroll or gesture while a Ctrl key
/// is down, and starts afresh only when both Ctrl keys are up.
struct CommandChordDetector {
    /// Both Ctrl keys' state after a modifier change, and whether another modifier is down.
    struct Modifiers {
        bool left = false;
        bool right = false;
        bool other = false;
    };
    /// A click, key press, scroll or gesture.
    struct OtherInput {};
    /// The application lost the keyboard.
    struct Reset {};
    using Input = std::variant<Modifiers, OtherInput, Reset>;

    bool leftDown = false;
    bool rightDown = false;
    bool fired = false;
    bool spoiled = false;

    /// Advances the flags; true when the chord fires now.
    bool step(const Input& input);
};

/// The app-wide chord: a monitor on the application's input that passes every event on and
/// emits `commandChord` when the detector fires. Main thread only.
class CommandChord : public QObject {
    Q_OBJECT
public:
    static CommandChord& instance();

    /// Installs the monitor and the observer of the application's state, once per run.
    static void install();
    /// Clears the detector, as when the application is no longer active.
    static void reset();

    const CommandChordDetector& detector() const { return detector_; }

signals:
    /// Left and right Ctrl went down together.
    void commandChord();

private:
    CommandChord() = default;
    bool handleEvent(const InputEvent& input);

    CommandChordDetector detector_;
    bool installed_ = false;
};

/// Runs `action` on the chord while `view`'s viewer mode is on screen and its window is the
/// active one. Owned by `view`.
class CommandChordAction : public QObject {
    Q_OBJECT
public:
    CommandChordAction(QWidget* view, std::function<void()> action);

private:
    void chord();

    QPointer<QWidget> view_;
    std::function<void()> action_;
};

/// Attaches a `CommandChordAction` to `view`.
CommandChordAction* onCommandChord(QWidget* view, std::function<void()> action);

} // namespace quor::ui
