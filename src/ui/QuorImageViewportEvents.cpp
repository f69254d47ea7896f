// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorImageViewportEvents.h"

#include "ui/PinchCatcher.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace quor::ui {

// Routes modifier, wheel and pinch input from the event monitor to callbacks for panning,
// magnifying, the loupe and point toggling. handleEvent first settles which window the input
// belongs to and whether the viewport owns it, then maps the pointer into canvas coordinates and
// dispatches by kind. The memory of the modifier chord is shared with the focus handling, which
// clears it when the canvas's window loses focus. loupeCenter stands apart and places the loupe
// near the pointer within given bounds.
bool QuorViewportModifierState::update(Qt::KeyboardModifiers flags)
{
    const Qt::KeyboardModifiers mask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The chord must match exactly and counts on its rising edge: Control alone gives false,
    // adding Alt gives true, a repeat gives false, and Shift on top counts as a release.
    const bool down = (flags & mask) == (Qt::ControlModifier | Qt::AltModifier);
    const bool toggle = down && !wasPressed;
    wasPressed = down;
    return toggle;
}

QuorImageViewportEvents::QuorImageViewportEvents(QWidget* canvas) : QObject(canvas), canvas_(canvas)
{
    const InputKinds kinds =
        InputKind::ModifiersChanged | InputKind::Wheel | InputKind::Magnify | InputKind::SmartMagnify;
    monitorToken_ =
        EventMonitors::instance().add(kinds, [this](const InputEvent& input) { return handleEvent(input); });
    focusWindow_ = QGuiApplication::focusWindow();
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        const QWindow* ours = canvas_ ? canvas_->window()->windowHandle() : nullptr;
        if (ours && focusWindow_ == ours && now != ours)
            windowLostFocus();
        focusWindow_ = now;
    });
}

QuorImageViewportEvents::~QuorImageViewportEvents()
{
    // The monitor's callback captures this, so it must be removed before the object is gone.
    EventMonitors::instance().remove(monitorToken_);
}

void QuorImageViewportEvents::windowLostFocus()
{
    // The keys may be released while another window has the focus; a chord still remembered as
    // held would swallow the next press.
    modifiers_.wasPressed = false;
    if (callbacks_.onLoupePosition)
        callbacks_.onLoupePosition(std::nullopt);
}

bool QuorImageViewportEvents::handleEvent(const InputEvent& input)
{
    if (!canvas_)
        return false;
    // A canvas moved into another window starts with a clean modifier memory.
    if (lastWindow_ != canvas_->window()) {
        lastWindow_ = canvas_->window();
        modifiers_.wasPressed = false;
    }
    QWidget* reference = widgetForWindow(input.window);
    if (!reference)
        reference = QApplication::activeWindow();
    const bool isModifierChange = input.kind == InputKind::ModifiersChanged;
    // Updated before the ownership check, so the memory follows the keys even when the viewport
    // may not act; a toggle due then is dropped.
    const bool toggleDue = isModifierChange && modifiers_.update(input.modifiers.flags);

    const QPoint pointerGlobal = EventMonitors::pointerPosition();
    const OwnershipQuery query{canvas_, active_, reference, pointerGlobal};
    if (ViewportOwnership::firstFailure(query)) {
        if (isModifierChange && callbacks_.onLoupePosition)
            callbacks_.onLoupePosition(std::nullopt);
        return false;
    }
    const QPointF point = canvas_->mapFromGlobal(QPointF(pointerGlobal));
    switch (input.kind) {
    case InputKind::ModifiersChanged:
        if (toggleDue && callbacks_.onTogglePoints)
            callbacks_.onTogglePoints();
        if (callbacks_.onLoupePosition)
            callbacks_.onLoupePosition(input.modifiers.has(Qt::AltModifier) ? std::optional(point) : std::nullopt);
        return false;
    case InputKind::SmartMagnify:
        if (!callbacks_.onSmartZoom)
            return false;
        callbacks_.onSmartZoom(point);
        return true;
    case InputKind::Magnify:
        if (callbacks_.onMagnify)
            callbacks_.onMagnify(static_cast<const QNativeGestureEvent*>(input.event)->value(), point);
        return true;
    case InputKind::Wheel:
        return handleWheel(input, point);
    default:
        return false;
    }
}

bool QuorImageViewportEvents::handleWheel(const InputEvent& input, QPointF point)
{
    const auto* wheel = static_cast<const QWheelEvent*>(input.event);
    // Touchpads report pixels; a mouse wheel reports eighths of a degree, 120 to a line.
    const bool precise = !wheel->pixelDelta().isNull();
    // A wheel step of 120 gives one pointsPerLine, a step of 60 half of it.
    const QPointF delta = precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0 * pointsPerLine;
    const Qt::KeyboardModifiers flags = input.modifiers.chordFlags();
    // Alt is tested first, so Control + Alt scrolls the loupe; the later equality admits Control
    // alone, and Control + Shift ends unhandled.
    if (flags.testFlag(Qt::AltModifier)) {
        // X11 turns Alt + wheel into a sideways scroll: take the step from whichever axis moved.
        const double vertical = delta.y() != 0.0 ? delta.y() : delta.x();
        if (callbacks_.onLoupeScroll)
            callbacks_.onLoupeScroll(vertical, point);
        return true;
    }
    if (flags == Qt::ControlModifier) {
        const std::optional<double> step = PinchZoom::magnification(input);
        if (!step)
            return false;
        if (callbacks_.onMagnify)
            callbacks_.onMagnify(*step, point);
        return true;
    }
    if (flags.testFlag(Qt::ControlModifier) || !canPan_)
        return false;
    if (callbacks_.onPan)
        callbacks_.onPan(QSizeF(delta.x(), delta.y()));
    return true;
}

QPointF loupeCenter(QPointF pointer, double diameter, QRectF bounds)
{
    const double half = diameter * 0.5;
    const double margin = half + 4.0;
    // Above the pointer if it fits: with diameter 200 and bounds from 0 to 600, a pointer at y =
    // 400 passes 220 < 400 and gives 276, a 24-point gap under the loupe; at y = 100 the centre
    // goes below, to 224.
    double y = diameter + 20.0 < pointer.y() - bounds.top() ? pointer.y() - half - 24.0 : pointer.y() + half + 24.0;
    double x = pointer.x();
    if (x <= bounds.left() + margin)
        x = bounds.left() + margin;
    // The right limit is applied last and wins when the bounds are narrower than two margins; the
    // bottom limit does the same for y.
    x = std::min(x, bounds.right() - margin);
    if (y <= bounds.top() + margin)
        y = bounds.top() + margin;
    y = std::min(y, bounds.bottom() - margin);
    return {x, y};
}

} // namespace quor::ui
