// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/NumberingGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace quor::anatomy::numbering {
// Widens the span plane by plane, over every nonzero label, whether tooth, pulp or bone. The
// ceiling is one past the last labelled plane: labels in planes 3 and 7 give floor 3 and ceiling
// 8. With no labels the floor stays at slices and the ceiling at 0.
FieldSpan fieldSpan(std::span<const std::uint8_t> labels, int slices)
{
    FieldSpan span{static_cast<std::size_t>(slices), 0};
    for (std::size_t z = 0; z < static_cast<std::size_t>(slices); ++z) {
        const auto slice = labels.subspan(z * kPlane, kPlane);
        if (std::any_of(slice.begin(), slice.end(), [](std::uint8_t label) { return label != 0; })) {
            span.floor = std::min(span.floor, z);
            span.ceiling = z + 1;
        }
    }
    return span;
}

} // namespace quor::anatomy::numbering
