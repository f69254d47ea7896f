// SPDX-License-Identifier: LicenseRef-Quor
#include "scanviewer/ScanRegistrationJob.h"

#include "anatomy/MarchingCubes.h"
#include "volume/VolumeWorkCancellation.h"

namespace quor::scanviewer {

// Turns a CT volume into a triangle mesh: marching cubes gives packed vertices, which are split
// into positions and normals and built into a mesh with the same indices.
std::optional<scans::ScanMesh> extractCTSurface(const volume::Volume& volume,
                                                const volume::VolumeWorkCancellation* cancellation)
{
    const anatomy::AnatomyMesh surface = anatomy::marchingCubesMesh(volume, 500, 3, cancellation);
    // A cancelled run is dropped whatever it produced; fewer than seven floats hold no whole
    // vertex.
    if ((cancellation && cancellation->isCancelled()) || surface.vertices.size() < 7)
        return std::nullopt;
    // Seven floats per vertex: position, normal and an openness term not used here.
    const std::size_t count = surface.vertices.size() / 7;
    std::vector<scans::Float3> positions(count), normals(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Vertex 2 starts at float 14: 14 to 16 are its position, 17 to 19 its normal, and 20 is
        // skipped.
        const float* v = &surface.vertices[i * 7];
        positions[i] = {v[0], v[1], v[2]};
        normals[i] = {v[3], v[4], v[5]};
    }
    auto mesh = scans::ScanMesh::build(std::move(positions), std::move(normals), std::nullopt, std::nullopt,
                                       {surface.indices.begin(), surface.indices.end()});
    if (!mesh)
        return std::nullopt;
    return std::move(*mesh);
}

} // namespace quor::scanviewer
