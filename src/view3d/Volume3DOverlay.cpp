// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DOverlay.h"

#include "core/FloatConversions.h"
#include "render/VolumeTexture.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "view3d/Volume3DModel.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <map>

namespace quor::view3d {

namespace {

// Draws flat 2-D marks over the 3-D scene by reading the model afresh on each paint, so nothing
// about the scene is cached here. Positions come from the model's projections, and `viewPoint`
// turns normalised coordinates (-1 to 1, y up) into widget pixels (y down): (0.5, 0.5) in an 800
// by 600 pane becomes (600, 150). `paintEvent` hands one painter through the paint methods in
// turn, so later marks cover earlier ones. Each method returns early when its input is absent, and
// lines are drawn twice, a wide dark stroke under a narrow coloured one, to stand out on light and
// dark tissue.
QPointF viewPoint(const VolumeProjection& p, double w, double h)
{
    return {w * (p.x + 1.0) / 2.0, h * (1.0 - p.y) / 2.0};
}

// Uses the advance width and the font's line height, not the tight ink bounds, so captions in one
// font get capsules of equal height whatever their letters.
QSizeF textSize(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

/// A text on a glass capsule centred at `centre`.
void glassCaption(QPainter& painter, QPointF centre, const QString& text, const QFont& font, QSizeF margins,
                  double radius)
{
    const QSizeF t = textSize(font, text);
    // Margins count once per side: a 60 by 14 text with margins {8, 3} gets a 76 by 20 box.
    const QSizeF size(t.width() + 2 * margins.width(), t.height() + 2 * margins.height());
    const QRectF box(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    ui::paintGlass(painter, box, radius, ui::glassLook(ui::QuorGlassWeight::medium));
    painter.setFont(font);
    painter.setPen(ui::Palette::quorText());
    painter.drawText(box, Qt::AlignCenter, text);
}

QColor blackAt(double opacity)
{
    QColor c(Qt::black);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

} // namespace

// Only a reference to the model is kept, so the model must outlive the overlay.
Volume3DOverlay::Volume3DOverlay(const Volume3DModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    // The overlay covers the whole pane, so without this it would take the mouse events meant for
    // the widgets around it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

std::optional<QColor> Volume3DOverlay::approachColour(planning::ImplantSafetyState::Kind kind)
{
    using Kind = planning::ImplantSafetyState::Kind;
    if (kind == Kind::warning)
        return QColor(255, 196, 0);
    if (kind == Kind::danger)
        return QColor(220, 50, 50);
    // No colour makes `paintApproaches` skip the implant altogether, line and text included.
    return std::nullopt;
}

void Volume3DOverlay::paintEvent(QPaintEvent*)
{
    // The pen, brush and font carry over from one method to the next, so each method must set
    // those it depends on.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLens(painter);
    paintHoverLabel(painter);
    paintCrosshair(painter);
    paintScrewAxis(painter);
    paintApproaches(painter);
    paintMarkers(painter);
}

void Volume3DOverlay::paintLens(QPainter& painter) const
{
    const auto lens = m_model.lensParameters();
    // The lens radius is a fraction of the pane height, so a pane without height has no ring to
    // draw.
    if (!lens || height() <= 0)
        return;
    // With a height of 800 and a radius of 0.15 the ring is 240 across. The centre is a fraction
    // of the width and height measured from the top left, so unlike `viewPoint` it needs no y
    // flip.
    const double d = 2.0 * lens->radius * height();
    const QPointF c(width() * static_cast<double>(lens->centerUV.x), height() * static_cast<double>(lens->centerUV.y));
    // At 4.5 wide under a 1.5 ring, the shadow shows 1.5 on either side.
    QPen shadow(blackAt(0.6), 1.5 + 3.0);
    painter.setPen(shadow);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, d / 2, d / 2);
    QColor ring(Qt::white);
    ring.setAlphaF(0.75f);
    painter.setPen(QPen(ring, 1.5));
    painter.drawEllipse(c, d / 2, d / 2);
    const QString caption = QString::fromStdString(render::VolumeTFPresets::title(m_model.lensPreset()));
    const QFont font = ui::uiFont(11, QFont::DemiBold);
    glassCaption(painter, c + QPointF(0, d / 2 + 14), caption, font, {8, 3}, 9);
}

void Volume3DOverlay::paintHoverLabel(QPainter& painter) const
{
    const auto text = m_model.hoveredToothLabel();
    if (!text)
        return;
    // The dereference relies on the model returning a label only while a hover position is set.
    const Float2 p = *m_model.state().hoverNDC;
    // Same mapping as `viewPoint`, then moved 40 right and 22 up so the caption sits beside the
    // pointer and not under it.
    const QPointF centre((p.x + 1.0) / 2.0 * width() + 40.0, (1.0 - p.y) / 2.0 * height() - 22.0);
    glassCaption(painter, centre, QString::fromStdString(*text), ui::uiFont(12, QFont::DemiBold), {9, 4}, 9);
}

void Volume3DOverlay::paintCrosshair(QPainter& painter) const
{
    const auto& crosshair = m_model.inputs().crosshairMM;
    if (!crosshair)
        return;
    const double w = width();
    const double h = height();
    const float aspect = h > 0 ? static_cast<float>(w / h) : 1.0f;
    const Float3 p = core::toFloat3(*crosshair);
    const VolumeProjection centre = m_model.projectToNDC(p, aspect);
    // Written as a negated "inside" test so that a NaN coordinate also ends here. The limit of 1.2
    // lets the centre lie a little past the pane's edge, which is at 1.
    if (!(std::abs(centre.x) <= 1.2f && std::abs(centre.y) <= 1.2f && centre.depth > 0))
        return;
    const QPointF c = viewPoint(centre, w, h);
    const Float3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const QColor colours[3] = {QColor(255, 140, 140), QColor(153, 242, 153), QColor(140, 191, 255)};
    QPainterPath paths[3];
    for (int i = 0; i < 3; ++i) {
        // The on-screen direction of an axis comes from projecting a second point one unit along
        // it. Scaling that to length 1 gives arms of the same pixel size at any zoom.
        QPointF d = viewPoint(m_model.projectToNDC(p + axes[i], aspect), w, h) - c;
        const double length = std::hypot(d.x(), d.y());
        // An axis pointing almost straight at the viewer projects to nearly no length; skipping
        // the division avoids dividing by zero and lets that arm shrink into the centre.
        if (length > 1e-6)
            d /= length;
        // Each arm runs from 6 to 28 pixels on both sides, leaving the marked point itself
        // uncovered.
        paths[i].moveTo(c + 6 * d);
        paths[i].lineTo(c + 28 * d);
        paths[i].moveTo(c - 6 * d);
        paths[i].lineTo(c - 28 * d);
    }
    painter.setBrush(Qt::NoBrush);
    // All three dark strokes go down before any coloured one, so no arm's dark edge cuts across
    // another arm's colour.
    for (const QPainterPath& path : paths) {
        painter.setPen(QPen(blackAt(0.85), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
    for (int i = 0; i < 3; ++i) {
        painter.setPen(QPen(colours[i], 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(paths[i]);
    }
}

void Volume3DOverlay::paintScrewAxis(QPainter& painter) const
{
    const auto& guide = m_model.inputs().miniscrewAxis;
    if (!guide)
        return;
    const auto from = m_model.projectToView(guide->point(guide->lowerDepth), width(), height());
    const auto to = m_model.projectToView(guide->point(guide->upperDepth), width(), height());
    const auto entry = m_model.projectToView(guide->entry, width(), height());
    // The axis is drawn whole or not at all: one point that cannot be projected drops the line and
    // the entry dot.
    if (!from || !to || !entry)
        return;
    const QPointF a(from->x, from->y);
    const QPointF b(to->x, to->y);
    // The dark line is solid while the coloured one is dashed, so the dark shows through the gaps
    // and the axis still reads as one line.
    painter.setPen(QPen(blackAt(0.85), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, b);
    painter.setPen(QPen(ui::Palette::quorMeasure(), 2, Qt::DashLine, Qt::RoundCap));
    painter.drawLine(a, b);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::quorMeasure());
    painter.drawEllipse(QPointF(entry->x, entry->y), 4, 4);
}

void Volume3DOverlay::paintApproaches(QPainter& painter) const
{
    const auto& approaches = m_model.inputs().closestApproach;
    const auto& implants = m_model.inputs().implants;
    if (approaches.empty() || implants.empty())
        return;
    const double w = width();
    const double h = height();
    const float aspect = h > 0 ? static_cast<float>(w / h) : 1.0f;
    std::map<core::Uuid, planning::ImplantSafetyState::Kind> states;
    // Safety states are indexed by implant id to match the approaches, which carry only the id. If
    // an id occurs twice, the later implant's state wins.
    for (const auto& implant : implants)
        states[implant.id] = implant.safetyState.kind;
    for (const auto& [id, approach] : approaches) {
        const auto state = states.find(id);
        // An approach whose implant is not among the inputs has no state to colour it by and is
        // left out.
        if (state == states.end())
            continue;
        const auto colour = approachColour(state->second);
        if (!colour)
            continue;
        const VolumeProjection pa = m_model.projectToNDC(core::toFloat3(approach.implantSurfaceMM), aspect);
        const VolumeProjection pb = m_model.projectToNDC(core::toFloat3(approach.canalSurfaceMM), aspect);
        // Both ends need a positive depth, as a line with one end behind the camera would be
        // projected to a misleading place.
        if (!(pa.depth > 0 && pb.depth > 0))
            continue;
        const QPointF a = viewPoint(pa, w, h);
        const QPointF b = viewPoint(pb, w, h);
        painter.setPen(QPen(blackAt(0.85), 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(a, b);
        painter.setPen(QPen(*colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(a, b);
        painter.setPen(Qt::NoPen);
        for (const QPointF dot : {a, b}) {
            // The dark disc is 1.5 larger in radius than the coloured one and remains visible as a
            // rim.
            painter.setBrush(blackAt(0.85));
            painter.drawEllipse(dot, 6.5, 6.5);
            painter.setBrush(*colour);
            painter.drawEllipse(dot, 5, 5);
        }
        const QFont font = ui::uiFont(12, QFont::Bold);
        painter.setFont(font);
        const QString text = QString::fromStdString(planning::ImplantClosestApproach::clearanceText(approach.clearance));
        const QPointF corner = (a + b) / 2 + QPointF(8, -8);
        // `drawText` takes the baseline, so the ascent turns the wanted top-left corner into one.
        // Ends at (100, 200) and (140, 220) give the corner (128, 202), and an ascent of 12 puts
        // the baseline at y 214.
        const QPointF base = corner + QPointF(0, QFontMetricsF(font).ascent());
        painter.setPen(blackAt(0.8)); // the text's shadow
        for (const QPointF o : {QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1), QPointF(-1, -1)})
            painter.drawText(base + o, text);
        painter.setPen(*colour);
        painter.drawText(base, text);
    }
}

void Volume3DOverlay::paintMarkers(QPainter& painter) const
{
    const auto& markers = m_model.inputs().registrationMarkers;
    if (markers.empty())
        return;
    const double w = width();
    const double h = height();
    // Both sides are raised to at least 1, so an empty pane yields a finite, positive aspect.
    const float aspect = static_cast<float>(std::max(w, 1.0) / std::max(h, 1.0));
    for (const auto& marker : markers) {
        const VolumeProjection p = m_model.projectToNDC(marker.point, aspect);
        // The limit of 1.1 keeps a marker whose centre is just outside the pane: at a width of
        // 1000 that is up to 50 pixels past either side.
        if (!(p.depth > 0 && std::abs(p.x) <= 1.1f && std::abs(p.y) <= 1.1f))
            continue;
        const QPointF c = viewPoint(p, w, h);
        painter.setBrush(marker.isTarget ? ui::Palette::quorCyan() : ui::Palette::quorPink());
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(c, 5.5, 5.5);
        painter.setFont(ui::uiFont(11, QFont::Bold));
        painter.setPen(Qt::white);
        // The text starts 7 right of and 7 above the centre, placing the number at the disc's
        // upper right.
        painter.drawText(c + QPointF(11 - 4, -11 + 4), QString::number(marker.number));
    }
}

} // namespace quor::view3d
