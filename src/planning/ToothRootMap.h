// SPDX-License-Identifier: LicenseRef-Quor
// The segmented teeth as point clouds, for the neighbouring-root check of implants.
#pragma once

#include "core/Float3.h"
#include "planning/SegmentationGrid.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::planning {

struct DentalImplant;

/// One point per segmentation cell of each tooth class (FDI code 11...48), in
/// volume mm, single precision, with a bounding box per tooth so queries can skip
/// far teeth. Built once per segmentation on a background task; immutable after.
struct ToothRootMap {
    struct Tooth {
        int fdi = 0;
        std::vector<core::Float3> points;
        core::Float3 boxMin;
        core::Float3 boxMax;
    };

    std::vector<Tooth> teeth; ///< ascending fdi
    double halfStepMM = 0.0;  ///< half a segmentation cell, the larger of x and y

    /// Teeth of 6-connected tooth components of at least 50 cells (neighbouring teeth
    /// of other classes share a component), each cell under its own class. Writes one
    /// line to the anatomy log.
    static ToothRootMap build(const anatomy::SegmentationResult& segmentation, const VolumeGrid& grid);

    /// "[Roots] зубов 24, шаг 0.30 мм".
    std::string logLine() const;

    struct Nearest {
        double distanceMM = 0.0; ///< gap to the nearest root cell minus half a cell; <= 0 is contact
        int fdi = 0;
    };
    /// The nearest tooth to the implant body without its top `coronalMarginMM`
    /// (a flat-ended cylinder), within `searchMM`; the lower FDI number on ties.
    std::optional<Nearest> nearestRoot(const DentalImplant& implant, double coronalMarginMM, double searchMM) const;
};

} // namespace quor::planning
