// SPDX-License-Identifier: LicenseRef-Quor
// Tooth labels and tooth sections from the segmentation network's class grid.
#pragma once

#include "anatomy/ToothComponents.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"
#include "volume/PanoramaModelLayout.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quor::anatomy {
struct SegmentationResult;
}
namespace quor::volume {
struct Volume;
}

namespace quor::teeth {

/// Pure functions that turn the segmentation's tooth classes (FDI numbers 11...48 on a
/// 256 x 256 grid per slice) into numbered teeth: one `ToothLabel` and one thinned
/// `ToothSection` for each class whose largest connected piece holds at least
/// anatomy::kSmallestToothMM3 (a volume, so that the 0.8 mm cells of a whole head keep
/// their crowns). Stateless; any thread.
class ModelToothNumbering {
public:
    static constexpr std::size_t gridSide = 256;

    /// Labels in ascending FDI order and one section per label id.
    struct Result {
        std::vector<ToothLabel> labels;
        ToothSections sections;
    };

    /// The largest 6-connected piece and the total cell count of every tooth class of
    /// `classes` (side x side x depth cells, x fastest).
    static anatomy::ToothClassComponents largestComponents(std::span<const std::uint8_t> classes, int side,
                                                           int depth);

    /// Numbers the teeth of `segmentation` on `volume`'s grid and writes one line to the
    /// anatomy log, also when no tooth is found. A segmentation whose grid does not match
    /// the volume (another slice count, an empty mask, a non-positive spacing) gives an
    /// empty result.
    static Result numberTeeth(const anatomy::SegmentationResult& segmentation, const volume::Volume& volume);

    /// The numbered teeth in the form the panorama layout takes (Qt-free, any thread):
    /// per label its id as text, FDI number, centre and voxel box, and its section's points.
    static volume::NumberedTeeth panoramaTeeth(const Result& numbered);

    /// The log line of a run: "[Teeth] модель: [11, 12, 21] за 0.42 с".
    static std::string logLine(const std::vector<ToothLabel>& labels, double seconds);
};

} // namespace quor::teeth
