// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ToothLabelOverlay.h"

#include "ui/Palette.h"
#include "ui/Symbols.h"
#include "workspace/overlays/OverlayPainting.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace quor::workspace {
namespace {

using ui::Palette;

// Lays out and paints the tooth number badges of a pane. The badge rectangle follows from the
// measured text, the note mark hangs on that rectangle, and `paint` combines both with the colours
// chosen from the aligned and hovered ids. Nothing is cached between calls, so measuring and
// painting agree only because both take their font from `badgeFont`.
constexpr double kBadgeHeight = 18.0;
constexpr double kBadgePadding = 6.0;
// Half of `kBadgeHeight`, which makes the short ends full half circles.
constexpr double kBadgeRadius = 9.0;
constexpr double kLowConfidence = 0.6;

QFont badgeFont() { return overlay::labelFont(11, QFont::Bold); }

constexpr double kNoteSymbolSize = 9.0;

} // namespace

QString ToothLabelOverlay::badgeText(std::int64_t fdi)
{
    return fdi >= 1 ? QString::number(fdi) : QStringLiteral("?");
}

QRectF ToothLabelOverlay::badgeRect(const ToothBadge& badge) const
{
    // Text 14 points wide gives 14 + 2 * 6 = 26, so a badge centred at x = 100 spans 87 to 113.
    const double width = QFontMetricsF(badgeFont()).horizontalAdvance(badgeText(badge.fdi)) + 2 * kBadgePadding;
    return {badge.point.x() - width / 2, badge.point.y() - kBadgeHeight / 2, width, kBadgeHeight};
}

QRectF ToothLabelOverlay::noteMarkerRect(const ToothBadge& badge) const
{
    const double side = ui::Symbols::side(kNoteSymbolSize) + 4.0;
    const QRectF rect = badgeRect(badge);
    // Anchored on the top-right corner, then moved 7 right and 5 up.
    return {rect.right() - side + 7.0, rect.top() - 5.0, side, side};
}

ToothBadgeColours ToothLabelOverlay::colours(const ToothBadge& badge) const
{
    const bool aligned = alignedID && *alignedID == badge.id;
    const bool hovered = hoveredID && *hoveredID == badge.id;
    const QColor text = Palette::quorText();
    const QColor accent = Palette::quorAccent();
    ToothBadgeColours result;
    // A confidence of exactly 0.6 still gets full text, and a badge set by the doctor is never
    // dimmed, whatever its confidence.
    result.text = Palette::withOpacity(text, badge.confidence < kLowConfidence && !badge.byDoctor ? 0.6 : 1.0);
    // Aligned is tested first, so it hides the by-doctor border; hovering an aligned badge changes
    // only its tint.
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
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = badgeFont();
    for (const ToothBadge& badge : badges) {
        const QRectF rect = badgeRect(badge);
        const ToothBadgeColours look = colours(badge);
        QPainterPath shape;
        shape.addRoundedRect(rect, kBadgeRadius, kBadgeRadius);
        // Set anew for each badge, as the painter would otherwise keep the opacity of the one
        // before; it also fades the note mark drawn further down.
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
            // The mark is filled without an outline; the next badge sets its own text pen again.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::white(0.05));
            painter.drawEllipse(marker);
            ui::Symbols::paint(painter, marker, QStringLiteral("note.text"), kNoteSymbolSize, Palette::quorText(),
                               QFont::Bold);
        }
    }
    painter.restore();
}

} // namespace quor::workspace
