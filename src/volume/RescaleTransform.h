// SPDX-License-Identifier: LicenseRef-Quor
// The rescale of one slice from stored values to Hounsfield units.
#pragma once

namespace quor::volume {

/// HU = intercept + slope x stored value, for one slice of a volume.
struct RescaleTransform {
    double slope = 1.0;
    double intercept = 0.0;
    bool operator==(const RescaleTransform&) const = default;
};

} // namespace quor::volume
