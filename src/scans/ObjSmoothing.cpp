// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ObjSmoothing.h"

namespace quor::scans::ScanMeshLoader {

// Gives each distinct pair of position and group its own point in a compact mesh, so triangles of
// different groups share no vertex there and one averaging pass keeps them apart. The keys, held
// in the same order as the points, then lead each normal back to its pair.
ObjNormalTable smoothingGroupNormals(const std::vector<Float3>& positions,
                                     const std::vector<std::uint32_t>& cornerPositions,
                                     const std::vector<std::int64_t>& triangleGroups)
{
    std::unordered_map<OBJNormalKey, std::uint32_t, OBJNormalKeyHash> compact;
    std::vector<OBJNormalKey> keys;
    std::vector<Float3> points;
    std::vector<std::uint32_t> triangles;
    triangles.reserve(cornerPositions.size());
    for (std::size_t i = 0; i < cornerPositions.size(); ++i) {
        const std::size_t triangle = i / 3;
        // Corners 3 to 5 belong to triangle 1; a triangle past the end of `triangleGroups` falls
        // into group 0.
        const std::int64_t group = triangle < triangleGroups.size() ? triangleGroups[triangle] : 0;
        const OBJNormalKey key{cornerPositions[i], group};
        auto [it, added] = compact.try_emplace(key, static_cast<std::uint32_t>(keys.size()));
        if (added) {
            keys.push_back(key);
            points.push_back(positions[key.position]);
        }
        triangles.push_back(it->second);
    }
    const std::vector<Float3> normals = areaWeightedVertexNormals(points, triangles);
    ObjNormalTable table;
    table.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        table.emplace(keys[i], normals[i]);
    return table;
}

} // namespace quor::scans::ScanMeshLoader
