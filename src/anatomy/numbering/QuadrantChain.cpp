// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/QuadrantChain.h"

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

/// Agreement of a group holding `votes` cells per tooth position (1...8) with position
/// `number`, 0...1.
double agreement(const std::array<double, 9>& votes, int number)
{
    static constexpr std::array<double, 3> weight{1.0, 0.4, 0.1};
    double score = 0.0, total = 0.0;
    for (int t = 1; t <= 8; ++t) {
        total += votes[static_cast<std::size_t>(t)];
        const auto d = static_cast<std::size_t>(std::abs(t - number));
        if (d < weight.size())
            score += weight[d] * votes[static_cast<std::size_t>(t)];
    }
    return total > 0.0 ? score / total : 0.0;
}


// A tooth's width tells its place in the quadrant (the molars wide, the premolars and
// canine narrower) better than the network's class, which it judges from three slices:
// with a looser width fit and twice this weight on the classes, a first molar behind a
// crowded front took a premolar's number and the teeth before it moved one place forward.
constexpr double kVoteWeight = 0.25;
constexpr double kWidthSigmaMM = 0.7;
constexpr double kWidthSigmaShare = 0.07;
constexpr double kTwoTeethCost = 1.0;
constexpr double kSplitToothCost = 1.0;
// In a crowded front a tooth pushed out of the arch overlaps both its neighbours along
// it, and they close over part of its place: three front teeth then make one stretch
// with no narrowing between them, about three quarters of their widths long. Held to
// two teeth a stretch, the chain gave such a run two numbers and moved the central
// incisor before it, or the teeth behind it, one place.
constexpr double kThreeTeethCost = 0.5;
constexpr double kCrowdedShare = 0.75;
constexpr int kLastCrowdedPosition = 4;
// A stretch may be no tooth (a speck far beyond the arch's end) only where taking it for
// one would fit far worse; a stretch of far fewer cells than the jaw's teeth (under
// kSpeckSize of the median) costs less to leave out, in proportion to its cells.
constexpr double kNoToothCost = 20.0;
constexpr double kFreeSideMM = 0.5;
constexpr double kSpeckSize = 0.6;

double normalFit(double measured, double expected, double sigma)
{
    const double z = (measured - expected) / sigma;
    return -0.5 * z * z;
}

/// Summed widths (mm) of positions first...last at `scale`.
double widthOf(const std::array<double, 9>& widths, double scale, int first, int last)
{
    double sum = 0.0;
    for (int k = first; k <= last; ++k)
        sum += widths[static_cast<std::size_t>(k)];
    return sum * scale;
}

} // namespace

std::pair<std::vector<ChainPlace>, double> risingPositions(const QuadrantChain& chain,
                                                           const std::array<double, 9>& widths, double scale)
{
    const std::size_t m = chain.votes.size();
    constexpr double none = -std::numeric_limits<double>::infinity();
    // State (n, kind) after stretch i: n the last position given so far (0: none yet),
    // kind 0 when stretch i holds position n, 1 when it holds n - 1 and n, 2 when it is
    // no tooth (a speck the network called a tooth), 3 when it holds the far part of
    // tooth n, whose near part the stretch before holds (a tooth the profile split), 4
    // when it holds n - 2, n - 1 and n (a crowded front, see kThreeTeethCost).
    struct State {
        double score = -std::numeric_limits<double>::infinity();
        int fromPosition = 0;
        int fromKind = 0;
        int lastTooth = -1;     // the last stretch holding a tooth on this state's path
        double widthFit = 0.0;  // the part of `score` that rates the last tooth's width
        double toothNear = 0.0; // where the last tooth begins
        double toothFar = 0.0;  // where the last tooth's place ends
    };
    constexpr std::size_t kinds = 5;
    std::vector<std::array<std::array<State, kinds>, 9>> states(m);
    const auto previousStates = [&](std::size_t i) {
        std::vector<std::tuple<int, int, const State*>> list;
        if (i == 0) {
            static const State start{0.0, 0, 0, -1, 0.0, 0.0, 0.0};
            list.emplace_back(0, 2, &start);
            return list;
        }
        for (int p = 0; p <= 8; ++p)
            for (std::size_t k = 0; k < kinds; ++k)
                if (states[i - 1][static_cast<std::size_t>(p)][k].score != none)
                    list.emplace_back(p, static_cast<int>(k), &states[i - 1][static_cast<std::size_t>(p)][k]);
        return list;
    };
    const auto widthFit = [](double measured, double width) { return normalFit(measured, width, kWidthSigmaMM + kWidthSigmaShare * width); };
    const double quadrantLength = widthOf(widths, scale, 1, 8);
    // Stretches clear of their neighbours (and of the midline) on both sides.
    std::vector<bool> free(m, false);
    for (std::size_t i = 0; i + 1 < m; ++i)
        free[i] = chain.nearMM[i] - (i == 0 ? 0.0 : chain.farMM[i - 1]) >= kFreeSideMM &&
                  chain.nearMM[i + 1] - chain.farMM[i] >= kFreeSideMM;
    for (std::size_t i = 0; i < m; ++i) {
        const auto before = previousStates(i);
        for (const auto& [p, pk, state] : before) {
            // Stretch i is no tooth.
            State& skip = states[i][static_cast<std::size_t>(p)][2];
            const double skipScore = state->score - kNoToothCost * std::min(1.0, chain.size[i] / kSpeckSize);
            if (skipScore > skip.score)
                skip = {skipScore, p, pk, state->lastTooth, state->widthFit, state->toothNear, state->toothFar};
            // Stretch i continues the tooth of stretch i - 1.
            if ((pk == 0 || pk == 3) && p > 0 && state->lastTooth == static_cast<int>(i) - 1) {
                const double fit = widthFit(chain.farMM[i] - state->toothNear, widthOf(widths, scale, p, p));
                const double score = state->score - state->widthFit + fit + kVoteWeight * agreement(chain.votes[i], p) - kSplitToothCost;
                State& cell = states[i][static_cast<std::size_t>(p)][3];
                if (score > cell.score)
                    cell = {score, p, pk, static_cast<int>(i), fit, state->toothNear, chain.farMM[i]};
            }
            // A tooth begins within its quadrant: a stretch beyond the whole row's length
            // at this scale (the jaw's bone behind the last molar, which the network
            // called a tooth) is none.
            if (chain.nearMM[i] > quadrantLength)
                continue;
            for (int n = p + 1; n <= 8; ++n)
                for (int two = 0; two < 3; ++two) {
                    const int first = n - two;
                    if (first <= p || (two == 2 && n > kLastCrowdedPosition))
                        continue;
                    const double expected = widthOf(widths, scale, first, n) * (two == 2 ? kCrowdedShare : 1.0);
                    const double fit = widthFit(chain.farMM[i] - chain.nearMM[i], expected);
                    // A stretch narrower than its tooth with room on both sides (an implant, or
                    // a tooth whose labels shrank all round) stands in the middle of the
                    // tooth's place: the gaps count from that place's ends.
                    double nearEnd = chain.nearMM[i], farEnd = chain.farMM[i];
                    if (free[i] && farEnd - nearEnd < expected) {
                        const double middle = 0.5 * (nearEnd + farEnd);
                        nearEnd = middle - 0.5 * expected;
                        farEnd = middle + 0.5 * expected;
                    }
                    double score = state->score +
                                   kVoteWeight * (two != 0 ? 0.5 * (agreement(chain.votes[i], first) + agreement(chain.votes[i], n))
                                                           : agreement(chain.votes[i], n)) +
                                   fit - (two == 1 ? kTwoTeethCost : two == 2 ? kThreeTeethCost : 0.0);
                    if (state->lastTooth < 0) {
                        const double gap = widthOf(widths, scale, 1, first - 1);
                        score += normalFit(nearEnd, gap, 1.5 + 0.15 * gap);
                    } else {
                        const double missing = widthOf(widths, scale, p + 1, first - 1);
                        score += normalFit(nearEnd - state->toothFar, missing, 1.2 + 0.15 * missing);
                    }
                    State& cell = states[i][static_cast<std::size_t>(n)][static_cast<std::size_t>(two == 2 ? 4 : two)];
                    if (score > cell.score)
                        cell = {score, p, pk, static_cast<int>(i), fit, chain.nearMM[i], farEnd};
                }
        }
    }
    std::vector<ChainPlace> places(m);
    if (m == 0)
        return {places, 0.0};
    int n = 0, kind = 2;
    double score = none;
    for (int p = 0; p <= 8; ++p)
        for (std::size_t k = 0; k < kinds; ++k)
            if (states[m - 1][static_cast<std::size_t>(p)][k].score > score) {
                score = states[m - 1][static_cast<std::size_t>(p)][k].score;
                n = p;
                kind = static_cast<int>(k);
            }
    for (std::size_t i = m; i-- > 0;) {
        const State& state = states[i][static_cast<std::size_t>(n)][static_cast<std::size_t>(kind)];
        places[i] = kind == 2 ? ChainPlace{} : ChainPlace{n, kind == 1 ? 2 : kind == 4 ? 3 : 1};
        n = state.fromPosition;
        kind = state.fromKind;
    }
    return {places, score};
}

} // namespace quor::anatomy::numbering
