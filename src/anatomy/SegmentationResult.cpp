// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/SegmentationResult.h"

namespace quor::anatomy {

// Compares the label count with 65536 per slice, refusing zero or negative slice counts.
bool SegmentationResult::matches(int slices) const
{
    return slices > 0 && classes.size() == 65536 * static_cast<std::size_t>(slices);
}

} // namespace quor::anatomy
