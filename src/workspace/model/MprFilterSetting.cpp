// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/MprFilterSetting.h"

#include "core/GrayImageFilter.h"

namespace quor::workspace {

// Compares the stored number at full width before narrowing it, so 4294967297 reads as off instead
// of wrapping round to 1.
std::int32_t storedFilterMode(long long stored)
{
    switch (stored) {
    case static_cast<long long>(core::GrayFilterMode::sharpen):
    case static_cast<long long>(core::GrayFilterMode::noiseReduction):
        return static_cast<std::int32_t>(stored);
    default:
        return static_cast<std::int32_t>(core::GrayFilterMode::off);
    }
}

} // namespace quor::workspace
