// SPDX-License-Identifier: LicenseRef-Quor
#include "comparison/ComparisonDensityMap.h"

namespace quor::comparison {

// Measures how far each study's dense level rises above 300 and returns a map only when the ratio
// leaves the tolerated band; dense levels of 1500 and 900 give 1200 / 600 = 2.
std::optional<std::array<float, 4>> comparisonDensityMap(const std::optional<volume::DensityCalibration>& first,
                                                         const std::optional<volume::DensityCalibration>& second)
{
    if (!first || !second)
        return std::nullopt;
    const float a = first->dense - 300.0f;
    const float b = second->dense - 300.0f;
    // The negated tests also turn away a NaN level.
    if (!(a > 1.0f) || !(b > 1.0f))
        return std::nullopt;
    const float r = a / b;
    if (r >= 0.6f && r <= 1.6666666f)
        return std::nullopt;
    return std::array<float, 4>{300.0f, 1.0f, r, 300.0f};
}

} // namespace quor::comparison
