// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/NerveCanalOverlay.h"

#include "ui/Palette.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

namespace quor::workspace {
namespace {

using planning::NerveCanal;
using ui::Palette;

// Draws canals over a slice and finds the centre-line sample nearest to a probe. Control points
// are smoothed in volume millimetres, cut against the slice by `CanalSlab`, and only then mapped
// to view points through `plane`. Each drawable canal takes either the tracing or the finalized
// route, and the probe is painted last so that it lies on top. Drawing and probing share this
// sampling density, so the measured point is a sample of the same curve that is drawn.
constexpr int kSamplesPerSpan = 14;

QColor canalColour(double opacity = 1.0) { return Palette::withOpacity(Palette::quorNerve(), opacity); }

} // namespace

std::vector<QPainterPath> NerveCanalOverlay::runPaths(std::span<const core::Vec3> polyline, double halfThickness) const
{
    std::vector<QPainterPath> paths;
    // Each run gets its own path, so no line bridges the gap where the canal leaves the slab and
    // comes back.
    for (const auto& run : CanalSlab::runs(polyline, plane.axes(), halfThickness)) {
        QPainterPath path;
        if (!run.empty()) {
            path.moveTo(plane.viewPoint(run.front()));
            for (std::size_t i = 1; i < run.size(); ++i)
                path.lineTo(plane.viewPoint(run[i]));
        }
        paths.push_back(path);
    }
    return paths;
}

QPainterPath NerveCanalOverlay::discPath(std::span<const CanalSlab::Disc> discs, double minimumRadius) const
{
    QPainterPath path;
    // Neighbouring discs overlap. Winding fill merges them, while the default odd-even rule would
    // leave holes, and filling a single path keeps a translucent colour even.
    path.setFillRule(Qt::WindingFill);
    for (const CanalSlab::Disc& disc : discs) {
        // The axes are scaled separately: a 1.5 mm radius on an image 400 points wide showing 80
        // mm gives 7.5 points. The extents must not be zero; `paint` checks them before it gets
        // here.
        const double rx = std::max(minimumRadius, disc.radius * plane.imageRect.width() / plane.widthMM);
        const double ry = std::max(minimumRadius, disc.radius * plane.imageRect.height() / plane.heightMM);
        path.addEllipse(plane.viewPoint(disc.center), rx, ry);
    }
    return path;
}

QString NerveCanalOverlay::probeText(double distanceMM, NerveCanal::Side side)
{
    const std::string_view title = NerveCanal::sideTitle(side);
    // The title is a string view, which promises no terminator, so its size is passed along. Only
    // the title is lowercased.
    return QString::asprintf("%.2f мм · ", distanceMM) +
           QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())).toLower();
}

void NerveCanalOverlay::paint(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps a clip that the caller has already set.
    if (clipToImage)
        painter.setClipRect(plane.imageRect, Qt::IntersectClip);
    for (const NerveCanal& canal : canals) {
        // `viewPoint` divides by both extents. Written as a negated comparison, the test rejects
        // NaN as well as zero and negative values.
        if (canal.pointsMM.empty() || !(plane.widthMM > 0) || !(plane.heightMM > 0))
            continue;
        if (canal.isFinalized)
            paintFinalized(painter, canal);
        else
            paintTracing(painter, canal);
    }
    if (probeMM && plane.widthMM > 0 && plane.heightMM > 0)
        paintProbe(painter, *probeMM);
    painter.restore();
}

void NerveCanalOverlay::paintTracing(QPainter& painter, const NerveCanal& canal) const
{
    // A single control point has no line yet but still gets its marker below.
    if (canal.pointsMM.size() >= 2) {
        const QPen line = overlay::pen(canalColour(0.85), 2, Qt::RoundCap, Qt::RoundJoin);
        const std::vector<core::Vec3> smoothed = canal.smoothedPoints(kSamplesPerSpan);
        for (const QPainterPath& path : runPaths(smoothed, visibilityToleranceMM))
            painter.strokePath(path, line);
    }
    const QFont font = overlay::labelFont(11);
    const QFontMetricsF metrics(font);
    for (std::size_t i = 0; i < canal.pointsMM.size(); ++i) {
        const core::Vec3& point = canal.pointsMM[i];
        const QPointF at = plane.viewPoint(point);
        // The distance counts on both sides of the slice. At the default tolerance of 1.5 mm, a
        // point 1.5 mm away is still opaque and numbered, and one 1.6 mm away is faded.
        if (std::abs(plane.depth(point)) <= visibilityToleranceMM) {
            painter.setBrush(canalColour());
            painter.setPen(overlay::pen(Palette::white(0.9), 1.2));
            painter.drawEllipse(at, 5.5, 5.5);
            const QString number = QString::number(i + 1);
            const QSizeF size = metrics.size(0, number);
            const QPointF centre = at + QPointF(11.5, -2);
            // `shadowedText` takes a top-left corner, so half the text size is subtracted to
            // centre the number beside the marker.
            overlay::shadowedText(painter, centre - QPointF(size.width() / 2, size.height() / 2), number, font,
                                  Qt::white, 1.5);
        } else {
            painter.setBrush(canalColour(0.5));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(at, 3.0, 3.0);
        }
    }
    painter.setBrush(Qt::NoBrush);
}

void NerveCanalOverlay::paintFinalized(QPainter& painter, const NerveCanal& canal) const
{
    if (canal.pointsMM.size() < 2)
        return;
    const double R = canal.tubeRadiusMM;
    const double M = canal.safetyMarginMM;
    const std::vector<core::Vec3> smoothed = canal.smoothedPoints(kSamplesPerSpan);
    const planning::PlaneAxes axes = plane.axes();
    std::vector<CanalSlab::Disc> tube;
    if (smoothed.size() >= 2 && R > 0)
        tube = CanalSlab::discs(smoothed, axes, R, R);
    // Without a cut through the tube, the halo and the centre line are left out too.
    if (tube.empty())
        return;
    // With a tube radius of 1.5 and a margin of 2, the halo uses radius 3.5 but keeps the cut-off
    // at 1.5. Margins up to 0.05 mm draw no halo.
    if (M > 0.05) {
        // The halo shows only where the tube itself is cut, hence the tube radius as cut-off.
        const std::vector<CanalSlab::Disc> safety = CanalSlab::discs(smoothed, axes, R + M, R);
        painter.fillPath(discPath(safety, 3), canalColour(0.18));
    }
    // The tube goes over the halo and the line over both. The smaller minimum radius, 1.5 against
    // 3 points, keeps a rim of halo around tiny cuts.
    painter.fillPath(discPath(tube, 1.5), canalColour(0.7));
    const QPen centreLine = overlay::pen(Palette::white(0.35), 1, Qt::RoundCap, Qt::RoundJoin);
    // The slab follows the tube but has a floor: a radius of 1.5 gives 1.2 mm, while 0.2 would
    // give 0.16 and is raised to 0.3.
    for (const QPainterPath& path : runPaths(smoothed, std::max(0.8 * R, 0.3)))
        painter.strokePath(path, centreLine);
}

// Measures in three dimensions to the samples, not to the segments between them, so the result can
// slightly exceed the distance to the drawn curve. Finalized and traced canals both count; nothing
// is returned when no canal yields samples.
std::optional<NerveCanalOverlay::ProbeTarget> NerveCanalOverlay::probeTarget(const core::Vec3& probe) const
{
    std::optional<ProbeTarget> best;
    for (const NerveCanal& canal : canals) {
        const std::vector<core::Vec3> samples = canal.smoothedPoints(kSamplesPerSpan);
        if (samples.empty())
            continue;
        std::size_t closest = 0;
        double closestDistance = core::distance(probe, samples.front());
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const double d = core::distance(probe, samples[i]);
            if (d < closestDistance) {
                closestDistance = d;
                closest = i;
            }
        }
        if (!best || closestDistance < best->distanceMM)
            best = ProbeTarget{samples[closest], closestDistance, canal.side};
    }
    return best;
}

void NerveCanalOverlay::paintProbe(QPainter& painter, const core::Vec3& probe) const
{
    const std::optional<ProbeTarget> target = probeTarget(probe);
    const QPointF V = plane.viewPoint(probe);
    const bool onSlice = std::abs(plane.depth(probe)) <= visibilityToleranceMM;
    const double arm = onSlice ? 7 : 4;
    painter.setPen(overlay::pen(canalColour(onSlice ? 1.0 : 0.55), 2, Qt::RoundCap));
    painter.drawLine(V - QPointF(arm, 0), V + QPointF(arm, 0));
    painter.drawLine(V - QPointF(0, arm), V + QPointF(0, arm));
    // The cross stays even when there is no canal to measure to.
    if (!target)
        return;
    const QPointF W = plane.viewPoint(target->pointMM);
    painter.setPen(overlay::pen(canalColour(0.85), 1.5, Qt::FlatCap, Qt::MiterJoin, {4, 3}));
    // The connector joins projections, so it can look shorter than the label says: a target 3 mm
    // across and 4 mm off the probe's depth reads 5.00 mm.
    painter.drawLine(V, W);
    painter.setBrush(canalColour());
    painter.setPen(overlay::pen(Qt::white, 1));
    painter.drawEllipse(W, 4.0, 4.0);
    painter.setBrush(Qt::NoBrush);
    overlay::shadowedText(painter, (V + W) / 2 + QPointF(8, -8), probeText(target->distanceMM, target->side), overlay::labelFont(12),
                          canalColour(), 2);
}

} // namespace quor::workspace
