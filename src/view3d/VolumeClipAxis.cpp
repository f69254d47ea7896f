// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/VolumeClipAxis.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace quor::view3d {

// Does the geometry and wording for cutting a volume box with a plane along one of three
// anatomical axes. `volumeNormal` turns an axis into a direction in the volume, and
// `clipPlaneOrigin` takes such a normal with a slider fraction and returns a point on the plane.
// The functions hold no changing state and can be called in any order.
Float3 boxCenter(Float3 min, Float3 max)
{
    return (min + max) / 2.0f;
}

namespace VolumeClipAxes {

const std::array<VolumeClipAxis, 3>& allCases()
{
    static const std::array<VolumeClipAxis, 3> cases{VolumeClipAxis::sagittal, VolumeClipAxis::coronal,
                                                     VolumeClipAxis::axial};
    return cases;
}

std::string title(VolumeClipAxis axis)
{
    switch (axis) {
    case VolumeClipAxis::sagittal: return "Sagittal";
    case VolumeClipAxis::coronal: return "Coronal";
    case VolumeClipAxis::axial: return "Axial";
    }
    // Reached only for a value outside the enumerators, which yields an empty text.
    return {};
}

std::string help(VolumeClipAxis axis)
{
    switch (axis) {
    case VolumeClipAxis::sagittal: return "Срез справа налево — как окно Sagittal в MPR";
    case VolumeClipAxis::coronal: return "Срез спереди назад — как окно Coronal в MPR";
    case VolumeClipAxis::axial: return "Срез снизу вверх — как окно Axial в MPR";
    }
    return {};
}

Float3 volumeNormal(VolumeClipAxis axis, const VolumeOrientation& orientation)
{
    const Float3 base = axis == VolumeClipAxis::sagittal  ? Float3{1, 0, 0}
                        : axis == VolumeClipAxis::coronal ? Float3{0, 1, 0}
                                                          : Float3{0, 0, 1};
    // Without orientation data the volume's own axes stand in for the patient's.
    if (!orientation.hasOrientation)
        return base;
    return orientation.toVolume(base);
}

Float3 clipPlaneOrigin(float fraction, Float3 sizeMM, Float3 normal)
{
    const Float3 centre = sizeMM / 2.0f;
    float lo = std::numeric_limits<float>::max();
    float hi = std::numeric_limits<float>::lowest();
    // The three low bits of i pick the eight corners. Their extremes along the normal bound the
    // travel, so fractions 0 to 1 sweep the whole box even with a tilted normal.
    for (int i = 0; i < 8; ++i) {
        const Float3 corner{(i & 1) ? sizeMM.x : 0.0f, (i & 2) ? sizeMM.y : 0.0f, (i & 4) ? sizeMM.z : 0.0f};
        const float d = (corner - centre).dot(normal);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    // For a size of {100, 80, 60} and normal {0, 0, 1} the range is -30 to 30; fraction 0.25 gives
    // -15 and the point (50, 40, 15).
    return centre + normal * (lo + fraction * (hi - lo));
}

std::string positionText(float fraction)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f%%", static_cast<double>(fraction) * 100.0);
    return text;
}

} // namespace VolumeClipAxes

} // namespace quor::view3d
