// SPDX-License-Identifier: LicenseRef-Quor
// Procedural meshes of implants, miniscrews and the implant axis tube, in the
// implant's local frame (axis along local y, centre at the origin, millimetres).
#pragma once

#include "render/Float3.h"

#include <cstdint>
#include <vector>

namespace quor::render {

/// GPU vertex of an implant mesh, 32 bytes: position (16 bytes) and unit normal with a
/// per-vertex light factor.
struct ImplantVertex {
    Float3 position;
    float pad = 0.0f;
    Float4 normalAndLight;
};
static_assert(sizeof(ImplantVertex) == 32);

/// GPU vertex of the implant axis tube, 32 bytes.
struct GizmoVertex {
    Float3 position;
    float pad0 = 0.0f;
    Float3 normal;
    float pad1 = 0.0f;
};
static_assert(sizeof(GizmoVertex) == 32);

/// A triangle mesh of 32-bit indices local to its vertex list.
template <typename Vertex>
struct IndexedMesh {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;
};

/// A cylinder of 36 segments between two heights with a top cap (normal +y) carrying an
/// inner hexagon of 6 vertices at 0.55 x radius (the socket).
IndexedMesh<ImplantVertex> implantCollarMesh(double bottomY, double topY, double radius);

/// A threaded body (36 segments per ring, thread pitch 0.85 mm) from `topY` down to
/// `apexY`, tapering in the apical zone below `apicalStartY` where three flutes 120 degrees
/// apart cut the thread; closed at the apex.
IndexedMesh<ImplantVertex> implantBodyMesh(double topY, double apicalStartY, double apexY, double radius);

/// An orthodontic miniscrew: a head (collar) over a threaded, tapering shank.
struct MiniscrewMesh {
    IndexedMesh<ImplantVertex> collar;
    IndexedMesh<ImplantVertex> body;
};
MiniscrewMesh miniscrewMesh(double diameter, double length);

/// The unit axis tube: 8 sides around y, radius 1, y from -1 to +1 (16 vertices, 48 indices).
IndexedMesh<GizmoVertex> gizmoAxisTubeMesh();

} // namespace quor::render
