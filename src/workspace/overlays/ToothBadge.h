// SPDX-License-Identifier: LicenseRef-Quor
// The FDI badges a slice pane draws and the input views hit.
#pragma once

#include "core/Uuid.h"

#include <QtCore/QPointF>

#include <cstdint>
#include <optional>
#include <span>

namespace quor::workspace {

/// One FDI badge on a pane; `point` is its centre in pane points.
struct ToothBadge {
    core::Uuid id;
    std::int64_t fdi = 0;
    double confidence = 0.0;
    bool byDoctor = false;
    QPointF point;
    double opacity = 1.0;

    /// The badge within 16 points horizontally and 13 vertically of `p` (inclusive)
    /// nearest to it; the earlier one on equal distances.
    static std::optional<ToothBadge> hitBadge(std::span<const ToothBadge> badges, QPointF p);
};

} // namespace quor::workspace
