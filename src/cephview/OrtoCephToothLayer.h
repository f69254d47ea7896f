// SPDX-License-Identifier: LicenseRef-Quor
// The silhouette tool of the tracing canvas: grabbing, turning and resizing teeth,
// and the drawing of the silhouettes.
#pragma once

#include "ceph/OrtoCephToothContours.h"
#include "cephview/OrtoCephOverlay.h"

#include <functional>
#include <optional>

class QPainter;

namespace quor::cephview {

/// Paints every silhouette with an outline (dark under white) into a context of `size`.
void drawCephToothContours(QPainter& painter, const std::vector<ceph::OrtoCephToothContours::Contour>& contours,
                           QSizeF size);

/// Laid over the canvas while the silhouette tool is on. Highlights the silhouette
/// under the pointer with its two grips; a drag (from 2 points on) that starts on a grip
/// of the highlighted tooth or inside an outline reports `onBegin` once, `onDrag` with
/// the target, the gesture's start point and the current point (unit display
/// coordinates, unclamped) on every movement, and `onCommit` with the step's name at
/// the end. A press elsewhere does nothing. Reports only. Main thread.
class OrtoCephToothLayer : public OrtoCephTracingLayer {
    Q_OBJECT
public:
    using Tooth = ceph::OrtoCephToothContours::Tooth;
    using Target = ceph::OrtoCephToothEditing::Target;
    struct Callbacks {
        std::function<void()> onBegin;
        std::function<void(const Target&, core::Vec2 start, core::Vec2 current)> onDrag;
        std::function<void(const QString& actionName)> onCommit;
    };

    static constexpr double minimumDrag = 2.0;

    explicit OrtoCephToothLayer(QWidget* parent = nullptr);

    void setContours(std::vector<ceph::OrtoCephToothContours::Contour> contours);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    std::optional<Tooth> hovered() const { return m_hovered; }
    std::optional<Target> dragging() const { return m_dragging; }
    static QString actionName(ceph::OrtoCephToothEditing::Grip grip);

    /// Pointer input in layer coordinates, as the mouse handlers report it.
    void hoverMoved(std::optional<QPointF> location);
    void gestureChanged(QPointF start, QPointF location);
    void gestureEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    core::Vec2 layerSize() const;
    core::Vec2 unit(QPointF location) const;

    std::vector<ceph::OrtoCephToothContours::Contour> m_contours;
    Callbacks m_callbacks;
    std::optional<Tooth> m_hovered;
    std::optional<Target> m_dragging;
    std::optional<QPointF> m_pressAt;
    bool m_gestureStarted = false;
};

} // namespace quor::cephview
