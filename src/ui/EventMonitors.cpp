// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/EventMonitors.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <algorithm>
#include <optional>

namespace quor::ui {
namespace {

// One filter on the application turns window-level Qt events into InputEvents. eventFilter first
// feeds the event to the shared modifier tracker, then passes the resulting state to dispatch,
// which calls the handlers registered for that kind until one returns true. The tracker is reset
// when the application stops being active, since key releases made elsewhere do not arrive here.
// The free functions at the end find the widget of a window and tell whether typed text has the
// focus.
std::function<QPoint()>& pointerSource()
{
    static std::function<QPoint()> source;
    return source;
}

// Gestures without an InputKind, such as the begin and end of a sequence, give no value, and
// eventFilter lets them pass.
std::optional<InputKind> gestureKind(const QNativeGestureEvent& gesture)
{
    switch (gesture.gestureType()) {
    case Qt::ZoomNativeGesture:
        return InputKind::Magnify;
    case Qt::SmartZoomNativeGesture:
        return InputKind::SmartMagnify;
    case Qt::RotateNativeGesture:
        return InputKind::Rotate;
    default:
        return std::nullopt;
    }
}

} // namespace

EventMonitors::EventMonitors()
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            tracker_.reset();
    });
}

EventMonitors& EventMonitors::instance()
{
    static auto* monitors = new EventMonitors; // lives for the whole run, like the application
    return *monitors;
}

int EventMonitors::add(InputKinds kinds, Handler handler)
{
    // Tokens count up from 1 and are not reused, so an old token cannot remove a newer monitor.
    const int token = nextToken_++;
    monitors_.push_back(Monitor{token, kinds, std::move(handler)});
    return token;
}

void EventMonitors::remove(int token)
{
    // A token that is unknown or already removed changes nothing.
    std::erase_if(monitors_, [token](const Monitor& m) { return m.token == token; });
}

QPoint EventMonitors::pointerPosition()
{
    return pointerSource() ? pointerSource()() : QCursor::pos();
}

void EventMonitors::setPointerSource(std::function<QPoint()> source)
{
    pointerSource() = std::move(source);
}

bool EventMonitors::eventFilter(QObject* watched, QEvent* event)
{
    // isWindowType is true only for QWindow objects, which is what makes the static_cast below
    // valid.
    if (!watched->isWindowType())
        return false;
    auto* window = static_cast<QWindow*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const InputKind kind = event->type() == QEvent::MouseButtonRelease ? InputKind::MouseUp : InputKind::MouseDown;
        return dispatch({kind, event, window, tracker_.feedModifiers(mouse->modifiers())});
    }
    case QEvent::MouseMove:
        // Moves have no InputKind and reach no handler; they only bring the tracker up to date.
        tracker_.feedModifiers(static_cast<QMouseEvent*>(event)->modifiers());
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Fed before the kind is chosen, so the handlers of a modifier press get the state that
        // already includes it. Releases of ordinary keys are fed too but not dispatched.
        const ModifierState after = tracker_.feedKey(*key);
        if (isModifierKey(key->key()))
            return dispatch({InputKind::ModifiersChanged, event, window, after});
        if (event->type() == QEvent::KeyPress)
            return dispatch({InputKind::KeyDown, event, window, after});
        return false;
    }
    case QEvent::Wheel:
        return dispatch(
            {InputKind::Wheel, event, window, tracker_.feedModifiers(static_cast<QWheelEvent*>(event)->modifiers())});
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const auto kind = gestureKind(*gesture);
        if (!kind)
            return false;
        return dispatch({*kind, event, window, tracker_.feedModifiers(gesture->modifiers())});
    }
    default:
        return false;
    }
}

bool EventMonitors::dispatch(const InputEvent& input)
{
    // A handler may add or remove monitors: walk a copy of the tokens.
    std::vector<int> tokens;
    tokens.reserve(monitors_.size());
    for (const Monitor& m : monitors_)
        if (m.kinds.testFlag(input.kind))
            tokens.push_back(m.token);
    for (int token : tokens) {
        // Looked up by token in each round, since the vector may have changed. With monitors 1, 2
        // and 3, if 1 removes 2 and adds 4, this event still goes to 3, and 4 starts with the next
        // event.
        auto it =
            std::find_if(monitors_.begin(), monitors_.end(), [token](const Monitor& m) { return m.token == token; });
        if (it == monitors_.end())
            continue;
        // A copy, because a handler that removes itself or adds a monitor would otherwise destroy
        // or move the function while it runs.
        const Handler handler = it->handler;
        if (handler(input))
            return true;
    }
    return false;
}

QWidget* widgetForWindow(const QWindow* window)
{
    // Without this test a null window would match any top-level widget that has no native window
    // yet, as its handle is null too.
    if (!window)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return w;
    return nullptr;
}

bool isTextObject(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    // The viewport of a text edit takes the focus on some paths; its parent decides.
    const QWidget* parent = widget->parentWidget();
    if (parent && (qobject_cast<const QTextEdit*>(parent) || qobject_cast<const QPlainTextEdit*>(parent)))
        return true;
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

bool windowHasTextFocus(const QWidget* widget)
{
    if (!widget)
        return false;
    // QWidget::focusWidget gives the child that last took the focus in this window, so the answer
    // holds while the window is inactive. With no such child it is null, and isTextObject answers
    // false.
    return isTextObject(widget->window()->focusWidget());
}

} // namespace quor::ui
