// SPDX-License-Identifier: LicenseRef-Quor
// The GPU-layout float vectors under their render names (they live in core so that
// the Qt-free planning meshes can use them too).
#pragma once

#include "core/Float3.h"

namespace quor::render {

using core::Float2;
using core::Float3;
using core::Float4;

} // namespace quor::render
