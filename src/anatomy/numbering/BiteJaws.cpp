// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/BiteJaws.h"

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

constexpr double kBoneGapMM = 1.5;
constexpr double kLeastJawShare = 0.2;
constexpr double kBiteTiltTangent = 0.577; // 30 degrees
constexpr int kBiteRounds = 8;
constexpr double kBiteSectorDegrees = 15.0;
constexpr double kBiteSectorGain = 0.15;
constexpr double kBiteSectorMostWrong = 0.2;

/// Sums over the cells of one jaw for fitting heights over the axial plane.
struct JawSums {
    double n = 0.0, x = 0.0, y = 0.0, z = 0.0, xx = 0.0, xy = 0.0, yy = 0.0, xz = 0.0, yz = 0.0;

    void add(const std::array<double, 3>& p)
    {
        n += 1.0;
        x += p[0];
        y += p[1];
        z += p[2];
        xx += p[0] * p[0];
        xy += p[0] * p[1];
        yy += p[1] * p[1];
        xz += p[0] * p[2];
        yz += p[1] * p[2];
    }
};

/// Solves a x = b by elimination with partial pivoting; nullopt when singular.
template <std::size_t N>
std::optional<std::array<double, N>> solveLinear(std::array<std::array<double, N>, N> a, std::array<double, N> b)
{
    for (std::size_t col = 0; col < N; ++col) {
        std::size_t pivot = col;
        for (std::size_t row = col + 1; row < N; ++row)
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        if (std::abs(a[col][col]) < 1e-9)
            return std::nullopt;
        for (std::size_t row = 0; row < N; ++row) {
            if (row == col)
                continue;
            const double f = a[row][col] / a[col][col];
            for (std::size_t k = col; k < N; ++k)
                a[row][k] -= f * a[col][k];
            b[row] -= f * b[col];
        }
    }
    std::array<double, N> x{};
    for (std::size_t i = 0; i < N; ++i)
        x[i] = b[i] / a[i][i];
    return x;
}

/// A bite plane: the height `middle` (mm) over the axial plane's origin and its tilts
/// along x and y.
struct BitePlane {
    double middle = 0.0;
    double tiltX = 0.0;
    double tiltY = 0.0;

    double above(const std::array<double, 3>& p) const { return p[2] - (middle + tiltX * p[0] + tiltY * p[1]); }
};

/// One parting of the tooth cells at the bite: the upper and lower cells that `jaws`
/// gives are fitted by two parallel planes over the axial plane (one tilt, one height
/// each), and every tooth cell takes the jaw of its side of the plane midway between
/// them (that plane goes to `bite`). Returns how many cells changed jaw; nullopt (and
/// `jaws` and `bite` as they were) when either jaw holds under a fifth of the decided
/// cells, the upper plane is not above the lower one, or the tilt exceeds 30 degrees.
std::optional<std::size_t> partAtTheBite(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                                         const std::array<double, 3>& cellMM, BitePlane& bite)
{
    const auto point = [&](std::size_t index) {
        return std::array<double, 3>{(static_cast<double>(index % kNumberingSide) + 0.5) * cellMM[0],
                                     (static_cast<double>((index / kNumberingSide) % kNumberingSide) + 0.5) * cellMM[1],
                                     (static_cast<double>(index / kPlane) + 0.5) * cellMM[2]};
    };
    JawSums upper, lower;
    for (std::size_t index = 0; index < labels.size(); ++index)
        if (isTooth(labels[index]) && jaws[index] != 0)
            (jaws[index] == 2 ? upper : lower).add(point(index));
    const double decided = upper.n + lower.n;
    if (decided == 0.0 || std::min(upper.n, lower.n) < kLeastJawShare * decided)
        return std::nullopt;
    // Unknowns: upper height, lower height, tilt along x, tilt along y.
    const std::array<std::array<double, 4>, 4> normal{{
        {upper.n, 0.0, upper.x, upper.y},
        {0.0, lower.n, lower.x, lower.y},
        {upper.x, lower.x, upper.xx + lower.xx, upper.xy + lower.xy},
        {upper.y, lower.y, upper.xy + lower.xy, upper.yy + lower.yy},
    }};
    const auto fit = solveLinear<4>(normal, {upper.z, lower.z, upper.xz + lower.xz, upper.yz + lower.yz});
    if (!fit)
        return std::nullopt;
    const auto [upperHeight, lowerHeight, tiltX, tiltY] = *fit;
    if (upperHeight <= lowerHeight || std::hypot(tiltX, tiltY) > kBiteTiltTangent)
        return std::nullopt;
    bite = {0.5 * (upperHeight + lowerHeight), tiltX, tiltY};
    std::size_t changed = 0;
    for (std::size_t index = 0; index < labels.size(); ++index)
        if (isTooth(labels[index])) {
            const std::uint8_t jaw = bite.above(point(index)) > 0.0 ? 2 : 1;
            changed += jaw != jaws[index] ? 1U : 0U;
            jaws[index] = jaw;
        }
    return changed;
}

/// Bends the bite plane along the arch: the tooth cells are grouped in sectors of
/// kBiteSectorDegrees about their centre in the axial plane (about a tooth each), and
/// in each sector the bite may move by up to kBiteReachMM (half a crown's height) above
/// or below the plane, to the height that parts the columns' upper cells (`columns`)
/// from their lower ones with the fewest on the wrong side. It moves only where the
/// columns there hold both jaws (the fewer at least kLeastJawShare of the sector's
/// cells: a sector whose columns all point one way, as over teeth whose bone the network
/// missed, tells nothing of where the bite lies), where they agree with the moved bite
/// (at most kBiteSectorMostWrong of the cells on its wrong side: columns that no height
/// parts cleanly are slips, not a bite) and where the move puts at least
/// kBiteSectorGain of the sector's cells fewer on the wrong side than the plane does. The heights are
/// smoothed over neighbouring sectors (weighted by their cells) and run linearly
/// between the sectors' middles; every tooth cell takes the jaw of its side.
void followTheColumns(std::vector<std::uint8_t>& jaws, const std::vector<std::uint8_t>& columns,
                      std::span<const std::uint8_t> labels, const std::array<double, 3>& cellMM, const BitePlane& bite)
{
    const auto point = [&](std::size_t index) {
        return std::array<double, 3>{(static_cast<double>(index % kNumberingSide) + 0.5) * cellMM[0],
                                     (static_cast<double>((index / kNumberingSide) % kNumberingSide) + 0.5) * cellMM[1],
                                     (static_cast<double>(index / kPlane) + 0.5) * cellMM[2]};
    };
    double centreX = 0.0, centreY = 0.0, count = 0.0;
    for (std::size_t index = 0; index < labels.size(); ++index)
        if (isTooth(labels[index])) {
            const auto p = point(index);
            centreX += p[0];
            centreY += p[1];
            count += 1.0;
        }
    if (count == 0.0)
        return;
    centreX /= count;
    centreY /= count;
    const int sectors = static_cast<int>(360.0 / kBiteSectorDegrees);
    const auto sectorPlace = [&](const std::array<double, 3>& p) {
        return (std::atan2(p[0] - centreX, p[1] - centreY) * 180.0 / std::numbers::pi + 180.0) / kBiteSectorDegrees;
    };
    // Per sector, the columns' upper and lower cells by height over the plane, in steps
    // of one slice: bin b holds heights in [(b - steps - 1), (b - steps)) steps, the
    // first and last bins all beyond the reach.
    const double step = cellMM[2];
    const int steps = std::max(1, static_cast<int>(kBiteReachMM / step));
    const auto bins = static_cast<std::size_t>(2 * steps + 2);
    std::vector<std::vector<double>> upperAt(static_cast<std::size_t>(sectors), std::vector<double>(bins, 0.0));
    std::vector<std::vector<double>> lowerAt = upperAt;
    std::vector<double> votes(static_cast<std::size_t>(sectors), 0.0);
    std::vector<double> upperVotes(static_cast<std::size_t>(sectors), 0.0);
    for (std::size_t index = 0; index < labels.size(); ++index)
        if (isTooth(labels[index]) && columns[index] != 0) {
            const auto p = point(index);
            const auto sector = static_cast<std::size_t>(std::clamp(static_cast<int>(sectorPlace(p)), 0, sectors - 1));
            const auto bin = static_cast<std::size_t>(
                std::clamp(static_cast<int>(std::floor(bite.above(p) / step)) + steps + 1, 0, 2 * steps + 1));
            (columns[index] == 2 ? upperAt : lowerAt)[sector][bin] += 1.0;
            votes[sector] += 1.0;
            upperVotes[sector] += columns[index] == 2 ? 1.0 : 0.0;
        }
    // The bite at j - steps steps over the plane puts the upper cells of bins up to j and
    // the lower cells of the bins above on the wrong side.
    std::vector<double> heightOf(static_cast<std::size_t>(sectors), 0.0);
    for (std::size_t sector = 0; sector < static_cast<std::size_t>(sectors); ++sector) {
        const auto wrongAt = [&](int j) {
            double wrong = 0.0;
            for (int b = 0; b < static_cast<int>(bins); ++b)
                wrong += b <= j ? upperAt[sector][static_cast<std::size_t>(b)] : lowerAt[sector][static_cast<std::size_t>(b)];
            return wrong;
        };
        double fewest = std::numeric_limits<double>::infinity();
        int best = steps;
        for (int j = 0; j <= 2 * steps; ++j) {
            const double wrong = wrongAt(j);
            if (wrong < fewest - 1e-9 || (std::abs(wrong - fewest) < 1e-9 && std::abs(j - steps) < std::abs(best - steps))) {
                fewest = wrong;
                best = j;
            }
        }
        const double fewerJaw = std::min(upperVotes[sector], votes[sector] - upperVotes[sector]);
        if (votes[sector] > 0.0 && fewerJaw >= kLeastJawShare * votes[sector] && fewest <= kBiteSectorMostWrong * votes[sector] &&
            wrongAt(steps) - fewest >= kBiteSectorGain * votes[sector])
            heightOf[sector] = (best - steps) * step;
    }
    std::vector<double> smooth(heightOf.size(), 0.0);
    for (int sector = 0; sector < sectors; ++sector) {
        double sum = 0.0, weight = 0.0;
        for (int d = -1; d <= 1; ++d) {
            const auto j = static_cast<std::size_t>((sector + d + sectors) % sectors);
            sum += heightOf[j] * votes[j];
            weight += votes[j];
        }
        smooth[static_cast<std::size_t>(sector)] = weight > 0.0 ? sum / weight : 0.0;
    }
    for (std::size_t index = 0; index < labels.size(); ++index)
        if (isTooth(labels[index])) {
            const auto p = point(index);
            const double place = sectorPlace(p) - 0.5;
            const int before = static_cast<int>(std::floor(place));
            const double w = place - before;
            const double height = (1.0 - w) * smooth[static_cast<std::size_t>((before + sectors) % sectors)] +
                                  w * smooth[static_cast<std::size_t>((before + 1) % sectors)];
            jaws[index] = bite.above(p) > height ? 2 : 1;
        }
}

} // namespace

std::vector<std::uint8_t> cellJaws(std::span<const std::uint8_t> labels, int slices, double cellZ)
{
    std::vector<std::uint8_t> jaws(labels.size(), 0);
    const auto depth = static_cast<std::ptrdiff_t>(slices);
    const auto gap = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(kBoneGapMM / cellZ)));
    std::vector<std::ptrdiff_t> boneAt;
    for (std::size_t column = 0; column < kPlane; ++column) {
        const auto label = [&](std::ptrdiff_t z) { return labels[column + static_cast<std::size_t>(z) * kPlane]; };
        boneAt.clear();
        bool anyTooth = false;
        for (std::ptrdiff_t z = 0; z < depth; ++z) {
            if (isBone(label(z)))
                boneAt.push_back(z);
            anyTooth = anyTooth || isTooth(label(z));
        }
        if (!anyTooth)
            continue;
        const auto boneWithin = [&](std::ptrdiff_t lo, std::ptrdiff_t hi) {
            const auto it = std::lower_bound(boneAt.begin(), boneAt.end(), lo);
            return it != boneAt.end() && *it <= hi;
        };
        for (std::ptrdiff_t a = 0; a < depth;) {
            if (!isTooth(label(a))) {
                ++a;
                continue;
            }
            std::ptrdiff_t b = a;
            while (b + 1 < depth && isTooth(label(b + 1)))
                ++b;
            const bool below = boneWithin(a - gap, a - 1);
            const bool above = boneWithin(b + 1, b + gap);
            for (std::ptrdiff_t z = a; z <= b; ++z) {
                std::uint8_t jaw = 0;
                if (above != below) {
                    jaw = above ? 2 : 1;
                } else {
                    const auto next = std::upper_bound(boneAt.begin(), boneAt.end(), z);
                    const std::ptrdiff_t up = next == boneAt.end() ? depth * 4 : *next - z;
                    const std::ptrdiff_t down = next == boneAt.begin() ? depth * 4 : z - *(next - 1);
                    if (up != down)
                        jaw = up < down ? 2 : 1;
                }
                jaws[column + static_cast<std::size_t>(z) * kPlane] = jaw;
            }
            a = b + 1;
        }
    }
    return jaws;
}

bool jawsFromTheBite(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                     const std::array<double, 3>& cellMM)
{
    const std::vector<std::uint8_t> columns = jaws;
    BitePlane bite;
    bool parted = false;
    for (int round = 0; round < kBiteRounds; ++round) {
        const std::optional<std::size_t> changed = partAtTheBite(jaws, labels, cellMM, bite);
        if (!changed)
            break;
        parted = true;
        if (*changed == 0)
            break;
    }
    if (parted)
        followTheColumns(jaws, columns, labels, cellMM, bite);
    return parted;
}

} // namespace quor::anatomy::numbering
