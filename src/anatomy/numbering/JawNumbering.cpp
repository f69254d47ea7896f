// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/JawNumbering.h"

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

constexpr double kLeastToothScale = 0.75;
constexpr double kScaleStep = 0.025;
constexpr int kScaleSteps = 21; // 0.75 ... 1.25
// The upper and lower teeth of one mouth match in size (the widths above keep their
// ratio): the two jaws' scales may differ by at most this many steps (5 %).
constexpr int kJawScaleSteps = 2;
// How much better than the mirrored ends' contact another one must fit an upper jaw alone
// in its field, as much as the chain's cost of a stretch holding two teeth: a fine scan of
// an upper field whose left central was an implant the labels left out went from one wrong
// number to three, a side swap among them, on a contact that fitted 0.2 better.
constexpr double kLoneContactMargin = 1.0;

/// A jaw's fit at each tooth scale, from the least up.
std::vector<JawFit> scaleFits(const JawNumbering& jaw)
{
    std::vector<JawFit> fits;
    for (int k = 0; k < kScaleSteps; ++k) {
        const double scale = kLeastToothScale + kScaleStep * k;
        fits.push_back(jaw.fit(scale));
        if (jaw.scaleCut) // else the scale chains are the chains, and the fit's score is theirs
            fits.back().second = jaw.scaleFit(scale);
    }
    return fits;
}

/// One jaw's best fit over the tooth scales, the jaw alone.
JawFit bestJawFit(const JawNumbering& jaw)
{
    JawFit best{{}, -std::numeric_limits<double>::infinity()};
    for (JawFit& fit : scaleFits(jaw))
        if (fit.second > best.second)
            best = std::move(fit);
    return best;
}

/// Whether the first tooth of a quadrant from the midline holds its central and lateral
/// incisor both.
bool frontHoldsTwoIncisors(const std::vector<ChainPlace>& places)
{
    for (const ChainPlace& place : places)
        if (place.position > 0)
            return place.teeth == 2 && place.position == 2;
    return false;
}

/// Whether the first tooth of a quadrant from the midline holds no central incisor.
bool frontLacksCentral(const std::vector<ChainPlace>& places)
{
    for (const ChainPlace& place : places)
        if (place.position > 0)
            return place.position - place.teeth + 1 >= 2;
    return false;
}

} // namespace

JawNumbering::JawNumbering(const std::vector<Piece>& pieces, bool upperJaw,
                           const ArchFrame& frame, const CellPlane& plane, std::optional<double> atContact)
    : upper(upperJaw)
{
    std::vector<const Piece*> members;
    for (const Piece& piece : pieces)
        if (piece.upper == upper)
            members.push_back(&piece);
    if (members.empty())
        return;
    alone = members.size() == pieces.size();
    cells = placeAlongArch(members, frame, plane);
    const ArchTeeth archTeeth = toothStretches(cells, atContact, upper && alone ? kLoneUpperReachMM : kCentralReachMM);
    contact = archTeeth.midline;
    contacts = archTeeth.contacts;
    const std::vector<ArchStretch>& stretches = archTeeth.stretches;
    std::sort(cells.begin(), cells.end(), [](const ArchCell& a, const ArchCell& b) { return a.s < b.s; });

    std::size_t next = 0;
    for (const ArchStretch& stretch : stretches) {
        JawTooth tooth;
        tooth.stretch = stretch;
        while (next < cells.size() && cells[next].s < stretch.from)
            ++next;
        tooth.first = next;
        while (next < cells.size() && cells[next].s < stretch.to) {
            tooth.votes[static_cast<std::size_t>(cells[next].position)] += 1.0;
            ++next;
        }
        tooth.last = next;
        if (tooth.last - tooth.first >= kMinimumCells)
            teeth.push_back(tooth);
    }

    // The sides part at the central incisors' contact, and the teeth's distances count
    // from it, not from the mirror line itself: a line off by half a lower incisor (a
    // lower arch set sideways against the upper one) put a central whose middle lay a
    // hair across it on the other side, and made a gap before the other central.
    for (std::size_t t = 0; t < teeth.size(); ++t)
        order[teeth[t].stretch.from + teeth[t].stretch.to > 2.0 * archTeeth.midline ? 0 : 1].push_back(t);
    std::reverse(order[1].begin(), order[1].end());
    // The jaw's typical tooth, in cells, to tell a speck from a tooth.
    const double medianCells = [&] {
        std::vector<double> counts;
        for (const JawTooth& tooth : teeth)
            counts.push_back(static_cast<double>(tooth.last - tooth.first));
        if (counts.empty())
            return 1.0;
        std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
        return counts[counts.size() / 2];
    }();
    for (std::size_t side = 0; side < 2; ++side) {
        for (const std::size_t t : order[side]) {
            const ArchStretch& s = teeth[t].stretch;
            chains[side].votes.push_back(teeth[t].votes);
            const double mid = archTeeth.midline;
            chains[side].nearMM.push_back(side == 0 ? std::max(0.0, s.from - mid) : std::max(0.0, mid - s.to));
            chains[side].farMM.push_back(side == 0 ? s.to - mid : mid - s.from);
            chains[side].size.push_back(static_cast<double>(teeth[t].last - teeth[t].first) / medianCells);
        }
        const std::array<double, 9>& jawWidths = widths();
        const double twoMolars = jawWidths[6] + jawWidths[7];
        const QuadrantChain& chain = chains[side];
        std::size_t kept = chain.nearMM.size();
        for (std::size_t g = 1; g < chain.nearMM.size() && kept == chain.nearMM.size(); ++g)
            if (chain.nearMM[g] - chain.farMM[g - 1] > twoMolars)
                kept = g;
        const auto head = [kept](const auto& values) {
            return std::vector(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(kept));
        };
        scaleChains[side] = {head(chain.votes), head(chain.size), head(chain.nearMM), head(chain.farMM)};
        scaleCut = scaleCut || kept < chain.nearMM.size();
    }

    chained = true;
}

void JawNumbering::label(std::span<std::uint8_t> labels, const std::array<std::vector<ChainPlace>, 2>& places,
                         std::vector<std::uint32_t>& placed) const
{
    const std::array<double, 9>& widths = this->widths();
    for (std::size_t side = 0; side < 2; ++side) {
        const int quadrant = upper ? (side == 0 ? 2 : 1) : (side == 0 ? 3 : 4);
        for (std::size_t g = 0; g < order[side].size(); ++g) {
            const ChainPlace place = places[side][g];
            const JawTooth& tooth = teeth[order[side][g]];
            if (place.position == 0)
                continue;
            // Teeth sharing one stretch part in proportion to their average widths.
            const int firstHeld = place.position - place.teeth + 1;
            double heldWidth = 0.0;
            for (int k = firstHeld; k <= place.position; ++k)
                heldWidth += widths[static_cast<std::size_t>(k)];
            const double span = std::max(1e-9, tooth.stretch.to - tooth.stretch.from);
            for (std::size_t c = tooth.first; c < tooth.last; ++c) {
                // The cell's distance from the stretch's end nearer the midline, in mm of average widths.
                const double fromNear = (side == 0 ? cells[c].s - tooth.stretch.from : tooth.stretch.to - cells[c].s) * heldWidth / span;
                int position = firstHeld;
                for (double end = widths[static_cast<std::size_t>(position)]; position < place.position && fromNear >= end;
                     end += widths[static_cast<std::size_t>(position)])
                    ++position;
                labels[cells[c].index] = static_cast<std::uint8_t>(10 * quadrant + position);
                placed.push_back(cells[c].index);
            }
        }
    }
}

JawNumbering numberedJaw(const std::vector<Piece>& pieces, bool upper,
                         const ArchFrame& frame, const CellPlane& plane)
{
    JawNumbering jaw(pieces, upper, frame, plane);
    if (!jaw.chained || !jaw.contact)
        return jaw;
    JawFit fit = bestJawFit(jaw);
    // Both sides' first teeth holding two incisors, or one holding two and the other no
    // central: the contact lies off the centrals' own (see the declaration).
    const std::array<bool, 2> two{frontHoldsTwoIncisors(fit.first[0]), frontHoldsTwoIncisors(fit.first[1])};
    const bool crossed = (two[0] && frontLacksCentral(fit.first[1])) || (two[1] && frontLacksCentral(fit.first[0]));
    const bool doubtful = (two[0] && two[1]) || crossed;
    // With no lower teeth the line rests on the upper ones alone, and their order and widths
    // judge every contact weighed (see the declaration); but the mirrored ends are a cue as
    // well, so a contact they do not mark as false gives way only to one that fits the teeth
    // clearly better.
    const bool lone = jaw.upper && jaw.alone;
    if (!doubtful && !lone)
        return jaw;
    const double margin = doubtful ? 0.0 : kLoneContactMargin;
    const double mirrored = *jaw.contact;
    const std::vector<double> contacts = jaw.contacts;
    for (const double contact : contacts) {
        if (std::abs(contact - mirrored) < 1e-9)
            continue;
        JawNumbering other(pieces, upper, frame, plane, contact);
        JawFit otherFit = bestJawFit(other);
        if (otherFit.second > fit.second + margin) {
            fit = std::move(otherFit);
            jaw = std::move(other);
        }
    }
    return jaw;
}

void numberBothJaws(std::span<std::uint8_t> labels, const std::array<JawNumbering, 2>& jaws,
                    std::vector<std::uint32_t>& placed)
{
    std::array<std::vector<JawFit>, 2> fits;
    for (std::size_t jaw = 0; jaw < 2; ++jaw)
        if (jaws[jaw].chained)
            fits[jaw] = scaleFits(jaws[jaw]);
    const auto best = [](const std::vector<JawFit>& jawFits, int lo, int hi) {
        int pick = lo;
        for (int k = lo; k <= hi; ++k)
            if (jawFits[static_cast<std::size_t>(k)].second > jawFits[static_cast<std::size_t>(pick)].second)
                pick = k;
        return pick;
    };
    std::array<int, 2> pick{-1, -1};
    if (!fits[0].empty() && !fits[1].empty()) {
        double bestScore = -std::numeric_limits<double>::infinity();
        for (int k = 0; k < kScaleSteps; ++k) {
            const int other = best(fits[1], std::max(0, k - kJawScaleSteps), std::min(kScaleSteps - 1, k + kJawScaleSteps));
            const double score = fits[0][static_cast<std::size_t>(k)].second + fits[1][static_cast<std::size_t>(other)].second;
            if (score > bestScore) {
                bestScore = score;
                pick = {k, other};
            }
        }
    } else {
        for (std::size_t jaw = 0; jaw < 2; ++jaw)
            if (!fits[jaw].empty())
                pick[jaw] = best(fits[jaw], 0, kScaleSteps - 1);
    }
    for (std::size_t jaw = 0; jaw < 2; ++jaw)
        if (pick[jaw] >= 0)
            jaws[jaw].label(labels, fits[jaw][static_cast<std::size_t>(pick[jaw])].first, placed);
}

} // namespace quor::anatomy::numbering
