// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ImplantPanoramaOverlay.h"

#include "ui/Palette.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::workspace {
namespace {

using ui::Palette;

/// Half a circle of `radius` around `centre` from `from` (a unit direction) through
/// `through` to −`from`, appended to the path.
void halfCircle(QPainterPath& path, const QPointF& centre, double radius, const QPointF& from, const QPointF& through)
{
    // The loop starts at step 1, so the path must already stand at `centre + from * radius`. Each
    // step turns 7.5 degrees: step 12 reaches `through`, step 24 ends on −`from`.
    constexpr int kSteps = 24;
    for (int i = 1; i <= kSteps; ++i) {
        const double s = std::numbers::pi * i / kSteps;
        path.lineTo(centre + (from * std::cos(s) + through * std::sin(s)) * radius);
    }
}

} // namespace

// Only x and y go to the curve, so the returned distance ignores height; z affects the row alone.
// The result is empty when the image has no size or the curve yields no projection.
std::optional<ImplantPanoramaOverlay::Projection> ImplantPanoramaOverlay::project(const core::Vec3& pointMM) const
{
    // The negated comparison also rejects a NaN `pixelMM`, which would otherwise spread through
    // the divisions below.
    if (!(pixelMM > 0) || imageWidth <= 0 || imageHeight <= 0)
        return std::nullopt;
    const auto onCurve = curve.project(32, core::Vec2{pointMM.x, pointMM.y});
    if (!onCurve)
        return std::nullopt;
    const double column = onCurve->arcLength / pixelMM;
    // Rows count down from the top while z counts up: with 400 rows of 0.25 mm, z = 0 falls on row
    // 400 and z = 40 on row 240.
    const double row = imageHeight - pointMM.z / pixelMM;
    return Projection{{imageRect.left() + column / imageWidth * imageRect.width(),
                       imageRect.top() + row / imageHeight * imageRect.height()},
                      onCurve->distance};
}

void ImplantPanoramaOverlay::paint(QPainter& painter) const
{
    if (!(imageRect.width() > 0) || !(imageRect.height() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t index = 0; index < implants.size(); ++index) {
        const planning::DentalImplant& implant = implants[index];
        const auto centre = project(implant.centerMM);
        const auto apex = project(implant.apexMM());
        const auto platform = project(implant.platformMM());
        // One point without a projection drops the whole implant, but `index` still advances, so
        // the implants after it keep their numbers.
        if (!centre || !apex || !platform)
            continue;
        // The farthest of the three points decides, so a tilted implant fades as soon as one end
        // leaves the slab. A 4 mm implant and a 10 mm slab give a limit of 2 + 5 = 7 mm,
        // inclusive.
        const double farthest = std::max({centre->distanceMM, apex->distanceMM, platform->distanceMM});
        const double A = farthest <= implant.diameter / 2 + slabThicknessMM / 2 ? 1.0 : 0.35;
        const QColor K = implantDisplayColor(implant);
        const bool selected = selectedID == implant.id;
        const double lineWidth = selected ? 2.5 : 1.5;
        // The radius in view units uses the mean of the horizontal and vertical scales, so the
        // caps stay round when the image is stretched unevenly.
        const double r = implant.diameter / 2 *
                         (imageRect.width() / (pixelMM * imageWidth) + imageRect.height() / (pixelMM * imageHeight)) /
                         2;
        const QPointF D = platform->view - apex->view;
        const double length = std::hypot(D.x(), D.y());

        painter.setPen(overlay::pen(Palette::withOpacity(K, A), lineWidth));
        // Apex and platform that project to the same spot give no axis direction and a division by
        // zero below, so a circle stands in for the capsule.
        if (length < 0.001) {
            painter.setBrush(Palette::withOpacity(K, 0.25 * A));
            painter.drawEllipse(centre->view, r, r);
        } else {
            const QPointF along = D / length;
            const QPointF across(-along.y(), along.x());
            QPainterPath capsule(apex->view + across * r);
            // The outline runs round the apex on the side away from the platform, along one flank,
            // round the platform, and closes along the other flank. Each half circle ends where
            // the next straight side starts.
            halfCircle(capsule, apex->view, r, across, -along);
            capsule.lineTo(platform->view - across * r);
            halfCircle(capsule, platform->view, r, -across, along);
            capsule.closeSubpath();
            painter.setBrush(Palette::withOpacity(K, 0.22 * A));
            painter.drawPath(capsule);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(overlay::pen(Palette::withOpacity(K, 0.55 * A), 1, Qt::FlatCap, Qt::MiterJoin, {3, 2}));
            painter.drawLine(apex->view, platform->view);
        }
        painter.setBrush(Qt::NoBrush);
        ImplantOverlay::paintCentreCross(painter, centre->view, K, A, selected);
        // The badge sits 19 units beyond the platform along the axis. The lower bound of 1 on the
        // divisor keeps a zero length finite, leaving the badge on the platform itself.
        ImplantOverlay::paintBadge(painter, platform->view + D / std::max(length, 1.0) * 19,
                                   static_cast<long long>(index) + 1, K, A);
    }
    painter.restore();
}

} // namespace quor::workspace
