// SPDX-License-Identifier: LicenseRef-Quor
// Where a slice plane cuts the scan models registered onto a CT series.
#pragma once

#include "scans/IOSContourModel.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::scans {

/// One piece of a cut, both ends in the series' frame (volume millimetres).
struct ContourSegment {
    Float3 start;
    Float3 end;
    bool operator==(const ContourSegment&) const = default;
};

using Double3 = std::array<double, 3>;

/// The segments where the plane through `center` with normal `normal` cuts the
/// triangles of `models`, each placed by its transform. A vertex within 1e-5 of the
/// plane counts as on it, so a triangle touching the plane in one corner adds nothing
/// and a triangle lying in the plane gives its first edge. `cancelled` is asked before
/// every 4096 triangles of a model; when it says yes the cut is empty. Any thread.
std::vector<ContourSegment> cutScanModels(const std::vector<IOSContourModel>& models, const Double3& center,
                                          const Double3& normal, const std::function<bool()>& cancelled = {});

/// The identity of a cut: the plane centre (0.0001 mm), the normal (0.00001), the model
/// count and each model's scale and translation entries (0.0001). Nothing when any of
/// those is not finite or too large to round, so such geometry is never cut.
std::optional<std::string> contourCutKey(const std::vector<IOSContourModel>& models, const Double3& center,
                                         const Double3& normal);

} // namespace quor::scans
