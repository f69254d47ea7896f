// SPDX-License-Identifier: LicenseRef-Quor
// The GPU-layout float matrices under their render names (they live in core).
#pragma once

#include "core/FloatMatrix.h"
#include "render/Float3.h"

namespace quor::render {

using core::Float3x3;
using core::Float4x4;

} // namespace quor::render
