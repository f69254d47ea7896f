// SPDX-License-Identifier: LicenseRef-Quor
// The registered scan model under its render name (it lives with the scan library).
#pragma once

#include "render/FloatMatrix.h"
#include "render/ScanMesh.h"
#include "scans/IOSContourModel.h"

namespace quor::render {

using scans::IOSContourModel;

} // namespace quor::render
