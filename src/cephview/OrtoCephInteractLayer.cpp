// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephInteractLayer.h"

#include "cephview/OrtoCephMagnifier.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::cephview {
namespace {

double unitComponent(double value, double extent)
{
    const double unit = extent >= 1 ? value / extent : value;
    // std::clamp hands a NaN back unchanged, so it has to be caught before.
    if (std::isnan(unit))
        return 0;
    return std::clamp(unit, 0.0, 1.0);
}

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

ceph::CephPoints OrtoCephPointVisibility::visiblePoints(const ceph::CephPoints& points) const
{
    ceph::CephPoints out;
    for (const auto& [landmark, point] : points)
        if (!hidden.contains(landmark))
            out.emplace(landmark, point);
    return out;
}

OrtoCephInteractLayer::OrtoCephInteractLayer(QWidget* parent) : OrtoCephPointerLayer(parent) {}

void OrtoCephInteractLayer::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    // The loupe shows the image and landmarks and takes its size from the inputs, so it is
    // repainted even under a resting pointer.
    pointerChanged();
}

std::optional<ceph::CephLandmark> OrtoCephInteractLayer::hitLandmark(const ceph::CephPoints& landmarks,
                                                                     const ceph::CephLandmarkSet& hidden,
                                                                     bool pointsVisible, QPointF location, QSizeF fit)
{
    if (!pointsVisible)
        return std::nullopt;
    std::optional<ceph::CephLandmark> best;
    double bestDistance = 0;
    for (const auto& [landmark, point] : landmarks) {
        // Skipped before measuring, so that a hidden landmark cannot win over a visible one a
        // little further away.
        if (hidden.contains(landmark))
            continue;
        // Measured in layer points, which keeps the radius the same on screen at any zoom: with a
        // fit of 1000 × 800 the point (0.5, 0.25) lies at (500, 200), and a press at (506, 208) is
        // 10 away and hits.
        const double d = distance(QPointF(fit.width() * point.x, fit.height() * point.y), location);
        if (!best || d < bestDistance) {
            best = landmark;
            bestDistance = d;
        }
    }
    if (best && bestDistance < hitRadius)
        return best;
    return std::nullopt;
}

core::Vec2 OrtoCephInteractLayer::unitPoint(QPointF location, QSizeF fit)
{
    return {unitComponent(location.x(), fit.width()), unitComponent(location.y(), fit.height())};
}

// Fills in the same placing values as paintEvent, so that the area marked for repainting matches
// the loupe drawn there. Without a cursor the rectangle is null.
QRectF OrtoCephInteractLayer::loupeRect() const
{
    const auto cursor = cursorInLayer();
    if (!cursor)
        return {};
    OrtoCephMagnifier magnifier;
    magnifier.imageSize = fitSize();
    magnifier.cursor = *cursor;
    magnifier.diameter = m_inputs.diameter;
    magnifier.visibleRect = visibleRect();
    // The shadow reaches 10 points out and 4 down.
    return magnifier.frame().adjusted(-12, -12, 12, 16);
}

void OrtoCephInteractLayer::pointerChanged()
{
    const QRectF now = loupeRect();
    // When the pointer has left, `now` is null and the union is the old area alone, which erases
    // the loupe.
    update(m_paintedLoupe.united(now).toAlignedRect());
    m_paintedLoupe = now;
}

void OrtoCephInteractLayer::gestureChanged(QPointF start, QPointF location)
{
    setPointer(location);
    // The landmark is looked up once, from where the press began, and kept until gestureEnded;
    // later movements past other landmarks do not change it.
    if (!m_gestureStarted) {
        m_gestureStarted = true;
        m_dragLandmark = hitLandmark(m_inputs.landmarks, m_inputs.hidden, m_inputs.pointsVisible, start, fitSize());
    }
    if (!m_dragLandmark)
        return;
    // The threshold counts only until the edit begins. After that a drag may come back near its
    // start and still moves the landmark.
    if (!m_editing) {
        if (distance(start, location) < clickDistance)
            return;
        m_editing = true;
        if (m_callbacks.onBeginEdit)
            m_callbacks.onBeginEdit();
    }
    if (m_callbacks.onMoveLandmark)
        m_callbacks.onMoveLandmark(*m_dragLandmark, unitPoint(location, fitSize()));
}

void OrtoCephInteractLayer::gestureEnded(QPointF start, QPointF location)
{
    // Checked before the distance, so an edit that ends where it began is still closed by onCommit
    // and is not taken for a click.
    if (m_editing) {
        if (m_callbacks.onCommit)
            m_callbacks.onCommit();
    } else if (distance(start, location) < clickDistance && !gestureIsDoubleClick()) {
        // The double-click's first click placed a landmark and moved on to the next;
        // its second must not drop that next one onto the same spot.
        const auto active = m_inputs.activeLandmark;
        if (active && !m_inputs.unavailable.contains(*active) && m_callbacks.onPlaceLandmark)
            m_callbacks.onPlaceLandmark(*active, unitPoint(location, fitSize()));
    }
    // Cleared together, so that the next gesture looks for its landmark afresh.
    m_dragLandmark.reset();
    m_editing = false;
    m_gestureStarted = false;
}

void OrtoCephInteractLayer::paintEvent(QPaintEvent*)
{
    const auto cursor = cursorInLayer();
    if (!cursor)
        return;
    // A repaint can come without a pointer change, and the loupe is then placed from the current
    // fit and visible area; noting it here lets the next pointerChanged erase the right place.
    m_paintedLoupe = loupeRect();
    QPainter painter(this);
    OrtoCephMagnifier magnifier;
    magnifier.image = &m_inputs.image;
    magnifier.imageSize = fitSize();
    magnifier.cursor = *cursor;
    magnifier.diameter = m_inputs.diameter;
    magnifier.landmarks = &m_inputs.landmarks;
    magnifier.active = m_inputs.activeLandmark;
    magnifier.untouched = m_inputs.untouched;
    magnifier.pointsVisible = m_inputs.pointsVisible;
    magnifier.hidden = m_inputs.hidden;
    magnifier.visibleRect = visibleRect();
    magnifier.paint(painter);
}

} // namespace quor::cephview
