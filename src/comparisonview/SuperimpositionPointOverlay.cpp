// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/SuperimpositionPointOverlay.h"

#include "comparisonview/SuperimpositionState.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quor::comparisonview {

namespace {

using Display = comparison::SuperimpositionDisplay;

// Projects landmark pairs onto the slice a pane shows and paints them as numbered rings.
// superimpositionMarkers walks the pairs, carries overlay points back into base millimetres and
// passes each point to addMarker, which drops those beyond the fade distance and converts the rest
// to pane coordinates. The widget's setters only store their input and request a repaint;
// paintEvent then rebuilds the whole list from the live state, so no marker outlives a change.
// Until a state and both volumes are set, nothing is painted.
void addMarker(std::vector<SuperimpositionMarker>& out, SuperimpositionMarker::Kind kind, const core::Vec3& p,
               int label, const PaneSlice& slice, double fadeMM, double width, double height)
{
    const core::Vec3 d = p - slice.center;
    const double distance = std::abs(slice.n.dot(d));
    // Written as a negated test so that a NaN distance is rejected too; `distance > fadeMM` would
    // let it through.
    if (!(distance <= fadeMM))
        return;
    // The slice centre lands in the middle of the pane. With 100 mm shown across 400 points, a
    // point 25 mm along u gives 400 * (0.25 + 0.5) = 300. Points past the edge are kept with
    // coordinates outside the pane.
    const double x = width * (slice.u.dot(d) / slice.widthMM + 0.5);
    const double y = height * (slice.v.dot(d) / slice.heightMM + 0.5);
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // Opacity falls linearly with distance: 2 mm off the slice with an 8 mm fade gives 0.75. A
    // fade of 0 admits only points exactly in the plane and draws them opaque, which avoids 0 / 0.
    out.push_back({kind, x, y, fadeMM > 0.0 ? 1.0 - distance / fadeMM : 1.0, label});
}

QColor markerColor(SuperimpositionMarker::Kind kind, double opacity)
{
    QColor color = kind == SuperimpositionMarker::Kind::overlay
                       ? QColor::fromRgbF(SuperimpositionState::kOverlayTint[0], SuperimpositionState::kOverlayTint[1],
                                          SuperimpositionState::kOverlayTint[2])
                       : QColor(Qt::white);
    color.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

void drawMarker(QPainter& painter, const SuperimpositionMarker& marker, const QFont& font)
{
    const QColor color = markerColor(marker.kind, marker.opacity);
    const QPointF c(marker.x, marker.y);
    QPen ring(color, 2.0);
    if (marker.kind == SuperimpositionMarker::Kind::pending) {
        ring.setDashPattern({1.5, 1.5}); // 3 on, 3 off at line width 2
        // Qt's default square cap would lengthen each dash by half the pen width at both ends,
        // leaving a gap of 1 instead of 3.
        ring.setCapStyle(Qt::FlatCap);
        ring.setJoinStyle(Qt::MiterJoin);
        ring.setMiterLimit(10.0);
    }
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(c.x() - 6, c.y() - 6, 12, 12));
    // A fresh solid pen, so the dashes of a pending marker stay on its ring. The ticks run from 6
    // to 10 points off the centre and leave the landmark itself uncovered.
    painter.setPen(QPen(color, 1.0));
    painter.drawLine(QPointF(c.x() - 10, c.y()), QPointF(c.x() - 6, c.y()));
    painter.drawLine(QPointF(c.x() + 6, c.y()), QPointF(c.x() + 10, c.y()));
    painter.drawLine(QPointF(c.x(), c.y() - 10), QPointF(c.x(), c.y() - 6));
    painter.drawLine(QPointF(c.x(), c.y() + 6), QPointF(c.x(), c.y() + 10));
    painter.setFont(font);
    painter.setPen(color);
    const QString label = QString::number(marker.label);
    const QRectF box(c.x() + 15 - 20, c.y() - 11 - 10, 40, 20); // centred at (x + 15, y - 11)
    painter.drawText(box, Qt::AlignCenter, label);
}

} // namespace

std::vector<SuperimpositionMarker> superimpositionMarkers(const SuperimpositionState& state,
                                                          const volume::Volume& base,
                                                          const volume::Volume& overlay, const PaneSlice& slice,
                                                          double fadeMM, double widthPt, double heightPt)
{
    std::vector<SuperimpositionMarker> out;
    if (!(slice.widthMM > 0.0) || !(slice.heightMM > 0.0))
        return out;
    const Display shown = state.effectiveDisplay();
    const auto toOverlay = state.transform().matrix(base, overlay);
    // The matrix runs from base to overlay millimetres, while the slice is given in base
    // millimetres, so overlay points need the inverse.
    const auto toBase = toOverlay ? toOverlay->inverted() : std::nullopt;
    int label = 1;
    for (const auto& pair : state.pairs()) {
        if (shown != Display::overlayOnly)
            addMarker(out, SuperimpositionMarker::Kind::base, pair.baseMM, label, slice, fadeMM, widthPt, heightPt);
        if (shown != Display::baseOnly && toBase)
            addMarker(out, SuperimpositionMarker::Kind::overlay, toBase->transformPoint(pair.overlayMM), label, slice,
                      fadeMM, widthPt, heightPt);
        // Counts pairs whose markers were dropped as well, so a number stays the same while
        // scrolling through slices. Removing a pair renumbers those after it.
        ++label;
    }
    // After the loop the label is one past the last pair, the number this point gets once
    // completePair appends it.
    if (state.pendingBaseMM() && shown != Display::overlayOnly)
        addMarker(out, SuperimpositionMarker::Kind::pending, *state.pendingBaseMM(), label, slice, fadeMM, widthPt,
                  heightPt);
    return out;
}

SuperimpositionPointOverlay::SuperimpositionPointOverlay(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SuperimpositionPointOverlay::setSuperimposition(SuperimpositionState* state)
{
    // Without this, setting the same state twice would connect each signal twice, and a replaced
    // state would go on triggering repaints.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (state) {
        const auto repaint = [this] { update(); };
        connect(state, &SuperimpositionState::pairsChanged, this, repaint);
        connect(state, &SuperimpositionState::pendingBaseMMChanged, this, repaint);
        connect(state, &SuperimpositionState::transformChanged, this, repaint);
        connect(state, &SuperimpositionState::displayChanged, this, repaint);
        // Placing mode alters effectiveDisplay without a displayChanged signal, so it needs its
        // own connection.
        connect(state, &SuperimpositionState::isPlacingPointsChanged, this, repaint);
    }
    update();
}

void SuperimpositionPointOverlay::setVolumes(VolumePtr base, VolumePtr overlay)
{
    m_base = std::move(base);
    m_overlay = std::move(overlay);
    update();
}

void SuperimpositionPointOverlay::setSlice(const PaneSlice& slice)
{
    m_slice = slice;
    update();
}

void SuperimpositionPointOverlay::setFadeMM(double fadeMM)
{
    m_fadeMM = fadeMM;
    update();
}

void SuperimpositionPointOverlay::paintEvent(QPaintEvent*)
{
    if (!m_state || !m_base || !m_overlay)
        return;
    const auto markers =
        superimpositionMarkers(*m_state, *m_base, *m_overlay, m_slice, m_fadeMM, width(), height());
    if (markers.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    for (const SuperimpositionMarker& marker : markers)
        drawMarker(painter, marker, font);
}

} // namespace quor::comparisonview
