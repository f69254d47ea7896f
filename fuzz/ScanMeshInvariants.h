// SPDX-License-Identifier: LicenseRef-Quor
// What every mesh a reader returns must hold, checked after each fuzz input.
#pragma once

#include "scans/ScanMesh.h"

#include <cmath>

namespace quor::fuzz {

inline void checkMeshInvariants(const scans::ScanMesh& mesh)
{
    if (mesh.vertices.empty() || mesh.indices.size() < 3 || mesh.indices.size() % 3 != 0 ||
        mesh.normals.size() != mesh.vertices.size())
        __builtin_trap();
    if (mesh.colors && mesh.colors->size() != mesh.vertices.size())
        __builtin_trap();
    if (mesh.textureCoordinates && mesh.textureCoordinates->size() != mesh.vertices.size())
        __builtin_trap();
    for (const std::uint32_t i : mesh.indices)
        if (i >= mesh.vertices.size())
            __builtin_trap();
    for (const auto& v : mesh.vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            __builtin_trap();
}

} // namespace quor::fuzz
