// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/RootlessCrowns.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace quor::anatomy::numbering {
namespace {

// Finds low masses of one jaw's tooth cells that continue, straight up or down, a tall mass of the
// other jaw, and later gives them that tooth's number. The work runs in two passes over one grid:
// crownTopsOnTheirTeeth reads labels and jaws and returns a flag per cell, and numberCrownTops
// reads those flags once the labels hold the final numbers. Both passes address a cell by the same
// flat index, slice after slice, so the flags must stay aligned with the labels. Connected cells
// are gathered with an explicit stack and marked when pushed, so that no cell enters it twice.
constexpr std::uint32_t kNoMass = std::numeric_limits<std::uint32_t>::max();
constexpr int kFirstBackTooth = 4; // premolars and molars meet cusp on cusp
constexpr std::array<int, 2> kAcrossTheBite{-1, 1}; // the slices under and over a cell

/// One jaw's connected tooth cells and the slices they span.
struct ToothMass {
    std::uint8_t jaw = 0;
    std::vector<std::uint32_t> cells;
    // Both ends are inclusive. `bottom` starts at the largest value so that the first cell's slice
    // replaces it.
    std::size_t bottom = std::numeric_limits<std::size_t>::max(), top = 0;
};

/// The 6-connected masses of tooth cells (any tooth class) of one jaw each; `massOf`
/// names every tooth cell's mass.
std::vector<ToothMass> toothMasses(const std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> labels,
                                   std::size_t depth, std::vector<std::uint32_t>& massOf)
{
    std::vector<ToothMass> masses;
    // kNoMass serves as the "not visited" mark during the flood and stays on cells that are no
    // tooth.
    massOf.assign(labels.size(), kNoMass);
    std::vector<std::uint32_t> stack;
    for (std::size_t start = 0; start < labels.size(); ++start) {
        if (!isTooth(labels[start]) || massOf[start] != kNoMass)
            continue;
        const auto id = static_cast<std::uint32_t>(masses.size());
        // The reference holds through the flood because `masses` grows only when the next start
        // cell is taken.
        ToothMass& mass = masses.emplace_back();
        mass.jaw = jaws[start];
        stack.assign(1, static_cast<std::uint32_t>(start));
        massOf[start] = id;
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            mass.cells.push_back(index);
            mass.bottom = std::min<std::size_t>(mass.bottom, index / kPlane);
            mass.top = std::max<std::size_t>(mass.top, index / kPlane);
            forFaceNeighbours(index, depth, [&](std::size_t neighbour) {
                // Jaws are compared but labels are not, so one mass may run through several
                // touching teeth.
                if (massOf[neighbour] == kNoMass && isTooth(labels[neighbour]) && jaws[neighbour] == mass.jaw) {
                    massOf[neighbour] = id;
                    stack.push_back(static_cast<std::uint32_t>(neighbour));
                }
            });
        }
    }
    return masses;
}

} // namespace

std::vector<std::uint8_t> crownTopsOnTheirTeeth(const std::vector<std::uint8_t>& jaws,
                                                std::span<const std::uint8_t> labels, int slices, double cellZ)
{
    std::vector<std::uint8_t> tops(labels.size(), 0);
    // Written as !(cellZ > 0.0) so that a NaN is turned away too. Bad input gives all-zero flags
    // of the labels' size.
    if (slices < 1 || !(cellZ > 0.0) || labels.size() != kPlane * static_cast<std::size_t>(slices))
        return tops;
    const auto depth = static_cast<std::size_t>(slices);
    std::vector<std::uint32_t> massOf;
    const std::vector<ToothMass> masses = toothMasses(jaws, labels, depth, massOf);
    const auto tall = [&](const ToothMass& mass) {
        // Slices 5 to 7 count as 3: at 0.8 mm each they make 2.4 mm, a low mass, and at 1.0 mm
        // exactly 3.0 mm, which is already tall.
        return static_cast<double>(mass.top + 1 - mass.bottom) * cellZ >= kRootedMassMM;
    };
    for (const ToothMass& mass : masses) {
        if (tall(mass) || (mass.jaw != 1 && mass.jaw != 2))
            continue;
        const bool sitsOnATooth = std::any_of(mass.cells.begin(), mass.cells.end(), [&](std::uint32_t index) {
            return std::any_of(kAcrossTheBite.begin(), kAcrossTheBite.end(), [&](int step) {
                const std::size_t z = index / kPlane;
                // The grid's ends are tested before the neighbour's index is formed, as index -
                // kPlane in slice 0 would wrap round.
                if ((step > 0 && z + 1 >= depth) || (step < 0 && z == 0))
                    return false;
                const std::size_t neighbour = step > 0 ? index + kPlane : index - kPlane;
                const std::uint32_t other = massOf[neighbour];
                // The kNoMass test must come first, since `other` indexes `masses` after it. The
                // last digit of the label is the tooth's place in its quadrant: 34 gives 4 and
                // passes, 33 gives 3 and does not.
                return other != kNoMass && labels[neighbour] == labels[index] && labels[index] % 10 >= kFirstBackTooth &&
                       masses[other].jaw != mass.jaw &&
                       (masses[other].jaw == 1 || masses[other].jaw == 2) && tall(masses[other]);
            });
        });
        // One cell that meets the tall mass is enough to flag the whole low mass.
        if (sitsOnATooth)
            for (const std::uint32_t index : mass.cells)
                tops[index] = 1;
    }
    return tops;
}

void numberCrownTops(std::span<std::uint8_t> labels, std::span<const std::uint8_t> tops, int slices,
                     std::vector<std::uint32_t>& placed)
{
    if (slices < 1 || tops.size() != labels.size())
        return;
    const auto depth = static_cast<std::size_t>(slices);
    std::vector<std::uint8_t> seen(labels.size(), 0);
    std::vector<std::uint32_t> cells, stack;
    for (std::size_t start = 0; start < labels.size(); ++start) {
        if (tops[start] == 0 || seen[start] != 0)
            continue;
        // One crown top at a time: its cells, and the numbers of the tooth under or over it.
        cells.clear();
        // The label itself is the index, so the labels counted here must not exceed 48.
        std::array<std::size_t, 49> votes{};
        stack.assign(1, static_cast<std::uint32_t>(start));
        seen[start] = 1;
        while (!stack.empty()) {
            const std::uint32_t index = stack.back();
            stack.pop_back();
            cells.push_back(index);
            forFaceNeighbours(index, depth, [&](std::size_t neighbour) {
                if (tops[neighbour] != 0) {
                    if (seen[neighbour] == 0) {
                        seen[neighbour] = 1;
                        stack.push_back(static_cast<std::uint32_t>(neighbour));
                    }
                } else if (isTooth(labels[neighbour]) && neighbour / kPlane != index / kPlane) {
                    // Cells beside the top in its own slice have no vote. A cell votes once for
                    // each flagged cell it touches from above or below.
                    ++votes[labels[neighbour]];
                }
            });
        }
        // On a tie max_element returns the first, so 36 and 37 with five votes each give 36.
        const auto most = std::max_element(votes.begin(), votes.end());
        // With no numbered tooth under or over it, the top keeps its label and is not added to
        // `placed`.
        if (*most == 0)
            continue;
        const auto number = static_cast<std::uint8_t>(most - votes.begin());
        for (const std::uint32_t index : cells) {
            // Flagged cells never vote, so writing here does not sway the tops still to come.
            labels[index] = number;
            placed.push_back(index);
        }
    }
}

} // namespace quor::anatomy::numbering
