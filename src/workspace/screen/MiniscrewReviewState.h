// SPDX-License-Identifier: LicenseRef-Quor
// The trajectory review's transient state and the three sections it derives from it.
#pragma once

#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalPlaneGeometry.h"
#include "planning/MiniscrewAxisGuide.h"
#include "planning/OrthodonticMiniscrew.h"

#include <optional>
#include <vector>

namespace quor::workspace {

/// The edited copy of one miniscrew with the review's depth, ruler, zoom and handle drag,
/// and the rules that turn them into sections: one across the screw at the depth, two
/// along it, all rebuilt from the live direction through the orientation fixed at opening.
/// Coordinates are volume millimetres; `extent` is the volume box, `spacing` its voxel
/// spacing. A plain value; main thread.
class MiniscrewReviewState {
public:
    /// The screw axis as a section sees it: its direction in the pane (right, down) and
    /// the depth's offset from the section centre along it (mm).
    struct DepthGuide {
        core::Vec2 axis;
        double offset = 0;
    };

    /// What one section shows.
    struct Section {
        planning::DentalPlane plane = planning::DentalPlane::axial;
        /// The section across the screw (the others run along it).
        bool transverse = false;
        core::Vec3 center;
        core::Vec3 u{1, 0, 0};
        core::Vec3 v{0, 1, 0};
        core::Vec3 n{0, 0, 1};
        std::vector<planning::MiniscrewHandle> handles;
        std::optional<DepthGuide> depthGuide;
        /// The screw axis clipped to the section (only while the axis is shown).
        std::optional<planning::MiniscrewAxisGuide> axis;
        /// Millimetres across the pane's shorter side.
        double fieldMM = 16;
        /// The screw length the section was built with (clicks along the axis use it).
        double lengthMM = 0;
    };

    MiniscrewReviewState(planning::OrthodonticMiniscrew screw, planning::MiniscrewReviewOrientation orientation,
                         const core::Vec3& extent, const core::Vec3& spacing);

    const planning::OrthodonticMiniscrew& screw() const { return m_screw; }
    const planning::MiniscrewReviewOrientation& orientation() const { return m_orientation; }
    double depth() const { return m_depth; }
    void setDepth(double depth);
    bool rulerEnabled() const { return m_rulerEnabled; }
    void setRulerEnabled(bool on) { m_rulerEnabled = on; }
    double fieldScale() const { return m_fieldScale; }
    bool canZoomIn() const { return m_fieldScale < 2; }
    bool canZoomOut() const { return m_fieldScale > 0.5; }
    /// x 1.25 up to 2.
    void zoomIn();
    /// / 1.25 down to 0.5.
    void zoomOut();
    /// max(length + 8, 16) mm over the zoom.
    double fieldMM() const;

    /// The section of `plane`, with the axis guide when `showsAxis`.
    Section section(planning::DentalPlane plane, bool showsAxis) const;

    /// A scroll of `amount` in the cross-section: the depth moves by amount x min(length,
    /// smallest spacing), kept in [0, length].
    void scroll(double amount);
    /// A click `offsetMM` along the axis of a section built with `lengthMM`: the depth
    /// under it, kept in [0, length].
    void navigate(double offsetMM, double lengthMM);

    /// A handle drag in `plane` begins: that section keeps its plane until the drag ends.
    void beginDrag(planning::DentalPlane plane);
    /// The handle moved by `delta` (mm) since the press, applied to the screw as it was then.
    void drag(planning::MiniscrewHandle handle, const core::Vec3& delta);
    void endDrag();
    std::optional<planning::DentalPlane> draggedPane() const { return m_draggedPane; }

    /// The screw's solid model reaches outside the volume box.
    bool partlyOutside() const { return m_screw.extendsBeyondVolume(m_extent); }

private:
    planning::OrthodonticMiniscrew m_screw;
    planning::MiniscrewReviewOrientation m_orientation;
    core::Vec3 m_extent;
    core::Vec3 m_spacing;
    double m_depth = 0;
    bool m_rulerEnabled = false;
    double m_fieldScale = 1;
    std::optional<planning::OrthodonticMiniscrew> m_dragBase;
    std::optional<planning::DentalPlane> m_draggedPane;
};

} // namespace quor::workspace
