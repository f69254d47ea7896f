// SPDX-License-Identifier: LicenseRef-Quor
// Builds the marching-cubes tables by tracing the iso-line over the cube's faces.
#include "anatomy/MarchingCubes.h"

#include <algorithm>
#include <vector>

namespace quor::anatomy {
namespace {

// The position of a corner in this list is also its bit in a cube index, and kEdges and kFaces
// refer to the same numbers, so reordering one list alone would corrupt the result.
constexpr std::array<std::array<int, 3>, 8> kCorners{
    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}};
constexpr std::array<std::array<int, 2>, 12> kEdges{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
/// Each face as a corner cycle; consecutive corners share a cube edge.
constexpr std::array<std::array<int, 4>, 6> kFaces{
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}}};

// Works for either corner order. The -1 is not reached from kFaces, whose consecutive corners are
// all joined by an edge; a new face must keep that, since callers use the result as an index.
int edgeBetween(int a, int b)
{
    for (int e = 0; e < 12; ++e) {
        const auto [p, q] = kEdges[static_cast<std::size_t>(e)];
        if ((p == a && q == b) || (p == b && q == a))
            return e;
    }
    return -1;
}

bool isDense(int cubeIndex, int corner)
{
    return ((cubeIndex >> corner) & 1) != 0;
}

// Halfway is precise enough here, because the point only decides which way round a loop runs.
std::array<double, 3> midpoint(int edge)
{
    const auto& a = kCorners[static_cast<std::size_t>(kEdges[static_cast<std::size_t>(edge)][0])];
    const auto& b = kCorners[static_cast<std::size_t>(kEdges[static_cast<std::size_t>(edge)][1])];
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

/// Segments of the iso-line on each face: the crossed edges of the face in cycle
/// order, joined in pairs; on a face with four crossings each segment cuts off a
/// dense corner, so dense corners stay apart.
std::vector<std::vector<int>> faceNeighbours(int cubeIndex)
{
    // Density changes an even number of times around a closed cycle, so a face has 0, 2 or 4
    // crossings. Each cube edge lies on two faces, so a crossed edge ends up with exactly two
    // neighbours and an uncrossed one with none.
    std::vector<std::vector<int>> neighbours(12);
    for (const auto& face : kFaces) {
        std::array<int, 4> edges{};
        std::vector<int> crossed;
        for (std::size_t k = 0; k < 4; ++k) {
            const int a = face[k];
            const int b = face[(k + 1) % 4];
            edges[k] = edgeBetween(a, b);
            if (isDense(cubeIndex, a) != isDense(cubeIndex, b))
                crossed.push_back(edges[k]);
        }
        std::vector<std::pair<int, int>> pairs;
        if (crossed.size() == 2) {
            pairs.emplace_back(crossed[0], crossed[1]);
        } else if (crossed.size() == 4) {
            // With four crossings the corners alternate, and edges[0] and edges[1] meet at
            // face[1]. The choice depends on density alone, so two cubes sharing a face draw the
            // same segments and their surfaces meet without a gap.
            if (isDense(cubeIndex, face[1]))
                pairs = {{edges[0], edges[1]}, {edges[2], edges[3]}};
            else
                pairs = {{edges[1], edges[2]}, {edges[3], edges[0]}};
        }
        for (const auto& [p, q] : pairs) {
            neighbours[static_cast<std::size_t>(p)].push_back(q);
            neighbours[static_cast<std::size_t>(q)].push_back(p);
        }
    }
    return neighbours;
}

/// Turns a loop so that its right-hand normal points into the dense side.
void orientLoop(std::vector<int>& loop, int cubeIndex)
{
    // Newell's sum over the sides gives a usable normal even when the loop is not flat.
    std::array<double, 3> normal{};
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const auto p = midpoint(loop[k]);
        const auto q = midpoint(loop[(k + 1) % loop.size()]);
        normal[0] += (p[1] - q[1]) * (p[2] + q[2]);
        normal[1] += (p[2] - q[2]) * (p[0] + q[0]);
        normal[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    double toward = 0.0;
    for (const int edge : loop) {
        const auto [a, b] = kEdges[static_cast<std::size_t>(edge)];
        const int dense = isDense(cubeIndex, a) ? a : b;
        const int other = dense == a ? b : a;
        for (std::size_t axis = 0; axis < 3; ++axis)
            toward += normal[axis] * (kCorners[static_cast<std::size_t>(dense)][axis] -
                                      kCorners[static_cast<std::size_t>(other)][axis]);
    }
    // Keeping the first element in place reverses the direction without moving the start of the
    // triangle fan.
    if (toward < 0.0)
        std::reverse(loop.begin() + 1, loop.end());
}

// Follows neighbours from each unvisited crossed edge until the walk closes, giving separate loops
// for separate surface pieces.
std::vector<std::vector<int>> loopsOf(int cubeIndex)
{
    const auto neighbours = faceNeighbours(cubeIndex);
    std::vector<bool> visited(12, false);
    std::vector<std::vector<int>> loops;
    for (int start = 0; start < 12; ++start) {
        if (visited[static_cast<std::size_t>(start)] || neighbours[static_cast<std::size_t>(start)].size() != 2)
            continue;
        std::vector<int> loop{start};
        visited[static_cast<std::size_t>(start)] = true;
        int previous = start;
        int current = neighbours[static_cast<std::size_t>(start)][0];
        while (current != start && !visited[static_cast<std::size_t>(current)]) {
            visited[static_cast<std::size_t>(current)] = true;
            loop.push_back(current);
            const auto& next = neighbours[static_cast<std::size_t>(current)];
            // Leaving by the neighbour it did not come from keeps the walk from turning back.
            const int following = next[0] == previous ? next[1] : next[0];
            previous = current;
            current = following;
        }
        orientLoop(loop, cubeIndex);
        loops.push_back(std::move(loop));
    }
    return loops;
}

MarchingCubesTables buildTables()
{
    MarchingCubesTables tables;
    for (int cubeIndex = 0; cubeIndex < 256; ++cubeIndex) {
        auto& row = tables.triangles[static_cast<std::size_t>(cubeIndex)];
        // Slots after the last triangle stay -1, which marks the end of the row.
        row.fill(-1);
        std::uint16_t mask = 0;
        for (int e = 0; e < 12; ++e) {
            const auto [a, b] = kEdges[static_cast<std::size_t>(e)];
            if (isDense(cubeIndex, a) != isDense(cubeIndex, b))
                mask = static_cast<std::uint16_t>(mask | (1U << e));
        }
        tables.edges[static_cast<std::size_t>(cubeIndex)] = mask;
        std::size_t out = 0;
        // A loop of n edges becomes a fan of n - 2 triangles around loop[0]. For cube index 1 the
        // mask is 1 + 8 + 256 = 265, the walk gives 0, 3, 8, orientLoop turns it into 0, 8, 3, and
        // the row starts with those three.
        for (const auto& loop : loopsOf(cubeIndex))
            for (std::size_t k = 1; k + 1 < loop.size() && out + 3 <= 15; ++k) {
                row[out++] = static_cast<std::int8_t>(loop[0]);
                row[out++] = static_cast<std::int8_t>(loop[k]);
                row[out++] = static_cast<std::int8_t>(loop[k + 1]);
            }
    }
    return tables;
}

} // namespace

const MarchingCubesTables& marchingCubesTables()
{
    // Built once on the first call, even with several threads; the reference stays valid until
    // static destruction.
    static const MarchingCubesTables tables = buildTables();
    return tables;
}

} // namespace quor::anatomy
