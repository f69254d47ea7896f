// SPDX-License-Identifier: LicenseRef-Quor
// An intra-oral scan registered onto a CBCT series.
#pragma once

#include "core/Uuid.h"
#include "scans/ScanMesh.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace quor::scans {

/// A scan model attached to a series: its mesh, the transform from mesh coordinates to
/// the series' patient frame (millimetres), an optional texture image and its colour.
struct IOSContourModel {
    core::Uuid id;
    /// Shared with the open scan's model and never changed: handing the models to the CT
    /// view or the contour store copies no triangles on the window's thread.
    std::shared_ptr<const ScanMesh> mesh = std::make_shared<const ScanMesh>();
    Float4x4 transform;
    std::optional<std::filesystem::path> textureURL;
    Float4 color{0.9f, 0.9f, 0.9f, 1.0f};
};

} // namespace quor::scans
