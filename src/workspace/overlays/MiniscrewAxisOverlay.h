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

#include <functional>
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
