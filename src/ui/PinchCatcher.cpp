// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/PinchCatcher.h"

#include <QtCore/QPointer>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

namespace quor::ui {
namespace {

// Holds the app-wide pinch target and routes zoom input to it. Once installed, the monitor turns a
// magnify or Ctrl + wheel event into a step and hands it to the widget last given to
// setCurrentPinchCatcher, consuming the event only if that widget is showing. The target is a weak
// pointer, so a deleted widget reads as null.
QPointer<QWidget>& currentCatcher()
{
    static QPointer<QWidget> catcher;
    return catcher;
}

} // namespace

bool PinchCatcher::isVisible(const QWidget* view)
{
    // Starts at the view itself and climbs, because a hidden or faded-out parent takes its
    // children with it.
    for (const QWidget* v = view; v; v = v->parentWidget()) {
        if (v->isHidden())
            return false;
        if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(v->graphicsEffect());
            effect && effect->isEnabled() && effect->opacity() < 0.01)
            return false;
    }
    return view != nullptr;
}

QWidget* currentPinchCatcher()
{
    return currentCatcher().data();
}

void setCurrentPinchCatcher(QWidget* view)
{
    // Only a widget that also implements PinchCatcher gets stored; monitorHandler relies on this
    // when it casts back.
    currentCatcher() = dynamic_cast<PinchCatcher*>(view) ? view : nullptr;
}

namespace PinchZoom {

std::optional<double> magnification(const InputEvent& input)
{
    if (input.kind == InputKind::Magnify)
        return static_cast<const QNativeGestureEvent*>(input.event)->value();
    if (input.kind != InputKind::Wheel || input.modifiers.chordFlags() != Qt::ControlModifier)
        return std::nullopt;
    const QPoint angle = static_cast<const QWheelEvent*>(input.event)->angleDelta();
    if (angle.y() == 0)
        return std::nullopt;
    // Keeps fractions and sign: an angle of 240 gives 0.2, and -60 gives -0.05.
    return angle.y() / 120.0 * magnificationPerNotch;
}

bool monitorHandler(const InputEvent& input)
{
    const std::optional<double> step = magnification(input);
    QWidget* view = currentPinchCatcher();
    if (!step || !view)
        return false;
    QWindow* window = view->window()->windowHandle();
    if (!window || !view->window()->isVisible())
        return false;
    if (!PinchCatcher::isVisible(view))
        return false;
    auto* catcher = dynamic_cast<PinchCatcher*>(view);
    catcher->handlePinch(*step, view->window()->mapFromGlobal(QPointF(EventMonitors::pointerPosition())));
    return true;
}

void install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    EventMonitors::instance().add(InputKind::Magnify | InputKind::Wheel, &monitorHandler);
}

} // namespace PinchZoom

} // namespace quor::ui
