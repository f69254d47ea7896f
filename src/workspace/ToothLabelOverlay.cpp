// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/ToothLabelOverlay.h"

#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "workspace/OverlayPainting.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::workspace {
namespace {

using ui::Palette;

// Turns tooth labels into badges for one slice pane, then measures, colours, paints and hit tests
// them. A label with a section is placed by the section's points near the plane, and one without
// by its centroid. Painting and the note mark share one rectangle computation, whereas hit testing
// uses a fixed box around the badge's point, so its reach does not depend on the text's width.
constexpr double kHitHalfWidth = 16.0;
constexpr double kHitHalfHeight = 13.0;
constexpr double kBadgeHeight = 18.0;
constexpr double kBadgePadding = 6.0;
constexpr double kBadgeRadius = 9.0;
constexpr double kLowConfidence = 0.6;
constexpr double kSectionSlack = 0.6;
constexpr std::size_t kSectionMinPoints = 4;
constexpr double kCentroidReach = 4.0;

QFont badgeFont() { return overlay::labelFont(11, QFont::Bold); }

constexpr double kNoteSymbolSize = 9.0;

// Divides by the pane's sides, so both must be non-zero; `toothBadges` turns empty panes away
// first. Points on the edge count as inside.
bool insidePane(const QPointF& point, const QSizeF& pane)
{
    const double fx = point.x() / pane.width();
    const double fy = point.y() / pane.height();
    return fx >= 0.0 && fx <= 1.0 && fy >= 0.0 && fy <= 1.0;
}

std::optional<ToothBadge> sectionBadge(const teeth::ToothLabel& label, const teeth::ToothSection& section,
                                       const PanePlane& plane, const QSizeF& paneSize)
{
    // Compares the bounding sphere with the plane first, so a distant section is dismissed without
    // visiting its points.
    if (std::abs(plane.depth(section.center)) > section.radius + kSectionSlack)
        return std::nullopt;
    QPointF sum;
    std::size_t near = 0;
    for (const core::Float3& p : section.points) {
        const core::Vec3 point{p.x, p.y, p.z};
        if (std::abs(plane.depth(point)) > kSectionSlack)
            continue;
        sum += plane.viewPoint(point);
        ++near;
    }
    // This minimum also keeps the division below from running with a count of zero.
    if (near < kSectionMinPoints)
        return std::nullopt;
    const QPointF mean = sum / static_cast<double>(near);
    if (!insidePane(mean, paneSize))
        return std::nullopt;
    return ToothBadge{label.id, label.fdi, label.confidence, label.source == teeth::FindingSource::user, mean, 1.0};
}

std::optional<ToothBadge> centroidBadge(const teeth::ToothLabel& label, const PanePlane& plane, const QSizeF& paneSize)
{
    if (label.centroidMM.size() < 3)
        return std::nullopt;
    const core::Vec3 centroid{label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]};
    const double distance = std::abs(plane.depth(centroid));
    // Written as a negation so that a NaN distance is rejected too.
    if (!(distance <= kCentroidReach))
        return std::nullopt;
    const QPointF point = plane.viewPoint(centroid);
    if (!insidePane(point, paneSize))
        return std::nullopt;
    // Fades in a straight line with distance: 0 mm gives 1.0, 1 mm gives 0.45 + 0.55 * 0.75 =
    // 0.8625.
    const double opacity = 0.45 + 0.55 * (1.0 - distance / kCentroidReach);
    return ToothBadge{label.id, label.fdi, label.confidence, label.source == teeth::FindingSource::user, point, opacity};
}

} // namespace

QString ToothLabelOverlay::badgeText(std::int64_t fdi)
{
    return fdi >= 1 ? QString::number(fdi) : QStringLiteral("?");
}

QRectF ToothLabelOverlay::badgeRect(const ToothBadge& badge) const
{
    // Measured with the same font that `paint` draws with, so the text fits its capsule; an
    // advance of 14 gives a width of 26.
    const double width = QFontMetricsF(badgeFont()).horizontalAdvance(badgeText(badge.fdi)) + 2 * kBadgePadding;
    return {badge.point.x() - width / 2, badge.point.y() - kBadgeHeight / 2, width, kBadgeHeight};
}

// Built on the badge's rectangle, so the mark follows the right edge as the number gets wider.
QRectF ToothLabelOverlay::noteMarkerRect(const ToothBadge& badge) const
{
    const double side = ui::Symbols::side(kNoteSymbolSize) + 4.0;
    const QRectF rect = badgeRect(badge);
    // Anchored on the top-right corner, then moved 7 right and 5 up.
    return {rect.right() - side + 7.0, rect.top() - 5.0, side, side};
}

// Being aligned outranks being set by the doctor, which outranks the plain look. Hovering changes
// the tint in each case, but the border only in the plain one.
ToothBadgeColours ToothLabelOverlay::colours(const ToothBadge& badge) const
{
    const bool aligned = alignedID && *alignedID == badge.id;
    const bool hovered = hoveredID && *hoveredID == badge.id;
    const QColor text = Palette::quorText();
    const QColor accent = Palette::quorAccent();
    ToothBadgeColours result;
    // Dimming is for uncertain automatic numbers: a confidence of exactly 0.6 stays at full
    // strength, as does any number the doctor set.
    result.text = Palette::withOpacity(text, badge.confidence < kLowConfidence && !badge.byDoctor ? 0.6 : 1.0);
    if (aligned) {
        result.border = Palette::withOpacity(accent, 0.9);
        result.tint = Palette::withOpacity(accent, hovered ? 0.4 : 0.26);
    } else if (badge.byDoctor) {
        result.border = Palette::withOpacity(text, 0.9);
        result.tint = hovered ? Palette::withOpacity(text, 0.18) : QColor(Qt::transparent);
    } else {
        result.border = hovered ? Palette::withOpacity(text, 0.45) : Palette::white(0.12);
        result.tint = hovered ? Palette::withOpacity(text, 0.18) : QColor(Qt::transparent);
    }
    return result;
}

void ToothLabelOverlay::paint(QPainter& painter) const
{
    // Opacity, pen, brush, font and render hint all change below; the matching restore gives the
    // caller its painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = badgeFont();
    for (const ToothBadge& badge : badges) {
        const QRectF rect = badgeRect(badge);
        const ToothBadgeColours look = colours(badge);
        QPainterPath shape;
        shape.addRoundedRect(rect, kBadgeRadius, kBadgeRadius);
        // Set afresh for each badge, since it multiplies everything drawn until the next change:
        // at 0.5 the 0.82 background ends up at 0.41.
        painter.setOpacity(std::clamp(badge.opacity, 0.0, 1.0));
        painter.fillPath(shape, Palette::withOpacity(Palette::quorGlassBase(), 0.82));
        if (look.tint.alpha() > 0)
            painter.fillPath(shape, look.tint);
        painter.setFont(font);
        painter.setPen(look.text);
        painter.drawText(rect, Qt::AlignCenter, badgeText(badge.fdi));
        painter.strokePath(shape, overlay::pen(look.border, 1.0));
        if (notedIDs.contains(badge.id)) {
            const QRectF marker = noteMarkerRect(badge);
            // The pen and brush left behind here do not affect the next badge, which sets its own
            // pen for the text and passes brush and pen explicitly to its fills and strokes.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::white(0.05));
            painter.drawEllipse(marker);
            ui::Symbols::paint(painter, marker, QStringLiteral("note.text"), kNoteSymbolSize, Palette::quorText(),
                               QFont::Bold);
        }
    }
    painter.restore();
}

std::optional<ToothBadge> ToothLabelOverlay::hitBadge(std::span<const ToothBadge> badges, const QPointF& pointer)
{
    std::optional<ToothBadge> best;
    double bestDistance = 0.0;
    for (const ToothBadge& badge : badges) {
        const double dx = badge.point.x() - pointer.x();
        const double dy = badge.point.y() - pointer.y();
        // The reach is a box, not a circle, so a pointer 16 across and 13 down still hits at a
        // distance of about 20.6.
        if (std::abs(dx) > kHitHalfWidth || std::abs(dy) > kHitHalfHeight)
            continue;
        const double distance = std::hypot(dx, dy);
        if (!best || distance < bestDistance) {
            best = badge;
            bestDistance = distance;
        }
    }
    return best;
}

std::vector<ToothBadge> toothBadges(std::span<const teeth::ToothLabel> labels, const teeth::ToothSections& sections,
                                    const PanePlane& plane, const QSizeF& paneSize)
{
    std::vector<ToothBadge> badges;
    // The negated comparison also refuses NaN sizes.
    if (!(paneSize.width() > 0 && paneSize.height() > 0) || !plane.isDrawable())
        return badges;
    for (const teeth::ToothLabel& label : labels) {
        const auto section = sections.find(label.id);
        // A label that has a section does not fall back to its centroid when the section misses
        // the slice; it simply gets no badge there.
        const auto badge = section != sections.end() ? sectionBadge(label, section->second, plane, paneSize)
                                                     : centroidBadge(label, plane, paneSize);
        if (badge)
            badges.push_back(*badge);
    }
    return badges;
}

} // namespace quor::workspace
