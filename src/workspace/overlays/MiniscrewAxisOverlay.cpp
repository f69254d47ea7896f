// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/MiniscrewAxisOverlay.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace quor::workspace {
namespace {

// Paints the stretch of a screw axis that its guide gives, after turning four depths on that axis
// into canvas points through the `project` callback. The order of those depths decides what is
// stroked: dashed continuations, the body with its arrow head, and the entry ring. A stretch too
// short on screen to show a direction becomes a dot instead. The lines and the ring go through one
// helper that lays a wide dark stroke under a narrow coloured one.
constexpr double kLineWidth = 1.8;
constexpr double kHaloWidth = 4.0;

QColor halo() { return ui::Palette::withOpacity(Qt::black, 0.85); }

double axisLength(QPointF d) { return std::hypot(d.x(), d.y()); }

QPen roundPen(const QColor& colour, double width, bool dashed)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Dividing by the width keeps the halo's dashes in step with the coloured ones: 5 points are
    // 1.25 units at width 4 but about 2.78 at width 1.8.
    if (dashed) // 5 on, 4 off, in points: Qt counts dashes in pen widths
        pen.setDashPattern({5.0 / width, 4.0 / width});
    return pen;
}

/// Strokes `path` with the halo, then with `colour`.
void strokeWithHalo(QPainter& painter, const QPainterPath& path, const QColor& colour, bool dashed)
{
    painter.strokePath(path, roundPen(halo(), kHaloWidth, dashed));
    painter.strokePath(path, roundPen(colour, kLineWidth, dashed));
}

void paintEntryLabel(QPainter& painter, QPointF e, bool mostlyAcross, QSizeF canvas)
{
    if (e.x() < 0 || e.y() < 0 || e.x() >= canvas.width() || e.y() >= canvas.height())
        return;
    const QString text = QStringLiteral("Вход");
    const QFont font = ui::uiFont(11, QFont::Medium);
    const QFontMetricsF metrics(font);
    const double bw = metrics.horizontalAdvance(text) + 10;
    const double bh = metrics.height() + 4;
    double x = mostlyAcross ? std::max(e.x() - bw / 2, 2.0) : std::max(e.x() + 9, 2.0);
    double y = mostlyAcross ? std::max(e.y() + 8, 2.0) : std::max(e.y() - bh / 2, 2.0);
    // The far edges are clamped last, so on a canvas smaller than the box they win over the
    // 2-point near margin.
    x = std::min(canvas.width() - bw - 2, x);
    y = std::min(canvas.height() - bh - 2, y);
    const QRectF box(x, y, bw, bh);
    // Unclamped, the box starts 8 or 9 points from the entry and passes. Clamping can push it
    // back: with the entry at y = 190 on a canvas 200 high, a 20-point box lands at 178 to 198 and
    // is dropped.
    if (box.adjusted(-6, -6, 6, 6).contains(e))
        return; // the label would cover the ring
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::withOpacity(QColor(13, 16, 23), 0.94));
    painter.drawRoundedRect(box, 9, 9);
    painter.setFont(font);
    painter.setPen(ui::Palette::quorText());
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

void MiniscrewAxisOverlay::paint(QPainter& painter, QSizeF canvas) const
{
    if (!project)
        return;
    const double lo = guide.lowerDepth;
    const double hi = guide.upperDepth;
    const double tipDepth = guide.tipDepth;
    const auto a = project(guide.point(lo), canvas);
    const auto b = project(guide.point(hi), canvas);
    // Depth 0 is the entry. Clamping keeps both points inside the stretch, so each piece below
    // ends where the stretch ends; std::clamp needs lo <= hi.
    const auto e = project(guide.point(std::clamp(0.0, lo, hi)), canvas);
    const auto k = project(guide.point(std::clamp(tipDepth, lo, hi)), canvas);
    // Returning before save() keeps the painter's state stack balanced.
    if (!a || !b || !e || !k)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const double visible = axisLength(*b - *a);
    // This also keeps the division below away from a zero length.
    if (visible >= 3.0) {
        const QPointF unit = (*b - *a) / visible;
        QPainterPath continuation;
        // With lo = -5, hi = 12 and a tip at 8, the dashes cover -5 to 0 and 8 to 12, and the body
        // covers 0 to 8.
        if (lo < 0) {
            continuation.moveTo(*a);
            continuation.lineTo(*e);
        }
        if (hi > tipDepth) {
            continuation.moveTo(*k);
            continuation.lineTo(*b);
        }
        if (!continuation.isEmpty())
            strokeWithHalo(painter, continuation, ui::Palette::quorText(), true);
        if (hi > 0 && lo < tipDepth) {
            QPainterPath body;
            body.moveTo(*e);
            body.lineTo(*k);
            const double bodyLength = axisLength(*k - *e);
            // If the stretch stops short of the tip, `k` is merely its end, so no head is drawn
            // there.
            if (hi >= tipDepth && bodyLength >= 4.0) {
                // A 10-point body gets a head 5 points long; from 16 points on it stays at 8, with
                // a half-width of 4.4.
                const double m = std::min(bodyLength * 0.5, 8.0);
                const QPointF base = *k - unit * m;
                const QPointF side = QPointF(-unit.y(), unit.x()) * (0.55 * m);
                body.moveTo(base + side);
                body.lineTo(*k);
                body.lineTo(base - side);
            }
            strokeWithHalo(painter, body, ui::Palette::quorAccent(), false);
        }
    }
    // Outside this range `e` is a clamped end of the stretch and not the entry, so it gets no
    // ring.
    if (lo <= 0 && 0 <= hi) {
        QPainterPath ring;
        ring.addEllipse(*e, 5.0, 5.0);
        strokeWithHalo(painter, ring, ui::Palette::quorText(), false);
        if (labelsEntry)
            paintEntryLabel(painter, *e, std::abs(b->y() - a->y()) <= std::abs(b->x() - a->x()), canvas);
    }
    if (visible < 3.0) {
        // The stretch lies wholly before the entry or beyond the tip, so the dot takes the
        // continuation's colour.
        const bool continuationOnly = hi < 0 || tipDepth < lo;
        QPainterPath dot;
        dot.addEllipse((*a + *b) / 2, 2.0, 2.0);
        painter.strokePath(dot, QPen(halo(), 2.0));
        painter.fillPath(dot, continuationOnly ? ui::Palette::quorText() : ui::Palette::quorAccent());
    }
    painter.restore();
}

QPointF projectToPane(const core::Vec3& p, const core::Vec3& c, const core::Vec3& u, const core::Vec3& v,
                      const QRectF& r, double mmPerPoint)
{
    // The offset along the pane's normal drops out. At 0.25 mm per point, 5 mm along `u` becomes
    // 20 points right of the centre.
    const core::Vec3 d = p - c;
    return {r.center().x() + d.dot(u) / mmPerPoint, r.center().y() + d.dot(v) / mmPerPoint};
}

MiniscrewAxisToggle::MiniscrewAxisToggle(QWidget* parent) : CapsuleToggle(QStringLiteral("Ось винта"), parent)
{
    setHelp(QStringLiteral("Белый пунктир — продолжение оси, кольцо — точка входа, синяя стрелка — к кончику"));
}

} // namespace quor::workspace
