// SPDX-License-Identifier: LicenseRef-Quor
// Fitting the panorama's arch through the segmented teeth, once per workspace.
#pragma once

#include "library/SegmentationResult.h"
#include "volume/PanoramicCurve.h"
#include "workspace/model/TaskTicket.h"

#include <functional>
#include <memory>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

class DentalViewModel;

/// Fits the arch through the teeth of a volume's segmentation; runs on a worker thread;
/// nothing when no arch fits.
using ArchFitter = std::function<std::optional<volume::PanoramicCurve>(
    const volume::Volume&, const library::SegmentationResult&, const TaskTicket&)>;

/// Hands the series' segmentation to `ready` on the main thread once it is there (null
/// when there is none); `ready` may never run when the segmentation's requester is gone.
using SegmentationWait =
    std::function<void(std::function<void(std::shared_ptr<const library::SegmentationResult>)> ready)>;

namespace PanoramaArch {

/// The fit the program uses: the arch of the panorama layout through the teeth the
/// tooth numbering finds in the segmentation.
std::optional<volume::PanoramicCurve> fitThroughTeeth(const volume::Volume& volume,
                                                      const library::SegmentationResult& segmentation,
                                                      const TaskTicket& ticket);

/// Starts the fit unless the workspace already started one (the handle stays, so a
/// workspace tries once, even when the fit gave nothing): waits for the segmentation
/// through `wait`, then fits on a worker thread. A fitted arch becomes the model's curve
/// unless the curve came from the annotation file; a result for another series is
/// dropped. False when nothing was started.
bool start(DentalViewModel& model, const SegmentationWait& wait, ArchFitter fitter);

/// Runs `done` on the main thread once the workspace's arch fit has ended, with an arch
/// or without one; at once when no fit is under way. A series switch drops the waiters.
void whenSettled(DentalViewModel& model, std::function<void()> done);

} // namespace PanoramaArch

} // namespace quor::workspace
