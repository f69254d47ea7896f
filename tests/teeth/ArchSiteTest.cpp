// SPDX-License-Identifier: LicenseRef-Quor
// Where an implant lies along the arch, in the report's words.
#include "teeth/ArchSite.h"

#include <gtest/gtest.h>

namespace quor::teeth {
namespace {

/// A lower arch along x (10 mm per position, 48 at x = 0 ... 38 at x = 150) and an
/// upper one 30 mm above it; `up` is +z.
std::vector<ArchTooth> teeth(const std::vector<int>& numbers)
{
    std::vector<ArchTooth> result;
    for (const int fdi : numbers) {
        const double x = 10.0 * *ReportTeeth::archIndex(fdi);
        result.push_back({fdi, {x, 0, fdi <= 29 ? 30.0 : 0.0}});
    }
    return result;
}

TEST(ArchSite, NamesGapsNeighboursAndEnds)
{
    const core::Vec3 up{0, 0, 1};
    struct Case {
        const char* name;
        std::vector<int> numbers;
        core::Vec3 point;
        const char* text;
    };
    const Case cases[] = {
        {"gap of one tooth, upper", {12, 21, 22}, {70, 2, 25}, "11 (между 12 и 21)"},
        {"neighbours", {11, 21}, {75, -3, 28}, "между 11 и 21"},
        {"gap in quadrant 4", {46, 44}, {30, 0, 5}, "45 (между 44 и 46)"},
        {"three positions apart", {34, 37}, {125, 0, -4}, "между 34 и 37"},
        {"20 mm beyond the last tooth", {35, 36, 37}, {160, 0, 0}, "дистальнее 37"},
        {"beyond the first tooth", {47, 46}, {-5, 1, 0}, "дистальнее 47"},
        {"the nearest tooth picks the jaw", {11, 21, 31, 41}, {75, 0, 26}, "между 11 и 21"},
    };
    for (const Case& c : cases) {
        const auto site = ArchSite::locate(teeth(c.numbers), c.point, up);
        ASSERT_TRUE(site) << c.name;
        EXPECT_EQ(ArchSite::text(*site), c.text) << c.name;
    }
}

TEST(ArchSite, NothingFarFromTheArchOrWithTooFewTeeth)
{
    const core::Vec3 up{0, 0, 1};
    EXPECT_FALSE(ArchSite::locate(teeth({35, 36, 37}), {180, 0, 0}, up)); // 30 mm beyond 37
    EXPECT_FALSE(ArchSite::locate(teeth({35, 36, 37}), {135, 11, 0}, up)); // 11 mm off the line
    EXPECT_FALSE(ArchSite::locate(teeth({36}), {135, 0, 0}, up));
    EXPECT_FALSE(ArchSite::locate({{19, {0, 0, 0}}, {51, {10, 0, 0}}, {0, {5, 0, 0}}}, {5, 0, 0}, up));
    EXPECT_FALSE(ArchSite::locate({}, {5, 0, 0}, up));
    // Height along `up` does not count: the point is projected across it.
    const auto high = ArchSite::locate(teeth({11, 21}), {75, 0, 60}, up);
    ASSERT_TRUE(high);
    EXPECT_EQ(ArchSite::text(*high), "между 11 и 21");
}

} // namespace
} // namespace quor::teeth
