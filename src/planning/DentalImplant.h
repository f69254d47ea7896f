// SPDX-License-Identifier: LicenseRef-Quor
// The planned dental implant, its safety state and its stored form.
#pragma once

#include "core/FloatMatrix.h"
#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/AnnotationError.h"

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace quor::planning {

/// Result of the nerve-canal check of an implant. `clearanceMM` is carried by
/// `warning` and `danger` (negative when the canal tube cuts into the implant) and is
/// 0 for the other cases.
struct ImplantSafetyState {
    enum class Kind { safe, warning, danger, unchecked };
    Kind kind = Kind::unchecked;
    double clearanceMM = 0.0;

    static ImplantSafetyState safe() { return {Kind::safe, 0.0}; }
    static ImplantSafetyState warning(double clearance) { return {Kind::warning, clearance}; }
    static ImplantSafetyState danger(double clearance) { return {Kind::danger, clearance}; }
    static ImplantSafetyState unchecked() { return {Kind::unchecked, 0.0}; }

    /// warning 1, danger 2, safe and unchecked 0.
    int level() const;
    bool operator==(const ImplantSafetyState& other) const;
};

/// A planned implant in volume millimetres (voxel index x spacing, origin at voxel 0):
/// a body of `length` along `axisDirection` (apex -> platform) centred at `centerMM`.
/// `safetyState`, `siteSeverity` and `isMiniscrew` are filled by the plan evaluation and
/// the miniscrew planning and are never stored. Equality takes all eight fields exactly.
struct DentalImplant {
    /// The sizes the implant editor offers; a stored implant outside them is not loaded.
    static constexpr double minDiameterMM = 2.0;
    static constexpr double maxDiameterMM = 10.0;
    static constexpr double minLengthMM = 4.0;
    static constexpr double maxLengthMM = 20.0;

    core::Uuid id;
    core::Vec3 centerMM;
    core::Vec3 axisDirection{0, 0, 1};
    double diameter = 4.0;
    double length = 10.0;
    ImplantSafetyState safetyState;
    int siteSeverity = 0; ///< 0, 1 or 2
    bool isMiniscrew = false;

    core::Vec3 apexMM() const { return centerMM - axisDirection * (length / 2.0); }
    core::Vec3 platformMM() const { return centerMM + axisDirection * (length / 2.0); }
    /// Changes the length keeping the platform end in place (for a unit axis).
    void setLength(double newLength);

    /// Maps the mesh frame (axis along local y, origin at the centre) to volume mm:
    /// columns X = normalise(h x A), A, Z = A x X, (centre, 1), with A the unit axis
    /// and h = (0, 1, 0), or (1, 0, 0) when |A.y| >= 0.99. The basis is a reflection.
    core::Float4x4 modelMatrix() const;
    /// The larger of the safety level and `siteSeverity`: 2 red, 1 amber, 0 plain.
    int colorLevel() const;
    /// A finite centre and axis, and a diameter and length within the editor's ranges.
    bool isUsable() const;
    /// `mm` within the editor's diameter or length range; `fallback` when not finite.
    static double clampedDiameter(double mm, double fallback = 4.0);
    static double clampedLength(double mm, double fallback = 10.0);
    /// A size in mm as labels and reports print it: `decimals` places, or as many more (up
    /// to two) as a custom size needs, so that 11.5 never reads as the 12 of a preset nor
    /// 3.75 as 3.8. No unit; "." whatever the locale.
    static std::string sizeFigure(double mm, int decimals);

    bool operator==(const DentalImplant&) const = default;
};

/// The stored JSON object of an implant: "id" (upper-case UUID), "center", "axis" (as
/// held), "diameter", "length". Fails when a number in it is not finite.
std::expected<nlohmann::json, AnnotationError> implantToJson(const DentalImplant& implant);
/// Reads the stored object. Short "center" arrays give (0, 0, 0), short or zero "axis"
/// arrays (0, 0, 1); the axis is normalised. A missing or mistyped key fails.
std::expected<DentalImplant, AnnotationError> implantFromJson(const nlohmann::json& value);

} // namespace quor::planning
