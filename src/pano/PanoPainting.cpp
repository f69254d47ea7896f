// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoPainting.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "workspace/overlays/CanalPanoramaOverlay.h"
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/ImplantPanoramaOverlay.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/overlays/NerveCanalOverlay.h"
#include "workspace/overlays/PanePlane.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::pano {

using ui::Palette;

// Lays out and paints what the pano panes share: glass plates with text, section numbers, side
// labels and the planning overlays. The overlay functions hold nothing between calls; each one
// copies the caller's data into short-lived workspace overlays and paints them from the bottom
// layer up. Section millimetres reach the screen through one mapping, a rectangle plus its size in
// millimetres, which the canal, implant and measurement overlays all receive, so they line up with
// each other.
QRectF fittedRect(double aspect, const QRectF& bounds)
{
    // The negated comparison also catches a NaN aspect, which `aspect <= 0` would let through. The
    // result is then an empty rectangle at the centre of the bounds.
    if (!(aspect > 0) || bounds.isEmpty())
        return {bounds.center(), QSizeF(0, 0)};
    double w = bounds.width();
    double h = bounds.height();
    // The side that would overflow is the one limited. Aspect 2 in a 100 x 100 area exceeds 1, so
    // the width stays 100, the height becomes 50 and the image starts 25 below the top.
    if (aspect > w / h)
        h = w / aspect;
    else
        w = aspect * h;
    return {bounds.left() + (bounds.width() - w) / 2, bounds.top() + (bounds.height() - h) / 2, w, h};
}

QRectF paintGlassPlate(QPainter& painter, const QRectF& plate)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = ui::roundedRect(plate, 9);
    // The fill goes down before the outline, which would otherwise be half covered by it.
    painter.fillPath(path, Palette::withOpacity(Palette::quorGlassBase(), 0.78));
    painter.setPen(QPen(Palette::withOpacity(Qt::white, 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
    return plate;
}

QRectF paintGlassText(QPainter& painter, const QPointF& anchor, bool anchorIsCentre, const QString& text,
                      const QFont& font, const QColor& colour, double padX, double padY)
{
    const QFontMetricsF metrics(font);
    // Padding counts on both sides: text 40 wide with a padX of 10 makes a plate 60 wide.
    const QSizeF size(metrics.horizontalAdvance(text) + 2 * padX, metrics.height() + 2 * padY);
    QRectF plate(anchor, size);
    if (anchorIsCentre)
        plate.moveCenter(anchor);
    paintGlassPlate(painter, plate);
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(plate, Qt::AlignCenter, text);
    painter.restore();
    return plate;
}

SectionMarkStyle sectionMarkStyle(std::size_t index, bool selected, bool pinned)
{
    SectionMarkStyle style;
    style.selected = selected;
    style.pinned = pinned;
    // Unselected, unpinned sections are labelled only at index 0 and at every fifth number, so
    // indices 0, 4, 9 and 14 show 1, 5, 10 and 15.
    style.labelled = selected || pinned || (index + 1) % 5 == 0 || index == 0;
    // Pinned wins over selected for the colour, so a section that is both keeps the warning
    // colour.
    style.colour = pinned ? Palette::quorWarning() : Palette::quorAccent();
    return style;
}

void paintSectionNumber(QPainter& painter, const QPointF& centre, int number, const QColor& colour)
{
    painter.save();
    painter.setFont(ui::uiFont(11, QFont::Bold, true));
    const QString text = QString::number(number);
    QRectF box(0, 0, 40, 16);
    box.moveCenter(centre);
    painter.setPen(Palette::withOpacity(Qt::black, 0.8));
    // The dark copy is drawn first, offset by 0.7, so the coloured digits land on top of it.
    painter.drawText(box.translated(0.7, 0.7), Qt::AlignCenter, text);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QPointF SectionMapping::map(const core::Vec2& mm) const
{
    // Each axis has its own scale. With a 200-point wide rectangle for 40 mm, x = 10 falls 50
    // points right of the centre. The millimetre sizes must not be zero.
    return {rect.center().x() + mm.x * rect.width() / widthMM, rect.center().y() + mm.y * rect.height() / heightMM};
}

void paintSideLabels(QPainter& painter, const QRectF& rect, bool lingualOnRight)
{
    // Written as negated comparisons so that a NaN size also draws nothing.
    if (rect.isNull() || !(rect.width() > 120) || !(rect.height() > 30))
        return;
    const QFont font = ui::uiFont(11, QFont::DemiBold);
    const QString left = lingualOnRight ? QStringLiteral("Buccal") : QStringLiteral("Lingual");
    const QString right = lingualOnRight ? QStringLiteral("Lingual") : QStringLiteral("Buccal");
    paintGlassText(painter, {rect.left() + 36, rect.top() + 16}, true, left, font, Palette::quorText(), 8, 4);
    paintGlassText(painter, {rect.right() - 36, rect.top() + 16}, true, right, font, Palette::quorText(), 8, 4);
}

void paintSectionOverlay(QPainter& painter, const SectionMapping& mapping, const SectionOverlay& overlay)
{
    const workspace::PanePlane plane{overlay.plane.center, overlay.plane.u, overlay.plane.v, overlay.plane.n,
                                     mapping.rect,         mapping.widthMM, mapping.heightMM};
    workspace::NerveCanalOverlay canals;
    canals.canals = overlay.canals;
    canals.plane = plane;
    canals.visibilityToleranceMM = 1.5;
    canals.clipToImage = true;
    // Canals are painted first, then implants, then measurements, so later layers cover earlier
    // ones.
    canals.paint(painter);
    if (!overlay.implants.empty()) {
        workspace::ImplantOverlay implants;
        implants.implants = overlay.implants;
        implants.plane = plane;
        implants.ordinals = overlay.ordinals;
        implants.paint(painter);
    }
    // A measurement still being placed is enough to need the layer, even with no finished ones.
    if (overlay.measurements.empty() && !overlay.inProgress)
        return;
    workspace::MeasurementOverlay measurements;
    measurements.measurements = overlay.measurements;
    measurements.inProgress = overlay.inProgress;
    measurements.imageRect = mapping.rect;
    measurements.widthMM = mapping.widthMM;
    measurements.heightMM = mapping.heightMM;
    measurements.paint(painter);
}

void paintPanoramaOverlay(QPainter& painter, const QRectF& imageRect, const PanoramaOverlay& overlay)
{
    // The sizes default to zero, so an overlay not yet filled from a sampled panorama paints
    // nothing.
    if (overlay.imageWidth <= 0 || overlay.imageHeight <= 0)
        return;
    workspace::CanalPanoramaOverlay{overlay.canals,      overlay.curve, overlay.pixelMM,
                                    overlay.imageWidth,  overlay.imageHeight, imageRect,
                                    overlay.slabThicknessMM}
        .paint(painter);
    if (overlay.implants.empty())
        return;
    workspace::ImplantPanoramaOverlay{overlay.implants,    std::nullopt,        overlay.curve,
                                      overlay.pixelMM,     overlay.imageWidth,  overlay.imageHeight,
                                      imageRect,           overlay.slabThicknessMM, overlay.volumeHeightMM}
        .paint(painter);
}

} // namespace quor::pano
