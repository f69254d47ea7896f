// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/MiniscrewReviewState.h"

#include <algorithm>

namespace quor::workspace {

using planning::DentalPlane;
using planning::MiniscrewHandle;

MiniscrewReviewState::MiniscrewReviewState(planning::OrthodonticMiniscrew screw,
                                           planning::MiniscrewReviewOrientation orientation, const core::Vec3& extent,
                                           const core::Vec3& spacing)
    : m_screw(std::move(screw)), m_orientation(orientation), m_extent(extent), m_spacing(spacing)
{
}

void MiniscrewReviewState::setDepth(double depth)
{
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    m_depth = std::clamp(depth, 0.0, std::max(m_screw.size.length, 0.0));
}

void MiniscrewReviewState::zoomIn()
{
    // Zooming stops at the limit instead of passing it: 1.6 becomes 2.0, and so does 1.8, where
    // the factor alone would give 2.25.
    m_fieldScale = std::min(m_fieldScale * 1.25, 2.0);
}

void MiniscrewReviewState::zoomOut()
{
    m_fieldScale = std::max(m_fieldScale / 1.25, 0.5);
}

double MiniscrewReviewState::fieldMM() const
{
    // The view covers the screw plus 8 mm, at least 16 mm, and shrinks as the scale grows: a 10 mm
    // screw shows 18 mm at scale 1 and 9 mm at scale 2.
    return std::max(m_screw.size.length + 8, 16.0) / m_fieldScale;
}

MiniscrewReviewState::Section MiniscrewReviewState::section(DentalPlane plane, bool showsAxis) const
{
    // While a handle of this section is dragged, its plane stays where it was at the press.
    const planning::OrthodonticMiniscrew& g = m_draggedPane == plane && m_dragBase ? *m_dragBase : m_screw;
    const volume::Mat3 turned = m_orientation.alignedRotation(g.direction);
    const planning::DentalPlaneAxes axes = planning::dentalPlaneBasis(plane, turned, turned);
    const double length = m_screw.size.length;

    Section s;
    s.plane = plane;
    s.transverse = plane == m_orientation.transversePlane;
    s.u = axes.u;
    s.v = axes.v;
    s.n = axes.n;
    s.fieldMM = fieldMM();
    s.lengthMM = length;
    if (s.transverse) {
        s.center = g.entryMM + g.direction * m_depth;
    } else {
        s.center = (g.entryMM + g.tip()) / 2.0;
        s.handles = {MiniscrewHandle::entry, MiniscrewHandle::tip};
        // The offset counts from the screw's middle, where this section is centred: length 8 and
        // depth 3 give -1. navigate() reverses it, -1 + 4 = 3.
        if (m_draggedPane != plane)
            s.depthGuide = DepthGuide{{g.direction.dot(axes.u), g.direction.dot(axes.v)}, m_depth - length / 2};
    }
    if (m_rulerEnabled)
        s.handles.clear();
    // The axis follows the live screw, even while the plane is held at the pose of the press.
    if (showsAxis)
        s.axis = planning::MiniscrewAxisGuide::forScrew(m_screw).clippedToSlab(s.center, s.n, 0);
    return s;
}

void MiniscrewReviewState::scroll(double amount)
{
    const double length = m_screw.size.length;
    // One unit of scroll is the finest voxel spacing, but never more than the screw's length.
    const double step = std::min({length, m_spacing.x, m_spacing.y, m_spacing.z});
    m_depth = std::min(std::max(m_depth + amount * step, 0.0), length);
}

void MiniscrewReviewState::navigate(double offsetMM, double lengthMM)
{
    m_depth = std::min(std::max(offsetMM + lengthMM / 2, 0.0), lengthMM);
}

void MiniscrewReviewState::beginDrag(DentalPlane plane)
{
    m_dragBase = m_screw;
    m_draggedPane = plane;
}

void MiniscrewReviewState::drag(MiniscrewHandle handle, const core::Vec3& delta)
{
    // Starting from the saved screw each time keeps rounding and limits from adding up over a
    // drag. Without a press before it, the call does nothing.
    if (m_dragBase)
        m_screw = m_dragBase->moved(handle, delta, m_extent);
}

void MiniscrewReviewState::endDrag()
{
    m_dragBase.reset();
    m_draggedPane.reset();
}

} // namespace quor::workspace
