// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/ExplodeViewModel.h"

#include "anatomy/SegmentationResult.h"
#include "planning/SegmentationGrid.h"
#include "view3d/CameraRotation.h"
#include "volume/Volume.h"

#include <QtCore/QString>

#include <algorithm>
#include <cstdio>

namespace quor::anatomymode {

using view3d::CameraRotation::axisAngle;
using view3d::CameraRotation::multiply;
using view3d::CameraRotation::orthonormalised;

// Turns drag, zoom, orbit and control input into the camera and explode state, and turns the mask
// job's outcome into what the controls may do. The camera is one rotation plus a zoom and a pan;
// gestures change these in place, while presets overwrite them. A user's choice of degree is
// remembered in `explodeTouched`, which a later mask result respects. The stored mask and
// segmentation then feed the implant jaw table, so that table follows them only when it is
// refreshed again.
ExplodeViewModel::ExplodeViewModel(Float3x3 initialRotation, view3d::VolumeOrientation orientation)
    : rotation(initialRotation), m_orientation(orientation)
{
}

void ExplodeViewModel::rotate(double dx, double dy)
{
    // Both axes come from the rotation before this step, so the drag turns about the camera's
    // current axes, not fixed volume axes. With dx = 100 the horizontal turn is -1.2 radians.
    const Float3 a = (rotation * Float3{1, 0, 0}).normalized();
    const Float3 b = (rotation * Float3{0, -1, 0}).normalized();
    const Float3x3 vertical = axisAngle(-dragRadiansPerPoint * static_cast<float>(dy), a);
    const Float3x3 horizontal = axisAngle(-dragRadiansPerPoint * static_cast<float>(dx), b);
    // Re-orthonormalised after every step: thousands of drag steps would otherwise shear
    // and scale the camera by accumulated rounding.
    rotation = orthonormalised(multiply(horizontal, multiply(vertical, rotation)));
}

void ExplodeViewModel::pan(double dx, double dy)
{
    // Pan saturates at the limit: from y = 1.9, dy = 100 gives 2.2, stored as 2.0.
    const auto clampPan = [](float value) { return value >= panLimit ? panLimit : std::max(value, -panLimit); };
    panNDC.x = clampPan(panNDC.x - 0.003f * static_cast<float>(dx));
    panNDC.y = clampPan(panNDC.y + 0.003f * static_cast<float>(dy));
}

void ExplodeViewModel::magnify(double amount, Float2 point)
{
    // `amount` is relative to the current zoom: 0.1 at zoom 9.5 gives 10.45, held at 10.
    const float next = std::max(std::min((1.0f + static_cast<float>(amount)) * zoom, maxZoom), minZoom);
    if (next == zoom)
        return;
    // Taken from the clamped zoom, and before `zoom` is overwritten, so the pan matches the change
    // really made. (pan + point) / zoom stays constant: zoom 1 to 2 at point 0.5 moves pan from 0
    // to 0.5.
    const float k = next / zoom;
    // The scene point under `point` stays under it.
    panNDC = {panNDC.x * k + point.x * (k - 1.0f), panNDC.y * k + point.y * (k - 1.0f)};
    zoom = next;
}

void ExplodeViewModel::orbitStep(float seconds, Float3 axis)
{
    if (dragging)
        return;
    // Scaling by elapsed time keeps the speed independent of the tick rate: half a second turns
    // 0.2 radians.
    rotation = orthonormalised(multiply(axisAngle(orbitRadiansPerSecond * seconds, axis), rotation));
}

void ExplodeViewModel::toggleExplode()
{
    explodeTouched = true;
    // Exactly 0.5 goes to 1, the same threshold as `showsCollapse`.
    explodeFactor = explodeFactor > 0.5f ? 0.0f : 1.0f;
}

void ExplodeViewModel::setExplodeFromSlider(double value)
{
    explodeFactor = static_cast<float>(std::clamp(value, 0.0, 1.0));
    explodeTouched = true;
}

void ExplodeViewModel::applyViewPreset(view3d::AnatomicalView view)
{
    rotation = view3d::AnatomicalViews::rotation(view, m_orientation);
    zoom = 1.0f;
    panNDC = {};
}

void ExplodeViewModel::resetView()
{
    applyViewPreset(view3d::AnatomicalView::anterior);
    // Marked as touched so a mask that arrives after the reset leaves the degree at 0.
    explodeTouched = true;
    explodeFactor = 0.0f;
}

QString ExplodeViewModel::percentText() const
{
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(explodeFactor) * 100.0);
    return QString::fromLatin1(text);
}

bool ExplodeViewModel::beginMaskJob()
{
    // A failed job leaves no mask, so it can be started again.
    if (mask)
        return false;
    maskState = MaskState::working;
    return true;
}

void ExplodeViewModel::finishMaskJob(std::shared_ptr<const ExplodeMask> newMask,
                                     std::shared_ptr<const anatomy::SegmentationResult> newSegmentation)
{
    // Stored even when the mask failed, since the implant jaw table can use it alone.
    segmentation = std::move(newSegmentation);
    if (!newMask) {
        maskState = MaskState::failed;
        return;
    }
    mask = std::move(newMask);
    maskState = MaskState::ready;
    if (!explodeTouched)
        explodeFactor = 1.0f;
}

Float3 ExplodeViewModel::superiorAxis() const
{
    if (!m_orientation.hasOrientation)
        return {0, 0, 1};
    const Float3x3& m = m_orientation.voxelToLPS;
    // The z parts of the three columns form the matrix's third row: how far each voxel axis points
    // towards the head. Column z values 0, -1, 0 give (0, -1, 0).
    const Float3 up{m.columns[0].z, m.columns[1].z, m.columns[2].z};
    return up.length() > 0.0f ? up.normalized() : Float3{0, 0, 1};
}

std::optional<render::VolumeFraming> ExplodeViewModel::framing(const std::optional<view3d::VolumeContent>& content) const
{
    if (!content)
        return std::nullopt;
    const std::optional<view3d::VolumeContentBox>& box = content->bone ? content->bone : content->tissue;
    if (!box)
        return std::nullopt;
    return view3d::enclosingFraming(box->min, box->max, superiorAxis());
}

void ExplodeViewModel::refreshImplantJaws(const std::vector<planning::DentalImplant>& implants,
                                          const volume::Volume& volume)
{
    const Float3 up = mask ? Float3{mask->mask.up[0], mask->mask.up[1], mask->mask.up[2]} : Float3{0, 0, 1};
    std::map<core::Uuid, bool> table;
    for (const planning::DentalImplant& implant : implants) {
        // Any value other than 0 or 1 leads to the axis test below.
        int side = 2;
        if (segmentation)
            side = planning::segmentation_grid::jawSide(*segmentation, implant.centerMM,
                                                        planning::VolumeGrid::of(volume), 6.0);
        if (side == 0 || side == 1) {
            table[implant.id] = side == 0;
            continue;
        }
        const Float3 axis{static_cast<float>(implant.axisDirection.x), static_cast<float>(implant.axisDirection.y),
                          static_cast<float>(implant.axisDirection.z)};
        // With up (0, 0, 1), an axis of (0, 0, -1) gives -1 and counts as upper; a perpendicular
        // axis counts as lower.
        table[implant.id] = axis.dot(up) < 0.0f;
    }
    // Replaces the whole table, so entries of removed implants disappear.
    implantUpper = std::move(table);
}

} // namespace quor::anatomymode
