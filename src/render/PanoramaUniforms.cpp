// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PanoramaUniforms.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

// Derives the sample count across the slab and the row count, keeping both within limits before
// they become integers.
int PanoramaUniforms::slabSamplesFor(double thicknessMM, double pixelMM)
{
    if (!(thicknessMM > 0.0))
        return 1;
    const double ratio = thicknessMM / pixelMM;
    if (std::isnan(ratio))
        return 1;
    // Clamping before the cast tames an infinite ratio: a pixel size of 0 gives 512.
    return static_cast<int>(std::clamp(std::round(ratio), 1.0, 512.0));
}

std::optional<int> PanoramaUniforms::rowCount(double heightMM, double pixelMM, int maximumRows)
{
    if (!std::isfinite(heightMM) || !std::isfinite(pixelMM) || !(pixelMM > 0.0) || heightMM < 0.0)
        return std::nullopt;
    // A height under half a pixel still gets one row.
    const double rows = std::max(std::round(heightMM / pixelMM), 1.0);
    if (!(rows <= static_cast<double>(maximumRows)))
        return std::nullopt;
    return static_cast<int>(rows);
}

} // namespace quor::render
