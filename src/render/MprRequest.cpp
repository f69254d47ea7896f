// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprRequest.h"

#include "render/HashCombine.h"

#include <algorithm>
#include <cmath>

namespace quor::render {

namespace {

// Decides whether a request can be drawn and reduces a cache key to a hash. The finite checks
// matter to the cache as well: a NaN never equals itself, so a key holding one could not be found
// again, and the renderer tests `isDrawable` before it builds a key. Hash and equality should
// cover the same fields; one missing from the hash only adds collisions, since equality still
// decides a match.
template <typename T, std::size_t N>
bool allFinite(const std::array<T, N>& values)
{
    return std::all_of(values.begin(), values.end(), [](T value) { return std::isfinite(value); });
}

void hashOverlay(HashCombine& hash, const MprOverlayParams& overlay)
{
    for (float value : overlay.matrix)
        hash.add(value);
    for (float value : overlay.tint)
        hash.add(value);
    hash.add(overlay.opacity);
    hash.add(overlay.windowCenter);
    hash.add(overlay.windowWidth);
    hash.add(overlay.rescaleSlope);
    hash.add(overlay.rescaleIntercept);
    hash.add(overlay.isMonochrome1);
    hash.add(overlay.solo);
    for (float value : overlay.densityMap)
        hash.add(value);
}

} // namespace

bool MprOverlayParams::isFinite() const
{
    return allFinite(matrix) && allFinite(tint) && std::isfinite(opacity) && std::isfinite(windowCenter) &&
           std::isfinite(windowWidth) && std::isfinite(rescaleSlope) && std::isfinite(rescaleIntercept) &&
           allFinite(densityMap);
}

bool MprRequest::isDrawable() const
{
    // Infinity would pass `pixelMM > 0.0`, hence the separate finite test. The thickness needs no
    // lower bound, because zero or less means a thin slice.
    return widthPx >= 1 && heightPx >= 1 && centerMM.isFinite() && uMM.isFinite() && vMM.isFinite() &&
           nMM.isFinite() && std::isfinite(pixelMM) && pixelMM > 0.0 && std::isfinite(thicknessMM) &&
           std::isfinite(window.center) && std::isfinite(window.width) && window.width > 0.0 &&
           std::isfinite(filterStrength) && allFinite(densityMap) && (!overlay || overlay->isFinite());
}

std::size_t MprCacheKeyHash::operator()(const MprCacheKey& key) const noexcept
{
    HashCombine hash;
    const MprRequest& r = key.request;
    for (const core::Vec3* v : {&r.centerMM, &r.uMM, &r.vMM, &r.nMM}) {
        hash.add(v->x);
        hash.add(v->y);
        hash.add(v->z);
    }
    hash.add(r.widthPx);
    hash.add(r.heightPx);
    hash.add(r.pixelMM);
    hash.add(r.thicknessMM);
    hash.add(static_cast<std::uint32_t>(r.slabMode));
    hash.add(r.window.center);
    hash.add(r.window.width);
    hash.add(r.filterMode);
    hash.add(r.filterStrength);
    // The presence flag goes in before the optional fields, so having no overlay is itself part of
    // the hash.
    hash.add(r.overlay.has_value());
    if (r.overlay)
        hashOverlay(hash, *r.overlay);
    for (float value : r.densityMap)
        hash.add(value);
    for (std::uint8_t byte : key.volumeID.bytes())
        hash.add(byte);
    hash.add(key.overlayVolumeID.has_value());
    if (key.overlayVolumeID)
        for (std::uint8_t byte : key.overlayVolumeID->bytes())
            hash.add(byte);
    return hash.value();
}

} // namespace quor::render
