// SPDX-License-Identifier: LicenseRef-Quor
// The axis of one miniscrew where it runs through a slice, the slice panes' projection and
// the switch that shows the axis.
#pragma once

#include "core/Vec3.h"
#include "planning/MiniscrewAxisGuide.h"
#include "workspace/overlays/CapsuleToggle.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <QtGui/QColor>
#include <QtGui/QImage>

#include <array>
#include <functional>
#include <mutex>
#include <optional>

class QPainter;

namespace quor::workspace {

/// Draws the part of a screw axis its guide gives: the body from entry to tip in accent
/// blue with an open arrow head at the tip, the axis before the entry and beyond the tip
/// dashed in the light foreground, a 10-point ring at the entry (with a "Вход" label when
/// `labelsEntry`), and a 4-point dot where the axis pierces the slice almost at right
/// angles. Every line has a dark halo. Nothing is drawn when a point cannot be projected.
/// A stateless value; main thread.
struct MiniscrewAxisOverlay {
    /// Volume millimetres and the canvas size to a canvas point, or none.
    using Projection = std::function<std::optional<QPointF>(const core::Vec3& pointMM, QSizeF canvas)>;

    planning::MiniscrewAxisGuide guide;
    bool labelsEntry = false;
    Projection project;

    void paint(QPainter& painter, QSizeF canvas) const;
};

/// The last picture of a `MiniscrewAxisOverlay` within its canvas on a raster device, laid
/// over again while the overlay would draw the same: the review's sections turn with the
/// screw, so a drag moves none of its axis on them. What the overlay draws follows from the
/// projected points, the parts of the guide they bound, the canvas, the device's scale and
/// its offset within a pixel, and the colours: a paint with any of them changed (the points
/// by more than a millionth of a point) draws the overlay anew and keeps that. A painter
/// turned, on another device or laying with other than opaque source-over, and an overlay
/// with the entry label draw straight within the canvas. Paints may come from several
/// threads: one at a time reads or replaces the picture.
class MiniscrewAxisPicture {
public:
    void paint(QPainter& painter, const MiniscrewAxisOverlay& overlay, QSizeF canvas);
    /// The overlay was drawn anew on the last paint that went through the picture.
    bool drewLast() const;

private:
    struct Key {
        std::array<QPointF, 4> points;
        unsigned parts = 0;
        QSizeF canvas;
        double scale = 0;
        QPointF offset;
        std::array<QRgb, 2> colours{};
        bool same(const Key& other) const;
    };
    mutable std::mutex m_mutex;
    std::optional<Key> m_key;
    QImage m_picture;
    QPoint m_origin;
    bool m_drewLast = false;
};

/// Where a volume point `p` (mm) is drawn on a pane whose centre `c` shows at the middle of
/// the image rectangle `r`, with right axis `u`, down axis `v` and `mmPerPoint` millimetres
/// per point: always a point, possibly outside the rectangle.
QPointF projectToPane(const core::Vec3& p, const core::Vec3& c, const core::Vec3& u, const core::Vec3& v,
                      const QRectF& r, double mmPerPoint);

/// The "Ось винта" switch of the miniscrew panel, with its help text on hover.
class MiniscrewAxisToggle : public CapsuleToggle {
    Q_OBJECT
public:
    explicit MiniscrewAxisToggle(QWidget* parent = nullptr);
};

} // namespace quor::workspace
