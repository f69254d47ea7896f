// SPDX-License-Identifier: LicenseRef-Quor
// The layer host the tracing canvas lays over the displayed image, and the base of
// the tracing layers that live in it.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <functional>
#include <optional>

class QPainter;

namespace quor::cephview {

/// Exactly covers the displayed image: its coordinates are displayed-image points
/// (pixel (px, py) of an Iw × Ih image lies at (px·W/Iw, py·H/Ih)). The canvas moves and
/// resizes it and sets the two values the layers read: the visible part of the image
/// and the view's top-left corner, both in overlay coordinates. Every child widget is
/// kept at the overlay's full size, so a tracing layer's own coordinates are overlay
/// coordinates. The screen's draw pass (`setPainter`) paints under the children.
class OrtoCephOverlay : public QWidget {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter& painter, QSizeF size)>;

    explicit OrtoCephOverlay(QWidget* parent = nullptr);

    QRectF visibleRect() const { return m_visibleRect; }
    QPointF viewportOrigin() const { return m_viewportOrigin; }
    /// Called by the canvas on every layout; emits `environmentChanged` on a change.
    void setEnvironment(QRectF visibleRect, QPointF viewportOrigin);

    /// The screen's drawing of points, constructions, segments and silhouettes.
    void setPainter(Painter painter);

signals:
    void environmentChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    void fitChildren();

    QRectF m_visibleRect;
    QPointF m_viewportOrigin;
    Painter m_painter;
};

/// A widget laid in an `OrtoCephOverlay`: its size is the displayed image (`fit.size`)
/// and it reads the overlay's visible rectangle and viewport origin, repainting when
/// they change. Outside an overlay both are zero.
class OrtoCephTracingLayer : public QWidget {
    Q_OBJECT
public:
    explicit OrtoCephTracingLayer(QWidget* parent = nullptr);

    QRectF visibleRect() const;
    QPointF viewportOrigin() const;
    /// The layer's size as a point size (the displayed image).
    QSizeF fitSize() const { return QSizeF(size()); }

protected:
    bool event(QEvent* event) override;
    /// Called when the overlay's values change; repaints by default.
    virtual void environmentChanged() { update(); }

private:
    void attach();

    QPointer<OrtoCephOverlay> m_overlay;
};

/// A tracing layer driven by one left-button gesture (press, moves, release; a press is
/// the gesture's first change) and by hover. It remembers the pointer relative to the
/// viewport, so when the canvas zooms or pans under a still pointer `cursorInLayer`
/// follows without a new event. Subclasses say what a gesture does.
class OrtoCephPointerLayer : public OrtoCephTracingLayer {
    Q_OBJECT
public:
    explicit OrtoCephPointerLayer(QWidget* parent = nullptr) : OrtoCephTracingLayer(parent) {}

    /// The pointer in the layer, none while it is outside.
    std::optional<QPointF> cursorInLayer() const;

    /// The input, as the mouse handlers report it (layer coordinates).
    virtual void gestureChanged(QPointF start, QPointF location) = 0;
    virtual void gestureEnded(QPointF start, QPointF location) = 0;
    void hoverMoved(std::optional<QPointF> location);

protected:
    /// Stores the pointer (a location in the layer, or none) and calls `pointerChanged`.
    void setPointer(std::optional<QPointF> location);
    /// Repaints after the pointer moved; the whole layer by default.
    virtual void pointerChanged() { update(); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    /// Whether the gesture under way began as the second press of a double-click.
    bool gestureIsDoubleClick() const { return m_doubleClick; }

private:
    std::optional<QPointF> m_pointerInViewport;
    std::optional<QPointF> m_pressAt;
    bool m_doubleClick = false;
};

/// Keeps overlay content that sits at the image's top-left corner at the top-left
/// corner of the visible part of the zoomed image.
struct OrtoCephPinToVisibleImage {
    static QPointF offset(QRectF visibleRect) { return {std::max(visibleRect.x(), 0.0), std::max(visibleRect.y(), 0.0)}; }
};

/// Keeps content such as a banner horizontally centred in the visible part of the image,
/// `y` points below its top edge (the whole image when nothing is visible).
struct OrtoCephPinToVisibleTop {
    double y = 0;
    double fitWidth = 0;

    double maxWidth(QRectF visibleRect) const
    {
        return std::max((visibleRect.isEmpty() ? fitWidth : visibleRect.width()) - 16.0, 0.0);
    }
    QPointF center(QRectF visibleRect) const
    {
        if (visibleRect.isEmpty())
            return {fitWidth / 2.0, y};
        return {visibleRect.center().x(), y + visibleRect.top()};
    }
};

} // namespace quor::cephview
