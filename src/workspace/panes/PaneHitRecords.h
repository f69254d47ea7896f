// SPDX-License-Identifier: LicenseRef-Quor
// The screen-space targets a slice pane hands to its input view.
#pragma once

#include "core/Uuid.h"
#include "workspace/model/DentalTypes.h"

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

#include <optional>

namespace quor::workspace {

/// A crosshair rotate handle (pane points). Input uses only `position`.
struct HandleHit {
    DentalPlane plane = DentalPlane::axial;
    QPointF position;
    QColor color;
};

/// A draggable point of a canal being edited.
struct NerveHandleHit {
    core::Uuid canalID;
    int pointIndex = 0;
    QPointF position;
};

/// A part of an implant or miniscrew that a press can grab: within `radiusPx` of
/// `position`, or inside `sectionPath` (the cut outline on this pane, non-zero winding).
struct ImplantHitInfo {
    enum class HitType { body, apex, coronal };
    core::Uuid id;
    HitType type = HitType::body;
    QPointF position;
    double radiusPx = 0.0;
    std::optional<QPainterPath> sectionPath;
};

} // namespace quor::workspace
