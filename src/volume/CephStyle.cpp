// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/CephStyle.h"

#include <algorithm>
#include <cmath>

namespace quor::volume {

void CephStyle::grayRow(int row, int width, std::span<const std::int32_t> values, std::span<std::uint8_t> output,
                        double low, double scale, double gamma)
{
    if (row < 0 || width <= 0)
        return;
    const auto first = static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    const auto end = first + static_cast<std::size_t>(width);
    if (values.size() < end || output.size() < end)
        return;
    for (std::size_t i = first; i < end; ++i) {
        double t = std::clamp(scale * (static_cast<double>(values[i]) - low), 0.0, 1.0);
        if (gamma != 1.0)
            t = std::pow(t, gamma);
        // A NaN (from a NaN scale or gamma) or anything outside 0 ... 1 never reaches the cast.
        output[i] = !(t > 0.0) ? 0 : (t >= 1.0 ? 255 : static_cast<std::uint8_t>(255.0 * t));
    }
}

} // namespace quor::volume
