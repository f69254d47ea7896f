// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephMetric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::ceph {
namespace {

// Exercises the norm text of a metric row, the two sex parsers, the deviation mark and the
// summaries over several rows. row() builds a fixed SNA row in which just norm, SD and value vary,
// and tests that need another group, note or missing points set them afterwards.
CephMetric row(std::optional<double> norm, double sd, std::optional<double> value = std::nullopt)
{
    CephMetric metric;
    metric.id = "SNA";
    metric.group = "Steiner";
    metric.unit = "°";
    metric.norm = norm;
    metric.sd = sd;
    metric.value = value;
    return metric;
}

TEST(CephMetricTest, NormTextFormatsEachNumberOnItsOwn)
{
    struct Case {
        std::optional<double> norm;
        double sd;
        const char* spaced;
        const char* compact;
    };
    // Norm and SD choose their decimals separately: 81.4 with SD 5 gives "81.4 ± 5". 3.0000000001
    // counts as whole and loses its decimals, while 1.04 rounds to "1.0" and keeps the zero. The
    // minus is U+2212, for negative zero too.
    const Case cases[] = {
        {82, 2, "82 ± 2", "82±2"},
        {-2.4, 3.7, "\u22122.4 ± 3.7", "\u22122.4±3.7"},
        {81.4, 5, "81.4 ± 5", "81.4±5"},
        {0, 2, "0 ± 2", "0±2"},
        {-0.0, 2, "\u22120 ± 2", "\u22120±2"},
        {1.04, 0.5, "1.0 ± 0.5", "1.0±0.5"},
        {3.0000000001, 1, "3 ± 1", "3±1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(row(c.norm, c.sd).normText(true), c.spaced);
        EXPECT_EQ(row(c.norm, c.sd).normText(false), c.compact);
    }
    // The note stands in for a missing norm and comes back unchanged in both spacings, even though
    // an SD is set.
    CephMetric noted = row(std::nullopt, 2);
    noted.normNote = "Ж 0 · М −1";
    EXPECT_EQ(noted.normText(true), "Ж 0 · М −1");
    EXPECT_EQ(noted.normText(false), "Ж 0 · М −1");
    EXPECT_FALSE(row(std::nullopt, 0).normText(true));
}

TEST(CephMetricTest, SexFromDicomAndRawValues)
{
    EXPECT_EQ(parseCephSex(" f "), CephSex::female);
    EXPECT_EQ(parseCephSex("m"), CephSex::male);
    EXPECT_EQ(parseCephSex("F"), CephSex::female);
    for (const char* text : {"O", "", "FEMALE", "  ", "MF"})
        EXPECT_FALSE(parseCephSex(text)) << text;
    EXPECT_EQ(cephSexFromRawValue("female"), CephSex::female);
    EXPECT_EQ(cephSexFromRawValue(cephSexRawValue(CephSex::male)), CephSex::male);
    EXPECT_FALSE(cephSexFromRawValue("Male"));
}

TEST(CephMetricTest, SdTrendCountsWholeDeviationsBeyondTheFirst)
{
    struct Case {
        double value;
        const char* trend; // nullptr: no mark
    };
    // Norm 82, SD 3.5.
    const Case cases[] = {{80, nullptr}, {82, nullptr}, {85.5, nullptr}, {78, "1↓"},
                          {74, "2↓"},    {89, "1↑"},    {89.1, "2↑"},    {100, "5↑"}};
    // The mark is the distance in deviations, rounded up, less one: 89 is exactly 2 away and gives
    // 1, 89.1 is about 2.03 away and gives 2. At one deviation or less there is no mark.
    for (const Case& c : cases) {
        const auto trend = cephSdTrend(row(82, 3.5, c.value));
        if (c.trend)
            EXPECT_EQ(trend, c.trend) << c.value;
        else
            EXPECT_FALSE(trend) << c.value;
    }
    EXPECT_FALSE(cephSdTrend(row(82, 0, 100)));
    EXPECT_FALSE(cephSdTrend(row(std::nullopt, 2, 100)));
    // Deviations that are not finite, or too many to count, carry no mark.
    EXPECT_FALSE(cephSdTrend(row(82, 2, std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(cephSdTrend(row(82, 1e-300, 1e300)));
}

TEST(CephMetricTest, GroupsAndMissingPointsSummary)
{
    std::vector<CephMetric> rows{row(82, 2, 80), row(80, 2), row(2, 2)};
    rows[1].group = "Tweed";
    rows[1].needs = {CephLandmark::B};
    EXPECT_EQ(cephMetricGroups(rows), (std::vector<std::string>{"Steiner", "Tweed"}));
    EXPECT_EQ(cephMissingPointsSummary(rows),
              "Не все показатели рассчитаны: отсутствуют точки для одного показателя.");
    // Rows are counted, not points, so the repeated A adds one. Until now this row had no value
    // but named no missing point, and was left out of the count.
    rows[2].needs = {CephLandmark::A, CephLandmark::A};
    EXPECT_EQ(cephMissingPointsSummary(rows), "Не все показатели рассчитаны: отсутствуют точки для 2 показателей.");
    EXPECT_FALSE(cephMissingPointsSummary({row(82, 2, 80)}));
}

} // namespace
} // namespace quor::ceph
