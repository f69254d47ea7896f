// SPDX-License-Identifier: LicenseRef-Quor
// Closest points on a placed triangle mesh within a search radius, through a uniform grid of
// triangle boxes. Qt-free; built once, then read from any thread.
#pragma once

#include "scans/ScanMesh.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quor::scans {

/// The point of triangle abc closest to p (corner, edge or interior region).
Float3 closestPointOnTriangle(Float3 p, Float3 a, Float3 b, Float3 c);

class ScanSurfaceGrid {
public:
    /// The mesh's triangles placed by `transform`; `cellSize` (mm) near the query radius works best.
    ScanSurfaceGrid(const ScanMesh& mesh, const Float4x4& transform, float cellSize = 3.0f);

    /// The closest surface point within `radius`, or nothing.
    std::optional<Float3> closestPoint(Float3 p, float radius) const;
    /// The distance to the surface, or the next float above `radius` when nothing is that close.
    float distance(Float3 p, float radius) const;
    bool empty() const { return m_triangles.empty(); }

private:
    struct Cell {
        std::int32_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const noexcept
        {
            return (static_cast<std::size_t>(static_cast<std::uint32_t>(c.x)) * 73856093u)
                ^ (static_cast<std::size_t>(static_cast<std::uint32_t>(c.y)) * 19349663u)
                ^ (static_cast<std::size_t>(static_cast<std::uint32_t>(c.z)) * 83492791u);
        }
    };
    Cell cellOf(Float3 p) const;

    float m_cell;
    std::vector<Float3> m_triangles; ///< three placed corners per triangle
    std::unordered_map<Cell, std::vector<std::uint32_t>, CellHash> m_cells;
};

} // namespace quor::scans
