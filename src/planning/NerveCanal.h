// SPDX-License-Identifier: LicenseRef-Quor
// The traced nerve canal, its smoothed centre line and its stored form.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "planning/AnnotationError.h"

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quor::planning {

/// One mandibular nerve canal: control points in volume millimetres in tracing order,
/// the radius of its tube and the safety margin around it. Every consumer (slice and
/// panorama overlays, the closest-approach check, the 3-D tube) works on
/// `smoothedPoints`. Equality takes all six fields.
struct NerveCanal {
    enum class Side { left, right };

    /// The most control points a canal has: the tracer places one every 5 mm and a
    /// hand-traced canal has a few dozen. A stored canal with more is not loaded, and
    /// the editor adds none beyond it.
    static constexpr std::size_t maxPoints = 1000;

    core::Uuid id;
    Side side = Side::left;
    std::vector<core::Vec3> pointsMM;
    double tubeRadiusMM = 1.5;
    double safetyMarginMM = 2.0;
    bool isFinalized = false;

    /// "left" / "right": the stored names.
    static std::string_view sideName(Side side) { return side == Side::left ? "left" : "right"; }
    static std::optional<Side> sideFromName(std::string_view name);
    /// "Левый" / "Правый".
    static std::string_view sideTitle(Side side);

    /// The centre line: control points closer than 0.1 mm to the last kept one are
    /// dropped; 2 points give a straight line of k + 1 samples; 3 or more a uniform
    /// Catmull-Rom spline through them (mirrored end points), 1 + k (m - 1) samples.
    /// The overlays use 14 samples per span, the tube mesh 10.
    std::vector<core::Vec3> smoothedPoints(int samplesPerSpan) const;

    bool operator==(const NerveCanal&) const = default;
};

/// The stored object: "id", "side", "points" ([[x, y, z], ...]), "tubeRadiusMM",
/// "safetyMarginMM", "isFinalized". Fails when a number is not finite.
std::expected<nlohmann::json, AnnotationError> canalToJson(const NerveCanal& canal);
/// Reads the stored object: "id", "side" and "points" are required; inner arrays of
/// fewer than three numbers are skipped; radius 1.5, margin 2.0 and not finalized
/// stand in for missing or mistyped values.
std::expected<NerveCanal, AnnotationError> canalFromJson(const nlohmann::json& value);

} // namespace quor::planning
