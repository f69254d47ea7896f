// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/LoadedScanModel.h"

#include "core/TextCase.h"
#include "scans/ScanTriangleIndex.h"

#include <algorithm>
#include <cmath>

namespace quor::scans {

// Derives a model's starting colour and visibility from its record, and builds the triangle index
// over its loaded mesh.
Float4 defaultModelColor(const ScanModelRecord& model)
{
    // One missing or non-finite component rejects the whole source colour, and the role decides
    // instead.
    if (model.sourceColor && model.sourceColor->size() == 4 &&
        std::ranges::all_of(*model.sourceColor, [](float v) { return std::isfinite(v); })) {
        const auto& c = *model.sourceColor;
        return {c[0], c[1], c[2], c[3]};
    }
    return model.role == ScanModelRole::cbct ? Float4{1.0f, 0.95f, 0.85f, 1.0f} : Float4{0.82f, 0.84f, 0.88f, 1.0f};
}

bool defaultModelVisibility(const ScanModelRecord& model)
{
    if (model.role == ScanModelRole::buccalLeft || model.role == ScanModelRole::buccalRight)
        return false;
    // Lower-casing lets "-Marker" match too; the whole relative path is searched, folders
    // included.
    const std::string path = core::lowerCasedText(model.relativePath);
    return path.find("-marker") == std::string::npos && path.find("-situ") == std::string::npos &&
           path.find("totaljaw") == std::string::npos;
}

void indexSurface(LoadedScanModel& model)
{
    // The identity transform keeps the index in mesh coordinates. Replacing the mesh calls for a
    // new index.
    model.surfaceIndex = std::make_shared<const ScanTriangleIndex>(*model.mesh, Float4x4::identity());
}

} // namespace quor::scans
