// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMesh.h"

#include "core/LargeVector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

namespace {

constexpr Float3 upNormal{0.0f, 0.0f, 1.0f};

Float3 unitOrUp(Float3 n, float threshold)
{
    const float squared = n.lengthSquared();
    // A NaN squared length fails the comparison and gives the fallback too.
    if (!(squared > threshold))
        return upNormal;
    return n / std::sqrt(squared);
}

bool finite(Float3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::string_view formatText(ScanMeshFormat format)
{
    switch (format) {
    case ScanMeshFormat::stl: return "stl";
    case ScanMeshFormat::ply: return "ply";
    case ScanMeshFormat::obj: return "obj";
    case ScanMeshFormat::ctm: return "ctm";
    }
    return {};
}

std::optional<ScanMeshFormat> formatFromText(std::string_view text)
{
    for (const ScanMeshFormat format : {ScanMeshFormat::stl, ScanMeshFormat::ply, ScanMeshFormat::obj, ScanMeshFormat::ctm})
        if (formatText(format) == text)
            return format;
    return std::nullopt;
}

std::expected<ScanMesh, ScanMeshError> ScanMesh::build(std::vector<Float3> vertices, std::vector<Float3> normals,
                                                       std::optional<std::vector<Float4>> colors,
                                                       std::optional<std::vector<Float2>> textureCoordinates,
                                                       std::vector<std::uint32_t> indices)
{
    if (vertices.empty() || indices.size() < 3 || indices.size() % 3 != 0)
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::empty));
    const std::size_t vertexCount = vertices.size();
    if (std::ranges::any_of(indices, [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::invalidIndices));
    if (!std::ranges::all_of(vertices, finite))
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::nonFiniteCoordinate));

    ScanMesh mesh;
    mesh.bounds = boundsOf(vertices);
    if (normals.size() == vertexCount) {
        for (Float3& n : normals) {
            // Readers mostly hand over unit normals already: those are kept as they are.
            const float squared = n.lengthSquared();
            if (!(squared >= 1.0f - 1e-6f && squared <= 1.0f + 1e-6f))
                n = unitOrUp(n, 1e-12f);
        }
        mesh.normals = std::move(normals);
    } else {
        mesh.normals = areaWeightedVertexNormals(vertices, indices);
    }
    if (colors && colors->size() == vertexCount)
        mesh.colors = std::move(colors);
    if (textureCoordinates && textureCoordinates->size() == vertexCount)
        mesh.textureCoordinates = std::move(textureCoordinates);
    mesh.vertices = std::move(vertices);
    mesh.indices = std::move(indices);
    return mesh;
}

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
    constexpr float largest = std::numeric_limits<float>::max();
    ScanMeshBounds b{{largest, largest, largest}, {-largest, -largest, -largest}};
    for (const Float3& v : vertices) {
        b.minimum = {std::min(b.minimum.x, v.x), std::min(b.minimum.y, v.y), std::min(b.minimum.z, v.z)};
        b.maximum = {std::max(b.maximum.x, v.x), std::max(b.maximum.y, v.y), std::max(b.maximum.z, v.z)};
    }
    return b;
}

std::vector<Float3> areaWeightedVertexNormals(const std::vector<Float3>& vertices,
                                              const std::vector<std::uint32_t>& indices)
{
    std::vector<Float3> sums;
    core::resizeLarge(sums, vertices.size());
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const Float3 n = (vertices[b] - vertices[a]).cross(vertices[c] - vertices[a]);
        if (!(n.lengthSquared() > 1e-16f))
            continue;
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    for (Float3& s : sums)
        s = unitOrUp(s, 1e-12f);
    return sums;
}

Float3 transformPoint(Float3 point, const Float4x4& transform)
{
    const Float4 r = transform * Float4(point, 1.0f);
    float w = std::fabs(r.w);
    if (w <= 1e-8f)
        w = 1e-8f;
    return {r.x / w, r.y / w, r.z / w};
}

} // namespace quor::scans
