// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothNumbering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace quor::anatomy {
namespace {

constexpr std::size_t kSide = 256;
constexpr std::size_t kPlane = kSide * kSide;
constexpr std::size_t kMinimumCells = 40;
constexpr double kWidestToothMM = 20.0;
constexpr double kBoneGapMM = 1.5;

bool isTooth(std::uint8_t label)
{
    return label >= 11 && label <= 48 && label % 10 >= 1 && label % 10 <= 8;
}

bool isBone(std::uint8_t label)
{
    return label == 1 || label == 2 || (label >= 49 && label <= 51);
}

struct Piece {
    int fdi = 0;
    std::vector<std::uint32_t> cells;
    std::array<double, 3> centreMM{};
    bool upper = false;
    bool left = false;
    double angle = 0.0;
};

/// For every tooth cell: 2 when it belongs to an upper tooth by its column, 1 to a
/// lower one, 0 undecided. A run of tooth cells along a column that meets jaw bone
/// (within kBoneGapMM) at its upper end only is an upper tooth's (its root sits in the
/// bone above), at its lower end only a lower tooth's; a run meeting bone at both ends
/// (an upper and a lower tooth in contact) or at neither goes cell by cell to the
/// nearer bone along the column.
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
        if (!anyTooth || boneAt.empty())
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

/// The 6-connected pieces of one tooth class among the cells `allowed` flags (all
/// when empty); with `jaws`, cells of one jaw only (cells without a jaw join either).
/// Pieces of fewer than kMinimumCells cells, and with `toothSized` pieces wider across
/// the arch's plane than a tooth can be (kWidestToothMM), are left out.
std::vector<Piece> findPieces(std::span<const std::uint8_t> labels, std::span<const std::uint8_t> jaws,
                              std::span<const std::uint32_t> cells, int slices, const std::array<double, 3>& cellMM,
                              std::vector<std::uint8_t>& visited, bool toothSized)
{
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> stack;
    const auto depth = static_cast<std::size_t>(slices);
    const auto consider = [&](std::size_t start) {
        const std::uint8_t label = labels[start];
        if (!isTooth(label) || visited[start] != 0)
            return;
        Piece piece;
        piece.fdi = label;
        std::uint8_t jaw = jaws.empty() ? 0 : jaws[start];
        stack.assign(1, static_cast<std::uint32_t>(start));
        visited[start] = 1;
        while (!stack.empty()) {
            const std::size_t index = stack.back();
            stack.pop_back();
            piece.cells.push_back(static_cast<std::uint32_t>(index));
            const std::size_t x = index % kSide;
            const std::size_t y = (index / kSide) % kSide;
            const std::size_t z = index / kPlane;
            const auto visit = [&](bool inside, std::size_t neighbour) {
                if (!inside || visited[neighbour] != 0 || labels[neighbour] != label)
                    return;
                if (!jaws.empty()) {
                    if (jaw != 0 && jaws[neighbour] != 0 && jaws[neighbour] != jaw)
                        return;
                    jaw = jaw == 0 ? jaws[neighbour] : jaw;
                }
                visited[neighbour] = 1;
                stack.push_back(static_cast<std::uint32_t>(neighbour));
            };
            visit(x > 0, index - 1);
            visit(x + 1 < kSide, index + 1);
            visit(y > 0, index - kSide);
            visit(y + 1 < kSide, index + kSide);
            visit(z > 0, index - kPlane);
            visit(z + 1 < depth, index + kPlane);
        }
        if (piece.cells.size() < kMinimumCells)
            return;
        std::array<double, 3> sum{};
        std::array<std::size_t, 2> lo{kSide, kSide};
        std::array<std::size_t, 2> hi{0, 0};
        for (const std::uint32_t index : piece.cells) {
            const std::array<std::size_t, 3> c{index % kSide, (index / kSide) % kSide, index / kPlane};
            for (std::size_t axis = 0; axis < 3; ++axis)
                sum[axis] += static_cast<double>(c[axis]) + 0.5;
            for (std::size_t axis = 0; axis < 2; ++axis) {
                lo[axis] = std::min(lo[axis], c[axis]);
                hi[axis] = std::max(hi[axis], c[axis]);
            }
        }
        for (std::size_t axis = 0; axis < 2; ++axis)
            if (toothSized && static_cast<double>(hi[axis] - lo[axis] + 1) * cellMM[axis] > kWidestToothMM)
                return;
        for (std::size_t axis = 0; axis < 3; ++axis)
            piece.centreMM[axis] = sum[axis] / static_cast<double>(piece.cells.size()) * cellMM[axis];
        pieces.push_back(std::move(piece));
    };
    if (cells.empty())
        for (std::size_t start = 0; start < labels.size(); ++start)
            consider(start);
    else
        for (const std::uint32_t start : cells)
            consider(start);
    return pieces;
}

/// The jaw most of the piece's cells point to; the class's jaw when none do.
bool jawOfPiece(const Piece& piece, std::span<const std::uint8_t> jaws)
{
    std::size_t upper = 0, lower = 0;
    for (const std::uint32_t index : piece.cells) {
        upper += jaws[index] == 2 ? 1U : 0U;
        lower += jaws[index] == 1 ? 1U : 0U;
    }
    if (upper == lower)
        return piece.fdi < 30;
    return upper > lower;
}

/// Agreement of a group holding `votes` cells per tooth position (1...8) with position `number`.
double agreement(const std::array<double, 9>& votes, int number)
{
    static constexpr std::array<double, 3> weight{1.0, 0.4, 0.1};
    double score = 0.0;
    for (int t = 1; t <= 8; ++t) {
        const auto d = static_cast<std::size_t>(std::abs(t - number));
        if (d < weight.size())
            score += weight[d] * votes[static_cast<std::size_t>(t)];
    }
    return score;
}

/// Strictly rising positions (1...8) for `votes` of groups in arch order that agree best.
std::vector<int> risingPositions(const std::vector<std::array<double, 9>>& votes)
{
    const std::size_t m = votes.size();
    constexpr double none = -std::numeric_limits<double>::infinity();
    std::vector<std::array<double, 9>> best(m);
    std::vector<std::array<int, 9>> from(m);
    for (std::size_t i = 0; i < m; ++i)
        for (int n = 0; n <= 8; ++n) {
            best[i][static_cast<std::size_t>(n)] = none;
            from[i][static_cast<std::size_t>(n)] = 0;
            if (n < 1 + static_cast<int>(i) || n > 8 - static_cast<int>(m - 1 - i))
                continue;
            double previous = 0.0;
            if (i > 0) {
                previous = none;
                for (int p = 1; p < n; ++p)
                    if (best[i - 1][static_cast<std::size_t>(p)] > previous) {
                        previous = best[i - 1][static_cast<std::size_t>(p)];
                        from[i][static_cast<std::size_t>(n)] = p;
                    }
                if (previous == none)
                    continue;
            }
            best[i][static_cast<std::size_t>(n)] = previous + agreement(votes[i], n);
        }
    std::vector<int> numbers(m, 0);
    if (m == 0)
        return numbers;
    int n = 1;
    for (int k = 2; k <= 8; ++k)
        if (best[m - 1][static_cast<std::size_t>(k)] > best[m - 1][static_cast<std::size_t>(n)])
            n = k;
    for (std::size_t i = m; i-- > 0;) {
        numbers[i] = n;
        n = from[i][static_cast<std::size_t>(n)];
    }
    return numbers;
}

} // namespace

void renumberTeeth(std::span<std::uint8_t> labels, int slices, const std::array<double, 3>& cellMM)
{
    if (slices < 1 || labels.size() != kPlane * static_cast<std::size_t>(slices))
        return;
    const std::vector<std::uint8_t> jaws = cellJaws(labels, slices, cellMM[2]);
    std::vector<std::uint8_t> visited(labels.size(), 0);
    std::vector<Piece> pieces;
    // A piece whose cells point to both jaws is split by jaw: an upper and a lower
    // tooth touching across the bite make one piece when the network gives them one class.
    for (Piece& piece : findPieces(labels, {}, {}, slices, cellMM, visited, false)) {
        for (const std::uint32_t index : piece.cells)
            visited[index] = 0;
        std::vector<Piece> parts = findPieces(labels, jaws, piece.cells, slices, cellMM, visited, true);
        for (const std::uint32_t index : piece.cells)
            visited[index] = 1;
        for (Piece& part : parts) {
            part.upper = jawOfPiece(part, jaws);
            pieces.push_back(std::move(part));
        }
    }
    if (pieces.empty())
        return;

    // The arch's midline halfway between its outermost pieces; its front the most anterior piece.
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -minX;
    double frontY = minX;
    for (const Piece& piece : pieces) {
        minX = std::min(minX, piece.centreMM[0]);
        maxX = std::max(maxX, piece.centreMM[0]);
        frontY = std::min(frontY, piece.centreMM[1]);
    }
    const double midline = 0.5 * (minX + maxX);
    const double centreY = frontY + 22.0;
    for (Piece& piece : pieces) {
        const int quadrant = piece.fdi / 10;
        piece.left = quadrant == 2 || quadrant == 3;
        const double across = piece.centreMM[0] - midline;
        if (std::abs(across) > 10.0)
            piece.left = across > 0.0;
        piece.angle = std::atan2(std::abs(across), centreY - piece.centreMM[1]);
    }

    for (const bool upper : {true, false})
        for (const bool left : {true, false}) {
            std::vector<std::size_t> members;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                if (pieces[i].upper == upper && pieces[i].left == left)
                    members.push_back(i);
            std::sort(members.begin(), members.end(),
                      [&](std::size_t a, std::size_t b) { return pieces[a].angle < pieces[b].angle; });
            // Pieces stacked on one tooth (centres close across the arch's plane) vote together.
            std::vector<std::vector<std::size_t>> groups;
            for (const std::size_t i : members) {
                bool joined = false;
                for (auto& group : groups) {
                    const Piece& other = pieces[group.front()];
                    if (std::hypot(pieces[i].centreMM[0] - other.centreMM[0],
                                   pieces[i].centreMM[1] - other.centreMM[1]) < 2.5) {
                        group.push_back(i);
                        joined = true;
                        break;
                    }
                }
                if (!joined)
                    groups.push_back({i});
            }
            // More groups than places: the smallest keep their classes.
            while (groups.size() > 8) {
                const auto smallest = std::min_element(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
                    std::size_t na = 0, nb = 0;
                    for (const std::size_t i : a)
                        na += pieces[i].cells.size();
                    for (const std::size_t i : b)
                        nb += pieces[i].cells.size();
                    return na < nb;
                });
                groups.erase(smallest);
            }
            std::vector<std::array<double, 9>> votes(groups.size());
            for (std::size_t g = 0; g < groups.size(); ++g) {
                votes[g].fill(0.0);
                for (const std::size_t i : groups[g])
                    votes[g][static_cast<std::size_t>(pieces[i].fdi % 10)] += static_cast<double>(pieces[i].cells.size());
            }
            const std::vector<int> numbers = risingPositions(votes);
            const int quadrant = upper ? (left ? 2 : 1) : (left ? 3 : 4);
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const auto fdi = static_cast<std::uint8_t>(10 * quadrant + numbers[g]);
                for (const std::size_t i : groups[g])
                    for (const std::uint32_t index : pieces[i].cells)
                        labels[index] = fdi;
            }
        }
}

} // namespace quor::anatomy
