// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanSurfaceGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

// Finds the closest point of a placed triangle mesh within a radius by hashing triangles into
// cubic cells. The constructor files each triangle under the cells its bounding box spans; a query
// visits the cells around its search box and measures the triangles listed there, and the distance
// query builds on that. The triangle test tries corners and edges first, and the barycentric
// formula at its end serves the points left over.
Float3 closestPointOnTriangle(Float3 p, Float3 a, Float3 b, Float3 c)
{
    const Float3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Float3 bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    // A weight of zero or less puts the projection on or beyond the edge opposite c, and the signs
    // of d1 and d3 keep it between a and b. For a (0,0,0), b (4,0,0), c (0,4,0) and p (1,-1,0), d1
    // is 4, d3 is -12 and vc is -64, giving a + ab * 4/16 = (1,0,0).
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Float3 cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

ScanSurfaceGrid::ScanSurfaceGrid(const ScanMesh& mesh, const Float4x4& transform, float cellSize)
    : m_cell(cellSize > 0.0f ? cellSize : 3.0f)
{
    const std::size_t count = mesh.indices.size() / 3;
    m_triangles.reserve(count * 3);
    for (std::size_t t = 0; t < count; ++t) {
        std::array<Float3, 3> corners;
        bool inRange = true;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t index = mesh.indices[t * 3 + k];
            if (index >= mesh.vertices.size()) {
                inRange = false;
                break;
            }
            corners[k] = transformPoint(mesh.vertices[index], transform);
        }
        if (!inRange)
            continue;
        // Ids count stored triangles, not mesh triangles, because skipped ones leave no corners;
        // queries find the corners at id * 3.
        const auto id = static_cast<std::uint32_t>(m_triangles.size() / 3);
        m_triangles.insert(m_triangles.end(), corners.begin(), corners.end());
        const Float3 lo{std::min({corners[0].x, corners[1].x, corners[2].x}),
                        std::min({corners[0].y, corners[1].y, corners[2].y}),
                        std::min({corners[0].z, corners[1].z, corners[2].z})};
        const Float3 hi{std::max({corners[0].x, corners[1].x, corners[2].x}),
                        std::max({corners[0].y, corners[1].y, corners[2].y}),
                        std::max({corners[0].z, corners[1].z, corners[2].z})};
        const Cell a = cellOf(lo), b = cellOf(hi);
        for (std::int32_t x = a.x; x <= b.x; ++x)
            for (std::int32_t y = a.y; y <= b.y; ++y)
                for (std::int32_t z = a.z; z <= b.z; ++z)
                    m_cells[{x, y, z}].push_back(id);
    }
}

ScanSurfaceGrid::Cell ScanSurfaceGrid::cellOf(Float3 p) const
{
    auto axis = [this](float v) {
        // Floor rather than truncation keeps cells equally wide across zero: with 3 mm cells, -0.5
        // falls in cell -1 and 0.5 in cell 0. The clamp keeps large quotients inside the int32
        // range before the cast.
        const float c = std::floor(v / m_cell);
        return static_cast<std::int32_t>(std::clamp(c, -1.0e9f, 1.0e9f));
    };
    return {axis(p.x), axis(p.y), axis(p.z)};
}

std::optional<Float3> ScanSurfaceGrid::closestPoint(Float3 p, float radius) const
{
    if (!(radius >= 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return std::nullopt;
    const Cell a = cellOf(p - Float3{radius, radius, radius});
    const Cell b = cellOf(p + Float3{radius, radius, radius});
    // Starting at the squared radius makes the radius inclusive and lets each hit tighten the
    // search. A triangle listed in several cells is measured again, which costs time but does not
    // change the distance found.
    float best = radius * radius;
    std::optional<Float3> found;
    for (std::int32_t x = a.x; x <= b.x; ++x)
        for (std::int32_t y = a.y; y <= b.y; ++y)
            for (std::int32_t z = a.z; z <= b.z; ++z) {
                const auto it = m_cells.find({x, y, z});
                if (it == m_cells.end())
                    continue;
                for (std::uint32_t t : it->second) {
                    const Float3 q = closestPointOnTriangle(p, m_triangles[t * 3], m_triangles[t * 3 + 1],
                                                            m_triangles[t * 3 + 2]);
                    const float d2 = (q - p).lengthSquared();
                    if (d2 <= best) {
                        best = d2;
                        found = q;
                    }
                }
            }
    return found;
}

float ScanSurfaceGrid::distance(Float3 p, float radius) const
{
    if (const auto q = closestPoint(p, radius))
        return (*q - p).length();
    // A miss must exceed the radius, so that a caller testing for at most the radius can tell it
    // from a hit exactly on the limit.
    return std::nextafter(radius, std::numeric_limits<float>::infinity());
}

} // namespace quor::scans
