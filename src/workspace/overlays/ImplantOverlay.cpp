// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ImplantOverlay.h"

#include "planning/ImplantSection.h"
#include "ui/Palette.h"
#include "workspace/overlays/InnerOutline.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <QtGui/QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::workspace {
namespace {

using planning::DentalImplant;
using planning::ImplantSection;
using ui::Palette;

// Draws implants on a slice pane, with the view chosen by how steeply the axis crosses the slice.
// paint() sends miniscrews to paintMiniscrew() and the others to paintImplant(), which uses the
// real section from ImplantSection when the slice cuts the implant and a dimmed projected shape
// when it does not. Sizes in millimetres are turned into view points before drawing. Helpers that
// set a clip restore the painter themselves, while pens set directly in paintImplant() last until
// the outer restore in paint().
QColor faded(const QColor& colour, double opacity) { return Palette::withOpacity(colour, opacity); }

double norm(const QPointF& v) { return std::hypot(v.x(), v.y()); }

/// The look every implant drawing of one pane shares.
struct Look {
    QColor colour;
    bool selected = false;
    double lineWidth = 1.5;
};

/// Strokes the inside half of a path's edge: a halo band (accent blue when selected,
/// the pane background otherwise) with the colour band at the very edge.
void paintInnerOutline(QPainter& painter, const QPainterPath& path, double opacity, const Look& look)
{
    // Pens are twice the wanted width because only their inner half shows. When selected, the
    // width of 2 gives a 5 point band whose outer 2 points are covered by the colour, leaving 3 of
    // halo; unselected, 1.25 points of halo remain.
    const QPen halo = look.selected
                          ? overlay::pen(faded(Palette::quorAccent(), opacity), 2 * (look.lineWidth + 3))
                          : overlay::pen(faded(Palette::quorGlassBase(), 0.6 * opacity), 2 * (look.lineWidth + 1.25));
    overlay::strokeInside(painter, path, halo, overlay::pen(faded(look.colour, opacity), 2 * look.lineWidth));
}

void fillPath(QPainter& painter, const QPainterPath& path, const QColor& colour)
{
    painter.fillPath(path, colour);
}

void strokePath(QPainter& painter, const QPainterPath& path, const QColor& colour, double width)
{
    painter.strokePath(path, overlay::pen(colour, width));
}

QPainterPath ellipsePath(const QPointF& centre, double alongRadius, double acrossRadius, double angle)
{
    QPainterPath ellipse;
    ellipse.addEllipse(QPointF(0, 0), alongRadius, acrossRadius);
    QTransform turn;
    // Qt applies the later call first, so the ellipse turns about its own centre at the origin and
    // is then moved into place.
    turn.translate(centre.x(), centre.y());
    turn.rotateRadians(angle);
    return turn.map(ellipse);
}

void paintRotationLabel(QPainter& painter, const QString& text, const QPointF& dragged, const QPointF& t,
                        bool isApex)
{
    const QFont font = overlay::labelFont(12);
    const QSizeF textSize =
        QFontMetricsF(font).boundingRect(QRectF(0, 0, 200, 40), Qt::AlignCenter, text).size();
    const QSizeF box(textSize.width() + 16, textSize.height() + 8);
    // Half the box's extent along t plus a gap, so the label clears the dragged end at any angle:
    // a 60 point wide box on a horizontal axis sits 30 + 36 points away from the platform. The gap
    // is larger there because the number badge lies beyond that end.
    const double g = std::abs(t.y()) * box.height() / 2 + (isApex ? 22 : 36) + std::abs(t.x()) * box.width() / 2;
    const QPointF centre = isApex ? dragged - t * g : dragged + t * g;
    const QRectF rect(centre - QPointF(box.width() / 2, box.height() / 2), box);
    painter.save();
    painter.setBrush(faded(Palette::quorGlassBase(), 0.82));
    painter.setPen(overlay::pen(Palette::quorText(), 1));
    painter.drawRoundedRect(rect, box.height() / 2, box.height() / 2);
    painter.setFont(font);
    painter.setPen(Palette::quorText());
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace

QColor implantDisplayColor(const DentalImplant& implant)
{
    using Kind = planning::ImplantSafetyState::Kind;
    // Danger is tested first and either source is enough, so an implant in the warning state with
    // site severity 2 is shown as danger.
    if (implant.safetyState.kind == Kind::danger || implant.siteSeverity == 2)
        return Palette::quorDanger();
    if (implant.safetyState.kind == Kind::warning || implant.siteSeverity == 1)
        return Palette::quorWarning();
    return Palette::quorText();
}

std::map<core::Uuid, int> ImplantOverlay::makeOrdinals(std::span<const DentalImplant> implants)
{
    std::map<core::Uuid, int> result;
    // Numbers start at 1, and emplace keeps the first entry, so a repeated id keeps its lower
    // number.
    for (std::size_t i = 0; i < implants.size(); ++i)
        result.emplace(implants[i].id, static_cast<int>(i) + 1);
    return result;
}

std::optional<int> ImplantOverlay::ordinal(const core::Uuid& id) const
{
    // The prepared map wins over the position in the list. An id found in neither has no number,
    // and its badge is left out.
    if (const auto found = ordinals.find(id); found != ordinals.end())
        return found->second;
    const auto it = std::find_if(implants.begin(), implants.end(), [&](const DentalImplant& i) { return i.id == id; });
    if (it == implants.end())
        return std::nullopt;
    return static_cast<int>(it - implants.begin()) + 1;
}

void ImplantOverlay::paintBadge(QPainter& painter, const QPointF& centre, long long number, const QColor& colour,
                                double opacity)
{
    // Numbers from 10 up get a larger disc to make room for the second digit.
    const double radius = number < 10 ? 8.5 : 10.0;
    painter.save();
    painter.setBrush(faded(Palette::quorGlassBase(), 0.82 * opacity));
    painter.setPen(overlay::pen(faded(colour, opacity), 1));
    painter.drawEllipse(centre, radius, radius);
    painter.setFont(overlay::labelFont(11));
    painter.setPen(faded(colour, opacity));
    painter.drawText(QRectF(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), Qt::AlignCenter,
                     QString::number(number));
    painter.restore();
}

void ImplantOverlay::paintCentreCross(QPainter& painter, const QPointF& centre, const QColor& colour, double opacity,
                                      bool selected)
{
    const double arm = selected ? 5.0 : 3.0;
    painter.save();
    painter.setPen(overlay::pen(faded(colour, opacity), 1.5, Qt::RoundCap));
    painter.drawLine(centre - QPointF(arm, 0), centre + QPointF(arm, 0));
    painter.drawLine(centre - QPointF(0, arm), centre + QPointF(0, arm));
    painter.restore();
}

QPainterPath ImplantOverlay::sectionPath(const std::vector<core::Vec2>& outline) const
{
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(outline.size()));
    for (const core::Vec2& p : outline)
        points.append(plane.viewPoint(p));
    return overlay::closedPath(points);
}

void ImplantOverlay::paint(QPainter& painter) const
{
    if (!plane.isDrawable())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const DentalImplant& implant : implants) {
        if (implant.isMiniscrew)
            paintMiniscrew(painter, implant);
        else
            paintImplant(painter, implant);
    }
    painter.restore();
}

void ImplantOverlay::paintImplant(QPainter& painter, const DentalImplant& implant) const
{
    const core::Vec3 a = implant.axisDirection;
    const core::Vec3 n = plane.nMM;
    const double d = n.dot(a);
    // Splits the axis into the part through the slice, d, and the part lying in it, p. For unit
    // vectors, an axis 30° from the slice normal has |d| = 0.866 and |p| = 0.5, which makes the
    // view end-on.
    const core::Vec3 p = a - n * d;
    const QPointF inPlane(plane.uMM.dot(p), plane.vMM.dot(p));
    const Look look{implantDisplayColor(implant), selectedID == implant.id, selectedID == implant.id ? 2.0 : 1.5};
    const QColor& K = look.colour;
    const double k = plane.pointsPerMM();
    const double r = k * implant.diameter / 2;
    const planning::PlaneAxes axes = plane.axes();
    const ImplantSection section = ImplantSection::make(implant, 48, axes, 0, 2);
    const bool cut = section.outline.size() > 2;
    // Fewer than three outline points enclose no area, so the slice misses the implant and its
    // projection is drawn at 0.35 strength.
    const double A = cut ? 1.0 : 0.35;
    const std::optional<int> number = ordinal(implant.id);

    if (p.length() <= std::abs(d)) {
        // End-on: the axis crosses the slice at 45° or steeper.
        const QPointF P = plane.viewPoint(section.axisUV);
        // A cylinder cut at a slant shows an ellipse whose long radius is r / |d|, so |d| = 0.8
        // stretches it by 1.25.
        const double stretch = std::abs(d) <= 0.3 ? 1 / 0.3 : 1 / std::abs(d);
        // An axis along the normal has no direction in the slice; zero serves then, since the
        // ellipse is practically a circle.
        const double phi = norm(inPlane) > 1e-9 ? std::atan2(inPlane.y(), inPlane.x()) : 0.0;
        if (cut) {
            const QPainterPath outline = sectionPath(section.outline);
            fillPath(painter, outline, faded(K, 0.18));
            paintInnerOutline(painter, outline, 1, look);
            // The same section shrunk by 0.45 gives the inner line, which is skipped when nothing
            // is left of it.
            const ImplantSection inset = ImplantSection::make(implant, 48, axes, 0.45, 2);
            if (inset.outline.size() > 2)
                strokePath(painter, sectionPath(inset.outline), faded(K, 0.7), 1);
        } else {
            const QPainterPath ellipse = ellipsePath(P, r * stretch, r, phi);
            fillPath(painter, ellipse, faded(K, 0.18 * A));
            paintInnerOutline(painter, ellipse, A, look);
            // The lower limit of half a point keeps both radii positive when the view is zoomed
            // far out.
            const QPainterPath inner =
                ellipsePath(P, std::max(r * stretch - 0.45 * k, 0.5), std::max(r - 0.45 * k, 0.5), phi);
            strokePath(painter, inner, faded(K, 0.7 * A), 1);
        }
        if (number) {
            // Puts the badge up and to the right at 45°, 12 points past the long radius: a radius
            // of 20 gives 32 × 0.7071, about 22.6 points each way.
            const double e = (r * stretch + 12) * 0.7071;
            paintBadge(painter, P + QPointF(e, -e), *number, K, A);
        }
        paintCentreCross(painter, P, K, A, look.selected);
        return;
    }

    // Side view: the axis lies closer to the slice than 45°.
    const double inPlaneLength = norm(inPlane);
    if (inPlaneLength <= 1e-9)
        return;
    const QPointF C = plane.viewPoint(implant.centerMM);
    // The unit view direction from the apex end E to the platform end T; m is perpendicular to it,
    // and the rest of the side view is built from these two.
    const QPointF t = inPlane / inPlaneLength;
    const QPointF m(-t.y(), t.x());
    // View points per millimetre along the foreshortened axis. At 4 points per millimetre and an
    // in-plane part of 0.9 this is 3.6, so a 10 mm implant is drawn 36 points long.
    const double Z = k * p.length();
    const double L = implant.length;
    const double half = p.length() * L * k / 2;
    const QPointF E = C - t * half;
    const QPointF T = C + t * half;

    // An image's diagonal is at most 1.42 times its longer side, so from a middle inside the image
    // this reaches past the edges both ways.
    const double reach = std::max(plane.imageRect.width(), plane.imageRect.height()) * 1.5;
    const QPointF middle = (E + T) / 2;
    painter.setPen(overlay::pen(faded(K, 0.45 * A), look.selected ? 1.3 : 1.0));
    painter.drawLine(middle - t * reach, middle + t * reach);

    // Silhouette: a quarter ellipse 2 mm long from the tip to full width, then straight to the platform.
    std::vector<QPointF> plus;
    std::vector<QPointF> minus;
    for (int i = 0; i <= 6; ++i) {
        // q falls from 1 at the tip to 0 at full width: at i = 3 it is 0.5, which is 1 mm from the
        // tip with a half width of 0.866 r.
        const double q = 1.0 - i / 6.0;
        const QPointF along = E + t * (2 * Z * (1 - q));
        const double across = r * std::sqrt(std::max(1 - q * q, 0.0));
        plus.push_back(along + m * across);
        minus.push_back(along - m * across);
    }
    // Lies 2 mm short of the platform, at 8 mm from the tip for a 10 mm implant. The outline
    // points stay in order only when the length is at least 4 mm.
    const QPointF collar = E + t * (Z * (L - 2));
    plus.push_back(collar + m * r);
    plus.push_back(T + m * r);
    minus.push_back(collar - m * r);
    minus.push_back(T - m * r);
    QPolygonF outlinePoints(plus.begin(), plus.end());
    // The second side is added backwards so that the polygon runs up one side and down the other
    // without crossing itself.
    outlinePoints.append(QList<QPointF>(minus.rbegin(), minus.rend()));
    const QPainterPath silhouette = overlay::closedPath(outlinePoints);

    QPainterPath shape = silhouette;
    // With a real section, the projected silhouette stays only as a thin line, and the fill, cross
    // lines and edge follow the section.
    if (cut) {
        strokePath(painter, silhouette, faded(K, 0.35), 1);
        shape = sectionPath(section.outline);
    }
    fillPath(painter, shape, faded(K, 0.18 * A));

    // The cross lines are 0.85 mm apart, which at 3 points per millimetre is about 2.5 points; any
    // closer and they would run together. They stop at the collar.
    if (Z > 3) {
        painter.save();
        // Intersecting keeps whatever clip the pane has already set. The lines are drawn 2 points
        // too long on each side and trimmed to the shape here.
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.setPen(overlay::pen(faded(K, 0.4 * A), 0.8));
        for (double s = 0; s <= Z * L - 2 * Z; s += 0.85 * Z)
            painter.drawLine(E + t * s + m * (r + 2), E + t * s - m * (r + 2));
        painter.restore();
    }
    paintInnerOutline(painter, shape, A, look);

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    painter.setPen(overlay::pen(faded(K, 0.6 * A), 1));
    painter.drawLine(collar + m * r, collar - m * r);
    painter.restore();

    painter.setPen(overlay::pen(Palette::white(0.7 * A), 1));
    painter.drawLine(E, T);

    if (number)
        paintBadge(painter, T + t * 19, *number, K, A);

    if (look.selected) {
        // Handles shrink on a short projection: a half length of 8 gives a radius of 4, and from
        // 12 up it stays at 6.
        const double handleRadius = std::min(half * 0.5, 6.0);
        painter.save();
        // Clipped to the silhouette, not to the section, so the handles stay visible where the
        // slice cuts only a small part of the implant.
        painter.setClipPath(silhouette, Qt::IntersectClip);
        painter.setBrush(K);
        painter.setPen(overlay::pen(Qt::white, 1));
        painter.drawEllipse(E + t * 5, handleRadius, handleRadius);
        painter.drawEllipse(T - t * 5, handleRadius, handleRadius);
        painter.restore();
    }

    // The angle shows only on a pane whose normal is within about 2.6° of the rotation plane's,
    // facing either way.
    if (rotation && rotation->implantID == implant.id &&
        std::abs(n.normalized().dot(rotation->planeNormal.normalized())) > 0.999) {
        if (const auto degrees = rotation->angle(a))
            paintRotationLabel(painter, QString::asprintf("%.1f°", *degrees), rotation->isApex ? E : T, t,
                               rotation->isApex);
    }
    paintCentreCross(painter, C, K, A, look.selected);
}

void ImplantOverlay::paintMiniscrew(QPainter& painter, const DentalImplant& implant) const
{
    const planning::PlaneAxes axes = plane.axes();
    const std::vector<ImplantSection> sections = ImplantSection::miniscrew(implant, axes);
    QPainterPath combined;
    // With this rule, parts that overlap and run the same way stay filled, where the default
    // odd-even rule would leave a gap at the overlap.
    combined.setFillRule(Qt::WindingFill);
    for (const ImplantSection& section : sections) {
        if (section.outline.size() <= 2)
            continue;
        QPainterPath part = sectionPath(section.outline);
        for (const auto& opening : section.openings) {
            QPainterPath hole = sectionPath(opening);
            // Openings are cut out of their own part before the parts are joined, so they remain
            // holes under the winding rule.
            part = part.subtracted(hole);
        }
        combined.addPath(part);
    }
    const bool selected = selectedID == implant.id;
    if (!combined.isEmpty())
        paintInnerOutline(painter, combined, 1, Look{Palette::quorText(), selected, selected ? 2.0 : 1.5});

    const core::Vec3 a = implant.axisDirection;
    const core::Vec3 n = plane.nMM;
    const core::Vec3 tip = implant.apexMM();
    // The tip ring needs a cut first section, an axis closer to the slice than 45° and a tip
    // within half a diameter of the plane, which is 1 mm for a 2 mm screw.
    if (!sections.empty() && sections.front().outline.size() > 2 && std::abs(n.dot(a)) < 0.707 &&
        std::abs(n.dot(tip - plane.planeCenterMM)) <= implant.diameter / 2) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(overlay::pen(Palette::quorAccent(), 1.5));
        painter.drawEllipse(plane.viewPoint(tip), 3.0, 3.0);
        painter.restore();
    }
}

} // namespace quor::workspace
