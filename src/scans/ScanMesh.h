// SPDX-License-Identifier: LicenseRef-Quor
// The in-memory triangle mesh of every scan model and anatomy surface, and its validating constructor.
#pragma once

#include "core/Float3.h"
#include "core/FloatMatrix.h"
#include "scans/ScanMeshError.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::scans {

using core::Float2;
using core::Float3;
using core::Float4;
using core::Float4x4;

/// Component-wise minimum and maximum over a mesh's vertices.
struct ScanMeshBounds {
    Float3 minimum;
    Float3 maximum;
    bool operator==(const ScanMeshBounds&) const = default;
};

/// The format of a model file, stored as its text ("stl", "ply", "obj", "ctm").
enum class ScanMeshFormat { stl, ply, obj, ctm };

std::string_view formatText(ScanMeshFormat format);
/// The format of exactly one of the four texts (case-sensitive); anything else is nothing.
std::optional<ScanMeshFormat> formatFromText(std::string_view text);

/// An indexed triangle mesh in the coordinates of its source file: one normal per
/// vertex, optional per-vertex colours (RGBA) and texture coordinates, three 32-bit
/// indices per triangle (counter-clockwise faces the side of cross(b - a, c - a)).
/// A mesh made by `build` holds its invariants: vertices not empty, a whole number of
/// triangles (at least one), every index below the vertex count, every coordinate
/// finite, and normals (and colours and texture coordinates when present) one per
/// vertex. Plain value; meshes made by hand (anatomy surfaces) are checked with
/// `problem()` before upload.
struct ScanMesh {
    std::vector<Float3> vertices;
    std::vector<Float3> normals;
    std::optional<std::vector<Float4>> colors;
    std::optional<std::vector<Float2>> textureCoordinates;
    std::vector<std::uint32_t> indices;
    ScanMeshBounds bounds;

    /// The one validating constructor. Given normals are normalised when there is one
    /// per vertex (a zero or NaN one becomes (0, 0, 1)); any other count is replaced by
    /// `areaWeightedVertexNormals`. Colours and texture coordinates of the wrong count
    /// are dropped. Fails with `empty`, `invalidIndices` or `nonFiniteCoordinate`, in
    /// that order of checks.
    [[nodiscard]] static std::expected<ScanMesh, ScanMeshError>
    build(std::vector<Float3> vertices, std::vector<Float3> normals, std::optional<std::vector<Float4>> colors,
          std::optional<std::vector<Float2>> textureCoordinates, std::vector<std::uint32_t> indices);

    /// Why the mesh must not be uploaded (a count that differs from the vertex count, an
    /// index beyond the vertices, an index count that is not a multiple of 3), or nothing
    /// when it is sound. English, for the log.
    std::optional<std::string> problem() const;

    /// The box of the vertices (zero for an empty mesh).
    static ScanMeshBounds boundsOf(const std::vector<Float3>& vertices);

    std::size_t triangleCount() const { return indices.size() / 3; }
};

/// One unit normal per vertex: the sum of the unnormalised face vectors of its
/// triangles (larger triangles weigh more), (0, 0, 1) where the sum vanishes.
/// Precondition: the index count is a multiple of 3 and every index is in range.
std::vector<Float3> areaWeightedVertexNormals(const std::vector<Float3>& vertices,
                                              const std::vector<std::uint32_t>& indices);

/// M * (p, 1) divided by |w|, with |w| taken as at least 1e-8 (a negative w does not
/// mirror the point; a NaN w stays NaN).
Float3 transformPoint(Float3 point, const Float4x4& transform);

} // namespace quor::scans
