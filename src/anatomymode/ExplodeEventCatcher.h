// SPDX-License-Identifier: LicenseRef-Quor
// The transparent input layer of the explode view: drags turn, scrolls pan, Ctrl + scroll
// and pinches zoom about the pointer.
#pragma once

#include "render/Float3.h"
#include "ui/PinchCatcher.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

#include <functional>

namespace quor::anatomymode {

/// Lies over the explode view's GPU view. While active it reports drags as rotations
/// (deltas in points), scrolls as pans (a touchpad's pixel deltas, or a wheel's 8 points per
/// notch), Ctrl + scroll and pinches as magnifications (a touchpad's pixel delta / 200, 0.1
/// per wheel notch, a pinch's own value) about the pointer in normalised device coordinates
/// ((-1, -1) bottom left, (1, 1) top right), and presses and releases. Inactive it swallows
/// the events without effect. Main thread only.
class ExplodeEventCatcher : public QWidget, public ui::PinchCatcher {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(double, double)> onRotate;
        std::function<void(double, double)> onPan;
        std::function<void(double, render::Float2)> onMagnify;
        std::function<void(bool)> onInteract;
    };

    explicit ExplodeEventCatcher(QWidget* parent = nullptr);

    /// Active: stores the handlers; inactive: `clearHandlers`.
    void setActive(bool active, Handlers handlers);
    /// Ends a held press first (`onInteract(false)`), then drops the handlers.
    void clearHandlers();
    bool hasHandlers() const { return static_cast<bool>(m_handlers.onRotate); }

    /// A point of this widget (Qt coordinates, y down) in normalised device coordinates; a
    /// zero-sized catcher counts as 1 x 1.
    static render::Float2 normalizedDevicePoint(QPointF point, double width, double height);

    void handlePinch(double magnification, QPointF windowPoint) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    Handlers m_handlers;
    QPointF m_last;
    bool m_pressed = false;
};

} // namespace quor::anatomymode
