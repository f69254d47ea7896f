// SPDX-License-Identifier: LicenseRef-Quor
// A model of the open scan as drawn, and the measurements made on the models.
#pragma once

#include "core/Uuid.h"
#include "scans/ScanMesh.h"
#include "scans/ScanRecord.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans {

class ScanTriangleIndex;

/// One model read into memory: its record as last stored, the mesh in its own
/// coordinates, and how it is drawn (`transform` carries it into the scan's common space).
struct LoadedScanModel {
    core::Uuid id;
    ScanModelRecord record;
    /// Shared and never changed once read: a job on the models (occlusion, the bite check)
    /// takes them without copying millions of triangles on the window's thread.
    std::shared_ptr<const ScanMesh> mesh = std::make_shared<const ScanMesh>();
    Float4 color;
    float opacity = 1.0f;
    bool isVisible = true;
    Float4x4 transform;
    std::optional<std::filesystem::path> textureURL;
    std::optional<std::vector<float>> occlusionDistances;
    /// The index a press in the scene picks through, over the mesh in its own frame; made
    /// where the mesh is read (`indexSurface`), or by the scene on first use when absent.
    std::shared_ptr<const ScanTriangleIndex> surfaceIndex;
};

/// Gives the model its picking index. The index of a scan of millions of triangles takes
/// seconds to make, so it is made with the mesh, off the window's thread: made at the first
/// press, it held the window still while the clinician began to turn the model.
void indexSurface(LoadedScanModel& model);

/// The base colour of a model: its source colour when that holds four finite numbers,
/// else warm white for CT surfaces and cool grey for every other role.
Float4 defaultModelColor(const ScanModelRecord& model);
/// Bite scans and marker, situ and total-jaw files start hidden.
bool defaultModelVisibility(const ScanModelRecord& model);

enum class ScanMeasurementKind { linear, surface, angle, interSurface };

/// A point on a model, in the model's own coordinates (it moves with the model).
struct ScanMeasurementPoint {
    core::Uuid modelID;
    Float3 localPosition;
    bool operator==(const ScanMeasurementPoint&) const = default;
};

struct ScanMeasurement {
    core::Uuid id;
    ScanMeasurementKind kind = ScanMeasurementKind::linear;
    core::Uuid modelID;
    std::vector<ScanMeasurementPoint> points;
    double value = 0.0; ///< millimetres, degrees for `angle`
    std::string label;
    bool operator==(const ScanMeasurement&) const = default;
};

} // namespace quor::scans
