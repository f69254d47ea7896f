// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprUniforms.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

namespace {

// Works out how many samples a slab needs and packs plane, window, volume and overlay values into
// the shader's parameter block. The sample count is computed first, by the offscreen or the live
// variant, and handed to `make` through its inputs; `make` copies it unchanged. Doubles are
// narrowed to float on the way into the block.
std::array<float, 4> lanes(const core::Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), 0.0F};
}

double smallestSpacing(const std::array<float, 3>& spacing)
{
    return static_cast<double>(std::min({spacing[0], spacing[1], spacing[2]}));
}

// thickness / step rounded half away from zero within 2 ... 256, decided before
// any conversion so that huge or infinite ratios cannot overflow the integer.
int countForStep(double thicknessMM, double stepMM)
{
    const double ratio = thicknessMM / stepMM;
    // NaN comes from infinity over infinity, for example. Clamping would let it through, and
    // converting it to an integer is undefined.
    if (std::isnan(ratio))
        return 1;
    return static_cast<int>(std::clamp(std::round(ratio), 2.0, 256.0));
}

} // namespace

int MprUniforms::slabSamplesFor(double thicknessMM, double pixelMM, const std::array<float, 3>& voxelSpacingMM)
{
    // Written as a negation so that a NaN thickness also counts as a thin slice.
    if (!(thicknessMM > 0.0))
        return 1;
    // With 0.5 mm pixels and a smallest spacing of 0.8 mm the step is max(0.5, 0.4) = 0.5, so a 10
    // mm slab gets 20 samples. A 0.5 mm slab has a ratio of 1 and is raised to 2.
    const double step = std::max(pixelMM, smallestSpacing(voxelSpacingMM) / 2.0);
    return countForStep(thicknessMM, step);
}

int MprUniforms::liveSlabSamplesFor(double thicknessMM, double widthMM, int drawableWidthPx,
                                     const std::array<float, 3>& voxelSpacingMM)
{
    if (!(thicknessMM > 0.0) || !(widthMM > 0.0))
        return 1;
    // A drawable that has no width yet counts as one pixel, which avoids a division by zero.
    const double pixel = widthMM / static_cast<double>(std::max(drawableWidthPx, 1));
    const double step = std::max({pixel, smallestSpacing(voxelSpacingMM) / 2.0, 0.000001});
    return countForStep(thicknessMM, step);
}

MprUniforms MprUniforms::make(const MprDrawInputs& inputs, const MprVolumeFacts& volume)
{
    // Zeroing the block also sets the padding and the overlay's present, monochrome and solo
    // flags, which are assigned only when there is an overlay.
    MprUniforms u{};
    u.centerMM = lanes(inputs.centerMM);
    u.uMM = lanes(inputs.uMM);
    u.vMM = lanes(inputs.vMM);
    u.nMM = lanes(inputs.nMM);
    // Lets millimetres become voxel units by multiplication: a spacing of 0.5 gives 2. The
    // spacings must not be zero.
    u.inverseSpacing = {1.0F / volume.voxelSpacingMM[0], 1.0F / volume.voxelSpacingMM[1],
                        1.0F / volume.voxelSpacingMM[2], 0.0F};
    u.sizeThicknessWindowCenter = {static_cast<float>(inputs.widthMM), static_cast<float>(inputs.heightMM),
                                   static_cast<float>(inputs.thicknessMM),
                                   static_cast<float>(inputs.windowCenter)};
    u.windowWidth = static_cast<float>(inputs.windowWidth);
    u.rescaleSlope = volume.rescaleSlope;
    u.rescaleIntercept = volume.rescaleIntercept;
    u.slabSampleCount = inputs.slabSampleCount;
    u.slabMode = static_cast<std::uint32_t>(inputs.slabMode);
    u.isMonochrome1 = volume.isMonochrome1 ? 1U : 0U;
    u.densityMap = inputs.densityMap;

    const MprOverlayParams neutral;
    u.overlayMatrix = neutral.matrix;
    // Set by hand because the default tint of `MprOverlayParams` is a visible colour, unlike its
    // matrix, which is already the identity.
    u.overlayTint = {0.0F, 1.0F, 1.0F, 0.0F};
    u.overlayOpacity = 0.0F;
    u.overlayWindowCenter = 0.0F;
    u.overlayWindowWidth = 1.0F;
    u.overlayRescaleSlope = 1.0F;
    u.overlayRescaleIntercept = 0.0F;
    u.overlayDensityMap = kIdentityDensityMap;
    if (const MprOverlayParams* overlay = inputs.overlay) {
        u.overlayMatrix = overlay->matrix;
        u.overlayTint = {overlay->tint[0], overlay->tint[1], overlay->tint[2], 0.0F};
        u.overlayOpacity = overlay->opacity;
        u.overlayWindowCenter = static_cast<float>(overlay->windowCenter);
        u.overlayWindowWidth = std::max(static_cast<float>(overlay->windowWidth), 1.0F);
        u.overlayRescaleSlope = overlay->rescaleSlope;
        u.overlayRescaleIntercept = overlay->rescaleIntercept;
        u.overlayPresent = 1U;
        u.overlayIsMonochrome1 = overlay->isMonochrome1 ? 1U : 0U;
        u.overlaySolo = overlay->solo ? 1U : 0U;
        u.overlayDensityMap = overlay->densityMap;
    }
    return u;
}

} // namespace quor::render
