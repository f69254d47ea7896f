// SPDX-License-Identifier: LicenseRef-Quor
// Reading the stored slice filter choice.
#pragma once

#include <cstdint>

namespace quor::workspace {

/// The filter of the "mprFilterMode" setting: 0 none, 1 sharpen, 2 noise reduction. A stored
/// value outside these (an older or hand-edited setting) reads as 0, so the panes never pass
/// an unknown mode on to the renderers.
std::int32_t storedFilterMode(long long stored);

} // namespace quor::workspace
