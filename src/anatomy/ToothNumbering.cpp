// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothNumbering.h"

#include "anatomy/numbering/ArchFrame.h"
#include "anatomy/numbering/BiteJaws.h"
#include "anatomy/numbering/CrownRules.h"
#include "anatomy/numbering/FarSpecks.h"
#include "anatomy/numbering/JawNumbering.h"
#include "anatomy/numbering/NumberingGrid.h"
#include "anatomy/numbering/OneJawField.h"
#include "anatomy/numbering/RootlessCrowns.h"
#include "anatomy/numbering/ToothPieces.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace quor::anatomy {

// The stages, in order (each in its own file under numbering/): every tooth cell's jaw from
// its column and the bite (BiteJaws), then from where its piece's crown points by its
// density (CrownRules), and in a field of one jaw's bone from that bone alone (OneJawField); the
// pieces split by jaw (ToothPieces); the arch's mirror line (ArchFrame); each jaw's teeth
// along its arch (ArchStretches, QuadrantChain), numbered at one tooth scale that both
// jaws share (JawNumbering); the crown tops the bite cut off a back tooth given that
// tooth's number (RootlessCrowns); tooth labels far from every numbered tooth cleared
// (FarSpecks).
void renumberTeeth(std::span<std::uint8_t> labels, int slices, const std::array<double, 3>& cellMM,
                   std::span<const float> density)
{
    using namespace numbering;
    if (slices < 1 || labels.size() != kPlane * static_cast<std::size_t>(slices))
        return;
    std::vector<std::uint8_t> jaws = cellJaws(labels, slices, cellMM[2]);
    const std::vector<std::uint8_t> columns = jaws;
    const bool parted = jawsFromTheBite(jaws, labels, cellMM);
    std::vector<std::uint8_t> visited(labels.size(), 0);
    // The pieces of one class each, found once: the rules below change jaws, not labels.
    const std::vector<Piece> classPieces = findPieces(labels, {}, {}, slices, cellMM, visited);
    std::fill(visited.begin(), visited.end(), std::uint8_t{0});
    if (density.size() == labels.size()) {
        crownsByDensity(jaws, labels, density, cellMM, classPieces, columns);
    }
    if (parted)
        partAtTheContact(jaws, labels, cellMM, classPieces);
    // A field of one jaw gave every tooth touching its bone that jaw: no crown lies across a bite there.
    std::vector<std::uint8_t> crownTops;
    if (!oneJawTeeth(jaws, labels, slices, cellMM[2]))
        crownTops = crownTopsOnTheirTeeth(jaws, labels, slices, cellMM[2]);
    std::vector<Piece> pieces;
    // A piece whose cells point to both jaws is split by jaw: an upper and a lower
    // tooth touching across the bite make one piece when the network gives them one class.
    for (Piece& piece : findPieces(labels, {}, {}, slices, cellMM, visited)) {
        for (const std::uint32_t index : piece.cells)
            visited[index] = 0;
        std::vector<Piece> parts = findPieces(labels, jaws, piece.cells, slices, cellMM, visited);
        for (const std::uint32_t index : piece.cells)
            visited[index] = 1;
        for (Piece& part : parts) {
            part.upper = jawOfPiece(part, jaws);
            pieces.push_back(std::move(part));
        }
    }
    const CellPlane plane{cellMM};
    std::array<std::vector<const Piece*>, 2> jawPieces;
    for (const Piece& piece : pieces)
        jawPieces[piece.upper ? 0 : 1].push_back(&piece);
    const ArchFrame frame = mirrorFrame(jawPieces, plane);
    const std::array<JawNumbering, 2> jawTeeth{numberedJaw(pieces, true, frame, plane),
                                               numberedJaw(pieces, false, frame, plane)};
    std::vector<std::uint32_t> placed;
    numberBothJaws(labels, jawTeeth, placed);
    numberCrownTops(labels, crownTops, slices, placed);
    // The teeth are what took a place in the arch; tooth labels far from all of them are
    // specks.
    std::vector<std::uint8_t> teeth(labels.size(), 0);
    for (const std::uint32_t index : placed)
        teeth[index] = 1;
    clearFarSpecks(labels, teeth, slices, cellMM);
}

} // namespace quor::anatomy
