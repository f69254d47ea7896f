// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanMesh.h"

#include "core/LargeVector.h"
#include "core/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace quor::scans {

namespace {

// Turns raw vertex, normal and index arrays into a validated ScanMesh, and computes the bounds,
// vertex normals and transformed points that go with it. build checks indices and coordinates
// first, since the later steps index the vertices without checks of their own, then derives bounds
// and normals, and moves the arrays in last. problem checks counts and indices again for meshes
// that did not come from build. Loops whose result does not depend on order run in parallel in
// pieces of `grain` elements, while the summing of face vectors stays sequential.
constexpr Float3 upNormal{0.0f, 0.0f, 1.0f};

// The threshold applies to the squared length: 1e-12 means a vector must be longer than 1e-6 to be
// normalised. This also keeps the division away from zero.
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

/// Elements per task of the loops below whose result does not depend on the order.
constexpr std::size_t grain = std::size_t{1} << 16;

/// Whether `test` holds for any element, the elements looked at on the thread pool.
template <typename T, typename Test> bool anyOf(const std::vector<T>& values, Test test)
{
    std::atomic<bool> found = false;
    core::parallelForRange(
        0, values.size(),
        [&](std::size_t first, std::size_t last) {
            // The flag is read once per range, so a hit spares ranges that have not started while
            // running ones finish their own search. Relaxed order is enough, as a stale false only
            // costs extra work.
            if (!found.load(std::memory_order_relaxed) &&
                std::any_of(values.begin() + static_cast<std::ptrdiff_t>(first),
                            values.begin() + static_cast<std::ptrdiff_t>(last), test))
                found = true;
        },
        grain);
    return found;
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
    // Compares with formatText's own output, so both directions share one set of texts. A new
    // format must be added to this list as well, or its text will not be recognised.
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
    // Must come before areaWeightedVertexNormals, which uses the indices unchecked. With 3
    // vertices, index 2 passes and index 3 is refused.
    if (anyOf(indices, [vertexCount](std::uint32_t i) { return i >= vertexCount; }))
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::invalidIndices));
    if (anyOf(vertices, [](Float3 v) { return !finite(v); }))
        return std::unexpected(ScanMeshError::of(ScanMeshError::Kind::nonFiniteCoordinate));

    ScanMesh mesh;
    mesh.bounds = boundsOf(vertices);
    if (normals.size() == vertexCount) {
        core::parallelForRange(
            0, normals.size(),
            [&normals](std::size_t first, std::size_t last) {
                for (std::size_t i = first; i < last; ++i) {
                    // Readers mostly hand over unit normals already: those are kept as they are.
                    Float3& n = normals[i];
                    const float squared = n.lengthSquared();
                    // Unit length is accepted within 1e-6 of the squared length, so good normals
                    // keep their exact bits. (0,0,2) has squared length 4 and becomes (0,0,1). The
                    // negated form also sends NaN to unitOrUp.
                    if (!(squared >= 1.0f - 1e-6f && squared <= 1.0f + 1e-6f))
                        n = unitOrUp(n, 1e-12f);
                }
            },
            grain);
        mesh.normals = std::move(normals);
    } else {
        mesh.normals = areaWeightedVertexNormals(vertices, indices);
    }
    if (colors && colors->size() == vertexCount)
        mesh.colors = std::move(colors);
    if (textureCoordinates && textureCoordinates->size() == vertexCount)
        mesh.textureCoordinates = std::move(textureCoordinates);
    // The vertices are moved only here because the bounds and the computed normals above still
    // read them.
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
    // Comparing the highest index alone covers all of them. Without indices the iterator equals
    // end() and must not be dereferenced.
    const auto highest = std::ranges::max_element(indices);
    if (highest != indices.end() && *highest >= vertices.size())
        return "mesh index " + std::to_string(*highest) + " is beyond its " + std::to_string(vertices.size()) +
               " vertices";
    return std::nullopt;
}

ScanMeshBounds ScanMesh::boundsOf(const std::vector<Float3>& vertices)
{
    // Without this return an empty list would give back the inverted start box, with its minimum
    // above its maximum.
    if (vertices.empty())
        return {};
    constexpr float largest = std::numeric_limits<float>::max();
    // An inverted box is the neutral start for join: the first vertex joined replaces both of its
    // corners.
    constexpr ScanMeshBounds empty{{largest, largest, largest}, {-largest, -largest, -largest}};
    const auto join = [](ScanMeshBounds b, const ScanMeshBounds& o) {
        b.minimum = {std::min(b.minimum.x, o.minimum.x), std::min(b.minimum.y, o.minimum.y),
                     std::min(b.minimum.z, o.minimum.z)};
        b.maximum = {std::max(b.maximum.x, o.maximum.x), std::max(b.maximum.y, o.maximum.y),
                     std::max(b.maximum.z, o.maximum.z)};
        return b;
    };
    // Minimum and maximum are exact, so the chunks' bounds joined in any order are the same.
    const std::size_t chunks = (vertices.size() + grain - 1) / grain;
    // One slot per chunk, written only by that chunk's task, so no lock is needed. 150,000
    // vertices make 3 chunks of 65,536, 65,536 and 18,928.
    std::vector<ScanMeshBounds> parts(chunks, empty);
    core::parallelFor(0, chunks, [&](std::size_t c) {
        ScanMeshBounds b = empty;
        const std::size_t last = std::min(vertices.size(), (c + 1) * grain);
        for (std::size_t i = c * grain; i < last; ++i)
            b = join(b, {vertices[i], vertices[i]});
        parts[c] = b;
    });
    ScanMeshBounds b = empty;
    for (const ScanMeshBounds& part : parts)
        b = join(b, part);
    return b;
}

std::vector<Float3> areaWeightedVertexNormals(const std::vector<Float3>& vertices,
                                              const std::vector<std::uint32_t>& indices)
{
    std::vector<Float3> sums;
    core::resizeLarge(sums, vertices.size());
    // Kept on one thread because neighbouring triangles add to the same vertices: parallel
    // additions would race, and float sums change with their order.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // The cross product's length is twice the triangle's area, which gives the weighting: legs
        // of 2 and 3 at a right angle count 6, legs of 1 and 1 count 1.
        const Float3 n = (vertices[b] - vertices[a]).cross(vertices[c] - vertices[a]);
        // Leaves out triangles with almost no area, and those whose vector is NaN, which would
        // otherwise spoil the sums of all three corners.
        if (!(n.lengthSquared() > 1e-16f))
            continue;
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    core::parallelForRange(
        0, sums.size(),
        [&sums](std::size_t first, std::size_t last) {
            // A vertex that no counted triangle touches still has a zero sum here and gets the up
            // normal.
            for (std::size_t i = first; i < last; ++i)
                sums[i] = unitOrUp(sums[i], 1e-12f);
        },
        grain);
    return sums;
}

Float3 transformPoint(Float3 point, const Float4x4& transform)
{
    const Float4 r = transform * Float4(point, 1.0f);
    // An affine matrix gives w = 1 and the division changes nothing. For r = (2,4,6,-2) the result
    // is (1,2,3), not its mirror image.
    float w = std::fabs(r.w);
    if (w <= 1e-8f)
        w = 1e-8f;
    return {r.x / w, r.y / w, r.z / w};
}

} // namespace quor::scans
