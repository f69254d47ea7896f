// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ToothBadge.h"

#include <cmath>

namespace quor::workspace {

// Finds the badge under a point in one pass: a box test around each centre drops the far ones and
// straight-line distance ranks the rest, so an offset of (16, 13), about 20.6 away, can hit while
// (0, 14) misses.
std::optional<ToothBadge> ToothBadge::hitBadge(std::span<const ToothBadge> badges, QPointF p)
{
    std::optional<ToothBadge> best;
    double bestDistance = 0.0;
    for (const ToothBadge& badge : badges) {
        const double dx = p.x() - badge.point.x();
        const double dy = p.y() - badge.point.y();
        if (std::abs(dx) > 16.0 || std::abs(dy) > 13.0)
            continue;
        const double d = std::hypot(dx, dy);
        if (!best || d < bestDistance) {
            best = badge;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace quor::workspace
