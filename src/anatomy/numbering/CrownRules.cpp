// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/CrownRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

constexpr double kCrownsContactDip = 0.5;
constexpr double kCrownsContactMM = 2.0;
constexpr double kDenseCrownLeastMM = 6.0;
constexpr double kDenseCrownCorrelation = 0.15;
constexpr double kDenseCrownMargin = 0.03;
constexpr int kBackToothPosition = 4; // premolars and molars

/// Whether the bite (`jaws`) parts `piece` into an upper and a lower part, each at least
/// kCrownsContactMM tall, whose cells' columns meet their own part's jaw's bone for
/// most of the cells of each part.
bool partedIntoTwoRootedTeeth(const Piece& piece, const std::vector<std::uint8_t>& jaws,
                              std::span<const std::uint8_t> columns, double cellZ)
{
    struct Part {
        double cells = 0.0, rooted = 0.0;
        std::size_t bottom = std::numeric_limits<std::size_t>::max(), top = 0;
    };
    std::array<Part, 3> parts{}; // by jaw: 1 lower, 2 upper
    for (const std::uint32_t index : piece.cells) {
        const std::uint8_t jaw = jaws[index];
        if (jaw != 1 && jaw != 2)
            continue;
        Part& part = parts[jaw];
        part.cells += 1.0;
        part.rooted += columns[index] == jaw ? 1.0 : 0.0;
        part.bottom = std::min<std::size_t>(part.bottom, index / kPlane);
        part.top = std::max<std::size_t>(part.top, index / kPlane);
    }
    return std::all_of(parts.begin() + 1, parts.end(), [&](const Part& part) {
        return part.cells > 0.0 && static_cast<double>(part.top + 1 - part.bottom) * cellZ >= kCrownsContactMM &&
               part.rooted > 0.5 * part.cells;
    });
}

} // namespace

void crownsByDensity(std::vector<std::uint8_t>& jaws,
                     std::span<const std::uint8_t> labels, std::span<const float> density,
                     const std::array<double, 3>& cellMM, std::span<const Piece> pieces,
                     std::span<const std::uint8_t> columns)
{
    for (const Piece& piece : pieces) {
        std::size_t bottom = labels.size(), top = 0;
        double meanZ = 0.0, meanDensity = 0.0;
        for (const std::uint32_t index : piece.cells) {
            bottom = std::min<std::size_t>(bottom, index / kPlane);
            top = std::max<std::size_t>(top, index / kPlane);
            meanZ += static_cast<double>(index / kPlane);
            meanDensity += static_cast<double>(density[index]);
        }
        const std::size_t levels = top + 1 - bottom;
        if (static_cast<double>(levels) * cellMM[2] < kDenseCrownLeastMM)
            continue;
        const auto count = static_cast<double>(piece.cells.size());
        meanZ /= count;
        meanDensity /= count;
        double zd = 0.0, zz = 0.0, dd = 0.0;
        std::vector<double> sum(levels, 0.0), cells(levels, 0.0);
        for (const std::uint32_t index : piece.cells) {
            const double dz = static_cast<double>(index / kPlane) - meanZ;
            const double dv = static_cast<double>(density[index]) - meanDensity;
            zd += dz * dv;
            zz += dz * dz;
            dd += dv * dv;
            sum[index / kPlane - bottom] += static_cast<double>(density[index]);
            cells[index / kPlane - bottom] += 1.0;
        }
        if (zz <= 0.0 || dd <= 0.0)
            continue;
        const double correlation = zd / std::sqrt(zz * dd);
        // The mean of the slices' mean densities over the piece's lower, middle and upper third.
        const std::size_t third = levels / 3;
        const auto meanOf = [&](std::size_t from, std::size_t to) {
            double total = 0.0, n = 0.0;
            for (std::size_t k = from; k < to; ++k)
                if (cells[k] > 0.0) {
                    total += sum[k] / cells[k];
                    n += 1.0;
                }
            return n > 0.0 ? total / n : 0.0;
        };
        const double low = meanOf(0, third), middle = meanOf(third, levels - third),
                     high = meanOf(levels - third, levels);
        // Two crowns facing each other: per-slice sums give the least-squares slope of
        // density over height of any run of slices.
        std::vector<std::array<double, 5>> prefix(levels + 1, std::array<double, 5>{});
        for (std::size_t k = 0; k < levels; ++k) {
            prefix[k + 1] = prefix[k];
            const auto z = static_cast<double>(k);
            prefix[k + 1][0] += cells[k];
            prefix[k + 1][1] += z * cells[k];
            prefix[k + 1][2] += z * z * cells[k];
            prefix[k + 1][3] += sum[k];
            prefix[k + 1][4] += z * sum[k];
        }
        const auto rise = [&](std::size_t from, std::size_t to) {
            // The slope of density over height in slices [from, to), by least squares.
            const double n = prefix[to][0] - prefix[from][0];
            const double sz = prefix[to][1] - prefix[from][1], szz = prefix[to][2] - prefix[from][2];
            const double sd = prefix[to][3] - prefix[from][3], szd = prefix[to][4] - prefix[from][4];
            const double varZ = szz - sz * sz / n;
            return varZ > 0.0 ? (szd - sz * sd / n) / varZ : 0.0;
        };
        const std::size_t side =
            std::max<std::size_t>(2, static_cast<std::size_t>(std::ceil(kCrownsContactMM / cellMM[2] - 1e-9)));
        const double slope = std::abs(correlation) * std::sqrt(dd / zz);
        bool twoCrowns = false;
        std::size_t contact = 0;
        double strongest = 0.0;
        for (std::size_t c = side; c + side <= levels; ++c)
            if (rise(0, c) >= slope && rise(c, levels) <= -slope) {
                twoCrowns = true;
                const double strength = std::min(rise(0, c), -rise(c, levels));
                if (strength > strongest) {
                    strongest = strength;
                    contact = c;
                }
            }
        if (twoCrowns) {
            // Back teeth meet cusp on cusp, so their crowns' enamel marks the contact (front
            // teeth overlap side by side in the bite and are left to it).
            std::size_t lowerCells = 0;
            for (const std::uint32_t index : piece.cells)
                lowerCells += jaws[index] == 1 ? 1U : 0U;
            if (piece.fdi % 10 < kBackToothPosition || lowerCells == 0 || lowerCells == piece.cells.size())
                continue;
            // Where the bite cuts the piece: the slice below which it holds as many cells as
            // the bite gave the lower jaw; a bite through the contact stands.
            std::size_t parting = 0;
            for (double under = 0.0; parting < levels && under + cells[parting] <= static_cast<double>(lowerCells);
                 ++parting)
                under += cells[parting];
            if (parting != contact)
                for (const std::uint32_t index : piece.cells)
                    jaws[index] = index / kPlane - bottom < contact ? 1 : 2;
            continue;
        }
        // One crown's enamel tells one tooth's jaw; two teeth rooted in their own bones keep the bite's parting.
        if (partedIntoTwoRootedTeeth(piece, jaws, columns, cellMM[2]))
            continue;
        std::uint8_t jaw = 0;
        if (correlation >= kDenseCrownCorrelation && high > middle && high > low + kDenseCrownMargin)
            jaw = 1;
        else if (correlation <= -kDenseCrownCorrelation && low > middle && low > high + kDenseCrownMargin)
            jaw = 2;
        if (jaw == 0)
            continue;
        for (const std::uint32_t index : piece.cells)
            jaws[index] = jaw;
    }
}

void partAtTheContact(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                      const std::array<double, 3>& cellMM, std::span<const Piece> pieces)
{
    const auto side = static_cast<std::size_t>(std::ceil(kCrownsContactMM / cellMM[2] - 1e-9));
    for (const Piece& piece : pieces) {
        std::size_t bottom = labels.size(), top = 0, lowerCells = 0;
        for (const std::uint32_t index : piece.cells) {
            bottom = std::min<std::size_t>(bottom, index / kPlane);
            top = std::max<std::size_t>(top, index / kPlane);
            lowerCells += jaws[index] == 1 ? 1U : 0U;
        }
        const std::size_t levels = top + 1 - bottom;
        if (side == 0 || levels < 2 * side + 1 || lowerCells == 0 || lowerCells == piece.cells.size())
            continue;
        std::vector<double> count(levels, 0.0);
        for (const std::uint32_t index : piece.cells)
            count[index / kPlane - bottom] += 1.0;
        // Where the bite cuts the piece: the slice below which it holds as many cells as
        // the bite gave the lower jaw.
        std::size_t parting = 0;
        for (double under = 0.0; parting < levels && under + count[parting] <= static_cast<double>(lowerCells); ++parting)
            under += count[parting];
        if (parting < side || parting + side > levels)
            continue;
        // below[i]: the largest count on the slices under slice i; above[i]: over it.
        std::vector<double> below(levels, 0.0), above(levels, 0.0);
        for (std::size_t i = 1; i < levels; ++i)
            below[i] = std::max(below[i - 1], count[i - 1]);
        for (std::size_t i = levels - 1; i-- > 0;)
            above[i] = std::max(above[i + 1], count[i + 1]);
        std::size_t contact = 0;
        double deepest = kCrownsContactDip;
        for (std::size_t i = side; i + side < levels; ++i) {
            const double share = count[i] / std::min(below[i], above[i]);
            if (share <= deepest) {
                deepest = share;
                contact = i;
            }
        }
        if (contact == 0 ||
            std::abs(static_cast<double>(contact) - static_cast<double>(parting)) * cellMM[2] > kBiteReachMM)
            continue;
        const bool contactLower = count[contact - 1] <= count[contact + 1];
        for (const std::uint32_t index : piece.cells) {
            const std::size_t level = index / kPlane - bottom;
            jaws[index] = level < contact || (level == contact && contactLower) ? 1 : 2;
        }
    }
}

} // namespace quor::anatomy::numbering
