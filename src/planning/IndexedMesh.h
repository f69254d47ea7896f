// SPDX-License-Identifier: LicenseRef-Quor
// A triangle mesh as the GPU buffers take it.
#pragma once

#include <cstdint>
#include <vector>

namespace quor::planning {

/// Vertices and 32-bit indices local to them, three per triangle.
template <typename Vertex>
struct IndexedMesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

} // namespace quor::planning
