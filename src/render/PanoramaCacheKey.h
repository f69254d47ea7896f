// SPDX-License-Identifier: LicenseRef-Quor
// The quantised key under which panoramic images are cached.
#pragma once

#include "core/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quor::render {

/// All integers, so that tiny floating changes of the inputs hit the same image:
/// pixel size to 0.001 mm, thickness to 0.01 mm, window to 1 HU, strength to 0.01
/// (all rounded half away from zero). The curve enters through a hash of its
/// control points with a per-run seed: meaningful within one run only.
struct PanoramaCacheKey {
    core::Uuid volumeID;
    std::size_t curveHash = 0;
    std::int64_t pixelMMx1000 = 0;
    std::int64_t thicknessx100 = 0;
    std::int64_t windowC = 0;
    std::int64_t windowW = 0;
    bool mono1 = false;
    std::int32_t filterMode = 0;
    std::int64_t filterStrengthx100 = 0;

    bool operator==(const PanoramaCacheKey&) const = default;

    /// The key of one render; nothing when a number is not finite.
    /// `controlPointCoordinates` holds x then y of every control point, in order.
    static std::optional<PanoramaCacheKey> make(const core::Uuid& volumeID,
                                                std::span<const double> controlPointCoordinates, double pixelMM,
                                                double thicknessMM, double windowCenter, double windowWidth,
                                                bool isMonochrome1, std::int32_t filterMode, float filterStrength);

    /// Rounds half away from zero, saturating at the 64-bit range.
    static std::int64_t roundSaturating(double value);
};

struct PanoramaCacheKeyHash {
    std::size_t operator()(const PanoramaCacheKey& key) const noexcept;
};

} // namespace quor::render
