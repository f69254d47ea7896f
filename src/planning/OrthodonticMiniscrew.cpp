// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/OrthodonticMiniscrew.h"

#include "planning/JsonFields.h"
#include "planning/MiniscrewProfile.h"

#include <algorithm>
#include <cmath>

namespace quor::planning {

using detail::Json;

namespace {

// Moves, aims, checks and stores a planned screw, whose tip is derived from entry, direction and
// length. Dragging the tip and aiming change only the direction, so the length holds. The drawn
// implant and the volume check both start from the midpoint of entry and tip, with the axis
// reversed to point out of the bone. Reading JSON checks neither size range nor unit length;
// `isValidStored` does.
double component(const core::Vec3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

bool OrthodonticMiniscrew::Size::isValid() const
{
    // NaN fails these comparisons, so it counts as not valid.
    return diameter >= 0.1 && diameter <= 10.0 && length >= 0.1 && length <= 40.0;
}

DentalImplant OrthodonticMiniscrew::asImplant() const
{
    DentalImplant implant;
    implant.id = id;
    implant.centerMM = (entryMM + tip()) / 2.0;
    // Needs a direction of non-zero length, which `isUsable` tests.
    implant.axisDirection = -direction / direction.length();
    implant.diameter = size.diameter;
    implant.length = size.length;
    implant.safetyState = ImplantSafetyState::unchecked();
    implant.siteSeverity = 0;
    implant.isMiniscrew = true;
    return implant;
}

OrthodonticMiniscrew OrthodonticMiniscrew::moved(MiniscrewHandle handle, const core::Vec3& delta,
                                                 const core::Vec3& volumeSize) const
{
    // No movement returns an exact copy: the entry is not clamped and the direction not
    // renormalised, so the result still compares equal.
    if (delta.x == 0 && delta.y == 0 && delta.z == 0)
        return *this;
    OrthodonticMiniscrew out = *this;
    if (handle == MiniscrewHandle::entry) {
        const core::Vec3 e = entryMM + delta;
        // The inner `max` keeps each upper bound at 0 or more; `std::clamp` is undefined when the
        // bounds are reversed.
        out.entryMM = {std::clamp(e.x, 0.0, std::max(volumeSize.x, 0.0)), std::clamp(e.y, 0.0, std::max(volumeSize.y, 0.0)),
                       std::clamp(e.z, 0.0, std::max(volumeSize.z, 0.0))};
        return out;
    }
    // Only the heading of the dragged tip is used. A screw 8 mm long along z with its tip dragged
    // 6 mm in x gives a = (6, 0, 8), n = 10 and direction (0.6, 0, 0.8), so the new tip is 8 mm
    // from the entry, not 10.
    const core::Vec3 a = tip() + delta - entryMM;
    const double n = a.length();
    if (!std::isfinite(n) || !(n > 1e-6) || !size.isValid())
        return *this;
    out.direction = a / n;
    return out;
}

void OrthodonticMiniscrew::aim(const core::Vec3& point, const core::Vec3& normal)
{
    const core::Vec3 v = point - entryMM;
    // Removes the part along the normal. A point straight above the entry leaves almost nothing,
    // hence no heading, and the direction stays as it was.
    const core::Vec3 p = v - normal * normal.dot(v);
    const double h = p.length();
    if (!std::isfinite(h) || !(h > 1e-6))
        return;
    const double k = normal.dot(direction);
    // The in-plane length that makes the result a unit vector again: k = 0.6 gives m = 0.8. The
    // `max` absorbs rounding when `k` slightly exceeds 1.
    const double m = std::sqrt(std::max(1.0 - k * k, 0.0));
    direction = normal * k + (p / h) * m;
}

bool OrthodonticMiniscrew::extendsBeyondVolume(const core::Vec3& volumeSize) const
{
    const core::Vec3 c = (entryMM + tip()) / 2.0;
    const core::Vec3 w = -direction;
    const auto profile = MiniscrewProfile::parts(size.diameter, size.length);
    for (int axis = 0; axis < 3; ++axis) {
        const double a = component(w, axis);
        // A disc of radius r across the screw axis reaches r x l to either side along this
        // coordinate: nothing when the two axes coincide, all of r when they are perpendicular.
        const double l = std::sqrt(std::max(1.0 - a * a, 0.0));
        for (const MiniscrewProfile::Part& part : profile) {
            // The straight part begins above the rounding, which is measured separately as an
            // ellipsoid centred here.
            const double b = a * (part.lower + part.apexHeight);
            const double u = a * part.upper;
            double low = std::min(u, b) - part.radius * l;
            double high = std::max(u, b) + part.radius * l;
            // Half extent of that ellipsoid along this coordinate.
            const double e = std::sqrt((a * part.apexHeight) * (a * part.apexHeight) +
                                       (part.radius * l) * (part.radius * l));
            // The rounding faces the tip, so it can extend only the low side when `a` is positive
            // and only the high side when negative.
            if (a >= 0 && b - e < low)
                low = b - e;
            if (a <= 0 && high <= b + e)
                high = b + e;
            // Touching a face of the box still counts as inside.
            if (component(c, axis) + low < 0 || component(c, axis) + high > component(volumeSize, axis))
                return true;
        }
    }
    return false;
}

bool OrthodonticMiniscrew::isUsable() const
{
    const double len = direction.length();
    return entryMM.isFinite() && std::isfinite(len) && len > 1e-9 && size.isValid();
}

bool OrthodonticMiniscrew::isValidStored() const
{
    return entryMM.isFinite() && std::abs(direction.length() - 1.0) < 1e-6 && size.isValid();
}

std::expected<Json, AnnotationError> miniscrewToJson(const OrthodonticMiniscrew& screw)
{
    if (!screw.entryMM.isFinite() || !screw.direction.isFinite() || !std::isfinite(screw.size.diameter) ||
        !std::isfinite(screw.size.length))
        return std::unexpected(AnnotationError{AnnotationError::Kind::notFinite, "miniscrew"});
    return Json{{"id", screw.id.toString()},
                {"entryMM", detail::vecJson(screw.entryMM)},
                {"direction", detail::vecJson(screw.direction)},
                {"size", {{"diameter", screw.size.diameter}, {"length", screw.size.length}}}};
}

std::expected<OrthodonticMiniscrew, AnnotationError> miniscrewFromJson(const Json& value)
{
    if (!value.is_object())
        return std::unexpected(detail::decodeError("miniscrew"));
    OrthodonticMiniscrew screw;
    const auto id = detail::requiredUuid(value, "id");
    if (!id)
        return std::unexpected(id.error());
    screw.id = *id;
    const auto entry = detail::requiredField(value, "entryMM");
    if (!entry)
        return std::unexpected(entry.error());
    const auto entryVec = detail::vec3(**entry, "entryMM");
    if (!entryVec)
        return std::unexpected(entryVec.error());
    screw.entryMM = *entryVec;
    const auto direction = detail::requiredField(value, "direction");
    if (!direction)
        return std::unexpected(direction.error());
    const auto directionVec = detail::vec3(**direction, "direction");
    if (!directionVec)
        return std::unexpected(directionVec.error());
    screw.direction = *directionVec;
    const auto size = detail::requiredField(value, "size");
    if (!size)
        return std::unexpected(size.error());
    const auto diameter = detail::requiredNumber(**size, "diameter");
    const auto length = detail::requiredNumber(**size, "length");
    if (!diameter)
        return std::unexpected(diameter.error());
    if (!length)
        return std::unexpected(length.error());
    screw.size = {*diameter, *length};
    return screw;
}

} // namespace quor::planning
