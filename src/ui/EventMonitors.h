// SPDX-License-Identifier: LicenseRef-Quor
// Application-local event monitors: one application event filter hands each input event,
// once, to the handlers that asked for its kind.
#pragma once

#include "ui/ModifierTracker.h"

#include <QtCore/QFlags>
#include <QtCore/QObject>
#include <QtCore/QPoint>

#include <functional>
#include <vector>

class QWindow;

namespace quor::ui {

/// The kinds of input a monitor can ask for.
enum class InputKind : unsigned {
    MouseDown = 1u << 0,        ///< any mouse button pressed (double clicks too)
    MouseUp = 1u << 1,          ///< any mouse button released
    KeyDown = 1u << 2,          ///< a key that is not a modifier pressed (auto-repeat too)
    ModifiersChanged = 1u << 3, ///< a modifier key pressed or released
    Wheel = 1u << 4,            ///< mouse wheel or touchpad scroll
    Magnify = 1u << 5,          ///< pinch (zoom gesture)
    SmartMagnify = 1u << 6,     ///< two-finger double tap; Linux sessions never deliver it
    Rotate = 1u << 7,           ///< rotation gesture
};
Q_DECLARE_FLAGS(InputKinds, InputKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(InputKinds)

/// One input event as the monitors see it.
struct InputEvent {
    InputKind kind;
    QEvent* event = nullptr;   ///< QMouseEvent, QKeyEvent, QWheelEvent or QNativeGestureEvent
    QWindow* window = nullptr; ///< the window it was delivered to
    ModifierState modifiers;   ///< the modifiers in force after the event
};

/// The application's local event monitors. The filter on the application looks only at
/// events delivered to a window (the one entry of every input event), so a handler sees each
/// event once, before any widget does. Handlers run on the main thread in the order they
/// were added; one that answers true consumes the event and later handlers and the widgets
/// never see it.
class EventMonitors : public QObject {
    Q_OBJECT
public:
    /// Answers true to consume the event.
    using Handler = std::function<bool(const InputEvent&)>;

    /// The one instance; made and installed on the application on first use.
    static EventMonitors& instance();

    /// Adds a monitor for the given kinds; the token removes it again.
    int add(InputKinds kinds, Handler handler);
    void remove(int token);

    /// The modifiers in force after the last event seen.
    ModifierState modifiers() const { return tracker_.state(); }
    /// Forgets every held modifier key (the application lost the keyboard).
    void resetModifiers() { tracker_.reset(); }

    /// The pointer's global position, read outside the event stream.
    static QPoint pointerPosition();
    /// Replaces where the pointer position comes from (tests); an empty function restores
    /// the cursor's position.
    static void setPointerSource(std::function<QPoint()> source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EventMonitors();

    struct Monitor {
        int token;
        InputKinds kinds;
        Handler handler;
    };

    bool dispatch(const InputEvent& input);

    ModifierTracker tracker_;
    std::vector<Monitor> monitors_;
    int nextToken_ = 1;
};

/// The top-level widget shown in `window`, or none.
QWidget* widgetForWindow(const QWindow* window);

/// Whether a widget takes typed text: line edits, text and plain-text edits, spin boxes and
/// any widget that accepts input-method text.
bool isTextObject(const QWidget* widget);

/// Whether the window holding `widget` has a text object as its focus widget.
bool windowHasTextFocus(const QWidget* widget);

} // namespace quor::ui
