// SPDX-License-Identifier: LicenseRef-Quor
// The background work of a registration to the CT: the CT's surface of teeth and bone.
#pragma once

#include "scans/ScanMesh.h"
#include "scans/ScanRegistrationRefinement.h"

#include <optional>

namespace quor::volume {
struct Volume;
class VolumeWorkCancellation;
}

namespace quor::scanviewer {

using scans::refineScanRegistration;

/// The surface at 500 HU sampled every 3 voxels, in millimetres of the volume grid; nothing
/// when it is empty, invalid or the work was cancelled.
std::optional<scans::ScanMesh> extractCTSurface(const volume::Volume& volume,
                                                const volume::VolumeWorkCancellation* cancellation);

} // namespace quor::scanviewer
