// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D tube mesh of a nerve canal, with its safety shell.
#pragma once

#include "core/Float3.h"
#include "core/Vec3.h"
#include "planning/IndexedMesh.h"
#include "planning/NerveCanal.h"

#include <vector>

namespace quor::planning {

/// The tube pipeline's vertex, 48 bytes: position (volume mm) and unit outward normal
/// each padded to 16 bytes, then RGBA colour.
struct TubeVertex {
    core::Float3 position;
    float pad0 = 0.0f;
    core::Float3 normal;
    float pad1 = 0.0f;
    core::Float4 color;
};
static_assert(sizeof(TubeVertex) == 48);

/// One frame along a tube: unit tangent, normal and binormal (tangent x normal).
struct TubeFrame {
    core::Float3 tangent;
    core::Float3 normal;
    core::Float3 binormal;
};

/// Frames carried along a polyline of at least 2 points by parallel transport, so the
/// tube does not twist; the first normal is (0, 0, 1) (or (1, 0, 0) for a tangent near
/// z) made perpendicular to the tangent. Fewer than 2 points give default frames.
std::vector<TubeFrame> tubeFrames(const std::vector<core::Vec3>& points);

/// Bounds of the canal tube: rings along the line and vertices around a ring.
inline constexpr int maxTubeRings = 16384;
inline constexpr int maxTubeRingSegments = 256;

/// The canal tube: `ringSegments` vertices around every point of the centre line with
/// `samplesPerSpan` samples per span, open ends, colour (1, 0.635, 0.302, 1); a second
/// shell of radius + margin with opacity 0.16 follows when the margin exceeds 0.05 mm.
/// Empty below 2 centre-line points or with no segments. At most `maxTubeRings` rings
/// of at most `maxTubeRingSegments` vertices: a canal of more than
/// `NerveCanal::maxPoints` points is drawn through an even selection of them, and a
/// long one with fewer samples per span.
IndexedMesh<TubeVertex> tubeMesh(const NerveCanal& canal, int ringSegments, int samplesPerSpan);

} // namespace quor::planning
