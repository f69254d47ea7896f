// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationTurn.h"

#include <cmath>

namespace quor::anatomy {

// Reads one axis's flip from its matrix diagonal; NaN fails the test, so stays undetermined.
std::optional<bool> SegmentationTurn::axisFlip(double diagonal)
{
    if (!(std::abs(diagonal) > 0.7))
        return std::nullopt;
    return diagonal < 0.0;
}

} // namespace quor::anatomy
