// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoPainting.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::pano {

using ui::Palette;

QRectF fittedRect(double aspect, const QRectF& bounds)
{
    if (!(aspect > 0) || bounds.isEmpty())
        return {bounds.center(), QSizeF(0, 0)};
    double w = bounds.width();
    double h = bounds.height();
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
    style.labelled = selected || pinned || (index + 1) % 5 == 0 || index == 0;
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
    painter.drawText(box.translated(0.7, 0.7), Qt::AlignCenter, text);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QPointF SectionMapping::map(const core::Vec2& mm) const
{
    return {rect.center().x() + mm.x * rect.width() / widthMM, rect.center().y() + mm.y * rect.height() / heightMM};
}

void paintSideLabels(QPainter& painter, const QRectF& rect, bool lingualOnRight)
{
    if (rect.isNull() || !(rect.width() > 120) || !(rect.height() > 30))
        return;
    const QFont font = ui::uiFont(11, QFont::DemiBold);
    const QString left = lingualOnRight ? QStringLiteral("Buccal") : QStringLiteral("Lingual");
    const QString right = lingualOnRight ? QStringLiteral("Lingual") : QStringLiteral("Buccal");
    paintGlassText(painter, {rect.left() + 36, rect.top() + 16}, true, left, font, Palette::quorText(), 8, 4);
    paintGlassText(painter, {rect.right() - 36, rect.top() + 16}, true, right, font, Palette::quorText(), 8, 4);
}

namespace {

core::Vec2 inPlane(const PanoSectionPlane& plane, const core::Vec3& point)
{
    const core::Vec3 d = point - plane.center;
    return {plane.u.dot(d), plane.v.dot(d)};
}

QColor implantColour(const planning::DentalImplant& implant)
{
    using Kind = planning::ImplantSafetyState::Kind;
    switch (implant.safetyState.kind) {
    case Kind::danger:
        return Palette::quorDanger();
    case Kind::warning:
        return Palette::quorWarning();
    case Kind::safe:
        return Palette::quorSuccess();
    case Kind::unchecked:
        break;
    }
    return Palette::quorCyan();
}

void paintMeasurement(QPainter& painter, const SectionMapping& mapping, const planning::Measurement& m, bool finished)
{
    const QColor colour = Palette::quorMeasure();
    painter.setPen(QPen(colour, 1.6));
    QPolygonF line;
    for (const core::Vec2& point : m.points)
        line << mapping.map(point);
    if (line.size() > 1)
        painter.drawPolyline(line);
    painter.setBrush(colour);
    for (const QPointF& point : line)
        painter.drawEllipse(point, 2.5, 2.5);
    painter.setBrush(Qt::NoBrush);
    if (!finished || line.isEmpty())
        return;
    QString text;
    if (const auto length = m.lengthMM())
        text = QString::asprintf("%.1f мм", *length);
    else if (const auto angle = m.angleDegrees())
        text = QString::asprintf("%.1f°", *angle);
    if (text.isEmpty())
        return;
    const QPointF anchor = line.size() > 1 ? (line.first() + line.last()) / 2 : line.first();
    paintGlassText(painter, anchor + QPointF(0, -14), true, text, ui::uiFont(11, QFont::Medium, true), colour, 6, 2);
}

} // namespace

void paintSectionOverlay(QPainter& painter, const SectionMapping& mapping, const SectionOverlay& overlay)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(mapping.rect);
    const double scale = mapping.rect.width() / mapping.widthMM;
    // Canals: where the centre line crosses the plane (within 1.5 mm), a ring of the tube radius.
    for (const planning::NerveCanal& canal : overlay.canals) {
        painter.setPen(QPen(Palette::quorNerve(), 1.6));
        for (std::size_t i = 0; i + 1 < canal.pointsMM.size(); ++i) {
            const double a = overlay.plane.n.dot(canal.pointsMM[i] - overlay.plane.center);
            const double b = overlay.plane.n.dot(canal.pointsMM[i + 1] - overlay.plane.center);
            if ((a > 0) == (b > 0) && std::min(std::abs(a), std::abs(b)) > 1.5)
                continue;
            const double f = std::abs(a - b) > 1e-9 ? std::clamp(a / (a - b), 0.0, 1.0) : 0.0;
            const core::Vec3 crossing = canal.pointsMM[i] + (canal.pointsMM[i + 1] - canal.pointsMM[i]) * f;
            const double radius = std::max(canal.tubeRadiusMM * scale, 3.0);
            painter.drawEllipse(mapping.map(inPlane(overlay.plane, crossing)), radius, radius);
        }
    }
    painter.setClipping(false);
    for (const planning::DentalImplant& implant : overlay.implants) {
        const QPointF apex = mapping.map(inPlane(overlay.plane, implant.apexMM()));
        const QPointF top = mapping.map(inPlane(overlay.plane, implant.centerMM + implant.axisDirection * (implant.length / 2)));
        const QColor colour = implantColour(implant);
        QPen body(Palette::withOpacity(colour, 0.35), std::max(implant.diameter * scale, 2.0), Qt::SolidLine, Qt::FlatCap);
        painter.setPen(body);
        painter.drawLine(apex, top);
        painter.setPen(QPen(colour, 1.2));
        painter.drawLine(apex, top);
        if (const auto it = overlay.ordinals.find(implant.id); it != overlay.ordinals.end())
            paintSectionNumber(painter, top + QPointF(0, -10), it->second, colour);
    }
    for (const planning::Measurement& m : overlay.measurements)
        paintMeasurement(painter, mapping, m, true);
    if (overlay.inProgress)
        paintMeasurement(painter, mapping, *overlay.inProgress, false);
    painter.restore();
}

void paintPanoramaOverlay(QPainter& painter, const QRectF& imageRect, const PanoramaOverlay& overlay)
{
    if (overlay.imageWidth <= 0 || overlay.imageHeight <= 0)
        return;
    const double widthMM = overlay.imageWidth * overlay.pixelMM;
    const double heightMM = overlay.imageHeight * overlay.pixelMM;
    const double halfSlab = std::max(overlay.slabThicknessMM / 2, 1.0);
    // A volume point at arc a and height z; nothing when it lies outside the slab.
    const auto place = [&](const core::Vec3& point) -> std::optional<QPointF> {
        const auto projection = overlay.curve.project(32, {point.x, point.y});
        if (!projection || projection->distance > halfSlab)
            return std::nullopt;
        return QPointF(imageRect.left() + imageRect.width() * projection->arcLength / widthMM,
                       imageRect.top() + imageRect.height() * (1.0 - point.z / heightMM));
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(imageRect);
    painter.setPen(QPen(Palette::quorNerve(), 2));
    for (const planning::NerveCanal& canal : overlay.canals) {
        std::optional<QPointF> previous;
        for (const core::Vec3& point : canal.pointsMM) {
            const std::optional<QPointF> here = place(point);
            if (here && previous)
                painter.drawLine(*previous, *here);
            previous = here;
        }
    }
    int number = 1;
    for (const planning::DentalImplant& implant : overlay.implants) {
        const auto apex = place(implant.apexMM());
        const auto top = place(implant.centerMM + implant.axisDirection * (implant.length / 2));
        const QColor colour = implantColour(implant);
        if (apex && top) {
            const double scale = imageRect.width() / widthMM;
            painter.setPen(QPen(Palette::withOpacity(colour, 0.4), std::max(implant.diameter * scale, 2.0),
                                Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(*apex, *top);
            painter.setPen(QPen(colour, 1.2));
            painter.drawLine(*apex, *top);
            paintSectionNumber(painter, *top + QPointF(0, -10), number, colour);
        }
        ++number;
    }
    painter.restore();
}

} // namespace quor::pano
