// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/ArchStretches.h"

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

constexpr double kProfileBinMM = 0.5;
constexpr double kNarrowestToothMM = 4.0;
constexpr double kWidestToothSpanMM = 13.0;
constexpr double kContactDip = 0.7;

/// Splits a run of profile bins [lo, hi) at its deepest dip between two teeth,
/// recursively: a dip counts where the profile falls below kContactDip of the lower of
/// the highest values on either side, or anywhere in a run too long for one tooth.
void splitAtContacts(const std::vector<double>& profile, int lo, int hi, std::vector<int>& cuts)
{
    const int narrowest = static_cast<int>(kNarrowestToothMM / kProfileBinMM);
    int best = -1;
    double bestRatio = std::numeric_limits<double>::infinity();
    double leftMax = 0.0;
    std::vector<double> rightMax(static_cast<std::size_t>(hi - lo + 1), 0.0);
    for (int k = hi - 1; k >= lo; --k)
        rightMax[static_cast<std::size_t>(k - lo)] = std::max(rightMax[static_cast<std::size_t>(k - lo + 1)], profile[static_cast<std::size_t>(k)]);
    for (int k = lo; k < hi; ++k) {
        leftMax = std::max(leftMax, profile[static_cast<std::size_t>(k)]);
        if (k - lo < narrowest || hi - k < narrowest)
            continue;
        const double value = profile[static_cast<std::size_t>(k)];
        if (value > profile[static_cast<std::size_t>(k - 1)] || value > profile[static_cast<std::size_t>(k + 1)])
            continue;
        const double ratio = value / std::max(1e-9, std::min(leftMax, rightMax[static_cast<std::size_t>(k - lo)]));
        if (ratio < bestRatio) {
            bestRatio = ratio;
            best = k;
        }
    }
    const bool tooLong = static_cast<double>(hi - lo) * kProfileBinMM > kWidestToothSpanMM;
    if (best < 0 || (bestRatio > kContactDip && !tooLong))
        return;
    splitAtContacts(profile, lo, best, cuts);
    cuts.push_back(best);
    splitAtContacts(profile, best, hi, cuts);
}

// A run of tooth cells may end in a long, thin tail: a few cells a bin where the arch
// holds no crown, as on the cortical lid of a healed gap's ridge, which the network
// calls in part the neighbour's class. Counted with the tooth, the tail made it as wide
// as two and moved the teeth behind the gap one place. A tail at least kScrapTailMM long
// whose bins all hold under kScrapShare of the stretch's highest bin is cut off as a
// stretch of its own (a speck, see risingPositions).
constexpr double kScrapShare = 0.15;
constexpr double kScrapTailMM = 2.0;

/// Where the run [lo, hi) of one stretch loses its tail at the side `fromHi` (towards
/// hi), or -1 when it has none (see kScrapShare).
int scrapTailCut(const std::vector<double>& profile, int lo, int hi, bool fromHi)
{
    double peak = 0.0;
    for (int k = lo; k < hi; ++k)
        peak = std::max(peak, profile[static_cast<std::size_t>(k)]);
    const int narrowest = static_cast<int>(kNarrowestToothMM / kProfileBinMM);
    const int tail = static_cast<int>(kScrapTailMM / kProfileBinMM);
    int length = 0;
    for (int k = fromHi ? hi - 1 : lo; fromHi ? k >= lo : k < hi; k += fromHi ? -1 : 1) {
        if (profile[static_cast<std::size_t>(k)] >= kScrapShare * peak)
            break;
        ++length;
    }
    if (length < tail || hi - lo - length < narrowest)
        return -1;
    return fromHi ? hi - length : lo + length;
}

constexpr double kCentralFrontMM = 20.0;
constexpr double kCentralMismatchMM = 2.5;
constexpr double kLineInsideMM = 1.0;

/// Whether the mirror line lies inside `stretch`, at least kLineInsideMM from its ends.
bool holdsTheLine(const ArchStretch& stretch)
{
    return stretch.from < -kLineInsideMM && stretch.to > kLineInsideMM;
}

/// Where the two sides of the arch meet: the central incisors' contact. The mirror line
/// found from the cells may miss it by a few millimetres (a lower arch set sideways
/// against the upper one, teeth missing on one side), and the network's classes at the
/// midline are no help; but the teeth's ends along the front of the arch (the incisors'
/// and canines' contacts, within kCentralFrontMM) lie as mirror images about the
/// contact. So among the stretches' ends within `reachMM` of the line, the contact
/// is the one about which the other ends of the front are mirrored best (each end's
/// distance to the nearest mirrored end of the other side, at most
/// kCentralMismatchMM), the nearer to the line on a tie; 0 (the line) when there is no end
/// near it. The line competes as well where one stretch holds it (kLineInsideMM or more
/// from both its ends), as if the stretch ended there: the network's labels may merge the
/// central incisors into one stretch with no narrowing at their contact (one piece of one
/// class, thickest at the midline), so that the run's cut near the line fell on a slope
/// within one of them and no end lies at the contact. `weighed`, where given, takes every
/// contact weighed.
double centralContact(const std::vector<ArchStretch>& stretches, double reachMM, std::vector<double>* weighed = nullptr)
{
    std::vector<double> ends;
    for (const ArchStretch& stretch : stretches)
        for (const double end : {stretch.from, stretch.to})
            if (ends.empty() || std::abs(ends.back() - end) > 1e-9)
                ends.push_back(end);
    // How far the ends of the front on either side of `centre` are from mirror images.
    const auto mismatch = [](const std::vector<double>& points, double centre) {
        double sum = 0.0;
        for (const double sign : {1.0, -1.0})
            for (const double end : points) {
                const double d = sign * (end - centre);
                if (d <= 1e-9 || d > kCentralFrontMM)
                    continue;
                double nearest = kCentralMismatchMM;
                for (const double other : points)
                    if (sign * (other - centre) < -1e-9)
                        nearest = std::min(nearest, std::abs(sign * (centre - other) - d));
                sum += nearest;
            }
        return sum;
    };
    double best = 0.0, fewest = std::numeric_limits<double>::infinity();
    for (const double centre : ends) {
        if (std::abs(centre) > reachMM)
            continue;
        if (weighed)
            weighed->push_back(centre);
        const double value = mismatch(ends, centre);
        if (value < fewest - 1e-9 || (std::abs(value - fewest) <= 1e-9 && std::abs(centre) < std::abs(best))) {
            fewest = value;
            best = centre;
        }
    }
    // The line itself where a stretch holds it, as if that stretch ended there (the
    // nearest to the line, it wins a tie).
    if (std::any_of(stretches.begin(), stretches.end(), holdsTheLine)) {
        if (weighed)
            weighed->push_back(0.0);
        ends.push_back(0.0);
        std::sort(ends.begin(), ends.end());
        if (mismatch(ends, 0.0) <= fewest + 1e-9)
            best = 0.0;
    }
    return best;
}

} // namespace

std::vector<ArchCell> placeAlongArch(const std::vector<const Piece*>& pieces, const ArchFrame& frame,
                                     const CellPlane& plane)
{
    double frontAlong = std::numeric_limits<double>::infinity();
    for (const Piece* piece : pieces)
        frontAlong = std::min(frontAlong, frame.along(plane.of(piece->centreMM)));
    const double centreAlong = frontAlong + 22.0;
    constexpr int kSectors = 180;
    constexpr double kSector = 2.0 * std::numbers::pi / kSectors;
    const auto planePoint = [&](std::size_t index) {
        const std::array<double, 3> p = plane.of(index);
        return std::array<double, 2>{frame.across(p), centreAlong - frame.along(p)};
    };
    const auto sectorOf = [](const std::array<double, 2>& q) {
        return std::clamp(static_cast<int>((std::atan2(q[0], q[1]) + std::numbers::pi) / kSector), 0, kSectors - 1);
    };
    std::vector<double> radiusSum(kSectors, 0.0), count(kSectors, 0.0);
    std::vector<ArchCell> cells;
    for (const Piece* piece : pieces)
        for (const std::uint32_t index : piece->cells) {
            const auto q = planePoint(index);
            const auto sector = static_cast<std::size_t>(sectorOf(q));
            radiusSum[sector] += std::hypot(q[0], q[1]);
            count[sector] += 1.0;
            cells.push_back({index, 0.0, piece->fdi % 10});
        }
    int firstFilled = -1, lastFilled = -1;
    std::vector<double> radius(kSectors, -1.0);
    for (int k = 0; k < kSectors; ++k)
        if (count[static_cast<std::size_t>(k)] > 0.0) {
            radius[static_cast<std::size_t>(k)] = radiusSum[static_cast<std::size_t>(k)] / count[static_cast<std::size_t>(k)];
            firstFilled = firstFilled < 0 ? k : firstFilled;
            lastFilled = k;
        }
    if (firstFilled < 0)
        return cells;
    for (int k = firstFilled, last = firstFilled; k <= lastFilled; ++k) {
        if (radius[static_cast<std::size_t>(k)] < 0.0)
            continue;
        for (int j = last + 1; j < k; ++j)
            radius[static_cast<std::size_t>(j)] = radius[static_cast<std::size_t>(last)] +
                                                  (radius[static_cast<std::size_t>(k)] - radius[static_cast<std::size_t>(last)]) *
                                                      static_cast<double>(j - last) / static_cast<double>(k - last);
        last = k;
    }
    // The curve runs a little past the outermost cells, so that the back of the last
    // tooth does not pile up on its end.
    const int begin = std::max(0, firstFilled - 5);
    const int end = std::min(kSectors, lastFilled + 6);
    std::vector<double> smooth(kSectors, 0.0);
    for (int k = begin; k < end; ++k) {
        double sum = 0.0, n = 0.0;
        for (int j = std::max(firstFilled, k - 4); j <= std::min(lastFilled, k + 4); ++j) {
            sum += radius[static_cast<std::size_t>(j)];
            n += 1.0;
        }
        smooth[static_cast<std::size_t>(k)] = n > 0.0 ? sum / n
                                                      : radius[static_cast<std::size_t>(k < firstFilled ? firstFilled : lastFilled)];
    }
    // The curve's points at the sectors' middles and their arc length from the mirror line.
    std::vector<std::array<double, 2>> curve;
    for (int k = begin; k < end; ++k) {
        const double angle = (k + 0.5) * kSector - std::numbers::pi;
        curve.push_back({smooth[static_cast<std::size_t>(k)] * std::sin(angle), smooth[static_cast<std::size_t>(k)] * std::cos(angle)});
    }
    std::vector<double> arc(curve.size(), 0.0);
    for (std::size_t i = 1; i < curve.size(); ++i)
        arc[i] = arc[i - 1] + std::hypot(curve[i][0] - curve[i - 1][0], curve[i][1] - curve[i - 1][1]);
    double zero = 0.0;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i)
        if (curve[i][0] <= 0.0 && curve[i + 1][0] > 0.0)
            zero = arc[i] + (arc[i + 1] - arc[i]) * (-curve[i][0]) / (curve[i + 1][0] - curve[i][0]);
    // Each column's place, found once: the nearest point on the curve's segments.
    std::vector<double> placeOfColumn(kPlane, std::numeric_limits<double>::quiet_NaN());
    for (ArchCell& cell : cells) {
        const std::size_t column = cell.index % kPlane;
        if (std::isnan(placeOfColumn[column])) {
            const auto q = planePoint(column);
            double nearest = std::numeric_limits<double>::infinity();
            double place = 0.0;
            for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
                const double dx = curve[i + 1][0] - curve[i][0], dy = curve[i + 1][1] - curve[i][1];
                const double length2 = dx * dx + dy * dy;
                const double t = length2 > 0.0
                                     ? std::clamp(((q[0] - curve[i][0]) * dx + (q[1] - curve[i][1]) * dy) / length2, 0.0, 1.0)
                                     : 0.0;
                const double d = std::hypot(q[0] - curve[i][0] - t * dx, q[1] - curve[i][1] - t * dy);
                if (d < nearest) {
                    nearest = d;
                    place = arc[i] + t * (arc[i + 1] - arc[i]) - zero;
                }
            }
            placeOfColumn[column] = place;
        }
        cell.s = placeOfColumn[column];
    }
    return cells;
}

ArchTeeth toothStretches(const std::vector<ArchCell>& cells, std::optional<double> contact, double reachMM)
{
    ArchTeeth found;
    std::vector<ArchStretch>& stretches = found.stretches;
    if (cells.empty())
        return found;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const ArchCell& cell : cells) {
        lo = std::min(lo, cell.s);
        hi = std::max(hi, cell.s);
    }
    lo -= 2.0;
    const int bins = static_cast<int>((hi - lo) / kProfileBinMM) + 5;
    std::vector<double> raw(static_cast<std::size_t>(bins), 0.0);
    for (const ArchCell& cell : cells)
        raw[static_cast<std::size_t>((cell.s - lo) / kProfileBinMM)] += 1.0;
    // A light smoothing keeps single empty bins inside a tooth from cutting it.
    std::vector<double> profile(raw.size(), 0.0);
    static constexpr std::array<double, 3> kernel{0.25, 0.5, 0.25};
    for (int k = 0; k < bins; ++k)
        for (int d = -1; d <= 1; ++d)
            if (k + d >= 0 && k + d < bins)
                profile[static_cast<std::size_t>(k)] += kernel[static_cast<std::size_t>(d + 1)] * raw[static_cast<std::size_t>(k + d)];
    double peak = 0.0;
    for (const double v : profile)
        peak = std::max(peak, v);
    const double empty = 0.02 * peak;
    const int midline = static_cast<int>(-lo / kProfileBinMM);
    const int nearMidline = static_cast<int>(2.5 / kProfileBinMM);
    for (int k = 0; k < bins;) {
        if (profile[static_cast<std::size_t>(k)] <= empty) {
            ++k;
            continue;
        }
        int end = k;
        while (end < bins && profile[static_cast<std::size_t>(end)] > empty)
            ++end;
        std::vector<int> cuts{k};
        // The central incisors meet on the mirror line: a run across it is cut at its
        // lowest point near the line.
        if (midline - k > nearMidline && end - midline > nearMidline) {
            int cut = midline;
            for (int j = midline - nearMidline; j <= midline + nearMidline; ++j)
                if (profile[static_cast<std::size_t>(j)] < profile[static_cast<std::size_t>(cut)])
                    cut = j;
            splitAtContacts(profile, k, cut, cuts);
            cuts.push_back(cut);
            splitAtContacts(profile, cut, end, cuts);
        } else {
            splitAtContacts(profile, k, end, cuts);
        }
        cuts.push_back(end);
        // The run's outer ends border empty arch: a healed gap's ridge may trail from them.
        if (const int cut = scrapTailCut(profile, cuts[cuts.size() - 2], end, true); cut >= 0)
            cuts.insert(cuts.end() - 1, cut);
        if (const int cut = scrapTailCut(profile, k, cuts[1], false); cut >= 0)
            cuts.insert(cuts.begin() + 1, cut);
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c)
            stretches.push_back({lo + cuts[c] * kProfileBinMM, lo + cuts[c + 1] * kProfileBinMM});
        k = end;
    }
    found.midline = centralContact(stretches, reachMM, &found.contacts);
    if (contact)
        found.midline = *contact;
    // A stretch across the line at which the two sides meet parts there.
    const auto across = std::find_if(stretches.begin(), stretches.end(), holdsTheLine);
    if (found.midline == 0.0 && across != stretches.end()) {
        const ArchStretch left{0.0, across->to};
        across->to = 0.0;
        stretches.insert(across + 1, left);
    }
    return found;
}

} // namespace quor::anatomy::numbering
