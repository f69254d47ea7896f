// SPDX-License-Identifier: LicenseRef-Quor
#include "render/HalfFloat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quor::render {

// Converts between 32-bit floats and 16-bit halves by moving bit fields, rounding to nearest with
// ties to even. fromFloatClamped limits its input before handing it to fromFloat.
std::uint16_t HalfFloat::fromFloat(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000U);
    const std::uint32_t exponent = (bits >> 23) & 0xFFU;
    std::uint32_t mantissa = bits & 0x7FFFFFU;

    if (exponent == 0xFFU) // infinity or NaN (NaN keeps a mantissa bit)
        return static_cast<std::uint16_t>(sign | 0x7C00U | (mantissa ? 0x200U : 0U));

    // Swaps the exponent bias of 127 for 15: 1.0 goes from 127 to 15 and becomes 0x3C00.
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 31)
        return static_cast<std::uint16_t>(sign | 0x7C00U);
    // Below -10 the magnitude is under half the smallest subnormal, so only the sign survives.
    if (halfExponent <= 0) {
        // Subnormal half or zero: shift the full significand into place, rounding to even.
        if (halfExponent < -10)
            return sign;
        // Restores the implicit leading one. For 2^-24, halfExponent is -9 and the shift 23, which
        // leaves a half of 1.
        mantissa |= 0x800000U;
        const auto shift = static_cast<std::uint32_t>(14 - halfExponent);
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t remainder = mantissa & ((1U << shift) - 1U);
        const std::uint32_t halfway = 1U << (shift - 1U);
        if (remainder > halfway || (remainder == halfway && (half & 1U)))
            ++half;
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    // These 13 bits are dropped, and 0x1000 is exactly half a unit. 65520 is such a tie with an
    // odd half, so it carries up to infinity.
    const std::uint32_t remainder = mantissa & 0x1FFFU;
    if (remainder > 0x1000U || (remainder == 0x1000U && (half & 1U)))
        ++half; // a carry into the exponent is the correct rounding (up to infinity)
    return static_cast<std::uint16_t>(sign | half);
}

float HalfFloat::toFloat(std::uint16_t bits)
{
    const std::uint32_t sign = (static_cast<std::uint32_t>(bits) & 0x8000U) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1FU;
    const std::uint32_t mantissa = bits & 0x3FFU;
    if (exponent == 0) {
        // Subnormals have no implicit one; negating afterwards preserves -0.0.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000U | (mantissa << 13));
    // 112 is the bias difference, 127 - 15.
    return std::bit_cast<float>(sign | ((exponent + 112U) << 23) | (mantissa << 13));
}

std::uint16_t HalfFloat::fromFloatClamped(float value)
{
    // std::clamp would let NaN through, so it is mapped to 0 first; infinities become plus or
    // minus `maximum`.
    if (std::isnan(value))
        return 0;
    return fromFloat(std::clamp(value, -maximum, maximum));
}

} // namespace quor::render
