// SPDX-License-Identifier: LicenseRef-Quor
// The vertical frame of the panoramic cross-sections, from the height ranges of the teeth.
#pragma once

#include <optional>
#include <vector>

namespace quor::volume {

/// The vertical frame of the cross-sections: centre height and height, millimetres along
/// voxel z from the first slice.
struct PanoCrossFrame {
    double centerZ = 0.0;
    double heightMM = 0.0;
    bool operator==(const PanoCrossFrame&) const = default;
};

/// Pure helpers of the cross-section layout.
namespace PanoCrossSectionLayout {

/// The height range of one numbered tooth (millimetres along voxel z).
struct ToothSpan {
    int fdi = 0;
    double zMin = 0.0;
    double zMax = 0.0;
    bool operator==(const ToothSpan&) const = default;
};

/// The frame that shows the teeth with margins: upper (FDI 10...29) and lower (30...49)
/// teeth taken apart, a single jaw with room for the other, at most 120 mm and never more
/// than the volume height H. Heights are mirrored (z -> H - z) when `zUp` is false.
/// Nothing without spans, with H not above 0 or when no span is a permanent or primary tooth.
std::optional<PanoCrossFrame> crossFrame(const std::vector<ToothSpan>& spans, bool zUp, double volumeHeightMM);

} // namespace PanoCrossSectionLayout

} // namespace quor::volume
