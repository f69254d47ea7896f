// SPDX-License-Identifier: LicenseRef-Quor
// Iso-surfaces of CT volumes by marching cubes.
#pragma once

#include "anatomy/AnatomyMesh.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quor::volume {
struct Volume;
class VolumeWorkCancellation;
} // namespace quor::volume

namespace quor::anatomy {

/// The surface at `isoLevelHU` of the whole volume, sampled every `step` voxels
/// (below 2 counts as 1) and smoothed by three separable 3-tap passes. An indexed
/// mesh: one vertex per grid edge the surface crosses, shared by every triangle that
/// meets the edge (interpolated from the edge's end of lesser i, j, k), and three
/// indices per triangle. Vertices carry 7 floats: position in mm of the voxel-axis
/// frame (voxel v at v x spacing), the unit normal of the smoothed density gradient
/// pointing out of the dense side, and an openness term (0...1) for ambient shading.
/// Triangles wind with the dense side on the right-hand normal. The empty mesh when an
/// axis has fewer than 2 grid points, when no surface crosses the volume or when
/// `cancellation` is set (read before every block of cubes, which is sampled and
/// smoothed with its neighbourhood on its own). Logs one start and one end line.
/// Synchronous; blocks are processed in parallel, the triangles' order is that of the
/// sequential walk over cubes with i outermost, then j, then k (the vertices' order is
/// the builder's own).
AnatomyMesh marchingCubesMesh(const volume::Volume& volume, std::int32_t isoLevelHU, int step,
                              const volume::VolumeWorkCancellation* cancellation = nullptr);

/// The cube tables of the corner and edge numbering used above: per cube index,
/// the 12-bit mask of crossed edges and up to 5 triangles as edge triples ended
/// by -1. Built once on first use.
struct MarchingCubesTables {
    std::array<std::uint16_t, 256> edges{};
    std::array<std::array<std::int8_t, 16>, 256> triangles{};
};
const MarchingCubesTables& marchingCubesTables();

/// The three smoothing passes alone over a grid of nx x ny x nz samples (index
/// i + nx (j + ny k)); Int32.min marks missing samples. Empty on a size mismatch.
std::vector<std::int32_t> smoothMarchingCubesSamples(std::span<const std::int32_t> samples, int nx, int ny, int nz);

/// The end line's text: "[MC] build end verts=<n> tris=<m> in <seconds %.2f>s".
std::string marchingCubesEndLine(std::size_t vertices, std::size_t triangles, double seconds);

} // namespace quor::anatomy
