// SPDX-License-Identifier: LicenseRef-Quor
// Planned implants and miniscrews drawn over one slice pane.
#pragma once

#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "workspace/model/ImplantRotation.h"
#include "workspace/overlays/PanePlane.h"

#include <QtCore/QPointF>
#include <QtGui/QColor>

#include <map>
#include <optional>
#include <span>
#include <vector>

class QPainter;
class QPainterPath;

namespace quor::workspace {

/// The colour of an implant's check result: danger red for a canal danger or a site
/// severity of 2, warning amber for a canal warning or a severity of 1, otherwise the
/// primary text colour.
QColor implantDisplayColor(const planning::DentalImplant& implant);

/// Draws the implants of one slice pane in list order, each in its check colour: the
/// cut of its body by the slice (translucent fill, an inner outline, thread and collar
/// lines, the axis), faded to 0.35 when the slice misses the body, with its number in a
/// badge and a centre cross; the selected one also gets two end handles and, while one
/// of its ends is dragged in this pane's plane, the turned angle. Miniscrews are drawn
/// as their white cut outline with the head's slot left open. A stateless value: the
/// pane fills it and calls `paint` on every redraw. Main thread.
struct ImplantOverlay {
    std::vector<planning::DentalImplant> implants;
    std::optional<core::Uuid> selectedID;
    PanePlane plane;
    std::map<core::Uuid, int> ordinals;
    std::optional<ImplantRotation> rotation;

    void paint(QPainter& painter) const;

    /// Each implant's position in the list counted from 1; a repeated id keeps its first.
    static std::map<core::Uuid, int> makeOrdinals(std::span<const planning::DentalImplant> implants);
    /// `ordinals[id]`, else the implant's position in `implants` from 1, else none.
    std::optional<int> ordinal(const core::Uuid& id) const;

    /// The round number badge (radius 8.5, or 10 from 10 on) centred at `centre`.
    static void paintBadge(QPainter& painter, const QPointF& centre, long long number, const QColor& colour,
                           double opacity);
    /// The centre cross: ±3 points each way (±5 when selected).
    static void paintCentreCross(QPainter& painter, const QPointF& centre, const QColor& colour, double opacity,
                                 bool selected);

private:
    void paintImplant(QPainter& painter, const planning::DentalImplant& implant) const;
    void paintMiniscrew(QPainter& painter, const planning::DentalImplant& implant) const;
    QPainterPath sectionPath(const std::vector<core::Vec2>& outline) const;
};

} // namespace quor::workspace
