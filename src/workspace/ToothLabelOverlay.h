// SPDX-License-Identifier: LicenseRef-Quor
// FDI badges drawn over a slice pane, the badges a pane builds from the tooth labels,
// and the hit test its pointer input uses.
#pragma once

#include "core/Uuid.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"
#include "workspace/PanePlane.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

class QPainter;

namespace quor::workspace {

/// One tooth's badge: the label it stands for, the number shown (below 1 shows "?"),
/// the label's confidence, whether the doctor set the number, the centre in view points
/// and the opacity of the whole badge.
struct ToothBadge {
    core::Uuid id;
    std::int64_t fdi = 0;
    double confidence = 0.0;
    bool byDoctor = false;
    QPointF point;
    double opacity = 1.0;
    bool operator==(const ToothBadge&) const = default;
};

/// The three colours of a badge in one state.
struct ToothBadgeColours {
    QColor border;
    QColor tint; ///< transparent when the badge has no tint
    QColor text;
    bool operator==(const ToothBadgeColours&) const = default;
};

/// Draws the badges of one pane in array order (later ones on top), with the aligned,
/// hovered, hand-set and low-confidence looks and a note mark on noted teeth. A
/// stateless value the pane rebuilds on every redraw; it takes no input, the pane's
/// input view asks `hitBadge`. Main thread.
struct ToothLabelOverlay {
    std::vector<ToothBadge> badges;
    std::optional<core::Uuid> alignedID;
    std::optional<core::Uuid> hoveredID;
    std::set<core::Uuid> notedIDs;

    void paint(QPainter& painter) const;

    /// The badge's rectangle in view points: the text's width plus 6 points each side,
    /// 18 points high, centred on the badge's point.
    QRectF badgeRect(const ToothBadge& badge) const;
    /// The note mark's circle of a badge (whether or not the tooth has a note).
    QRectF noteMarkerRect(const ToothBadge& badge) const;
    /// Border, tint and text colours of a badge in this overlay's state.
    ToothBadgeColours colours(const ToothBadge& badge) const;

    /// The number in decimal, or "?" below 1.
    static QString badgeText(std::int64_t fdi);
    /// Among the badges within 16 points horizontally and 13 vertically of `pointer`
    /// (bounds included), the nearest; the earliest wins a tie. Opacity plays no part.
    static std::optional<ToothBadge> hitBadge(std::span<const ToothBadge> badges, const QPointF& pointer);
};

/// The badges a slice pane shows for `labels` in label order. A label with a section
/// lies on the slice when the section's centre is within its radius + 0.6 mm of the
/// plane and at least 4 of its points within 0.6 mm; the badge goes, fully opaque, to
/// those points' mean. A label without a section uses its centroid (at least three
/// coordinates) within 4 mm of the plane and fades to 0.45 at 4 mm. Either position
/// must lie inside `paneSize`. Nothing when the pane or the plane has no area.
std::vector<ToothBadge> toothBadges(std::span<const teeth::ToothLabel> labels, const teeth::ToothSections& sections,
                                    const PanePlane& plane, const QSizeF& paneSize);

} // namespace quor::workspace
