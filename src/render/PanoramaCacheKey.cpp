// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PanoramaCacheKey.h"

#include "render/HashCombine.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace quor::render {

namespace {

// Builds cache keys for panoramas and hashes them for lookup. make refuses non-finite numbers,
// folds the curve coordinates into one seeded hash and rounds the other numbers to integers
// through roundSaturating. The seed is drawn once and then kept, because the same curve must give
// the same hash for the whole run.
std::size_t runSeed()
{
    static const std::size_t seed = [] {
        std::random_device device;
        return (static_cast<std::size_t>(device()) << 32) ^ static_cast<std::size_t>(device());
    }();
    return seed;
}

} // namespace

std::int64_t PanoramaCacheKey::roundSaturating(double value)
{
    // A double outside the integer range has no defined conversion, so the value is clamped first.
    // NaN would pass through the clamp; make has ruled it out before calling.
    constexpr double limit = 9.2e18; // inside the 64-bit range
    return static_cast<std::int64_t>(std::clamp(std::round(value), -limit, limit));
}

std::optional<PanoramaCacheKey> PanoramaCacheKey::make(const core::Uuid& volumeID,
                                                       std::span<const double> controlPointCoordinates,
                                                       double pixelMM, double thicknessMM, double windowCenter,
                                                       double windowWidth, bool isMonochrome1,
                                                       std::int32_t filterMode, float filterStrength)
{
    for (double value : {pixelMM, thicknessMM, windowCenter, windowWidth, static_cast<double>(filterStrength)})
        if (!std::isfinite(value))
            return std::nullopt;
    HashCombine curve(runSeed());
    for (double coordinate : controlPointCoordinates) {
        if (!std::isfinite(coordinate))
            return std::nullopt;
        curve.add(coordinate);
    }
    PanoramaCacheKey key;
    key.volumeID = volumeID;
    key.curveHash = curve.value();
    // 0.2504 mm becomes 250.4 and then 250, the same key as 0.25 mm.
    key.pixelMMx1000 = roundSaturating(pixelMM * 1000.0);
    key.thicknessx100 = roundSaturating(thicknessMM * 100.0);
    key.windowC = roundSaturating(windowCenter);
    key.windowW = roundSaturating(windowWidth);
    key.mono1 = isMonochrome1;
    key.filterMode = filterMode;
    key.filterStrengthx100 = roundSaturating(static_cast<double>(std::round(filterStrength * 100.0F)));
    return key;
}

std::size_t PanoramaCacheKeyHash::operator()(const PanoramaCacheKey& key) const noexcept
{
    // Covers the same fields as the defaulted equality, so equal keys have equal hashes. A field
    // added to the key belongs here as well.
    HashCombine hash;
    for (std::uint8_t byte : key.volumeID.bytes())
        hash.add(byte);
    hash.add(key.curveHash);
    hash.add(key.pixelMMx1000);
    hash.add(key.thicknessx100);
    hash.add(key.windowC);
    hash.add(key.windowW);
    hash.add(key.mono1);
    hash.add(key.filterMode);
    hash.add(key.filterStrengthx100);
    return hash.value();
}

} // namespace quor::render
