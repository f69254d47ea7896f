// SPDX-License-Identifier: LicenseRef-Quor
// A mesh, a placement, a plane and points decoded from the bytes go through the triangle
// index's queries, the slice cut and the surface path. Sizes are capped so every input runs
// in bounded time; answers that break the radius rule trap.
#include "scans/ScanSliceCut.h"
#include "scans/ScanSurfacePath.h"
#include "scans/ScanTriangleIndex.h"

#include <cmath>
#include <memory>
#include <cstring>

namespace {

using quor::scans::Float3;

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    /// Either a small grid value (most inputs make sensible meshes) or raw float bits.
    float number()
    {
        const std::uint8_t kind = byte();
        if (kind < 200)
            return static_cast<float>(static_cast<std::int8_t>(byte())) * 0.25f;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(byte()) << (8 * i);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    Float3 point() { return {number(), number(), number()}; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

bool finite(Float3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace quor::scans;
    Bytes in(data, size);
    const std::uint8_t flags = in.byte();
    const std::size_t vertexCount = in.u16() % 512;
    const std::size_t indexCount = in.u16() % 1537;
    ScanMesh mesh;
    for (std::size_t i = 0; i < vertexCount; ++i)
        mesh.vertices.push_back(in.point());
    for (std::size_t i = 0; i < indexCount; ++i)
        // Mostly in range; a few beyond the vertices, as a mesh made by hand may have.
        mesh.indices.push_back(static_cast<std::uint32_t>(in.u16() % (vertexCount + 3)));
    mesh.bounds = (flags & 1) ? ScanMeshBounds{in.point(), in.point()} : ScanMesh::boundsOf(mesh.vertices);
    Float4x4 transform;
    if (flags & 2)
        for (auto& column : transform.columns)
            column = {in.number(), in.number(), in.number(), in.number()};

    // The models hold their mesh shared and never change it, as the open scan does.
    const auto shared = std::make_shared<const ScanMesh>(std::move(mesh));
    const ScanTriangleIndex index(*shared, transform);
    for (int q = 0; q < 8; ++q) {
        const Float3 p = in.point();
        const float radius = in.number();
        const Float3 direction = in.point();
        const float d = index.distance(p, radius);
        const auto closest = index.closestPoint(p, radius);
        index.signedDistance(p, direction, radius);
        index.depthAlong(p, direction);
        if (!finite(p) || !std::isfinite(radius))
            continue;
        // Within the radius, or the successor of the radius that says "nothing".
        if (!(d <= radius || d == nextFloatAbove(radius)))
            __builtin_trap();
        if (closest.has_value() != (d <= radius && radius > 0.0f))
            __builtin_trap();
    }

    IOSContourModel contour;
    contour.mesh = shared;
    contour.transform = transform;
    const Float3 centre = in.point(), normal = in.point();
    const Double3 c{centre.x, centre.y, centre.z}, n{normal.x, normal.y, normal.z};
    if (contourCutKey({contour}, c, n))
        cutScanModels({contour}, c, n);

    LoadedScanModel model;
    model.mesh = shared;
    model.transform = transform;
    const std::atomic<bool> running{false};
    if (const auto path = surfacePath(model, in.point(), in.point(), running))
        if (path->points.size() < 2)
            __builtin_trap();
    return 0;
}
