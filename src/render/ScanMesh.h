// SPDX-License-Identifier: LicenseRef-Quor
// The scan mesh under its render name (it lives with the scan readers, which make it).
#pragma once

#include "render/Float3.h"
#include "scans/ScanMesh.h"

namespace quor::render {

using scans::ScanMesh;
using scans::ScanMeshBounds;

} // namespace quor::render
