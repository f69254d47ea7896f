// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/CanalCenterline.h"

#include "volume/Volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <queue>

namespace quor::planning::canal_centerline {

using anatomy::SegmentationResult;
using core::Vec3;
namespace grid_ns = segmentation_grid;

namespace {

// Turns the cells a segmentation labels with one class into an evenly spaced centreline in
// millimetres. The cells are split into connected components, each is reduced to a path that
// favours its deep cells, and the pieces are joined onto the line of the largest, then smoothed
// and resampled. Within a component, a cell's position in the component's list is its node number,
// shared by the points, neighbours, depths, costs and path trees, so that order must not change
// midway.
constexpr std::size_t kKeptComponentCells = 100;
constexpr double kJoinReachMM = 12.0;
constexpr int kEndDirectionReach = 11;
constexpr int kSmoothingHalfWidth = 3;
constexpr double kStepMM = 5.0;
constexpr double kMinimumLengthMM = 20.0;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct GridCell {
    int x, y, z;
};

// Inverts index = x + side * y + kCellsPerSlice * z, the layout that the neighbour steps in
// `components` rely on too.
GridCell gridCell(std::size_t index)
{
    const auto side = static_cast<std::size_t>(grid_ns::kSide);
    return {static_cast<int>(index % side), static_cast<int>((index / side) % side),
            static_cast<int>(index / grid_ns::kCellsPerSlice)};
}

/// 6-connected components of the cells holding `code`, each listed from its lowest
/// index in the order cells leave a last-in, first-out work list.
std::vector<std::vector<std::size_t>> components(const SegmentationResult& segmentation, int code, int slices)
{
    const std::vector<std::uint8_t>& classes = segmentation.classes;
    std::vector<bool> marked(classes.size(), false);
    std::vector<std::vector<std::size_t>> result;
    const auto side = static_cast<std::size_t>(grid_ns::kSide);
    for (std::size_t seed = 0; seed < classes.size(); ++seed) {
        if (marked[seed] || classes[seed] != code)
            continue;
        std::vector<std::size_t> component;
        std::vector<std::size_t> work{seed};
        // Cells are marked when they are put on the work list, not when they leave it, so none is
        // listed twice.
        marked[seed] = true;
        const auto put = [&](std::size_t cell) {
            if (!marked[cell] && classes[cell] == code) {
                marked[cell] = true;
                work.push_back(cell);
            }
        };
        while (!work.empty()) {
            const std::size_t cell = work.back();
            work.pop_back();
            component.push_back(cell);
            const GridCell g = gridCell(cell);
            // The border tests keep an index step from wrapping: without this one, cell - 1 at x =
            // 0 would be the last cell of the previous row. In z the bound is `slices`, which
            // therefore has to agree with the size of `classes`.
            if (g.x > 0)
                put(cell - 1);
            if (g.x + 1 < grid_ns::kSide)
                put(cell + 1);
            if (g.y > 0)
                put(cell - side);
            if (g.y + 1 < grid_ns::kSide)
                put(cell + side);
            if (g.z > 0)
                put(cell - grid_ns::kCellsPerSlice);
            if (g.z + 1 < slices)
                put(cell + grid_ns::kCellsPerSlice);
        }
        result.push_back(std::move(component));
    }
    return result;
}

/// The component's cells in a dense box grown by one cell, for neighbour lookups.
class DenseBox {
public:
    // Needs at least one cell, because the bounds start at the extremes of int and are then used
    // in arithmetic.
    explicit DenseBox(std::span<const std::size_t> cells)
    {
        m_min = {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
        GridCell max{std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), std::numeric_limits<int>::min()};
        for (const std::size_t cell : cells) {
            const GridCell g = gridCell(cell);
            m_min = {std::min(m_min.x, g.x), std::min(m_min.y, g.y), std::min(m_min.z, g.z)};
            max = {std::max(max.x, g.x), std::max(max.y, g.y), std::max(max.z, g.z)};
        }
        // The margin of one cell on every side lets `neighbours` look up all 26 positions around a
        // component cell without a bounds test. Cells with x from 4 to 6 give a minimum of 3 and a
        // size of 6 - 3 + 2 = 5, covering 3 to 7.
        m_min = {m_min.x - 1, m_min.y - 1, m_min.z - 1};
        m_size = {max.x - m_min.x + 2, max.y - m_min.y + 2, max.z - m_min.z + 2};
        m_slots.assign(static_cast<std::size_t>(m_size.x) * static_cast<std::size_t>(m_size.y) *
                           static_cast<std::size_t>(m_size.z),
                       -1);
        for (std::size_t i = 0; i < cells.size(); ++i)
            m_slots[slot(gridCell(cells[i]))] = static_cast<int>(i);
    }

    /// Component positions of the cells among the 26 around `g`, dz, dy, dx from -1 to 1.
    void neighbours(const GridCell& g, std::vector<int>& out) const
    {
        out.clear();
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0 && dz == 0)
                        continue;
                    // Diagonal contact counts here, although components are split by faces only. A
                    // cell of the same class that belongs to another component still reads -1,
                    // since only this component's cells were entered.
                    const int position = m_slots[slot({g.x + dx, g.y + dy, g.z + dz})];
                    if (position >= 0)
                        out.push_back(position);
                }
    }

private:
    std::size_t slot(const GridCell& g) const
    {
        return static_cast<std::size_t>(g.x - m_min.x) +
               static_cast<std::size_t>(m_size.x) *
                   (static_cast<std::size_t>(g.y - m_min.y) +
                    static_cast<std::size_t>(m_size.y) * static_cast<std::size_t>(g.z - m_min.z));
    }

    GridCell m_min{};
    GridCell m_size{};
    std::vector<int> m_slots;
};

// Unreached nodes keep an infinite distance and predecessor -1. The source has predecessor -1 as
// well, which ends a walk back along the path.
struct PathTree {
    std::vector<double> distance;
    std::vector<int> predecessor;
};

// Dijkstra's algorithm over the component graph. costs[c][k] belongs to the step from c to
// neighbours[c][k], so both lists must run in parallel, and the costs must not be negative.
PathTree shortestPaths(int source, const std::vector<std::vector<int>>& neighbours,
                       const std::vector<std::vector<double>>& costs)
{
    PathTree tree{std::vector<double>(neighbours.size(), kInfinity), std::vector<int>(neighbours.size(), -1)};
    using Entry = std::pair<double, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    tree.distance[static_cast<std::size_t>(source)] = 0.0;
    heap.emplace(0.0, source);
    while (!heap.empty()) {
        const auto [distance, cell] = heap.top();
        heap.pop();
        const auto c = static_cast<std::size_t>(cell);
        // An improved node is pushed again instead of being updated in the heap; its older, dearer
        // entries are skipped here.
        if (distance > tree.distance[c])
            continue;
        for (std::size_t k = 0; k < neighbours[c].size(); ++k) {
            const auto next = static_cast<std::size_t>(neighbours[c][k]);
            const double candidate = distance + costs[c][k];
            if (candidate < tree.distance[next]) {
                tree.distance[next] = candidate;
                tree.predecessor[next] = cell;
                heap.emplace(candidate, static_cast<int>(next));
            }
        }
    }
    return tree;
}

// Distance here is path cost, not millimetres. Unreached nodes are passed over, and the strict
// comparison keeps the lowest position among equals, so the result is repeatable.
int farthest(const PathTree& tree)
{
    int best = 0;
    double bestDistance = -1.0;
    for (std::size_t i = 0; i < tree.distance.size(); ++i) {
        if (std::isfinite(tree.distance[i]) && tree.distance[i] > bestDistance) {
            bestDistance = tree.distance[i];
            best = static_cast<int>(i);
        }
    }
    return best;
}

/// Unit vector from the point 11 places inward from the chain end to the end.
Vec3 outwardDirection(const std::deque<Vec3>& chain, bool atEnd)
{
    const std::size_t n = chain.size();
    // A chain shorter than the reach uses its other end instead. The chain must not be empty, or n
    // - 1 would wrap around.
    const std::size_t reach = std::min<std::size_t>(kEndDirectionReach, n - 1);
    const Vec3 end = atEnd ? chain.back() : chain.front();
    const Vec3 inner = atEnd ? chain[n - 1 - reach] : chain[reach];
    const Vec3 delta = end - inner;
    const double length = delta.length();
    // A chain of one point has no direction and gives the zero vector. Both projections in
    // `tryAttach` are then 0, so nothing can be joined to it.
    return length < 1e-6 ? Vec3{} : delta / length;
}

// A candidate join: which piece, at which end of the chain, and whether the piece's first or last
// point is the one that touches.
struct Attachment {
    std::size_t piece = 0;
    bool atChainEnd = true;
    bool byFirstPoint = true;
    double distance = kInfinity;
};

/// Tests one piece at one chain end; a closer attachment replaces `best`.
void tryAttach(const std::vector<Vec3>& piece, std::size_t pieceIndex, const Vec3& end, const Vec3& outward,
               bool atChainEnd, std::optional<Attachment>& best)
{
    const Vec3& first = piece.front();
    const Vec3& last = piece.back();
    // The projections tell how far each end of the piece lies beyond the chain end, measured along
    // its outward direction.
    const double wFirst = (first - end).dot(outward);
    const double wLast = (last - end).dot(outward);
    const double dFirst = distance(first, end);
    const double dLast = distance(last, end);
    // The touching point may lie up to 1 mm behind the chain end, but the piece's other end must
    // be more than 2 mm further out. With projections of 2.5 and 9 mm the first point attaches, as
    // 4.5 < 9; a piece running sideways or back along the chain is refused.
    if (dFirst <= kJoinReachMM && wFirst >= -1.0 && wFirst + 2.0 < wLast && (!best || dFirst < best->distance))
        best = Attachment{pieceIndex, atChainEnd, true, dFirst};
    if (dLast <= kJoinReachMM && wLast >= -1.0 && wLast + 2.0 < wFirst && (!best || dLast < best->distance))
        best = Attachment{pieceIndex, atChainEnd, false, dLast};
}

// Greedy joining: each round attaches the closest fitting piece at either end. The directions are
// computed anew every time, since the piece just added moves an end and may bring others within
// reach.
void joinPieces(std::deque<Vec3>& chain, std::vector<std::vector<Vec3>> pool)
{
    while (!pool.empty()) {
        std::optional<Attachment> best;
        const Vec3 endOutward = outwardDirection(chain, true);
        const Vec3 startOutward = outwardDirection(chain, false);
        for (std::size_t i = 0; i < pool.size(); ++i) {
            tryAttach(pool[i], i, chain.back(), endOutward, true, best);
            tryAttach(pool[i], i, chain.front(), startOutward, false, best);
        }
        // Pieces that fit neither end are left out of the line; they do not make the whole canal
        // fail.
        if (!best)
            return;
        std::vector<Vec3> piece = std::move(pool[best->piece]);
        pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best->piece));
        // After this the touching point is the first one, whichever way the piece was traced.
        if (!best->byFirstPoint)
            std::reverse(piece.begin(), piece.end());
        // At the start of the chain the piece goes in backwards, so that its touching point lies
        // next to the old front: chain A B and piece P Q become Q P A B.
        if (best->atChainEnd)
            chain.insert(chain.end(), piece.begin(), piece.end());
        else
            chain.insert(chain.begin(), piece.rbegin(), piece.rend());
    }
}

// A moving average over up to seven points, read from the unsmoothed chain. The window shrinks at
// the ends, so in a long chain the first point becomes the mean of the first four and the line
// gets slightly shorter.
std::vector<Vec3> smoothed(const std::deque<Vec3>& chain)
{
    const auto n = static_cast<int>(chain.size());
    std::vector<Vec3> result(chain.size());
    for (int k = 0; k < n; ++k) {
        const int lo = std::max(0, k - kSmoothingHalfWidth);
        const int hi = std::min(n - 1, k + kSmoothingHalfWidth);
        Vec3 sum;
        for (int i = lo; i <= hi; ++i)
            sum += chain[static_cast<std::size_t>(i)];
        result[static_cast<std::size_t>(k)] = sum / static_cast<double>(hi - lo + 1);
    }
    return result;
}

} // namespace

int classCode(NerveCanal::Side side) { return side == NerveCanal::Side::left ? 3 : 4; }

// Approximates the longest path through the component with two searches: from an arbitrary cell to
// the farthest one, then from there to the farthest again. The direction of the returned line
// follows from the cell order and has no anatomical meaning.
std::vector<Vec3> componentCenterline(const SegmentationResult& segmentation, std::span<const std::size_t> cells,
                                      const VolumeGrid& grid)
{
    if (cells.empty())
        return {};
    std::vector<Vec3> points(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        points[i] = grid_ns::cellPointMM(segmentation, cells[i], grid);

    const DenseBox box(cells);
    std::vector<std::vector<int>> neighbours(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        box.neighbours(gridCell(cells[i]), neighbours[i]);

    std::vector<int> depth(cells.size(), -1);
    std::deque<std::size_t> sweep;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A cell with fewer than 26 neighbours lies on the surface and gets depth 0. The sweep
        // then spreads inward one layer at a time, so `depth` counts the steps to the nearest
        // surface cell.
        if (neighbours[i].size() <= 25) {
            depth[i] = 0;
            sweep.push_back(i);
        }
    }
    while (!sweep.empty()) {
        const std::size_t cell = sweep.front();
        sweep.pop_front();
        for (const int next : neighbours[cell]) {
            const auto n = static_cast<std::size_t>(next);
            if (depth[n] < 0) {
                depth[n] = depth[cell] + 1;
                sweep.push_back(n);
            }
        }
    }

    std::vector<std::vector<double>> costs(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        costs[i].reserve(neighbours[i].size());
        for (const int next : neighbours[i]) {
            const auto n = static_cast<std::size_t>(next);
            const int d = std::max(depth[n], 0);
            // The step length is weighted by the depth of the cell entered: a factor of 3 at depth
            // 0, 2 at depth 1 and 1.5 at depth 3, falling towards 1. This draws the path to the
            // middle of the canal instead of along its wall.
            costs[i].push_back((2.0 / (d + 1.0) + 1.0) * distance(points[i], points[n]));
        }
    }

    const int a = farthest(shortestPaths(0, neighbours, costs));
    const PathTree fromA = shortestPaths(a, neighbours, costs);
    std::vector<Vec3> line;
    // The walk runs from the far end back to `a`, whose predecessor is -1. A component of one cell
    // gives one point.
    for (int cell = farthest(fromA); cell >= 0; cell = fromA.predecessor[static_cast<std::size_t>(cell)])
        line.push_back(points[static_cast<std::size_t>(cell)]);
    return line;
}

std::optional<std::vector<Vec3>> canalCenterline(const SegmentationResult& segmentation, int code,
                                                 const VolumeGrid& grid, std::size_t minimumCells)
{
    if (!grid_ns::matches(segmentation, grid))
        return std::nullopt;
    const auto labelled = static_cast<std::size_t>(
        std::count(segmentation.classes.begin(), segmentation.classes.end(), static_cast<std::uint8_t>(code)));
    // A cheap early exit: if all labelled cells together are too few, no single component can be
    // large enough.
    if (labelled < minimumCells)
        return std::nullopt;
    std::vector<std::vector<std::size_t>> parts = components(segmentation, code, grid.slices);
    // The smaller of the two limits: a minimum of 200 keeps pieces from 100 cells up, a minimum of
    // 50 keeps them from 50. Only the largest component has to reach the minimum itself.
    const std::size_t keepFrom = minimumCells >= kKeptComponentCells ? kKeptComponentCells : minimumCells;
    std::erase_if(parts, [&](const auto& part) { return part.size() < keepFrom; });
    // The largest component comes first and becomes the main line; the stable sort leaves equal
    // sizes in scan order.
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    if (parts.empty() || parts.front().size() < minimumCells)
        return std::nullopt;

    const std::vector<Vec3> main = componentCenterline(segmentation, parts.front(), grid);
    std::deque<Vec3> chain(main.begin(), main.end());
    std::vector<std::vector<Vec3>> pool;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::vector<Vec3> piece = componentCenterline(segmentation, parts[i], grid);
        // A piece of one point has no extent along the chain, so it could never pass the 2 mm test
        // in `tryAttach`.
        if (piece.size() > 1)
            pool.push_back(std::move(piece));
    }
    if (!chain.empty())
        joinPieces(chain, std::move(pool));
    // Smoothing follows the joining so that the seams between pieces are evened out as well.
    const std::vector<Vec3> smooth = smoothed(chain);
    return resampleByArcLength(smooth, kStepMM, kMinimumLengthMM);
}

std::optional<std::vector<Vec3>> resampleByArcLength(std::span<const Vec3> points, double stepMM,
                                                     double minimumLengthMM)
{
    if (points.size() < 2)
        return std::nullopt;
    std::vector<double> cumulative(points.size(), 0.0);
    for (std::size_t k = 1; k < points.size(); ++k)
        cumulative[k] = cumulative[k - 1] + distance(points[k], points[k - 1]);
    const double total = cumulative.back();
    if (total < minimumLengthMM)
        return std::nullopt;
    const auto steps = static_cast<long long>(std::llround(total / stepMM));
    // The spacing is adjusted so that the last point falls on the end of the line: 23 mm at a 5 mm
    // step gives 5 divisions and 6 points 4.6 mm apart. A line that rounds to 0 steps still gets
    // its two ends.
    const long long divisions = std::max(steps, 1LL);
    const long long outputCount = std::max(steps + 1, 2LL);
    std::vector<Vec3> result;
    result.reserve(static_cast<std::size_t>(outputCount));
    std::size_t segment = 1;
    for (long long j = 0; j < outputCount; ++j) {
        const double target = total * static_cast<double>(j) / static_cast<double>(divisions);
        // Targets only grow, so the segment index never has to go back; it stops at the last
        // segment even if rounding puts the target past the end.
        while (segment + 1 < points.size() && cumulative[segment] < target)
            ++segment;
        const double span = cumulative[segment] - cumulative[segment - 1];
        // Repeated points make a segment of zero length, which takes fraction 0 instead of
        // dividing by zero.
        const double fraction = span > 0.0 ? std::clamp((target - cumulative[segment - 1]) / span, 0.0, 1.0) : 0.0;
        result.push_back(points[segment - 1] + (points[segment] - points[segment - 1]) * fraction);
    }
    return result;
}

std::optional<std::vector<Vec3>> modelCanal(const SegmentationResult& segmentation, const volume::Volume& volume,
                                            NerveCanal::Side side)
{
    auto line = canalCenterline(segmentation, classCode(side), VolumeGrid::of(volume), 200);
    // Without a known orientation the line is returned in whatever direction it was traced.
    if (!line || !volume.hasOrientation || line->size() < 2)
        return line;
    // The second LPS axis points to the patient's back, so this row projects a point on the
    // posterior direction. The line is turned where needed to start at its more posterior end.
    const Vec3 posterior = volume.voxelToLPS.row(1);
    if (line->back().dot(posterior) > line->front().dot(posterior))
        std::reverse(line->begin(), line->end());
    return line;
}

} // namespace quor::planning::canal_centerline
