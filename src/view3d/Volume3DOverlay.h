// SPDX-License-Identifier: LicenseRef-Quor
// The flat marks drawn over the 3-D scene: lens ring, hovered tooth, crosshair marker,
// screw axis, implant-to-canal approaches and registration markers.
#pragma once

#include "planning/DentalImplant.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <optional>

namespace quor::view3d {

class Volume3DModel;

/// Paints every overlay of the pane from the model's state, projected with the pane's own
/// camera, and takes no pointer input. Main thread only.
class Volume3DOverlay : public QWidget {
    Q_OBJECT
public:
    explicit Volume3DOverlay(const Volume3DModel& model, QWidget* parent = nullptr);

    /// The clearance colour of an implant's safety state: amber for a warning, red for
    /// danger, none (not drawn) otherwise.
    static std::optional<QColor> approachColour(planning::ImplantSafetyState::Kind kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLens(QPainter& painter) const;
    void paintHoverLabel(QPainter& painter) const;
    void paintCrosshair(QPainter& painter) const;
    void paintScrewAxis(QPainter& painter) const;
    void paintApproaches(QPainter& painter) const;
    void paintMarkers(QPainter& painter) const;

    const Volume3DModel& m_model;
};

} // namespace quor::view3d
