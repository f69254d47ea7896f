// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/DentalMarkupSnapshot.h"

#include <algorithm>

namespace quor::workspace {

// Tells whether a snapshot holds any markup to see; a plane whose entry is an empty list counts as
// having no measurements.
bool DentalMarkupSnapshot::isEmpty() const
{
    const bool noMeasurements =
        std::ranges::all_of(measurements, [](const auto& entry) { return entry.second.empty(); });
    return noMeasurements && nerveCanals.empty() && implants.empty() && miniscrews.empty();
}

} // namespace quor::workspace
