// SPDX-License-Identifier: LicenseRef-Quor
#include "core/IsoDate.h"

#include <gtest/gtest.h>

namespace quor::core {
namespace {

using namespace std::chrono;

// Checks the conversion between time points and ISO 8601 text in both directions: formatting
// writes UTC in whole seconds and drops the fraction (57.9 s gives 57, not 58), while parsing
// accepts zone offsets and fractions and yields nothing for text it refuses.
TEST(IsoDateTest, FormatsUtcWholeSeconds)
{
    const SystemTime time = sys_days{2026y / December / 17} + 6h + 30min + 57s + 900ms;
    EXPECT_EQ(formatIsoDate(time), "2026-12-17T06:30:57Z");
    EXPECT_EQ(formatIsoDate(SystemTime{}), "1970-01-01T00:00:00Z");
}

TEST(IsoDateTest, ParsesZonesAndFractions)
{
    const SystemTime expected = sys_days{2024y / February / 29} + 23h + 59min + 1s;
    struct Case {
        const char* text;
        SystemTime time;
    } cases[] = {
        {"2024-02-29T23:59:01Z", expected},
        {"2024-03-01T02:59:01+03:00", expected},
        {"2024-02-29T17:59:01-0600", expected},
        {"2024-02-29T20:59:01-0300", expected},
        {"2024-02-29T23:59:01.5Z", expected + 500ms},
    };
    for (const auto& c : cases) {
        const auto parsed = parseIsoDate(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, c.time) << c.text;
    }
    // The round trip is exact only because this time has no fraction, which formatting would drop.
    const auto roundTrip = parseIsoDate(formatIsoDate(expected));
    ASSERT_TRUE(roundTrip);
    EXPECT_EQ(*roundTrip, expected);
}

TEST(IsoDateTest, RejectsImpossibleAndMalformedDates)
{
    // 2023 has no 29 February, and hour 24, a missing zone and a point without digits are refused
    // too. A signed 64-bit count of nanoseconds from 1970 spans roughly 1677 to 2262.
    for (const char* bad : {"", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-01T24:00:00Z",
                            "2024-01-01T00:00:00", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00Zjunk",
                            "20240101T000000Z", "2024-01-01T00:00:00.Z",
                            // beyond the clock's nanosecond range, which would overflow
                            "1500-01-01T00:00:00Z", "2300-01-01T00:00:00Z", "0000-01-01T00:00:00Z"})
        EXPECT_FALSE(parseIsoDate(bad)) << bad;
}

} // namespace
} // namespace quor::core
