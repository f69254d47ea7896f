// SPDX-License-Identifier: LicenseRef-Quor
// The request and the three straight planes of the tooth report benchmark.
#pragma once

#include "RenderBenchPhantom.h"

#include "planning/Measurement.h"
#include "report/ToothReportData.h"

#include <array>

namespace quor::bench {

inline constexpr double kToothReportFovMM = 36.0;
inline constexpr double kToothReportSpanMM = 10.0;

/// Axial, coronal and sagittal (u right, v down, n normal), as the workspace's straight view.
inline std::array<planning::PlaneAxes, 3> toothReportPlanes()
{
    return {planning::PlaneAxes{{}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            planning::PlaneAxes{{}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
            planning::PlaneAxes{{}, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}}};
}

/// Through the phantom's centre.
inline report::ToothReportRequest toothReportRequest()
{
    const double c = kSide / 2.0 * kSpacingMM;
    return {{c, c, c}, report::ToothReportText::crosshairLabel(), kToothReportSpanMM, kToothReportFovMM, std::nullopt};
}

} // namespace quor::bench
