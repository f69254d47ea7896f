// SPDX-License-Identifier: LicenseRef-Quor
// Label grids of two jaws for the tooth numbering tests.
#pragma once

#include "anatomy/ToothNumbering.h"

#include "AnatomyFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

namespace quor::anatomy::test {

inline int fdi(bool left, bool upper, int position)
{
    return 10 * (upper ? (left ? 2 : 1) : (left ? 3 : 4)) + position;
}

/// Two jaws on a grid of 0.5 mm cells (x to the patient's left, y posterior, z
/// superior): the lower jaw's bone fills slices 0...11 and holds lower teeth on slices
/// 6...19, the upper jaw's bone fills slices 28...39 and holds upper teeth on slices
/// 20...33. Six teeth a quadrant of average adult widths stand along a U-shaped arch
/// (a quarter circle of 18 mm, then straight back), each a round column 0.85 of its
/// width across, the whole arch turned by `yawDegrees` about the grid's middle and the
/// lower arch moved `lowerShiftMM` towards the patient's left against the upper one.
/// `slideMM` (upper, lower) moves a jaw's central incisors' contact that far along its
/// arch towards the patient's left, the teeth behind it less the farther back, the
/// back of the molars not at all (the left teeth crowd, the right ones spread). `label`
/// says what the network called a tooth's cells.
class TwoJaws {
public:
    static constexpr int slices = 40;
    static constexpr int teethPerQuadrant = 6;

    explicit TwoJaws(double yawDegrees = 0.0, double lowerShiftMM = 0.0)
        : labels(65536 * slices, 0), yaw(yawDegrees * std::numbers::pi / 180.0), lowerShift(lowerShiftMM)
    {
        for (int z = 0; z < slices; ++z)
            for (int y = 10; y < 220; ++y)
                for (int x = 20; x < 236; ++x)
                    if (z < 12 || z >= 28)
                        labels[gridIndex(x, y, z)] = z < 12 ? 1 : 2;
    }

    /// Centre (mm) of tooth `position` (1...6) of a quadrant.
    std::array<double, 2> centre(int position, bool left, bool upper) const
    {
        static constexpr std::array<double, 7> upperWidths{0.0, 8.5, 6.5, 7.5, 7.0, 6.5, 10.0};
        static constexpr std::array<double, 7> lowerWidths{0.0, 5.0, 5.5, 6.5, 7.0, 7.0, 11.0};
        const auto& widths = upper ? upperWidths : lowerWidths;
        double s = 0.5 * widths[static_cast<std::size_t>(position)];
        for (int k = 1; k < position; ++k)
            s += widths[static_cast<std::size_t>(k)];
        double quadrant = 0.0;
        for (int k = 1; k <= teethPerQuadrant; ++k)
            quadrant += widths[static_cast<std::size_t>(k)];
        const double signedArc = slideMM[upper ? 0 : 1] * (1.0 - s / quadrant) + (left ? s : -s);
        return along(std::abs(signedArc), signedArc >= 0.0, upper);
    }

    /// Centre (mm) of the arch's point `s` mm along it from the midline.
    std::array<double, 2> along(double s, bool left, bool upper) const
    {
        constexpr double radius = 18.0;
        const double quarter = radius * std::numbers::pi / 2.0;
        const double across = s <= quarter ? radius * std::sin(s / radius) : radius;
        const double back = s <= quarter ? radius - radius * std::cos(s / radius) : radius + s - quarter;
        const double x = (left ? across : -across) + (upper ? 0.0 : lowerShift);
        const double y = back - 30.0;
        return {64.0 + x * std::cos(yaw) - y * std::sin(yaw), 64.0 + x * std::sin(yaw) + y * std::cos(yaw)};
    }

    static double width(int position, bool upper)
    {
        static constexpr std::array<double, 7> upperWidths{0.0, 8.5, 6.5, 7.5, 7.0, 6.5, 10.0};
        static constexpr std::array<double, 7> lowerWidths{0.0, 5.0, 5.5, 6.5, 7.0, 7.0, 11.0};
        return (upper ? upperWidths : lowerWidths)[static_cast<std::size_t>(position)];
    }

    /// Calls every tooth of both jaws by its own number, but those for which `leftOut`
    /// holds.
    void allTeeth(const std::function<bool(int position, bool left, bool upper)>& leftOut = {})
    {
        for (const bool upper : {true, false})
            for (const bool left : {true, false})
                for (int k = 1; k <= teethPerQuadrant; ++k)
                    if (!leftOut || !leftOut(k, left, upper))
                        tooth(k, left, upper, static_cast<std::uint8_t>(fdi(left, upper, k)));
    }

    /// Calls every cell of tooth `position` between slices zFrom and zTo (the tooth's
    /// own slices by default) `label`.
    void tooth(int position, bool left, bool upper, std::uint8_t label, int zFrom = -1, int zTo = -1)
    {
        const int lo = zFrom >= 0 ? zFrom : (upper ? 20 : 6);
        const int hi = zTo >= 0 ? zTo : (upper ? 34 : 20);
        forEachCell(position, left, upper, [&](int x, int y) {
            for (int z = lo; z < hi; ++z)
                labels[gridIndex(x, y, z)] = label;
        });
    }

    /// A round column `widthMM` across of `label` cells on the tooth slices of one jaw,
    /// `s` mm along the arch from the midline.
    void column(double s, bool left, bool upper, double widthMM, std::uint8_t label)
    {
        const auto c = along(s, left, upper);
        const double r = 0.425 * widthMM;
        for (int y = static_cast<int>((c[1] - r) / 0.5) - 1; y <= static_cast<int>((c[1] + r) / 0.5) + 1; ++y)
            for (int x = static_cast<int>((c[0] - r) / 0.5) - 1; x <= static_cast<int>((c[0] + r) / 0.5) + 1; ++x)
                if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < r)
                    for (int z = upper ? 20 : 6; z < (upper ? 34 : 20); ++z)
                        labels[gridIndex(x, y, z)] = label;
    }

    /// The label at the middle of the column `s` mm along the arch.
    int labelAt(double s, bool left, bool upper) const
    {
        const auto c = along(s, left, upper);
        return labels[gridIndex(static_cast<int>(c[0] / 0.5), static_cast<int>(c[1] / 0.5), upper ? 27 : 13)];
    }

    /// A bridge of `label` cells from tooth `position` to the next one at crown level:
    /// the two touch, as neighbours in contact do.
    void contact(int position, bool left, bool upper, std::uint8_t label)
    {
        const auto a = centre(position, left, upper);
        const auto b = centre(position + 1, left, upper);
        for (double t = 0.0; t <= 1.0; t += 0.02) {
            const int x = static_cast<int>((a[0] + t * (b[0] - a[0])) / 0.5);
            const int y = static_cast<int>((a[1] + t * (b[1] - a[1])) / 0.5);
            for (int z = upper ? 20 : 16; z < (upper ? 24 : 20); ++z)
                labels[gridIndex(x, y, z)] = label;
        }
    }

    /// A bridge of `label` cells at crown level between the two central incisors of one
    /// jaw: they touch across the midline.
    void centralContact(bool upper, std::uint8_t label)
    {
        const auto a = centre(1, true, upper);
        const auto b = centre(1, false, upper);
        for (double t = 0.0; t <= 1.0; t += 0.02) {
            const int x = static_cast<int>((a[0] + t * (b[0] - a[0])) / 0.5);
            const int y = static_cast<int>((a[1] + t * (b[1] - a[1])) / 0.5);
            for (int z = upper ? 20 : 16; z < (upper ? 24 : 20); ++z)
                labels[gridIndex(x, y, z)] = label;
        }
    }

    /// The labels now found in tooth `position`'s cells, with their counts.
    std::map<int, int> found(int position, bool left, bool upper) const
    {
        std::map<int, int> counts;
        forEachCell(position, left, upper, [&](int x, int y) {
            for (int z = upper ? 20 : 6; z < (upper ? 34 : 20); ++z)
                ++counts[labels[gridIndex(x, y, z)]];
        });
        return counts;
    }

    /// The label at least 95 % of a tooth's cells carry (a turned tooth's edge cells may
    /// fall to its neighbour); 0 when none does.
    int numberOf(int position, bool left, bool upper) const
    {
        int total = 0;
        for (const auto& [label, count] : found(position, left, upper))
            total += count;
        for (const auto& [label, count] : found(position, left, upper))
            if (count >= total * 95 / 100)
                return label;
        return 0;
    }

    /// The most common tooth number among tooth `position`'s cells on slices zFrom...zTo
    /// whose place along the arch, against the tooth's centre, `keep` accepts (0 when it
    /// holds no tooth cells).
    template <typename Keep>
    int mostCommonNumber(int position, bool left, bool upper, int zFrom, int zTo, Keep keep) const
    {
        std::map<int, int> counts;
        const auto c = centre(position, left, upper);
        forEachCell(position, left, upper, [&](int x, int y) {
            if (!keep((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]))
                return;
            for (int z = zFrom; z < zTo; ++z) {
                const int label = labels[gridIndex(x, y, z)];
                if (label >= 11 && label <= 48)
                    ++counts[label];
            }
        });
        int best = 0, most = 0;
        for (const auto& [label, count] : counts)
            if (count > most) {
                best = label;
                most = count;
            }
        return best;
    }

    /// The share of tooth `position`'s cells that carry `label`, its column at cell (x, y)
    /// lying `lowered(x, y)` slices below the tooth's own slices, and never below slice 2.
    template <typename Lowered> double shareOf(int position, bool left, bool upper, int label, Lowered lowered) const
    {
        int total = 0, carrying = 0;
        forEachCell(position, left, upper, [&](int x, int y) {
            const int by = lowered(x, y);
            for (int z = std::max(2, (upper ? 20 : 6) - by); z < (upper ? 34 : 20) - by; ++z) {
                ++total;
                carrying += labels[gridIndex(x, y, z)] == label ? 1 : 0;
            }
        });
        return total > 0 ? static_cast<double>(carrying) / total : 0.0;
    }

    /// Clears tooth `position`'s cells within `halfMM` of its centre along y (across a
    /// back tooth, where the arch runs along y): the profile shows two teeth.
    void cutAcross(int position, bool left, bool upper, double halfMM)
    {
        const auto c = centre(position, left, upper);
        forEachCell(position, left, upper, [&](int x, int y) {
            if (std::abs((y + 0.5) * 0.5 - c[1]) < halfMM)
                for (int z = 0; z < slices; ++z)
                    labels[gridIndex(x, y, z)] = 0;
        });
    }

    std::vector<std::uint8_t> labels;
    std::array<double, 2> slideMM{};

private:
    template <typename Visit> void forEachCell(int position, bool left, bool upper, Visit visit) const
    {
        const auto c = centre(position, left, upper);
        const double r = 0.425 * width(position, upper);
        for (int y = static_cast<int>((c[1] - r) / 0.5) - 1; y <= static_cast<int>((c[1] + r) / 0.5) + 1; ++y)
            for (int x = static_cast<int>((c[0] - r) / 0.5) - 1; x <= static_cast<int>((c[0] + r) / 0.5) + 1; ++x)
                if (std::hypot((x + 0.5) * 0.5 - c[0], (y + 0.5) * 0.5 - c[1]) < r)
                    visit(x, y);
    }

    double yaw;
    double lowerShift;
};

inline void renumber(TwoJaws& jaws)
{
    renumberTeeth(jaws.labels, TwoJaws::slices, {0.5, 0.5, 0.5});
}

/// Every present tooth carries its own number, and only it.
inline void expectNumbered(const TwoJaws& jaws, const std::vector<int>& absent = {})
{
    for (const bool upper : {true, false})
        for (const bool left : {true, false})
            for (int k = 1; k <= TwoJaws::teethPerQuadrant; ++k) {
                if (std::find(absent.begin(), absent.end(), fdi(left, upper, k)) != absent.end())
                    continue;
                EXPECT_EQ(jaws.numberOf(k, left, upper), fdi(left, upper, k)) << jaws.found(k, left, upper).size();
            }
}

} // namespace quor::anatomy::test
