// SPDX-License-Identifier: LicenseRef-Quor
// The triangle mesh record of scans and anatomy surfaces, and its check before upload.
#pragma once

#include "render/Float3.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quor::render {

struct ScanMeshBounds {
    Float3 minimum;
    Float3 maximum;
};

/// A triangle mesh: one normal (and, when present, one texture coordinate) per vertex,
/// three 32-bit indices per triangle. Plain value; nothing guarantees consistency until
/// `problem()` says there is none.
struct ScanMesh {
    std::vector<Float3> vertices;
    std::vector<Float3> normals;
    std::optional<std::vector<Float4>> colors; ///< not used by the renderers
    std::optional<std::vector<Float2>> textureCoordinates;
    std::vector<std::uint32_t> indices;
    ScanMeshBounds bounds;

    /// Why the mesh must not be uploaded (normal or texture-coordinate count differs from
    /// the vertex count, an index is not below the vertex count, the index count is not a
    /// multiple of 3), or nothing when it is sound. English, for the log.
    std::optional<std::string> problem() const;

    /// The box of the vertices (zero for an empty mesh).
    static ScanMeshBounds boundsOf(const std::vector<Float3>& vertices);
};

} // namespace quor::render
