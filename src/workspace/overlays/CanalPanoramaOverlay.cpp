// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/CanalPanoramaOverlay.h"

#include "ui/Palette.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QPainter>

#include <cmath>
#include <limits>
#include <optional>

namespace quor::workspace {
namespace {

// Projects canals onto the panorama by finding, for each smoothed canal point, the nearest place
// on the sampled curve. canalRuns() uses the arc length of that place for x, the point's height
// for y and its distance from the curve to decide whether it is inside the slab. paint() then
// strokes every run twice, the wide tube first and the thin core over it.
struct Foot {
    double arcLength = 0.0;
    double distance = 0.0;
};

/// The nearest point of the sampled curve polyline; segments of (almost) no length are
/// skipped for the distance but still count toward the arc length.
std::optional<Foot> footOnPolyline(const std::vector<core::Vec2>& curve, const core::Vec2& point)
{
    std::optional<Foot> best;
    double before = 0.0;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const core::Vec2 k = curve[i];
        const core::Vec2 segment = curve[i + 1] - k;
        const double lengthSquared = segment.lengthSquared();
        if (lengthSquared > 1e-9) {
            // Clamping keeps the foot on the segment, so a point past the end of the curve is
            // measured to the end vertex.
            const double q = std::clamp((point - k).dot(segment) / lengthSquared, 0.0, 1.0);
            const double d = core::distance(point, k + segment * q);
            // The strict comparison keeps the earlier foot when two are equally near.
            if (!best || d < best->distance)
                best = Foot{before + std::sqrt(lengthSquared) * q, d};
        }
        before += std::sqrt(lengthSquared);
    }
    return best;
}

} // namespace

std::vector<QPainterPath> CanalPanoramaOverlay::canalRuns(const planning::NerveCanal& canal) const
{
    std::vector<QPainterPath> runs;
    if (imageWidth <= 0 || imageHeight <= 0 || !(imageRect.width() > 0) || !(pixelMM > 0))
        return runs;
    const std::vector<core::Vec2> curvePoints = curve.sampleSpline(32).points;
    if (curvePoints.size() < 2)
        return runs;
    // A 10 mm slab and a tube radius of 1.5 mm accept points up to 6.5 mm from the curve.
    const double threshold = slabThicknessMM / 2 + canal.tubeRadiusMM;
    QPainterPath open;
    bool isOpen = false;
    // Does nothing to the list when no run is open, so several points in a row outside the slab
    // add no empty paths.
    auto close = [&] {
        if (isOpen)
            runs.push_back(open);
        open = QPainterPath();
        isOpen = false;
    };
    for (const core::Vec3& p : canal.smoothedPoints(14)) {
        const auto foot = footOnPolyline(curvePoints, {p.x, p.y});
        if (!foot || foot->distance > threshold) {
            close();
            continue;
        }
        // With 0.25 mm pixels and 800 columns, an arc length of 50 mm is column 200, a quarter of
        // the way across. Rows count downwards while z grows upwards, so z = 0 falls on the bottom
        // edge.
        const QPointF view(imageRect.left() + foot->arcLength / pixelMM / imageWidth * imageRect.width(),
                           imageRect.top() + (imageHeight - p.z / pixelMM) / imageHeight * imageRect.height());
        if (isOpen) {
            open.lineTo(view);
        } else {
            open.moveTo(view);
            isOpen = true;
        }
    }
    // A canal that ends inside the slab still has its last run open here, and it would be lost
    // without this call.
    close();
    return runs;
}

void CanalPanoramaOverlay::paint(QPainter& painter) const
{
    if (imageWidth <= 0 || imageHeight <= 0 || !(imageRect.width() > 0))
        return;
    const double scale = imageRect.width() / (pixelMM * imageWidth);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const planning::NerveCanal& canal : canals) {
        // The scale is view points per millimetre: at 4, a 1 mm radius gives a stroke of 8 points.
        // The minimum of 3 keeps a thin tube visible in a small view.
        const QPen tube = overlay::pen(ui::Palette::withOpacity(ui::Palette::quorNerve(), 0.7),
                                       std::max(3.0, scale * 2 * canal.tubeRadiusMM), Qt::RoundCap, Qt::RoundJoin);
        const QPen core = overlay::pen(ui::Palette::white(0.35), 1, Qt::RoundCap, Qt::RoundJoin);
        for (const QPainterPath& run : canalRuns(canal)) {
            painter.strokePath(run, tube);
            painter.strokePath(run, core);
        }
    }
    painter.restore();
}

} // namespace quor::workspace
