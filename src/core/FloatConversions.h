// SPDX-License-Identifier: LicenseRef-Quor
// Single-precision copies of planning vectors and stored float triples, for GPU and mesh buffers.
#pragma once

#include "core/Float3.h"
#include "core/Vec3.h"

#include <array>

namespace quor::core {

inline Float3 toFloat3(const Vec3& v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

inline Float3 toFloat3(const std::array<float, 3>& v)
{
    return {v[0], v[1], v[2]};
}

} // namespace quor::core
