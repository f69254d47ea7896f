// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/DentalImplant.h"

#include "planning/JsonFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quor::planning {

using detail::Json;

// Ranks a nerve-check result, resizes an implant about its platform end, builds its display
// matrix, bounds and prints its sizes, and converts it to and from JSON. A display colour comes
// from the worse of the safety level and the site severity. Reading JSON doesn't test sizes
// against the editor's ranges; `isUsable` does that as a separate step, so a decoded implant can
// still fail it.
int ImplantSafetyState::level() const
{
    switch (kind) {
    case Kind::warning: return 1;
    case Kind::danger: return 2;
    case Kind::safe:
    case Kind::unchecked: return 0;
    }
    return 0;
}

bool ImplantSafetyState::operator==(const ImplantSafetyState& other) const
{
    if (kind != other.kind)
        return false;
    // The clearance counts only for warning and danger; two safe or two unchecked states are equal
    // whatever number they hold. `DentalImplant`'s defaulted equality goes through here.
    return kind == Kind::safe || kind == Kind::unchecked || clearanceMM == other.clearanceMM;
}

void DentalImplant::setLength(double newLength)
{
    // The old centre plus half the old length is the platform, and half the new length is stepped
    // back from it. With axis (0, 0, 1), centre z 10 and length 10 to 12, the platform stays at 15
    // and the centre moves to 9. This must run before `length` is overwritten.
    centerMM = centerMM + axisDirection * (length / 2.0) - axisDirection * (newLength / 2.0);
    length = newLength;
}

core::Float4x4 DentalImplant::modelMatrix() const
{
    const core::Float3 a =
        core::Float3{static_cast<float>(axisDirection.x), static_cast<float>(axisDirection.y),
                     static_cast<float>(axisDirection.z)}
            .normalized();
    // The helper must not be nearly parallel to the axis, or the cross product below shrinks
    // towards zero and x loses its direction.
    const core::Float3 h = std::abs(a.y) < 0.99f ? core::Float3{0, 1, 0} : core::Float3{1, 0, 0};
    const core::Float3 x = h.cross(a).normalized();
    // Already unit length, since a and x are perpendicular unit vectors. For a = (0, 0, 1), x is
    // (1, 0, 0) and z is (0, 1, 0), which gives determinant -1, so triangle winding flips.
    const core::Float3 z = a.cross(x);
    const core::Float3 c{static_cast<float>(centerMM.x), static_cast<float>(centerMM.y),
                         static_cast<float>(centerMM.z)};
    core::Float4x4 m;
    m.columns = {core::Float4(x, 0), core::Float4(a, 0), core::Float4(z, 0), core::Float4(c, 1)};
    return m;
}

int DentalImplant::colorLevel() const
{
    return std::max(safetyState.level(), siteSeverity);
}

bool DentalImplant::isUsable() const
{
    // Comparisons with NaN are false, so a NaN size is rejected here without its own test.
    return centerMM.isFinite() && axisDirection.isFinite() && diameter >= minDiameterMM &&
           diameter <= maxDiameterMM && length >= minLengthMM && length <= maxLengthMM;
}

double DentalImplant::clampedDiameter(double mm, double fallback)
{
    // Infinity takes the fallback too, not the nearest limit, and the fallback is returned without
    // clamping.
    return std::isfinite(mm) ? std::clamp(mm, minDiameterMM, maxDiameterMM) : fallback;
}

double DentalImplant::clampedLength(double mm, double fallback)
{
    return std::isfinite(mm) ? std::clamp(mm, minLengthMM, maxLengthMM) : fallback;
}

std::string DentalImplant::sizeFigure(double mm, int decimals)
{
    constexpr int kMostDecimals = 2;
    const auto fixed = [mm](int places) {
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, mm, std::chars_format::fixed, places);
        return std::string(buffer, written.ptr);
    };
    // Tries the shortest form first: 11.5 with 0 decimals prints "12", reads back 0.5 off, and
    // goes on to "11.5". 3.75 with 1 decimal fails as "3.8" and leaves the loop for two places.
    for (int places = std::max(decimals, 0); places < kMostDecimals; ++places) {
        const std::string text = fixed(places);
        double shown = 0;
        std::from_chars(text.data(), text.data() + text.size(), shown);
        // Shown to `places`, the size reads back as itself: nothing was rounded away.
        if (std::abs(shown - mm) < 0.0005)
            return text;
    }
    return fixed(std::max(decimals, kMostDecimals));
}

std::expected<Json, AnnotationError> implantToJson(const DentalImplant& implant)
{
    // JSON has no NaN or infinity, and the library would write them as null, which could not be
    // read back as a number.
    if (!implant.centerMM.isFinite() || !implant.axisDirection.isFinite() || !std::isfinite(implant.diameter) ||
        !std::isfinite(implant.length))
        return std::unexpected(AnnotationError{AnnotationError::Kind::notFinite, "implant"});
    return Json{{"id", implant.id.toString()},
                {"center", detail::vecJson(implant.centerMM)},
                {"axis", detail::vecJson(implant.axisDirection)},
                {"diameter", implant.diameter},
                {"length", implant.length}};
}

std::expected<DentalImplant, AnnotationError> implantFromJson(const Json& value)
{
    if (!value.is_object())
        return std::unexpected(detail::decodeError("implant"));
    DentalImplant implant;
    const auto id = detail::requiredUuid(value, "id");
    const auto center = detail::requiredNumbers(value, "center");
    const auto axis = detail::requiredNumbers(value, "axis");
    const auto diameter = detail::requiredNumber(value, "diameter");
    const auto length = detail::requiredNumber(value, "length");
    // All keys are read before any is judged, so with several bad ones the error reported is the
    // first in this order.
    if (!id)
        return std::unexpected(id.error());
    if (!center)
        return std::unexpected(center.error());
    if (!axis)
        return std::unexpected(axis.error());
    if (!diameter)
        return std::unexpected(diameter.error());
    if (!length)
        return std::unexpected(length.error());
    implant.id = *id;
    if (center->size() >= 3)
        implant.centerMM = {(*center)[0], (*center)[1], (*center)[2]};
    // Stays in force when the stored axis is short, has near-zero length or has a length that
    // isn't finite.
    implant.axisDirection = {0, 0, 1};
    if (axis->size() >= 3) {
        const core::Vec3 a{(*axis)[0], (*axis)[1], (*axis)[2]};
        const double len = a.length();
        // A stored unit axis is kept as written: dividing it by a length that rounds to
        // 1 can move its last bit, so a file would not read back the same after a save.
        if (std::isfinite(len) && std::abs(len - 1.0) <= 1e-12)
            implant.axisDirection = a;
        else if (std::isfinite(len) && len > 1e-9)
            implant.axisDirection = a / len;
    }
    implant.diameter = *diameter;
    implant.length = *length;
    return implant;
}

} // namespace quor::planning
