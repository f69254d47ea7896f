// SPDX-License-Identifier: LicenseRef-Quor
// Two CBCT-sized phantoms for the superimposition benchmark: the same blobs, the second seen
// through a known rigid transform, each 400 x 400 x 300 voxels of 0.3 mm.
#pragma once

#include "comparison/SuperimpositionTransform.h"
#include "volume/Volume.h"

#include <memory>

namespace quor::bench {

/// The transform the overlay phantom is seen through (overlay centred point Q shows the base's R * Q + t).
comparison::SuperimpositionTransform superimpositionTruth();
/// The base phantom (`overlay` false) or the overlay phantom; made once and kept.
std::shared_ptr<const volume::Volume> superimpositionPhantom(bool overlay);
/// The largest distance between the two matrices' images of the 60 mm cube's corners around `centre`.
double cornerErrorMM(const core::Mat4& found, const core::Mat4& truth, const core::Vec3& centre);

/// ITK's rigid registration (Euler angles, correlation metric, regular sampling of the same cube with
/// the same sample counts in three levels) from the identity; the base-to-overlay matrix it found.
core::Mat4 itkRigidRegistration(const volume::Volume& base, const volume::Volume& overlay, const core::Vec3& centre,
                                double sizeMM);

} // namespace quor::bench
