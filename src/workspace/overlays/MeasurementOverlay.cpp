// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/MeasurementOverlay.h"

#include "ui/Palette.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::workspace {
namespace {

using planning::Measurement;
using planning::MeasurementTool;

// Both reaches are view distances, not millimetres, so the grab area stays the same size at any
// zoom. A hit exactly at the limit counts.
constexpr double kPointReach = 12.0;
constexpr double kLineReach = 8.0;

// Maps pane millimetres to view coordinates, with `offset` landing on the centre of `rect` and
// each axis scaled separately. Both millimetre sizes are divisors and must not be zero. In a 400
// wide rect starting at 0 and showing 100 mm, an offset of 10 puts x = 30 at 200 + 20 * 4 = 280.
struct ViewMapping {
    QRectF rect;
    double widthMM;
    double heightMM;
    core::Vec2 offset;

    QPointF operator()(const core::Vec2& p) const
    {
        return {rect.center().x() + (p.x - offset.x) * (rect.width() / widthMM),
                rect.center().y() + (p.y - offset.y) * (rect.height() / heightMM)};
    }
};

double length(const QPointF& v) { return std::hypot(v.x(), v.y()); }

// Decides whether a label can be hit: the point count must be exact, and an angle also needs a
// defined value.
bool hasLabelShape(const Measurement& m)
{
    return (m.tool == MeasurementTool::distance && m.points.size() == 2) ||
           (m.tool == MeasurementTool::angle && m.points.size() == 3 && m.angleDegrees().has_value());
}

// The foot of the perpendicular is clamped to the segment, so beyond an end the distance is to
// that end. For a = (0, 0), b = (10, 0) and p = (13, 4), t = 1.3 becomes 1 and the result is 5.
double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    // Nearly coincident ends are treated as one point, which avoids dividing by a length close to
    // zero.
    if (lengthSquared < 1e-6)
        return length(p - a);
    const double t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    return length(p - (a + ab * t));
}

} // namespace

// Only distances carry the number prefix: 12.5 mm with number 3 reads "№3 · 12.50 мм". A
// measurement whose value is not available falls through to the empty result.
std::optional<QString> MeasurementOverlay::labelText(const Measurement& measurement)
{
    if (measurement.tool == MeasurementTool::distance) {
        if (const auto mm = measurement.lengthMM()) {
            const QString text = QString::asprintf("%.2f мм", *mm);
            if (measurement.displayNumber)
                return QStringLiteral("№%1 · ").arg(*measurement.displayNumber) + text;
            return text;
        }
    } else if (measurement.tool == MeasurementTool::angle) {
        if (const auto degrees = measurement.angleDegrees())
            return QString::asprintf("%.1f°", *degrees);
    }
    return std::nullopt;
}

// The anchor is in pane millimetres, before the label's own offset: the middle point for an angle,
// the midpoint for a distance, so (0, 0) and (10, 4) give (5, 2).
std::optional<core::Vec2> MeasurementOverlay::labelAnchor(const Measurement& measurement)
{
    if (measurement.tool == MeasurementTool::angle && measurement.points.size() == 3)
        return measurement.points[1];
    if (measurement.tool == MeasurementTool::distance && measurement.points.size() == 2)
        return (measurement.points[0] + measurement.points[1]) * 0.5;
    return std::nullopt;
}

std::optional<QRectF> MeasurementOverlay::labelBox(const Measurement& measurement, const QRectF& imageRect,
                                                   double widthMM, double heightMM, const core::Vec2& paneOffsetMM)
{
    if (!hasLabelShape(measurement))
        return std::nullopt;
    const auto anchor = labelAnchor(measurement);
    if (!anchor)
        return std::nullopt;
    const ViewMapping map{imageRect, widthMM, heightMM, paneOffsetMM};
    const QPointF label = map(*anchor + measurement.labelOffsetMM);
    // The box has a fixed size whatever the text's length. A label point at (100, 50) gives x from
    // 102 to 166 and y from 52 to 72. `paint` places the text from the same label point, so a
    // change to either offset needs the other checked.
    return QRectF(label + QPointF(2, 2), QSizeF(64, 20));
}

// Tests labels, then points, then lines, and an earlier kind wins even when a later one is closer.
// Among points or lines the nearest wins, and a tie keeps the one found first.
std::optional<MeasurementHit> MeasurementOverlay::hitTest(std::span<const Measurement> measurements,
                                                          const QPointF& pointer, const QRectF& imageRect,
                                                          double widthMM, double heightMM,
                                                          const core::Vec2& paneOffsetMM)
{
    const ViewMapping map{imageRect, widthMM, heightMM, paneOffsetMM};
    // The first box in list order that holds the pointer is returned at once; the distance to its
    // centre is reported but not compared.
    for (const Measurement& m : measurements) {
        const auto box = labelBox(m, imageRect, widthMM, heightMM, paneOffsetMM);
        // Left and top edges belong to the box, right and bottom do not.
        if (box && pointer.x() >= box->left() && pointer.x() < box->right() && pointer.y() >= box->top() &&
            pointer.y() < box->bottom())
            return MeasurementHit{m.id, MeasurementHitKind::label(), length(pointer - box->center())};
    }

    std::optional<MeasurementHit> best;
    for (const Measurement& m : measurements) {
        for (std::size_t i = 0; i < m.points.size(); ++i) {
            const double d = length(pointer - map(m.points[i]));
            if (d <= kPointReach && (!best || d < best->distancePx))
                best = MeasurementHit{m.id, MeasurementHitKind::point(static_cast<int>(i)), d};
        }
    }
    // Returning here lets an end be grabbed although its line passes closer: 11 from the point and
    // 0 from the line is still a point hit. It also means the line pass starts with `best` empty.
    if (best)
        return best;

    for (const Measurement& m : measurements) {
        // Written as `i + 1 < size` because `size() - 1` would wrap round for a measurement
        // without points.
        for (std::size_t i = 0; i + 1 < m.points.size(); ++i) {
            const double d = segmentDistance(pointer, map(m.points[i]), map(m.points[i + 1]));
            if (d <= kLineReach && (!best || d < best->distancePx))
                best = MeasurementHit{m.id, MeasurementHitKind::line(), d};
        }
    }
    return best;
}

void MeasurementOverlay::paint(QPainter& painter) const
{
    // The mapping divides by both sizes, so nothing is drawn unless they are positive; the negated
    // form stops NaN too.
    if (!(widthMM > 0) || !(heightMM > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Measurement& m : measurements)
        paintMeasurement(painter, m, false);
    // Drawn last, so the measurement being placed lies on top of the finished ones.
    if (inProgress)
        paintMeasurement(painter, *inProgress, true);
    painter.restore();
}

void MeasurementOverlay::paintMeasurement(QPainter& painter, const Measurement& m, bool isInProgress) const
{
    const QColor colour = ui::Palette::quorMeasure();
    const ViewMapping map{imageRect, widthMM, heightMM, paneOffsetMM};
    std::vector<QPointF> screen;
    screen.reserve(m.points.size());
    for (const core::Vec2& p : m.points)
        screen.push_back(map(p));
    // A measurement in progress is never highlighted, even if its id matches the hovered one.
    const bool highlighted = !isInProgress && hoveredMeasurementID == m.id;

    if (screen.size() >= 2) {
        QPainterPath path(screen.front());
        for (std::size_t i = 1; i < screen.size(); ++i)
            path.lineTo(screen[i]);
        const std::vector<double> dash = isInProgress ? std::vector<double>{4, 3} : std::vector<double>{};
        painter.strokePath(path, overlay::pen(colour, highlighted ? 2.4 : 1.2, Qt::RoundCap, Qt::MiterJoin, dash));
    }

    for (std::size_t i = 0; i < screen.size(); ++i) {
        const int index = static_cast<int>(i);
        // Both the measurement and the point index must match, so dragging one end leaves the
        // other at its usual size.
        const bool dragged = draggingHit && draggingHit->id == m.id &&
                             draggingHit->kind == MeasurementHitKind::point(index);
        const bool hovered = hoveredPoint && hoveredPoint->first == m.id && hoveredPoint->second == index;
        const double radius = (hovered || dragged) ? 7.0 : highlighted ? 5.0 : 4.0;
        // Pen and brush are set again for each point because the ring of a dragged one leaves a
        // white pen and no brush behind.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(screen[i], radius, radius);
        if (dragged) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(overlay::pen(Qt::white, 1.5));
            // The ring's radius is 8.5 with a 1.5 wide pen, so it starts at 7.75 and leaves a
            // narrow gap around the dot of radius 7.
            painter.drawEllipse(screen[i], radius + 1.5, radius + 1.5);
        }
    }
    painter.setBrush(Qt::NoBrush);

    if (isInProgress)
        return;
    const auto text = labelText(m);
    const auto anchor = labelAnchor(m);
    if (!text || !anchor)
        return;
    const QPointF label = map(*anchor + m.labelOffsetMM);
    // The dashed leader ties a moved label to its anchor; at the default offset the two points
    // coincide and there is nothing to join.
    if (m.labelOffsetMM != core::Vec2{}) {
        painter.setPen(overlay::pen(ui::Palette::withOpacity(colour, 0.5), 1, Qt::FlatCap, Qt::MiterJoin, {3, 2}));
        painter.drawLine(map(*anchor), label);
    }
    overlay::shadowedText(painter, label + QPointF(6, 6), *text, overlay::labelFont(12), colour, 2);
}

} // namespace quor::workspace
