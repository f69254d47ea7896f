// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprLiveParams.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

// Rejects parameters that would put NaN, infinity or an empty extent into the shader's numbers;
// MprPaneRenderer::draw then leaves the pane black. Thickness need only be finite, since zero or
// less means a thin slice, and a missing overlay passes.
bool MprLiveParams::isDrawable() const
{
    const auto finite = [](double value) { return std::isfinite(value); };
    return centerMM.isFinite() && uMM.isFinite() && vMM.isFinite() && nMM.isFinite() && finite(widthMM) &&
           widthMM > 0.0 && finite(heightMM) && heightMM > 0.0 && finite(thicknessMM) && finite(windowCenter) &&
           finite(windowWidth) && windowWidth > 0.0 && std::isfinite(filterStrength) &&
           std::all_of(densityMap.begin(), densityMap.end(), [](float v) { return std::isfinite(v); }) &&
           (!overlay || overlay->isFinite());
}

} // namespace quor::render
