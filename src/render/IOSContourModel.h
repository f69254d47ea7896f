// SPDX-License-Identifier: LicenseRef-Quor
// The registered scan model under its render name (it lives with the scan library).
#pragma once

#include "render/FloatMatrix.h"
#include "render/ScanMesh.h"
#include "scans/IOSContourModel.h"

#include <memory>
#include <vector>

namespace quor::render {

using scans::IOSContourModel;

/// The registered scans a 3-D view draws, shared: a scan's meshes run to many megabytes,
/// and every frame's parameters hold the list, so they pass it on without copying.
using IOSContourModels = std::shared_ptr<const std::vector<IOSContourModel>>;

/// The list behind `models`, empty for none.
inline const std::vector<IOSContourModel>& modelsOf(const IOSContourModels& models)
{
    static const std::vector<IOSContourModel> none;
    return models ? *models : none;
}

} // namespace quor::render
