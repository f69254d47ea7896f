// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ClosestApproachOverlay.h"

#include "ui/Palette.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::workspace {

// Marks the shortest way from an implant to the canal on the slice. paint() finds each implant's
// approach by id, takes one opacity from fade() for the line, its rim and the text, and projects
// both surface points into the view. fade() goes by whichever point is farther from the slice:
// with fadeMM at 8, depths of 2 and 6 mm give 1 - 6/8 = 0.25.
double ClosestApproachOverlay::fade(const planning::ImplantClosestApproach& value) const
{
    const double a = std::abs(plane.depth(value.implantSurfaceMM));
    const double b = std::abs(plane.depth(value.canalSurfaceMM));
    return std::max(0.0, 1 - std::max(a, b) / fadeMM);
}

void ClosestApproachOverlay::paint(QPainter& painter) const
{
    if (!plane.isDrawable())
        return;
    using Kind = planning::ImplantSafetyState::Kind;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const planning::DentalImplant& implant : implants) {
        const auto found = approach.find(implant.id);
        if (found == approach.end())
            continue;
        const Kind kind = implant.safetyState.kind;
        if (kind != Kind::warning && kind != Kind::danger)
            continue;
        const QColor colour = kind == Kind::danger ? ui::Palette::quorDanger() : ui::Palette::quorWarning();
        const double f = fade(found->second);
        if (f < 0.05)
            continue;
        // The plane's view mapping: the image centre shows the plane centre.
        const QPointF P = plane.viewPoint(found->second.implantSurfaceMM);
        const QPointF Q = plane.viewPoint(found->second.canalSurfaceMM);
        QPainterPath marker(P);
        marker.lineTo(Q);
        const QPointF along = Q - P;
        const double length = std::hypot(along.x(), along.y());
        // When the two points project almost onto each other there is no usable direction to
        // divide out, so the ticks are left off and the text still shows.
        if (length > 0.5) {
            const QPointF d = along / length;
            const QPointF e(-d.y(), d.x());
            // The ticks sit 2 points beyond the ends and are 10 points long, so they do not cover
            // the gap being shown.
            for (const QPointF& tick : {P - 2 * d, Q + 2 * d}) {
                marker.moveTo(tick + 5 * e);
                marker.lineTo(tick - 5 * e);
            }
        }
        // The wider dark stroke goes first and leaves a rim of 0.9 points on each side of the
        // coloured one.
        painter.strokePath(marker, overlay::pen(ui::Palette::withOpacity(Qt::black, 0.85 * f), 4));
        painter.strokePath(marker, overlay::pen(ui::Palette::withOpacity(colour, f), 2.2));

        const std::string text = planning::ImplantClosestApproach::clearanceText(found->second.clearance);
        overlay::shadowedText(painter, (P + Q) / 2 + QPointF(8, -8),
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                              overlay::labelFont(12), ui::Palette::withOpacity(colour, f), 2, f);
    }
    painter.restore();
}

} // namespace quor::workspace
