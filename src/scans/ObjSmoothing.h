// SPDX-License-Identifier: LicenseRef-Quor
// Vertex normals of OBJ smoothing groups.
#pragma once

#include "scans/ScanMesh.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quor::scans::ScanMeshLoader {

/// The key of a computed smooth normal: a position index within one smoothing group.
struct OBJNormalKey {
    std::uint32_t position = 0;
    std::int64_t group = 0;
    bool operator==(const OBJNormalKey&) const = default;
};

struct OBJNormalKeyHash {
    std::size_t operator()(const OBJNormalKey& k) const noexcept
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(k.position) * 0x9E3779B97F4A7C15ull) ^
                                        (static_cast<std::uint64_t>(k.group) * 0xC2B2AE3D27D4EB4Full));
    }
};

using ObjNormalTable = std::unordered_map<OBJNormalKey, Float3, OBJNormalKeyHash>;

/// Area-weighted normals where a triangle adds its face vector only to the corners of
/// its own group: faces of one group smooth across shared positions, different groups
/// meeting at a position keep separate normals. `cornerPositions` holds the position
/// index of every triangle corner, `triangleGroups` the group of every triangle.
ObjNormalTable smoothingGroupNormals(const std::vector<Float3>& positions,
                                     const std::vector<std::uint32_t>& cornerPositions,
                                     const std::vector<std::int64_t>& triangleGroups);

} // namespace quor::scans::ScanMeshLoader
