// SPDX-License-Identifier: LicenseRef-Quor
// Fitting the panorama's arch through the segmented teeth, once per workspace.
#pragma once

#include "volume/PanoramicCurve.h"
#include "workspace/TaskTicket.h"

#include <functional>
#include <optional>

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

class DentalViewModel;

/// Waits for the series' segmentation and fits the arch through its teeth; runs on a
/// worker thread; nothing without a segmentation or when no arch fits.
using ArchFitter = std::function<std::optional<volume::PanoramicCurve>(const volume::Volume&, const TaskTicket&)>;

namespace PanoramaArch {

/// The fitter used until the segmentation model is part of the program: no arch.
std::optional<volume::PanoramicCurve> withoutSegmentation(const volume::Volume& volume, const TaskTicket& ticket);

/// Starts the fit unless the workspace already started one (the handle stays, so a
/// workspace tries once). A fitted arch becomes the model's curve unless the curve came
/// from the annotation file; a result for another series is dropped. False when nothing
/// was started.
bool start(DentalViewModel& model, ArchFitter fitter);

} // namespace PanoramaArch

} // namespace quor::workspace
