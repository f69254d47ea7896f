// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D meshes of implants and miniscrews, and the gizmo's axis-line cylinder.
#pragma once

#include "core/Float3.h"
#include "planning/IndexedMesh.h"

namespace quor::planning {

/// The plan-mesh vertex, 32 bytes: local position (mm, padded to 16 bytes), unit normal
/// facing out of the material and a light factor (1, or 0.23 on the floor of a
/// miniscrew's cross recess).
struct ImplantVertex {
    core::Float3 position;
    float pad = 0.0f;
    core::Float4 normalAndLight;
};
static_assert(sizeof(ImplantVertex) == 32);

/// The gizmo's vertex, 32 bytes: position and normal, each padded to 16 bytes.
struct GizmoVertex {
    core::Float3 position;
    float pad0 = 0.0f;
    core::Float3 normal;
    float pad1 = 0.0f;

    /// A unit cylinder around y from -1 to 1, 8 sides, no caps: 16 vertices, 48 indices.
    static IndexedMesh<GizmoVertex> axisLineMesh();
};
static_assert(sizeof(GizmoVertex) == 32);

/// Procedural meshes in an implant's local frame: +y is the implant axis from the apex
/// toward the platform, a point at angle t and radius r on a ring at height y is
/// (r cos t, y, r sin t). `DentalImplant::modelMatrix` places them. An implant of
/// diameter D and length L (h = L/2) is `collar(h - 2, h, D/2)` plus
/// `threadedBody(h - 2, 2 - h, -h, D/2)`; a miniscrew is `miniscrewBody(D, L)`.
namespace ImplantMesh {

/// The smooth collar from `bottomY` to `topY` with the platform face and a hexagon
/// socket 1.2 mm deep at 0.55 of the radius; no bottom face. 145 vertices.
IndexedMesh<ImplantVertex> collar(double bottomY, double topY, double radius);
/// The most rings of a threaded body: a body longer than any the editor makes is drawn
/// with wider steps instead of unbounded memory.
inline constexpr int maxBodyRings = 1024;
/// The threaded body: rings every 0.08 mm from `topY` down to `bottomY` + 0.04 (at most
/// `maxBodyRings`), a single-start thread of pitch 0.85 mm standing 0.45 mm out of the
/// core, below `apexStartY` a rounded apex with three flutes; closed by a tip vertex at
/// `bottomY`. Empty when a number is not finite.
IndexedMesh<ImplantVertex> threadedBody(double topY, double apexStartY, double bottomY, double radius);

/// The two sub-meshes of a miniscrew.
struct MiniscrewMeshes {
    IndexedMesh<ImplantVertex> headAndNeck;
    IndexedMesh<ImplantVertex> shank;
};
/// Head and neck (with the cross recess) and the threaded shank, from `MiniscrewProfile::parts`.
MiniscrewMeshes miniscrewBody(double diameter, double length);
/// The threaded shank of the profile's body part: a tip vertex, rings of 36 vertices
/// following `MiniscrewProfile::threadRadius`, a cap vertex.
IndexedMesh<ImplantVertex> miniscrewShank(double lower, double upper, double radius, double apexHeight);
/// Appends the head's plus-shaped recess (arms along local x and z reaching 0.78 of the
/// radius, floor 0.65 of the head height below its top) in `count` steps.
void crossSlot(int count, double lower, double upper, double radius, IndexedMesh<ImplantVertex>& mesh);

} // namespace ImplantMesh

} // namespace quor::planning
