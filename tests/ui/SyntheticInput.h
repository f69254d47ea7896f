// SPDX-License-Identifier: LicenseRef-Quor
// Synthetic input for the input-layer tests: events sent to a window's handle take the same
// road as the window system's (the application filter, then the widgets).
#pragma once

#include "ui/EventMonitors.h"
#include "ui/ModifierTracker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

namespace quor::ui::test {

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

/// Shows `window` and waits until it is the active window.
inline bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    window.raise();
    return waitUntil([&] { return QApplication::activeWindow() == &window; });
}

inline void send(QWidget& window, QEvent& event)
{
    QCoreApplication::sendEvent(window.windowHandle(), &event);
}

/// A key event as X11 reports it: `modifiers` is the state before the event.
inline void sendKey(QWidget& window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
                    bool autoRepeat = false)
{
    QKeyEvent event(type, key, modifiers, scanCode, 0, 0, QString(), autoRepeat);
    send(window, event);
}

inline void pressCtrl(QWidget& window, quint32 scanCode, Qt::KeyboardModifiers before = Qt::NoModifier)
{
    sendKey(window, QEvent::KeyPress, Qt::Key_Control, before, scanCode);
}

inline void releaseCtrl(QWidget& window, quint32 scanCode, Qt::KeyboardModifiers before = Qt::ControlModifier)
{
    sendKey(window, QEvent::KeyRelease, Qt::Key_Control, before, scanCode);
}

inline void sendWheel(QWidget& window, QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    const QPointF pos(window.width() / 2.0, window.height() / 2.0);
    QWheelEvent event(pos, window.mapToGlobal(pos), pixelDelta, angleDelta, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    send(window, event);
}

inline void sendGesture(QWidget& window, Qt::NativeGestureType type, double value,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF pos(window.width() / 2.0, window.height() / 2.0);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos, window.mapToGlobal(pos),
                              value, QPointF());
    event.setModifiers(modifiers);
    send(window, event);
}

/// A focused widget that counts the key events reaching it (to see that none was consumed).
struct KeyCounter : QWidget {
    using QWidget::QWidget;
    int keys = 0; // presses and releases
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void keyReleaseEvent(QKeyEvent*) override { ++keys; }
};

/// Adds a `KeyCounter` to `window` and gives it the focus; none when it got no focus.
inline KeyCounter* focusedKeyCounter(QWidget& window)
{
    auto* counter = new KeyCounter(&window);
    counter->setFocusPolicy(Qt::StrongFocus);
    counter->show();
    counter->setFocus();
    return waitUntil([&] { return counter->hasFocus(); }) ? counter : nullptr;
}

/// Points the synthetic pointer at a global position for as long as it lives.
class FakePointer {
public:
    explicit FakePointer(QPoint global = {}) : global_(global)
    {
        EventMonitors::setPointerSource([this] { return global_; });
    }
    ~FakePointer() { EventMonitors::setPointerSource({}); }
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;

    void moveTo(QPoint global) { global_ = global; }
    void moveOver(const QWidget& widget, QPoint local) { global_ = widget.mapToGlobal(local); }

private:
    QPoint global_;
};

} // namespace quor::ui::test
