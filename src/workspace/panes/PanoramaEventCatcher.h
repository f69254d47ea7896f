// SPDX-License-Identifier: LicenseRef-Quor
// The transparent input widget over the panorama pane: pan, zoom, reset and the focus press.
#pragma once

#include "ui/PinchCatcher.h"
#include "workspace/panes/ClickCounter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

#include <functional>

namespace quor::workspace {

/// Delivers every event at once (no per-frame coalescing): a drag pans by its deltas, a
/// pinch or Ctrl + wheel zooms about the pointer (wheel: vertical delta / 200), a double
/// click (our own click count) resets, and each press reports the focus press. A wheel
/// without Ctrl is consumed and does nothing. A hidden view takes no input.
class PanoramaEventCatcher final : public QWidget, public ui::PinchCatcher {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double dx, double dy)> onPanDrag;
        std::function<void(double factor, QPointF anchorPanePoint)> onMagnify;
        std::function<void()> onResetZoom;
        std::function<void(bool pressed)> onFocusPress;
    };

    explicit PanoramaEventCatcher(QWidget* parent = nullptr);
    ~PanoramaEventCatcher() override;
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    void handlePinch(double magnification, QPointF windowPoint) override;

    // The handlers, also driven by tests with synthetic values.
    void press(int clickCount);
    void drag(QPointF delta);
    void release();
    /// A wheel step: `delta` as lines or pixels, y the vertical part.
    void wheel(QPointF delta, bool ctrl, QPointF panePoint);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool takesInput() const;
    void pressEvent(QMouseEvent* event);

    Callbacks m_callbacks;
    ClickCounter m_clicks;
    QElapsedTimer m_clock;
    QPointF m_lastPoint;
    bool m_down = false;
};

} // namespace quor::workspace
