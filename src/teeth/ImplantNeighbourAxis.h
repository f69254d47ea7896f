// SPDX-License-Identifier: LicenseRef-Quor
// An implant axis proposed from the long axes of the neighbouring teeth.
#pragma once

#include "teeth/ToothFrame.h"

#include "core/Vec3.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::teeth {

/// The implant axis from the tooth frames' number, centre, long axis and whether the axis
/// was measured from the tooth's shape: the axis from the nearest same-jaw teeth within 20 mm of the implant across the
/// jaw (measured at right angles to `up`, the patient's superior direction): the nearest
/// one, joined by the nearest tooth on the other side of the implant. A tooth whose
/// axis lies more than 30 degrees from `up` is never used: such an axis is a failed
/// estimate (a tooth does not lie along the arch), and an implant tilted by it would
/// run through the neighbouring roots.
namespace ImplantNeighbourAxis {

/// The largest angle between a usable tooth axis and the jaw's vertical, in degrees.
inline constexpr double kMaxAxisTiltDegrees = 30.0;

struct Result {
    core::Vec3 axis;       ///< unit length, with the teeth's own sign
    std::vector<int> fdis; ///< ascending
    bool operator==(const Result&) const = default;
};

std::optional<Result> compute(const std::vector<ToothFrame>& frames, const core::Vec3& centre,
                              const core::Vec3& up);
/// "Наклон по оси зуба 36 (AI). Вернуть прямо — <hint>" (or "зубов 35 и 37").
std::string statusText(const std::vector<int>& fdis, std::string_view undoHint);

} // namespace ImplantNeighbourAxis

} // namespace quor::teeth
