// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/Slice2D.h"

#include <algorithm>

namespace quor::volume {

// Sorts an evenly strided sample of the values and spans the window between two percentiles, so
// that a few extreme values do not flatten the contrast.
SliceRenderer::Window Slice2D::autoWindow(std::span<const std::int32_t> values, bool wide)
{
    if (values.empty())
        return {400.0, 1500.0};
    constexpr std::size_t kSampleTarget = 20'000;
    // Integer division keeps all values up to 39,999; 50,000 values give stride 2 and 25,000
    // picks.
    const std::size_t stride = values.size() < kSampleTarget ? 1 : values.size() / kSampleTarget;
    std::vector<std::int32_t> picked;
    picked.reserve(values.size() / stride + 1);
    for (std::size_t i = 0; i < values.size(); i += stride)
        picked.push_back(values[i]);
    std::sort(picked.begin(), picked.end());

    const double m = static_cast<double>(picked.size());
    const auto at = [&](double fraction) {
        const auto index = std::min(static_cast<std::size_t>(fraction * m), picked.size() - 1);
        return static_cast<double>(picked[index]);
    };
    const double low = at(wide ? 0.01 : 0.02);
    const double high = at(wide ? 0.995 : 0.98);
    // A constant image would give width 0, which the slice renderer refuses to draw.
    return {(low + high) / 2.0, std::max(high - low, 1.0)};
}

} // namespace quor::volume
