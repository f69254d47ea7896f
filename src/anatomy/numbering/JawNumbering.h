// SPDX-License-Identifier: LicenseRef-Quor
// The numbers of one jaw's teeth, and of both jaws at matching tooth scales.
#pragma once

#include "anatomy/numbering/ArchFrame.h"
#include "anatomy/numbering/ArchStretches.h"
#include "anatomy/numbering/NumberingGrid.h"
#include "anatomy/numbering/QuadrantChain.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {

/// Mesio-distal crown widths (mm) of an average adult's teeth 1...8, upper and lower.
constexpr std::array<double, 9> kUpperWidthsMM{0.0, 8.5, 6.5, 7.5, 7.0, 6.5, 10.0, 9.0, 8.5};
constexpr std::array<double, 9> kLowerWidthsMM{0.0, 5.0, 5.5, 6.5, 7.0, 7.0, 11.0, 10.5, 10.0};

/// The places of one jaw's teeth on its two sides at one tooth scale, and how well they fit.
using JawFit = std::pair<std::array<std::vector<ChainPlace>, 2>, double>;

/// How far from the mirror line the central incisors' contact is looked for in an upper
/// jaw that holds the field alone: 0.6 of an upper central's width. With no lower teeth
/// the line rests on the upper ones only, and a central the field's front edge cuts, or
/// one missing, leaves the front one-sided and draws the line towards the other central,
/// by up to half its width: the centrals' contact then lay 4 mm off the line, out of
/// kCentralReachMM, and the other central was taken for the first tooth of the wrong
/// side. The contact of a central and a lateral lies a whole central's width from the
/// centrals' one, beyond this reach of a line that lies right.
constexpr double kLoneUpperReachMM = 0.6 * kUpperWidthsMM[1];

/// One jaw's teeth along its arch (see JawNumbering::JawNumbering).
struct JawTooth {
    std::size_t first = 0, last = 0; // cells [first, last) of the sorted list
    ArchStretch stretch;
    std::array<double, 9> votes{};
};

/// Numbers the teeth of one jaw: the cells are placed along the arch, split into teeth
/// at the contacts, given their side by the mirror line, and per quadrant the teeth in
/// arch order take rising positions that fit their classes, widths and gaps, with one
/// tooth size for the whole jaw (`fit` rates a size, `label` writes the numbers).
struct JawNumbering {
    bool upper = false;
    bool alone = false;   // no tooth of the other jaw in the field
    bool chained = false; // false: the jaw has no teeth
    std::vector<ArchCell> cells;
    std::vector<JawTooth> teeth;
    std::array<std::vector<std::size_t>, 2> order; // left, right; from the midline backwards
    std::array<QuadrantChain, 2> chains;
    // The chains up to the first gap wider than the jaw's first and second molars
    // together: what lies behind such a gap (the bone of the ascending branch that the
    // network called a molar, or a lone third molar) tells nothing of the teeth's size,
    // and fitted as a third molar it stretched the jaw's scale and squeezed the teeth
    // before it into too few numbers.
    std::array<QuadrantChain, 2> scaleChains;
    bool scaleCut = false; // a scale chain is shorter than its chain
    std::optional<double> contact; // the central incisors' contact, once the teeth are placed
    std::vector<double> contacts;  // the contacts weighed for it

    /// `atContact`, where given, is the central incisors' contact instead of the one the
    /// front teeth's mirrored ends give.
    JawNumbering(const std::vector<Piece>& pieces, bool upper, const ArchFrame& frame,
                 const CellPlane& plane, std::optional<double> atContact = std::nullopt);
    const std::array<double, 9>& widths() const { return upper ? kUpperWidthsMM : kLowerWidthsMM; }
    JawFit fit(double scale) const
    {
        auto leftFit = risingPositions(chains[0], widths(), scale);
        auto rightFit = risingPositions(chains[1], widths(), scale);
        return {{std::move(leftFit.first), std::move(rightFit.first)}, leftFit.second + rightFit.second};
    }
    /// How well the teeth fit `scale`, leaving out the stretches behind a gap wider
    /// than the jaw's first and second molars together (see scaleChains).
    double scaleFit(double scale) const
    {
        return risingPositions(scaleChains[0], widths(), scale).second +
               risingPositions(scaleChains[1], widths(), scale).second;
    }
    /// Writes the numbers of `places`; the cells it numbers go to `placed` (not those of
    /// stretches that took no place, no teeth, see risingPositions).
    void label(std::span<std::uint8_t> labels, const std::array<std::vector<ChainPlace>, 2>& places,
               std::vector<std::uint32_t>& placed) const;
};

/// One jaw's teeth numbered from the central incisors' contact that the front teeth's
/// mirrored ends give. Where that contact leaves the first tooth on each of its sides
/// holding two incisors, it is a false one: the network merged the two centrals into one
/// stretch across their true contact and let that stretch's ends stray, and the ends of
/// the front happened to mirror best about one of them, so that both quadrants' numbers
/// went one place off (a lower field whose centrals make one 8 mm stretch, its end 2.7 mm
/// off the line: the right incisors and all the left teeth one place off). It is as false
/// where the first tooth on one side holds two incisors and the first on the other holds
/// no central: in a crowded front the network merged a central and the displaced lateral
/// behind it into one stretch that grew across the midline over the other central, whose
/// remaining part the chain then took for a piece of its lateral, and that side lost its
/// central (a lower front merged 2.3 mm across the line). In an upper jaw alone in its
/// field every contact is as doubtful: the mirror line rests on the upper teeth only, and
/// where a central is missing, cut by the field's edge or displaced, the front teeth's
/// ends mirror best about an end one tooth off the centrals' contact, so that a central
/// took the other side's first number and one quadrant ran one place off (see
/// kLoneUpperReachMM). Then each contact weighed is tried, and the one whose numbering
/// fits the teeth best (their order along the arch and their widths) is taken; in the
/// upper jaw alone, only where it fits clearly better than the mirrored ends' contact.
JawNumbering numberedJaw(const std::vector<Piece>& pieces, bool upper,
                         const ArchFrame& frame, const CellPlane& plane);

/// Gives both jaws their numbers, each jaw's teeth at one scale, and the two scales
/// within kJawScaleSteps of each other: lower teeth blurred into one another, or a speck
/// far behind the arch, made one jaw's best scale run to the end of the range and
/// squeezed its teeth into too few positions, where the other jaw told the mouth's size.
/// The cells numbered go to `placed`.
void numberBothJaws(std::span<std::uint8_t> labels, const std::array<JawNumbering, 2>& jaws,
                    std::vector<std::uint32_t>& placed);

} // namespace quor::anatomy::numbering
