// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/AirwayOverlay.h"

#include "ui/Palette.h"
#include "volume/SliceRenderer.h"
#include "volume/Volume.h"
#include "workspace/overlays/AirwayRasterCache.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

namespace quor::workspace {
namespace {

using anatomy::AirwayAnalysis::Profile;
using ui::Palette;

// Draws a measured airway over a slice and prepares its picture and texts for the report. binLine
// turns a level along the airway's up direction into a line in the pane, and labelAnchor picks a
// point on that line for labels and grips. paint combines both with the cached colour raster.
// reportSnapshot renders its own slice through narrowestCentre and then runs the same paint, so
// pane and report mark the airway alike. The overlay only points to its profile, which must
// outlive the painting.
constexpr int kSnapshotSamples = 400;
constexpr double kSnapshotStepMM = 0.25;

QColor boundaryColour() { return Palette::withOpacity(Palette::quorAccent(), 0.9); }

} // namespace

QString AirwayOverlay::legendText(const Profile& profile)
{
    QString text = QString::asprintf("Дых. пути %.1f см³ · узкое %.0f мм² · %.0f мм", profile.volumeMM3 / 1000,
                                     profile.minAreaMM2, profile.lengthMM);
    if (profile.bottomAtFieldEdge())
        text += QStringLiteral(" · низ за краем снимка");
    return text;
}

std::optional<QLineF> AirwayOverlay::binLine(int bin, const Profile& profile, const PanePlane& plane)
{
    // The up direction expressed along the pane's two axes. For unit vectors a length of 0.2 or
    // less means the pane lies within about 11.5 degrees of a level surface, where a level has no
    // useful line.
    const core::Vec2 c{profile.up.dot(plane.uMM), profile.up.dot(plane.vMM)};
    const double lengthSquared = c.lengthSquared();
    if (lengthSquared <= 0.04)
        return std::nullopt;
    // The middle of the bin, in millimetres along up: bin 3 with firstBin 40 and binMM 0.5 gives
    // 43.5 * 0.5 = 21.75.
    const double level = (bin + profile.firstBin + 0.5) * profile.binMM;
    const double centreLevel = profile.up.dot(plane.planeCenterMM + profile.spacing * 0.5);
    // Moving by p in the pane changes the level by the dot product of c and p; foot is the
    // shortest move that reaches the wanted level. With c = (0, 0.5) and a difference of 2 it is
    // (0, 4), and 0.5 * 4 is 2 again.
    const core::Vec2 foot = c * ((level - centreLevel) / lengthSquared);
    const core::Vec2 across = core::Vec2{-c.y, c.x} / std::sqrt(lengthSquared);
    // Long enough to run past the pane's edges at any angle; callers clip the line or test its
    // points.
    const double half = 1.5 * std::max(plane.widthMM, plane.heightMM);
    return QLineF(plane.viewPoint(foot - across * half), plane.viewPoint(foot + across * half));
}

std::optional<QPointF> AirwayOverlay::labelAnchor(int bin, const Profile& profile, const PanePlane& plane)
{
    const auto line = binLine(bin, profile, plane);
    if (!line)
        return std::nullopt;
    // An image at most 56 wide or 36 high leaves no room for an anchor.
    const QRectF inset = plane.imageRect.adjusted(28, 18, -28, -18);
    if (inset.isEmpty())
        return std::nullopt;
    std::optional<QPointF> best;
    // Tests 65 evenly spaced points and keeps the rightmost one inside the inset. On an exactly
    // vertical line the first one inside stays.
    for (int k = 0; k <= 64; ++k) {
        const QPointF sample = line->pointAt(k / 64.0);
        if (inset.contains(sample) && (!best || sample.x() > best->x()))
            best = sample;
    }
    return best;
}

void AirwayOverlay::paint(QPainter& painter) const
{
    if (!profile || !plane.isDrawable())
        return;
    const Profile& airway = *profile;
    painter.save();
    // Intersects with the caller's clip instead of replacing it; the level lines reach far beyond
    // the image.
    painter.setClipRect(plane.imageRect, Qt::IntersectClip);
    if (const auto raster = AirwayRasterCache::shared().image(airway, plane)) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(plane.imageRect, *raster);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int bin : {airway.top, airway.bottom}) {
        if (const auto line = binLine(bin, airway, plane)) {
            painter.setPen(overlay::pen(boundaryColour(), 1.5));
            painter.drawLine(*line);
        }
    }
    // Drawn after the boundaries, so it stays on top where the lines coincide.
    if (const auto line = binLine(airway.narrowest, airway, plane)) {
        painter.setPen(overlay::pen(Palette::quorDanger(), 1.5, Qt::FlatCap, Qt::MiterJoin, {6, 4}));
        painter.drawLine(*line);
        if (const auto anchor = labelAnchor(airway.narrowest, airway, plane)) {
            const QString text = QString::asprintf("%.0f мм²", airway.minAreaMM2);
            const QFont font = overlay::labelFont(12, QFont::DemiBold);
            const QSizeF size = QFontMetricsF(font).size(0, text);
            // The text grows to the left and upwards from here, away from the right edge the
            // anchor tends towards.
            const QPointF bottomRight = *anchor - QPointF(14, 10);
            painter.setFont(font);
            painter.setPen(Palette::quorText());
            painter.drawText(QRectF(bottomRight - QPointF(size.width(), size.height()), size), Qt::AlignRight | Qt::AlignBottom,
                             text);
        }
    }
    painter.restore();
}

std::optional<core::Vec3> AirwayOverlay::narrowestCentre(const Profile& profile)
{
    const auto& size = profile.boxSize;
    if (size[0] <= 0 || size[1] <= 0 || size[2] <= 0)
        return std::nullopt;
    core::Vec3 sum;
    std::size_t count = 0;
    std::size_t index = 0;
    for (int z = 0; z < size[2]; ++z) {
        for (int y = 0; y < size[1]; ++y) {
            // The index advances in the loop header, so skipped voxels still count and it stays in
            // step with the mask, where x runs fastest.
            for (int x = 0; x < size[0]; ++x, ++index) {
                if (index >= profile.mask.size() || !profile.mask[index])
                    continue;
                const int vx = profile.boxOrigin[0] + x;
                const int vy = profile.boxOrigin[1] + y;
                const int vz = profile.boxOrigin[2] + z;
                // binIndex is given voxel indices of the whole volume, hence the box origin added
                // above.
                if (profile.binIndex(vx, vy, vz) != profile.narrowest)
                    continue;
                sum += core::Vec3{vx * profile.spacing.x, vy * profile.spacing.y, vz * profile.spacing.z};
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    // The mean of the voxel positions; in a curved or split section it can lie outside the airway.
    return sum / static_cast<double>(count);
}

std::optional<QImage> AirwayOverlay::reportSnapshot(const volume::Volume& volume, const Profile& profile,
                                                    const core::Vec3& u, const core::Vec3& v, const core::Vec3& n,
                                                    double windowCenter, double windowWidth)
{
    const auto centre = narrowestCentre(profile);
    // Written as a negation so that a NaN width is refused too.
    if (!centre || !(windowWidth > 0))
        return std::nullopt;

    std::vector<std::int32_t> samples(static_cast<std::size_t>(kSnapshotSamples) * kSnapshotSamples);
    const core::Vec3 spacing = volume.voxelSpacing;
    // Each row writes only its own 400 samples, so the threads need no lock.
    core::parallelFor(0, kSnapshotSamples, [&](std::size_t row) {
        // 199.5 is the middle of the indices 0 to 399, so offsets run from -49.875 to 49.875 mm
        // around the centre.
        const double b = (static_cast<double>(row) - 199.5) * kSnapshotStepMM;
        for (int column = 0; column < kSnapshotSamples; ++column) {
            const double a = (column - 199.5) * kSnapshotStepMM;
            const core::Vec3 mm = *centre + u * a + v * b;
            samples[row * kSnapshotSamples + static_cast<std::size_t>(column)] =
                volume.sampleTrilinear(mm.x / spacing.x, mm.y / spacing.y, mm.z / spacing.z);
        }
    });
    const auto gray = volume::SliceRenderer::renderSlice(samples, kSnapshotSamples, kSnapshotSamples,
                                                         volume.rescaleSlope, volume.rescaleIntercept,
                                                         volume.isMonochrome1, {windowCenter, windowWidth});
    if (!gray || gray->isEmpty())
        return std::nullopt;
    // A QImage built on outside bytes only refers to them; copy() gives the slice its own.
    const QImage slice = QImage(gray->bytes().data(), gray->width(), gray->height(), gray->bytesPerRow(),
                                QImage::Format_Grayscale8)
                             .copy();

    QImage picture(800, 800, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.scale(2, 2);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(0, 0, 400, 400);
        painter.drawImage(frame, slice);
        // 400 samples at 0.25 mm make 100 mm, the extent given here; a change to either constant
        // must be matched, or the overlay would no longer fit the slice.
        AirwayOverlay overlay{&profile, PanePlane{*centre, u, v, n, frame, 100, 100}};
        overlay.paint(painter);
    }
    // Set after painting: QPainter would apply the ratio on top of scale(2, 2) and draw everything
    // twice too large.
    picture.setDevicePixelRatio(2);
    return picture;
}

AirwayReportRow AirwayOverlay::reportRow(const Profile& profile, std::optional<QImage> image)
{
    AirwayReportRow row;
    row.volume = QString::asprintf("%.1f см³", profile.volumeMM3 / 1000);
    row.narrowest = QString::asprintf("%.0f мм²", profile.minAreaMM2);
    row.length = QString::asprintf("%.0f мм", profile.lengthMM);
    // This sentence goes first, because it qualifies the volume above; the others are added to
    // every row.
    if (profile.bottomAtFieldEdge())
        row.note += QStringLiteral("Низ глотки уходит за край снимка — объём неполный. ");
    row.note += QStringLiteral("Глотка — по разметке модели AI и плотности снимка, от уровня твёрдого нёба вниз; ");
    row.note += QStringLiteral("границы мог сдвинуть врач. Цвет — ширина просвета: красный — узко, синий — широко. ");
    row.note += QStringLiteral("Это замер, а не диагноз: он зависит от положения головы, языка и фазы дыхания.");
    row.image = std::move(image);
    return row;
}

} // namespace quor::workspace
