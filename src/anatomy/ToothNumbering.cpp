// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/ToothNumbering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

namespace quor::anatomy {
namespace {

constexpr std::size_t kNumberingSide = 256;
constexpr std::size_t kPlane = kNumberingSide * kNumberingSide;
constexpr std::size_t kMinimumCells = 40;
constexpr double kBoneGapMM = 1.5;
constexpr double kPlateMM = 20.0;
constexpr double kLeastJawShare = 0.2;
constexpr double kBiteTiltTangent = 0.577; // 30 degrees
constexpr int kBiteRounds = 8;
constexpr double kBiteSectorDegrees = 15.0;
constexpr double kBiteReachMM = 4.0;
constexpr double kBiteSectorGain = 0.15;
constexpr double kBiteSectorMostWrong = 0.2;
constexpr double kCrownLeastMM = 6.0;
constexpr double kCrownRatio = 2.0;
constexpr double kCrownAgree = 0.65;
constexpr double kCrownsContactDip = 0.5;
constexpr double kCrownsContactMM = 2.0;
constexpr double kDenseCrownLeastMM = 6.0;
constexpr double kDenseCrownCorrelation = 0.15;
constexpr double kDenseCrownMargin = 0.03;
constexpr int kBackToothPosition = 4; // premolars and molars

bool isTooth(std::uint8_t label)
{
    return label >= 11 && label <= 48 && label % 10 >= 1 && label % 10 <= 8;
}

bool isPulp(std::uint8_t label)
{
    return label >= 52 && label <= 83;
}

bool isBone(std::uint8_t label)
{
    return label == 1 || label == 2 || (label >= 49 && label <= 51);
}

/// Cells' centres (mm) and their places in the axial plane.
struct CellPlane {
    std::array<double, 3> cellMM{};

    std::array<double, 3> point(std::size_t index) const
    {
        return {(static_cast<double>(index % kNumberingSide) + 0.5) * cellMM[0],
                (static_cast<double>((index / kNumberingSide) % kNumberingSide) + 0.5) * cellMM[1],
                (static_cast<double>(index / kPlane) + 0.5) * cellMM[2]};
    }
    static std::array<double, 3> of(const std::array<double, 3>& p) { return {p[0], p[1], 0.0}; }
    std::array<double, 3> of(std::size_t index) const { return of(point(index)); }
};

struct Piece {
    int fdi = 0;
    std::vector<std::uint32_t> cells;
    std::array<double, 3> centreMM{};
    bool upper = false;
};

/// The slices of the field: its lowest that holds any label, and one past its highest.
struct FieldSpan {
    std::size_t floor = 0;
    std::size_t ceiling = 0;
};

FieldSpan fieldSpan(std::span<const std::uint8_t> labels, int slices)
{
    FieldSpan span{static_cast<std::size_t>(slices), 0};
    for (std::size_t z = 0; z < static_cast<std::size_t>(slices); ++z) {
        const auto slice = labels.subspan(z * kPlane, kPlane);
        if (std::any_of(slice.begin(), slice.end(), [](std::uint8_t label) { return label != 0; })) {
            span.floor = std::min(span.floor, z);
            span.ceiling = z + 1;
        }
    }
    return span;
}

/// For every tooth cell: 2 when it belongs to an upper tooth by its column, 1 to a
/// lower one, 0 undecided. A run of tooth cells along a column that meets jaw bone
/// (within kBoneGapMM) at its upper end only is an upper tooth's (its root sits in the
/// bone above), at its lower end only a lower tooth's; a run meeting bone at both ends
/// (an upper and a lower tooth in contact) or at neither goes cell by cell to the
/// nearer bone along the column.
std::vector<std::uint8_t> cellJaws(std::span<const std::uint8_t> labels, int slices, double cellZ, const FieldSpan& field)
{
    std::vector<std::uint8_t> jaws(labels.size(), 0);
    const auto depth = static_cast<std::ptrdiff_t>(slices);
    const auto gap = static_cast<std::ptrdiff_t>(std::max(1.0, std::round(kBoneGapMM / cellZ)));
    const auto fieldFloor = static_cast<std::ptrdiff_t>(field.floor);
    const auto fieldCeiling = static_cast<std::ptrdiff_t>(field.ceiling);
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
            // A run that meets no bone but the field's floor (or ceiling) goes on beyond the
            // field: the crowns of the other jaw at the edge of a one-jaw field.
            const bool floor = a <= fieldFloor + 1, ceiling = b + 1 >= fieldCeiling;
            for (std::ptrdiff_t z = a; z <= b; ++z) {
                std::uint8_t jaw = 0;
                if (above != below) {
                    jaw = above ? 2 : 1;
                } else if (!above && floor != ceiling) {
                    jaw = ceiling ? 2 : 1;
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

/// The upper and lower teeth lie on either side of the bite, a plane near the axial
/// one. The columns give each cell's jaw with many slips (bone the network missed or
/// called in the wrong place, often over whole teeth), so the jaws come from the plane
/// that parts the columns' upper cells from their lower ones, fitted again to its own
/// parting (until no cell changes) so that teeth the columns got wrong stop pulling it
/// askew. A field of one jaw, or a parting far from axial, keeps the columns' word.
/// The bite of a real head is no plane (it curves along the arch, and a head tilted
/// in a small field shows a stretch of it only), so the settled plane then gives way,
/// sector by sector about the arch, to where the columns there part the jaws clearly
/// better: see followTheColumns.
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

/// The 6-connected pieces of one tooth class among the cells `allowed` flags (all
/// when empty); with `jaws`, cells of one jaw only (cells without a jaw join either).
/// Pieces of fewer than kMinimumCells cells, and pieces wider than kPlateMM both across
/// and along the head, are left out.
std::vector<Piece> findPieces(std::span<const std::uint8_t> labels, std::span<const std::uint8_t> jaws,
                              std::span<const std::uint32_t> cells, int slices, const std::array<double, 3>& cellMM,
                              std::vector<std::uint8_t>& visited)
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
            const std::size_t x = index % kNumberingSide;
            const std::size_t y = (index / kNumberingSide) % kNumberingSide;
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
            visit(x + 1 < kNumberingSide, index + 1);
            visit(y > 0, index - kNumberingSide);
            visit(y + 1 < kNumberingSide, index + kNumberingSide);
            visit(z > 0, index - kPlane);
            visit(z + 1 < depth, index + kPlane);
        }
        if (piece.cells.size() < kMinimumCells)
            return;
        std::array<double, 3> sum{};
        std::array<std::size_t, 2> lo{kNumberingSide, kNumberingSide};
        std::array<std::size_t, 2> hi{0, 0};
        for (const std::uint32_t index : piece.cells) {
            const std::array<std::size_t, 3> c{index % kNumberingSide, (index / kNumberingSide) % kNumberingSide, index / kPlane};
            for (std::size_t axis = 0; axis < 3; ++axis)
                sum[axis] += static_cast<double>(c[axis]) + 0.5;
            for (std::size_t axis = 0; axis < 2; ++axis) {
                lo[axis] = std::min(lo[axis], c[axis]);
                hi[axis] = std::max(hi[axis], c[axis]);
            }
        }
        // Teeth in a row, even merged, are narrow across the row; a piece wide both ways
        // is a plate, no teeth.
        const auto extent = [&](std::size_t axis) { return static_cast<double>(hi[axis] - lo[axis] + 1) * cellMM[axis]; };
        if (extent(0) > kPlateMM && extent(1) > kPlateMM)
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

/// Mesio-distal crown widths (mm) of an average adult's teeth 1...8, upper and lower.
constexpr std::array<double, 9> kUpperWidthsMM{0.0, 8.5, 6.5, 7.5, 7.0, 6.5, 10.0, 9.0, 8.5};
constexpr std::array<double, 9> kLowerWidthsMM{0.0, 5.0, 5.5, 6.5, 7.0, 7.0, 11.0, 10.5, 10.0};

/// The arch's mirror line in the axial plane: points map to `across` (signed
/// distance from the line, positive towards the patient's left) and `along`
/// (posterior) by a turn of `angle` about the vertical axis.
struct ArchFrame {
    double angle = 0.0;
    double line = 0.0;

    double across(const std::array<double, 3>& p) const { return p[0] * std::cos(angle) + p[1] * std::sin(angle) - line; }
    double along(const std::array<double, 3>& p) const { return -p[0] * std::sin(angle) + p[1] * std::cos(angle); }
};

/// The turn and line about which the tooth cells of both jaws (`jaws`, each a list of
/// pieces) are most nearly mirror images, each jaw mirrored onto itself: a head may be
/// turned by 15 degrees or more in the field, and a missing molar on one side moves the
/// middle of the outermost teeth, but not the mirror line. The two arches share it, so
/// where one jaw's teeth are few or one-sided (missing incisors, the other jaw's crowns
/// at the edge of a one-jaw field) the other jaw holds the line.
ArchFrame mirrorFrame(const std::array<std::vector<const Piece*>, 2>& jaws, const CellPlane& plane)
{
    std::array<std::vector<std::array<double, 2>>, 2> points;
    std::size_t total = 0;
    for (const auto& pieces : jaws)
        for (const Piece* piece : pieces)
            total += piece->cells.size();
    const std::size_t stride = std::max<std::size_t>(1, total / 20000);
    std::size_t k = 0;
    for (std::size_t jaw = 0; jaw < 2; ++jaw)
        for (const Piece* piece : jaws[jaw])
            for (const std::uint32_t index : piece->cells)
                if (k++ % stride == 0) {
                    const auto q = plane.of(index);
                    points[jaw].push_back({q[0], q[1]});
                }
    ArchFrame best;
    if (points[0].empty() && points[1].empty())
        return best;
    double mean = 0.0;
    for (const auto& jawPoints : points)
        for (const auto& p : jawPoints)
            mean += p[0];
    best.line = mean / static_cast<double>(points[0].size() + points[1].size());
    double bestScore = -1.0;
    constexpr double kBinMM = 1.0;
    constexpr int kAlongBins = 160;
    std::array<std::vector<double>, 2> histogram;
    for (int degrees = -30; degrees <= 30; ++degrees) {
        const ArchFrame frame{static_cast<double>(degrees) * std::numbers::pi / 180.0, 0.0};
        double lo = std::numeric_limits<double>::infinity(), hi = -lo, loAlong = lo;
        for (const auto& jawPoints : points)
            for (const auto& p : jawPoints) {
                const std::array<double, 3> q{p[0], p[1], 0.0};
                lo = std::min(lo, frame.across(q));
                hi = std::max(hi, frame.across(q));
                loAlong = std::min(loAlong, frame.along(q));
            }
        const int acrossBins = static_cast<int>((hi - lo) / kBinMM) + 1;
        for (std::size_t jaw = 0; jaw < 2; ++jaw) {
            histogram[jaw].assign(static_cast<std::size_t>(acrossBins * kAlongBins), 0.0);
            for (const auto& p : points[jaw]) {
                const std::array<double, 3> q{p[0], p[1], 0.0};
                const int i = static_cast<int>((frame.across(q) - lo) / kBinMM);
                const int j = std::min(kAlongBins - 1, static_cast<int>((frame.along(q) - loAlong) / kBinMM));
                histogram[jaw][static_cast<std::size_t>(j * acrossBins + i)] += 1.0;
            }
        }
        // The line at lo + m / 2 bins maps bin i to bin m - 1 - i.
        for (int m = acrossBins / 2; m <= acrossBins + acrossBins / 2; ++m) {
            double score = 0.0;
            for (int i = std::max(0, m - acrossBins); i < std::min(acrossBins, m); ++i) {
                const int mirror = m - 1 - i;
                if (mirror <= i)
                    break;
                for (const auto& h : histogram)
                    for (int j = 0; j < kAlongBins; ++j)
                        score += std::min(h[static_cast<std::size_t>(j * acrossBins + i)],
                                          h[static_cast<std::size_t>(j * acrossBins + mirror)]);
            }
            if (score > bestScore) {
                bestScore = score;
                best.angle = frame.angle;
                best.line = lo + 0.5 * static_cast<double>(m) * kBinMM;
            }
        }
    }
    return best;
}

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

/// A tooth cell of one jaw with its place along the arch (mm from the midline,
/// positive towards the patient's left) and its class's position in a quadrant.
struct ArchCell {
    std::uint32_t index = 0;
    double s = 0.0;
    int position = 0;
};

/// Arc length along the arch for every cell. The arch's middle curve is traced around a
/// point 22 mm behind its front on the mirror line: the mean distance of the cells in
/// each 2-degree sector from that point, sectors without cells bridged, smoothed over
/// 18 degrees. A cell's place is the arc length, from the mirror line, of the curve's
/// point nearest to it, so the cheek and tongue sides of one tooth share a place.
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

/// One tooth along the arch: a stretch [from, to) of arc length (mm).
struct ArchStretch {
    double from = 0.0;
    double to = 0.0;
};

constexpr double kProfileBinMM = 0.5;
constexpr double kNarrowestToothMM = 4.0;
constexpr double kWidestToothSpanMM = 13.0;
constexpr double kContactDip = 0.7;
constexpr double kLeastArchSideMM = 8.0;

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

constexpr double kCentralReachMM = 3.0;
constexpr double kCentralsMatchMM = 1.5;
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
/// contact. So among the stretches' ends within kCentralReachMM of the line, the contact
/// is the one about which the other ends of the front are mirrored best (each end's
/// distance to the nearest mirrored end of the other side, at most
/// kCentralMismatchMM), the nearer to the line on a tie; 0 (the line) when there is no end
/// near it. The line competes as well where one stretch holds it (kLineInsideMM or more
/// from both its ends), as if the stretch ended there: the network's labels may merge the
/// central incisors into one stretch with no narrowing at their contact (one piece of one
/// class, thickest at the midline), so that the run's cut near the line fell on a slope
/// within one of them and no end lies at the contact. The two jaws' contacts lie one
/// above the other in most mouths: with the upper jaw's contact `otherContact`, the lower
/// jaw's may also lie within kCentralsMatchMM of it (a lower arch set sideways by more
/// than the reach, the upper contact off the line the same way). `weighed`, where given,
/// takes every contact weighed.
double centralContact(const std::vector<ArchStretch>& stretches, std::optional<double> otherContact,
                      std::vector<double>* weighed = nullptr)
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
        if (std::abs(centre) > kCentralReachMM &&
            !(otherContact && std::abs(centre - *otherContact) <= kCentralsMatchMM))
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

/// The teeth along the arch and where their two sides meet: the runs of the cells'
/// profile over arc length, split at the narrow contacts between neighbouring teeth (a
/// run across the mirror line is cut at its lowest point near the line), and the
/// central incisors' contact, the stretches' end about which the ends nearby lie most
/// nearly as mirror images (`midline`, see centralContact; `contact` instead, where
/// given), and the contacts that centralContact weighed.
struct ArchTeeth {
    std::vector<ArchStretch> stretches;
    double midline = 0.0;
    std::vector<double> contacts;
};

ArchTeeth toothStretches(const std::vector<ArchCell>& cells, std::optional<double> otherContact,
                         std::optional<double> contact = std::nullopt)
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
        for (std::size_t c = 0; c + 1 < cuts.size(); ++c)
            stretches.push_back({lo + cuts[c] * kProfileBinMM, lo + cuts[c + 1] * kProfileBinMM});
        k = end;
    }
    found.midline = centralContact(stretches, otherContact, &found.contacts);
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

/// One quadrant's teeth in arch order from the midline: each stretch's class votes, its
/// near and far ends' distances from the mirror line.
struct QuadrantChain {
    std::vector<std::array<double, 9>> votes;
    std::vector<double> size; // cells against the jaw's median stretch
    std::vector<double> nearMM;
    std::vector<double> farMM;
};

/// A stretch's positions: the last tooth it holds and whether it holds that tooth's
/// nearer neighbour too (two teeth the profile could not part).
struct ChainPlace {
    int position = 0;
    bool twoTeeth = false;
};

constexpr double kVoteWeight = 0.5;
constexpr double kTwoTeethCost = 1.0;
constexpr double kSplitToothCost = 1.0;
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

/// Rising positions (1...8) for the chain's stretches that fit best their class votes,
/// their widths and the empty stretches of missing teeth before them, with teeth
/// `scale` times the average widths; and that fit's score. A stretch left without a
/// position keeps its classes.
std::pair<std::vector<ChainPlace>, double> risingPositions(const QuadrantChain& chain,
                                                           const std::array<double, 9>& widths, double scale)
{
    const std::size_t m = chain.votes.size();
    constexpr double none = -std::numeric_limits<double>::infinity();
    // State (n, kind) after stretch i: n the last position given so far (0: none yet),
    // kind 0 when stretch i holds position n, 1 when it holds n - 1 and n, 2 when it is
    // no tooth (a speck the network called a tooth), 3 when it holds the far part of
    // tooth n, whose near part the stretch before holds (a tooth the profile split).
    struct State {
        double score = -std::numeric_limits<double>::infinity();
        int fromPosition = 0;
        int fromKind = 0;
        int lastTooth = -1;     // the last stretch holding a tooth on this state's path
        double widthFit = 0.0;  // the part of `score` that rates the last tooth's width
        double toothNear = 0.0; // where the last tooth begins
        double toothFar = 0.0;  // where the last tooth's place ends
    };
    constexpr std::size_t kinds = 4;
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
    const auto widthFit = [](double measured, double width) { return normalFit(measured, width, 1.0 + 0.1 * width); };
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
                for (int two = 0; two < 2; ++two) {
                    const int first = n - two;
                    if (first <= p)
                        continue;
                    const double expected = widthOf(widths, scale, first, n);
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
                                   fit - (two != 0 ? kTwoTeethCost : 0.0);
                    if (state->lastTooth < 0) {
                        const double gap = widthOf(widths, scale, 1, first - 1);
                        score += normalFit(nearEnd, gap, 1.5 + 0.15 * gap);
                    } else {
                        const double missing = widthOf(widths, scale, p + 1, first - 1);
                        score += normalFit(nearEnd - state->toothFar, missing, 1.2 + 0.15 * missing);
                    }
                    State& cell = states[i][static_cast<std::size_t>(n)][static_cast<std::size_t>(two)];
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
        places[i] = kind == 2 ? ChainPlace{} : ChainPlace{n, kind == 1};
        n = state.fromPosition;
        kind = state.fromKind;
    }
    return {places, score};
}

/// The places of one jaw's teeth on its two sides at one tooth scale, and how well they fit.
using JawFit = std::pair<std::array<std::vector<ChainPlace>, 2>, double>;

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
    bool chained = false; // false: the jaw has no teeth, or kept its classes' numbers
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
    // Stretches beyond eight on one side, the smallest, left out of the chain: a speck,
    // or a tooth of the other jaw the bite gave this one. Each keeps its class's position
    // in the quadrant of this jaw and side.
    std::array<std::vector<std::size_t>, 2> dropped;
    std::optional<double> contact; // the central incisors' contact, once the teeth are placed
    std::vector<double> contacts;  // the contacts weighed for it

    /// `atContact`, where given, is the central incisors' contact instead of the one the
    /// front teeth's mirrored ends give.
    JawNumbering(std::span<std::uint8_t> labels, const std::vector<Piece>& pieces, bool upper, const ArchFrame& frame,
                 const CellPlane& plane, std::optional<double> otherContact = std::nullopt,
                 std::optional<double> atContact = std::nullopt);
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
    void label(std::span<std::uint8_t> labels, const std::array<std::vector<ChainPlace>, 2>& places) const;
};

JawNumbering::JawNumbering(std::span<std::uint8_t> labels, const std::vector<Piece>& pieces, bool upperJaw,
                           const ArchFrame& frame, const CellPlane& plane, std::optional<double> otherContact,
                           std::optional<double> atContact)
    : upper(upperJaw)
{
    std::vector<const Piece*> members;
    for (const Piece& piece : pieces)
        if (piece.upper == upper)
            members.push_back(&piece);
    if (members.empty())
        return;
    cells = placeAlongArch(members, frame, plane);
    // Places count from the arch's middle: a field that holds no stretch of the arch on
    // both sides of it (a few teeth of one side only) keeps the classes' numbers in the
    // jaw the bone gave.
    double leftmost = 0.0, rightmost = 0.0;
    for (const ArchCell& cell : cells) {
        leftmost = std::max(leftmost, cell.s);
        rightmost = std::max(rightmost, -cell.s);
    }
    if (std::min(leftmost, rightmost) < kLeastArchSideMM) {
        for (const Piece* piece : members) {
            const int quadrant = piece->fdi / 10;
            const bool left = quadrant == 2 || quadrant == 3;
            const auto fdi = static_cast<std::uint8_t>(10 * (upper ? (left ? 2 : 1) : (left ? 3 : 4)) + piece->fdi % 10);
            for (const std::uint32_t index : piece->cells)
                labels[index] = fdi;
        }
        return;
    }
    const ArchTeeth archTeeth = toothStretches(cells, otherContact, atContact);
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
        while (order[side].size() > 8) {
            const auto smallest = std::min_element(order[side].begin(), order[side].end(), [&](std::size_t a, std::size_t b) {
                return teeth[a].last - teeth[a].first < teeth[b].last - teeth[b].first;
            });
            dropped[side].push_back(*smallest);
            order[side].erase(smallest);
        }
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

void JawNumbering::label(std::span<std::uint8_t> labels, const std::array<std::vector<ChainPlace>, 2>& places) const
{
    const std::array<double, 9>& widths = this->widths();
    for (std::size_t side = 0; side < 2; ++side) {
        const int quadrant = upper ? (side == 0 ? 2 : 1) : (side == 0 ? 3 : 4);
        for (const std::size_t t : dropped[side])
            for (std::size_t c = teeth[t].first; c < teeth[t].last; ++c)
                labels[cells[c].index] = static_cast<std::uint8_t>(10 * quadrant + cells[c].position);
        for (std::size_t g = 0; g < order[side].size(); ++g) {
            const ChainPlace place = places[side][g];
            if (place.position == 0)
                continue;
            const JawTooth& tooth = teeth[order[side][g]];
            // Two teeth in one stretch part in proportion to their average widths.
            double split = side == 0 ? tooth.stretch.to : tooth.stretch.from;
            if (place.twoTeeth) {
                const double nearShare = widths[static_cast<std::size_t>(place.position - 1)] /
                                         (widths[static_cast<std::size_t>(place.position - 1)] + widths[static_cast<std::size_t>(place.position)]);
                const double span = tooth.stretch.to - tooth.stretch.from;
                split = side == 0 ? tooth.stretch.from + nearShare * span : tooth.stretch.to - nearShare * span;
            }
            for (std::size_t c = tooth.first; c < tooth.last; ++c) {
                const bool nearer = side == 0 ? cells[c].s < split : cells[c].s >= split;
                const int position = place.twoTeeth && nearer ? place.position - 1 : place.position;
                labels[cells[c].index] = static_cast<std::uint8_t>(10 * quadrant + position);
            }
        }
    }
}

/// A tooth is wide at its crown and narrows along its roots, and its crown points to
/// the bite: an upper tooth's lies below its roots, a lower tooth's above. Where the bite
/// cuts a piece of one class (kCrownLeastMM tall or more, clear of the field's floor and
/// ceiling, which cut a tooth's shape) whose bottom third holds more than kCrownRatio
/// times the cells of its top third, or the other way round, and at least kCrownAgree of
/// its cells' columns point to the jaw that shape gives, the whole piece takes that jaw.
/// A bite that is no plane (a lower field whose front crowns rise above the plane the
/// back teeth give, a tilted upper field whose premolars reach far below the incisors)
/// cut such teeth across; an upper and a lower tooth in one piece, crowns together in
/// its middle, have no such shape.
void crownsTowardTheBite(std::vector<std::uint8_t>& jaws, const std::vector<std::uint8_t>& columns,
                         std::span<const std::uint8_t> labels, const std::array<double, 3>& cellMM,
                         const FieldSpan& field, std::span<const Piece> pieces)
{
    for (const Piece& piece : pieces) {
        std::size_t upper = 0, lower = 0, bottom = labels.size(), top = 0;
        for (const std::uint32_t index : piece.cells) {
            (jaws[index] == 2 ? upper : lower) += 1;
            bottom = std::min<std::size_t>(bottom, index / kPlane);
            top = std::max<std::size_t>(top, index / kPlane);
        }
        if (upper == 0 || lower == 0 || bottom <= field.floor + 1 || top + 2 >= field.ceiling)
            continue;
        const double height = static_cast<double>(top + 1 - bottom);
        if (height * cellMM[2] < kCrownLeastMM)
            continue;
        double low = 0.0, high = 0.0;
        for (const std::uint32_t index : piece.cells) {
            const double t = (static_cast<double>(index / kPlane - bottom) + 0.5) / height;
            low += t < 1.0 / 3.0 ? 1.0 : 0.0;
            high += t > 2.0 / 3.0 ? 1.0 : 0.0;
        }
        const std::uint8_t jaw = low > kCrownRatio * high ? 2 : (high > kCrownRatio * low ? 1 : 0);
        if (jaw == 0)
            continue;
        std::size_t with = 0, decided = 0;
        for (const std::uint32_t index : piece.cells)
            if (columns[index] != 0) {
                ++decided;
                with += columns[index] == jaw ? 1U : 0U;
            }
        if (decided == 0 || static_cast<double>(with) < kCrownAgree * static_cast<double>(decided))
            continue;
        for (const std::uint32_t index : piece.cells)
            jaws[index] = jaw;
    }
}

/// Enamel, the densest tissue of a tooth, caps its crown, and the crown points to the
/// bite: a tooth's cells grow denser towards its crown and thin to dentin along its
/// roots. So a piece of one class at least kDenseCrownLeastMM tall whose density rises
/// steadily towards one end (the correlation of its cells' density with their height
/// at least kDenseCrownCorrelation, either way) and whose slices are densest, on
/// average, in that end's third (denser than the middle third, and by kDenseCrownMargin
/// than the other end's) is one tooth with its crown there: crown on top a lower tooth, crown
/// below an upper one, and the whole piece takes that jaw. It holds where the labels'
/// cues fail: a bite that is no plane cutting a tooth of a tilted one-jaw field, or a
/// whole tooth on the wrong side where the network missed its bone. An upper and a
/// lower tooth in one piece show two crowns facing each other: a slice (with
/// kCrownsContactMM of the piece on either side) below which the density rises towards
/// it and above which it falls, each part at least as steeply as the whole piece
/// rises. Back teeth meet cusp on cusp, so where such a piece is of a premolar's or
/// molar's class and the bite cut it elsewhere (a bite at the back of the arch several
/// millimetres off the plane, further than it bends), it parts at that slice, the
/// strongest such turn of its density: below it the lower tooth, above the upper one
/// (the contact rule may still part it at a narrowing nearby). Front teeth overlap side
/// by side in the bite and are left to it. An implant's fixture, dense all
/// along, shows no rise; a metal crown is densest where the crown is. `density` holds
/// the network's input at every cell (HU scaled to 0...1, as the network sees it);
/// `sure` flags the cells of the pieces whose jaw their density gave.
void crownsByDensity(std::vector<std::uint8_t>& jaws, std::vector<std::uint8_t>& sure,
                     std::span<const std::uint8_t> labels, std::span<const float> density,
                     const std::array<double, 3>& cellMM, std::span<const Piece> pieces)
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
            for (const std::uint32_t index : piece.cells)
                sure[index] = 1;
            continue;
        }
        std::uint8_t jaw = 0;
        if (correlation >= kDenseCrownCorrelation && high > middle && high > low + kDenseCrownMargin)
            jaw = 1;
        else if (correlation <= -kDenseCrownCorrelation && low > middle && low > high + kDenseCrownMargin)
            jaw = 2;
        if (jaw == 0)
            continue;
        for (const std::uint32_t index : piece.cells) {
            jaws[index] = jaw;
            sure[index] = 1;
        }
    }
}

/// Back teeth meet cusp on cusp, and the network often labels an upper and a lower
/// back tooth as two pieces, one over the other in the same columns, each too short
/// (crowns only, coarse slices) to show by its own density where its crown is, and the
/// bite may pass below or above both where the network put bone of the wrong jaw
/// around them. Together they show it: below the contact the density rises towards it
/// (the lower crown's enamel), above it it falls away from it (the upper crown's). So
/// where a piece of a premolar's or molar's class lies over another in shared columns,
/// parted in most of them by a gap of at most kCrownsContactMM that holds no tooth
/// cell and no pulp (a tooth's crown and root pieces touch, or are joined by its pulp
/// or by scraps of other classes), in columns covering at least kCrownsContactMM
/// squared, with kCrownsContactMM of each piece on its side of the contact, and the
/// cells of both in those columns, by their height over the column's contact, rise
/// below it and fall above it, each at least as steeply as the two pieces together rise
/// (the test of two crowns in one piece, see crownsByDensity), the piece above is the
/// upper tooth and the piece below the lower one. Cells whose jaw their own piece's
/// density gave (`sure`) keep it, and a pair such a piece contradicts is left alone;
/// pairs sharing more columns go first, and a piece placed by one pair is not moved by
/// another.
void crownsFacingAcrossPieces(std::vector<std::uint8_t>& jaws, std::span<const std::uint8_t> sure,
                              std::span<const std::uint8_t> labels, std::span<const float> density,
                              const std::array<double, 3>& cellMM, std::span<const Piece> pieces)
{
    struct StackedCell {
        std::uint32_t column = 0;
        std::uint32_t z = 0;
        std::uint32_t piece = 0;
    };
    std::vector<StackedCell> stack;
    for (std::size_t p = 0; p < pieces.size(); ++p)
        if (pieces[p].fdi % 10 >= kBackToothPosition)
            for (const std::uint32_t index : pieces[p].cells)
                stack.push_back({static_cast<std::uint32_t>(index % kPlane), static_cast<std::uint32_t>(index / kPlane),
                                 static_cast<std::uint32_t>(p)});
    std::sort(stack.begin(), stack.end(), [](const StackedCell& a, const StackedCell& b) {
        return std::tie(a.column, a.z) < std::tie(b.column, b.z);
    });
    const auto gapSlices = static_cast<std::uint32_t>(std::floor(kCrownsContactMM / cellMM[2] + 1e-9));
    // Per pair of pieces, the lower one's and the upper one's: the columns where the
    // upper lies next over the lower across a clear gap, with the contact's height there
    // (in slices), and how many columns join them without one.
    struct StackedPair {
        std::uint32_t lower = 0;
        std::uint32_t upper = 0;
        std::vector<std::pair<std::uint32_t, double>> contacts;
        std::size_t joined = 0;
    };
    std::vector<StackedPair> pairs;
    for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
        const StackedCell& below = stack[i];
        const StackedCell& above = stack[i + 1];
        if (below.column != above.column || below.piece == above.piece || above.z - below.z - 1 > gapSlices)
            continue;
        bool clear = above.z > below.z + 1;
        for (std::uint32_t z = below.z + 1; z < above.z && clear; ++z) {
            const std::uint8_t label = labels[below.column + static_cast<std::size_t>(z) * kPlane];
            clear = !isTooth(label) && !isPulp(label);
        }
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const StackedPair& pair) {
            return pair.lower == below.piece && pair.upper == above.piece;
        });
        if (it == pairs.end())
            it = pairs.insert(pairs.end(), StackedPair{below.piece, above.piece, {}, 0});
        if (clear)
            it->contacts.emplace_back(below.column,
                                      0.5 * (static_cast<double>(below.z) + static_cast<double>(above.z)));
        else
            ++it->joined;
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const StackedPair& a, const StackedPair& b) { return a.contacts.size() > b.contacts.size(); });
    const double least = kCrownsContactMM / cellMM[2];
    const double leastColumns = kCrownsContactMM * kCrownsContactMM / (cellMM[0] * cellMM[1]);
    std::vector<std::uint8_t> placed(pieces.size(), 0);
    std::vector<double> contactOf(kPlane, std::numeric_limits<double>::quiet_NaN());
    // Least-squares slope of density over height.
    struct SlopeSums {
        double n = 0.0, h = 0.0, hh = 0.0, d = 0.0, hd = 0.0, reach = 0.0;
        void add(double height, double value)
        {
            n += 1.0;
            h += height;
            hh += height * height;
            d += value;
            hd += height * value;
            reach = std::max(reach, std::abs(height));
        }
        double slope() const
        {
            const double var = n > 0.0 ? hh - h * h / n : 0.0;
            return var > 0.0 ? (hd - h * d / n) / var : 0.0;
        }
    };
    for (const StackedPair& pair : pairs) {
        const auto columns = static_cast<double>(pair.contacts.size());
        if (placed[pair.lower] != 0 || placed[pair.upper] != 0 || columns <= static_cast<double>(pair.joined) ||
            columns < leastColumns)
            continue;
        for (const auto& [column, z] : pair.contacts)
            contactOf[column] = z;
        SlopeSums under, over, both;
        for (const std::uint32_t p : {pair.lower, pair.upper})
            for (const std::uint32_t index : pieces[p].cells) {
                const double contact = contactOf[index % kPlane];
                if (std::isnan(contact))
                    continue;
                const double height = static_cast<double>(index / kPlane) - contact;
                const auto value = static_cast<double>(density[index]);
                (p == pair.lower ? under : over).add(height, value);
                both.add(height, value);
            }
        for (const auto& [column, z] : pair.contacts)
            contactOf[column] = std::numeric_limits<double>::quiet_NaN();
        const double rising = std::abs(both.slope());
        if (under.reach < least || over.reach < least || under.slope() <= 0.0 || over.slope() >= 0.0 ||
            under.slope() < rising || over.slope() > -rising)
            continue;
        const auto sureJaw = [&](std::uint32_t p) -> std::uint8_t {
            const std::uint32_t first = pieces[p].cells.front();
            return sure[first] != 0 ? jaws[first] : std::uint8_t{0};
        };
        if (sureJaw(pair.lower) == 2 || sureJaw(pair.upper) == 1)
            continue;
        for (const std::uint32_t index : pieces[pair.lower].cells)
            jaws[index] = sure[index] != 0 ? jaws[index] : std::uint8_t{1};
        for (const std::uint32_t index : pieces[pair.upper].cells)
            jaws[index] = sure[index] != 0 ? jaws[index] : std::uint8_t{2};
        placed[pair.lower] = placed[pair.upper] = 1;
    }
}

/// An upper and a lower tooth whose crowns meet in the bite may make one piece of one
/// class; where the bite there lies a few millimetres off the plane, it cut the piece
/// through a crown instead of at the contact. Such a piece is wide in its two crowns and
/// narrow where they touch: its cells per slice dip between two bulges, where a tooth
/// alone narrows from its crown along its roots. Where the bite cuts a piece (at least
/// kCrownsContactMM of it on either side) and the piece's count per slice falls, at a
/// slice with kCrownsContactMM of the piece on either side and within kBiteReachMM of
/// where the bite cuts it, to kCrownsContactDip or less of the largest count on each
/// side, its cells below that slice are the lower tooth's and those above the upper
/// one's; the slice itself goes with the side that narrows towards it.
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

constexpr double kLeastToothScale = 0.75;
constexpr double kScaleStep = 0.025;
constexpr int kScaleSteps = 21; // 0.75 ... 1.25
// The upper and lower teeth of one mouth match in size (the widths above keep their
// ratio): the two jaws' scales may differ by at most this many steps (5 %).
constexpr int kJawScaleSteps = 2;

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

/// Gives both jaws their numbers, each jaw's teeth at one scale, and the two scales
/// within kJawScaleSteps of each other: lower teeth blurred into one another, or a speck
/// far behind the arch, made one jaw's best scale run to the end of the range and
/// squeezed its teeth into too few positions, where the other jaw told the mouth's size.
void numberBothJaws(std::span<std::uint8_t> labels, const std::array<JawNumbering, 2>& jaws)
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
            jaws[jaw].label(labels, fits[jaw][static_cast<std::size_t>(pick[jaw])].first);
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
            return place.twoTeeth && place.position == 2;
    return false;
}

/// One jaw's teeth numbered from the central incisors' contact that the front teeth's
/// mirrored ends give. Where that contact leaves the first tooth on each of its sides
/// holding two incisors, it is a false one: the network merged the two centrals into one
/// stretch across their true contact and let that stretch's ends stray, and the ends of
/// the front happened to mirror best about one of them, so that both quadrants' numbers
/// went one place off (a lower field whose centrals make one 8 mm stretch, its end 2.7 mm
/// off the line: the right incisors and all the left teeth one place off). Then each
/// contact weighed is tried, and the one whose numbering fits the teeth best is taken.
JawNumbering numberedJaw(std::span<std::uint8_t> labels, const std::vector<Piece>& pieces, bool upper,
                         const ArchFrame& frame, const CellPlane& plane, std::optional<double> otherContact)
{
    JawNumbering jaw(labels, pieces, upper, frame, plane, otherContact);
    if (!jaw.chained || !jaw.contact)
        return jaw;
    JawFit fit = bestJawFit(jaw);
    if (!frontHoldsTwoIncisors(fit.first[0]) || !frontHoldsTwoIncisors(fit.first[1]))
        return jaw;
    const double mirrored = *jaw.contact;
    const std::vector<double> contacts = jaw.contacts;
    for (const double contact : contacts) {
        if (std::abs(contact - mirrored) < 1e-9)
            continue;
        JawNumbering other(labels, pieces, upper, frame, plane, otherContact, contact);
        JawFit otherFit = bestJawFit(other);
        if (otherFit.second > fit.second) {
            fit = std::move(otherFit);
            jaw = std::move(other);
        }
    }
    return jaw;
}

} // namespace

void renumberTeeth(std::span<std::uint8_t> labels, int slices, const std::array<double, 3>& cellMM,
                   std::span<const float> density)
{
    if (slices < 1 || labels.size() != kPlane * static_cast<std::size_t>(slices))
        return;
    const FieldSpan field = fieldSpan(labels, slices);
    std::vector<std::uint8_t> jaws = cellJaws(labels, slices, cellMM[2], field);
    const std::vector<std::uint8_t> columns = jaws;
    const bool parted = jawsFromTheBite(jaws, labels, cellMM);
    std::vector<std::uint8_t> visited(labels.size(), 0);
    // The pieces of one class each, found once: the rules below change jaws, not labels.
    const std::vector<Piece> classPieces = findPieces(labels, {}, {}, slices, cellMM, visited);
    std::fill(visited.begin(), visited.end(), std::uint8_t{0});
    crownsTowardTheBite(jaws, columns, labels, cellMM, field, classPieces);
    if (density.size() == labels.size()) {
        std::vector<std::uint8_t> sure(labels.size(), 0);
        crownsByDensity(jaws, sure, labels, density, cellMM, classPieces);
        crownsFacingAcrossPieces(jaws, sure, labels, density, cellMM, classPieces);
    }
    if (parted)
        partAtTheContact(jaws, labels, cellMM, classPieces);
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
    JawNumbering upperTeeth = numberedJaw(labels, pieces, true, frame, plane, std::nullopt);
    const std::optional<double> upperContact = upperTeeth.contact;
    const std::array<JawNumbering, 2> jawTeeth{std::move(upperTeeth),
                                               numberedJaw(labels, pieces, false, frame, plane, upperContact)};
    numberBothJaws(labels, jawTeeth);
}

} // namespace quor::anatomy
