// SPDX-License-Identifier: LicenseRef-Quor
// Rising tooth positions along one quadrant that fit the teeth's widths, gaps and classes.
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace quor::anatomy::numbering {

/// One quadrant's teeth in arch order from the midline: each stretch's class votes, its
/// near and far ends' distances from the mirror line.
struct QuadrantChain {
    std::vector<std::array<double, 9>> votes;
    std::vector<double> size; // cells against the jaw's median stretch
    std::vector<double> nearMM;
    std::vector<double> farMM;
};

/// A stretch's positions: the last tooth it holds and how many teeth it holds, that
/// tooth and its nearer neighbours (teeth the profile could not part).
struct ChainPlace {
    int position = 0;
    int teeth = 1;
};

/// Rising positions (1...8) for the chain's stretches that fit best their class votes,
/// their widths and the empty stretches of missing teeth before them, with teeth
/// `scale` times the average widths; and that fit's score. A stretch left without a
/// position keeps its classes.
std::pair<std::vector<ChainPlace>, double> risingPositions(const QuadrantChain& chain,
                                                           const std::array<double, 9>& widths, double scale);

} // namespace quor::anatomy::numbering
