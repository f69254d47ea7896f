// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ScanMesh.h"

#include <algorithm>

namespace quor::render {

// Returns the first failure found, with array sizes checked before index values; nullopt means
// that every check passed.
std::optional<std::string> ScanMesh::problem() const
{
    if (normals.size() != vertices.size())
        return "mesh has " + std::to_string(normals.size()) + " normals for " + std::to_string(vertices.size()) +
               " vertices";
    if (textureCoordinates && textureCoordinates->size() != vertices.size())
        return "mesh has " + std::to_string(textureCoordinates->size()) + " texture coordinates for " +
               std::to_string(vertices.size()) + " vertices";
    if (indices.size() % 3 != 0)
        return "mesh index count " + std::to_string(indices.size()) + " is not a multiple of 3";
    // With no indices max_element returns end(), so a mesh without triangles passes. The largest
    // index stands for all of them: with 4 vertices, 3 is accepted and 4 is reported.
    const auto highest = std::ranges::max_element(indices);
    if (highest != indices.end() && *highest >= vertices.size())
        return "mesh index " + std::to_string(*highest) + " is beyond its " + std::to_string(vertices.size()) +
               " vertices";
    return std::nullopt;
}

ScanMeshBounds ScanMesh::boundsOf(const std::vector<Float3>& vertices)
{
    if (vertices.empty())
        return {};
    // Seeding with the first vertex instead of zero keeps the box tight away from the origin: x
    // values 5 and 7 give a minimum of 5, not 0.
    ScanMeshBounds b{vertices.front(), vertices.front()};
    for (const Float3& v : vertices) {
        b.minimum = {std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z)};
        b.maximum = {std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z)};
    }
    return b;
}

} // namespace quor::render
