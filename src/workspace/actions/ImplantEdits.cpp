// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/ImplantEdits.h"

#include "planning/SegmentationGrid.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::ImplantEdits {

// Holds the direction rules for planned implants. `biteSign` turns a jaw group, as `jawAt` reports
// it, into a sign along z, from which a new axis is set and an existing crown direction is judged;
// `rotatedAxis` tilts an implant by one of its ends.
std::string limitText()
{
    return "Не больше " + std::to_string(kMaxImplants) +
           " имплантов на исследование. Удалите лишний, чтобы поставить новый";
}

int biteSign(int jawGroup, bool flipZ)
{
    int sign = 0;
    if (jawGroup == 0)
        sign = -1;
    else if (jawGroup == 1)
        sign = 1;
    return flipZ ? -sign : sign;
}

core::Vec3 placementAxis(const core::Vec3& callerAxis, int jawGroup, bool flipZ)
{
    const int sign = biteSign(jawGroup, flipZ);
    const core::Vec3 axis = sign == 0 ? callerAxis : core::Vec3{0, 0, static_cast<double>(sign)};
    const double length = axis.length();
    return length > 0.0 ? axis / length : axis;
}

bool crownFacesAwayFromBite(const core::Vec3& axis, int jawGroup, bool flipZ)
{
    const int sign = biteSign(jawGroup, flipZ);
    const double length = axis.length();
    if (sign == 0 || !(length > 1e-9))
        return false;
    // An unflipped upper jaw has sign -1, so an axis of (0, 0, 1) gives -1 and counts as facing
    // away.
    return axis.z / length * sign < 0.0;
}

int jawAt(const anatomy::SegmentationResult& segmentation, const core::Vec3& pointMM,
          const planning::VolumeGrid& grid)
{
    return planning::segmentation_grid::jawSide(segmentation, pointMM, grid, kJawProbeRadiusMM);
}

std::optional<core::Vec3> rotatedAxis(const planning::DentalImplant& implant, bool isApex,
                                      const core::Vec3& normal, const core::Vec3& pointMM)
{
    // Reversed for the apex, so `d` runs from apex to crown whichever end is dragged.
    const core::Vec3 d = isApex ? implant.centerMM - pointMM : pointMM - implant.centerMM;
    const core::Vec3 w = d - normal * normal.dot(d);
    const double wLength = w.length();
    if (wLength <= 1e-6)
        return std::nullopt;
    const double c = implant.axisDirection.dot(normal);
    // Length left for the in-plane part: c = 0.6 gives s = 0.8. The `max` keeps rounding from
    // putting a negative number under the root.
    const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
    const core::Vec3 axis = w / wLength * s + normal * c;
    const double length = axis.length();
    if (length <= 1e-6)
        return std::nullopt;
    return axis / length;
}

} // namespace quor::workspace::ImplantEdits
