// SPDX-License-Identifier: LicenseRef-Quor
// IEEE 754 binary16 conversions for the half-float textures.
#pragma once

#include <cstdint>

namespace quor::render {

/// Conversions between 32-bit floats and the bit patterns of 16-bit half floats.
struct HalfFloat {
    /// The largest finite half float.
    static constexpr float maximum = 65504.0F;

    /// Rounds to the nearest half (ties to even). Values beyond +-65504 become
    /// infinities, NaN stays NaN; callers clamp first where that matters.
    static std::uint16_t fromFloat(float value);
    static float toFloat(std::uint16_t bits);
    /// `value` clamped to +-65504 and converted: what the volume texture stores.
    static std::uint16_t fromFloatClamped(float value);
};

} // namespace quor::render
