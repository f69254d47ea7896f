// SPDX-License-Identifier: LicenseRef-Quor
// FDI badges drawn over a slice pane in their aligned, hovered, hand-set and noted looks.
#pragma once

#include "core/Uuid.h"
#include "teeth/ToothSection.h"
#include "workspace/overlays/ToothBadge.h"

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
    std::set<core::Uuid, teeth::UuidLess> notedIDs;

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
    /// The badge under `pointer` (`ToothBadge::hitBadge`: within 16 × 13 points, the
    /// nearest, the earliest on a tie; opacity plays no part).
    static std::optional<ToothBadge> hitBadge(std::span<const ToothBadge> badges, const QPointF& pointer)
    {
        return ToothBadge::hitBadge(badges, pointer);
    }
};

} // namespace quor::workspace
