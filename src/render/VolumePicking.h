// SPDX-License-Identifier: LicenseRef-Quor
// The CPU side of picking in the 3-D view: rays, implants, scan meshes, clipping.
#pragma once

#include "planning/DentalImplant.h"
#include "render/Float3.h"
#include "render/FloatMatrix.h"
#include "render/GizmoCameraSnapshot.h"
#include "render/IOSContourModel.h"
#include "render/ScanMesh.h"
#include "render/VolumeRaymarchUniforms.h"

#include <optional>
#include <vector>

namespace quor::render {

/// A pick ray in volume millimetres with a unit direction.
struct PickRay {
    Float3 origin;
    Float3 direction;
};

/// A hit on a mesh: the point in the volume frame and its distance along the ray.
struct MeshHit {
    Float3 point;
    float distance = 0.0f;
};

/// Picking maths shared by `Volume3DRenderer` and its tests. Positions are normalised
/// device coordinates of the view (x right, y up, -1...1). Pure functions.
namespace VolumePicking {

/// The ray of the pixel at `position` in the volume pass of the snapshot's frame.
PickRay pickRay(const GizmoCameraSnapshot& snapshot, Float2 position);

/// The identifier index of the implant under `position`: among implants whose projected
/// axis passes within half the diameter (in pixels), the one nearest the camera (the
/// earlier on equal depths). Miniscrews included.
std::optional<std::size_t> pickImplant(const GizmoCameraSnapshot& snapshot, const std::vector<planning::DentalImplant>& implants,
                                       Float2 position);

/// The nearest hit of the ray on the scans (each with its transform), or nothing.
std::optional<Float3> pickScanPoint(const std::vector<IOSContourModel>& models, const PickRay& ray);

/// Möller-Trumbore over every triangle after a bounds test; indices beyond the vertex
/// list skip their triangle.
std::optional<MeshHit> rayHitsMesh(const ScanMesh& mesh, Float3 origin, Float3 direction, const Float4x4& transform);

/// Slab test: true when the ray meets the box at t >= 0.
bool rayHitsBox(Float3 origin, Float3 direction, Float3 boxMin, Float3 boxMax);

float distanceToSegment(Float2 point, Float2 start, Float2 end);

/// The surface point of a depth `d` read back at `position` in a pass drawn with
/// `uniforms` (pan of the block, not yet shifted); nothing when d is not in 0...1 (exclusive
/// of 1) or the depth scale is not positive.
std::optional<Float3> pointFromDepth(const VolumeRaymarchUniforms& uniforms, Float2 position, float depth);

/// True when the clip plane or the cutaway quadrant (1...4) removes `p` from the image.
bool isClippedAway(Float3 p, bool clipEnabled, Float3 clipOriginMM, Float3 clipNormalMM, std::int32_t cutaway,
                   std::optional<Float3> physicalSizeMM);

} // namespace VolumePicking

} // namespace quor::render
