// SPDX-License-Identifier: LicenseRef-Quor
// How close an implant's surface comes to a nerve canal's tube.
#pragma once

#include "core/Vec3.h"

#include <optional>
#include <span>
#include <string>

namespace quor::planning {

struct DentalImplant;
struct NerveCanal;

/// The nearest meeting of one implant and one canal: the implant surface point,
/// the canal centre-line point, the tube surface point facing the implant and the
/// gap between the two surfaces (negative when the tube cuts into the implant).
/// Volume mm. Plain value.
struct ImplantClosestApproach {
    core::Vec3 implantSurfaceMM;
    core::Vec3 canalCenterMM;
    core::Vec3 canalSurfaceMM;
    double clearance = 0.0;

    bool operator==(const ImplantClosestApproach&) const = default;

    /// Searches the canal's smoothed centre line (14 samples per span) nearest
    /// segment first, bounded by the implant's capsule, with a golden-section search
    /// inside segments where the distance dips. Nothing for fewer than two points.
    static std::optional<ImplantClosestApproach> compute(const DentalImplant& implant, const NerveCanal& canal);

    /// The approach of the canal that leaves the least room (clearance - margin),
    /// with that canal's margin max(safetyMarginMM, 0); the earlier canal on ties.
    struct Worst;
    static std::optional<Worst> worst(const DentalImplant& implant, std::span<const NerveCanal> canals);

    /// "заходит на 0.3 мм" or "1.2 мм" (tenths, floored with a 1e-6 lift).
    static std::string clearanceText(double clearance);
    /// "Заходит в канал на 0.3 мм", or "Очень близко: до канала 1.2 мм" / "Близко: ...".
    static std::string canalDistanceText(bool veryClose, double clearance);
};

struct ImplantClosestApproach::Worst {
    ImplantClosestApproach approach;
    double marginMM = 0.0;
};

} // namespace quor::planning
