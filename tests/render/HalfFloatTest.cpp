// SPDX-License-Identifier: LicenseRef-Quor
#include "render/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::render {
namespace {

// Checks the conversion between float and 16-bit half float through exact bit patterns, round
// trips and the limits, where the plain conversion overflows to infinity and the clamped one stops
// at 65504.
TEST(HalfFloatTest, KnownBitPatterns)
{
    struct Case {
        float value;
        std::uint16_t bits;
    };
    // 65520 lies halfway between 65504 and the next step, 65536, which a half cannot hold, so it
    // rounds to infinity. 1e-9 is under half the smallest subnormal and becomes zero.
    for (const Case& c : {Case{0.0F, 0x0000}, Case{-0.0F, 0x8000}, Case{1.0F, 0x3C00}, Case{-2.0F, 0xC000},
                          Case{0.5F, 0x3800}, Case{65504.0F, 0x7BFF}, Case{2048.0F, 0x6800},
                          Case{2049.0F, 0x6800},          // halfway between 2048 and 2050: ties to even
                          Case{2051.0F, 0x6802},          // halfway between 2050 and 2052: ties to even (2052)
                          Case{5.9604645e-8F, 0x0001},    // smallest subnormal
                          Case{6.1035156e-5F, 0x0400},    // smallest normal
                          Case{1e-9F, 0x0000}, Case{70000.0F, 0x7C00}, Case{65520.0F, 0x7C00}})
        EXPECT_EQ(HalfFloat::fromFloat(c.value), c.bits) << c.value;
}

TEST(HalfFloatTest, IntegersUpTo2048RoundTripExactly)
{
    // A half has 11 significant bits, so whole numbers are exact up to 2^11 = 2048.
    for (int i = -2048; i <= 2048; ++i)
        ASSERT_EQ(HalfFloat::toFloat(HalfFloat::fromFloat(static_cast<float>(i))), static_cast<float>(i)) << i;
    for (int i = 2048; i < 65504; i += 37) {
        const float back = HalfFloat::toFloat(HalfFloat::fromFloat(static_cast<float>(i)));
        // Rounding is off by at most half a step. At 2048 the step is 2, so the error is at most 1
        // = 2048 / 2048.
        EXPECT_LE(std::abs(back - static_cast<float>(i)), static_cast<float>(i) / 2048.0F) << i;
    }
}

TEST(HalfFloatTest, ClampedConversionKeepsTheLargestFiniteValue)
{
    EXPECT_EQ(HalfFloat::fromFloatClamped(70000.0F), 0x7BFF);
    EXPECT_EQ(HalfFloat::fromFloatClamped(-1e9F), 0xFBFF);
    EXPECT_EQ(HalfFloat::fromFloatClamped(std::numeric_limits<float>::infinity()), 0x7BFF);
    // NaN is unequal to itself, so only isnan can check it.
    EXPECT_TRUE(std::isnan(HalfFloat::toFloat(HalfFloat::fromFloat(std::nanf("")))));
    EXPECT_TRUE(std::isinf(HalfFloat::toFloat(0x7C00)));
}

} // namespace
} // namespace quor::render
