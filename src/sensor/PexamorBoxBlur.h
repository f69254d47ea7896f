// SPDX-License-Identifier: LicenseRef-Quor
// The box blur of a capture's display rendering: passes of a separable box filter of
// equal weights along rows and then columns, the border extended by repeating the edge
// samples. Single precision; the work of each pass is spread over the processors.
#pragma once

#include <span>
#include <stop_token>

namespace quor::sensor::PexamorBoxBlur {

/// Three passes of a `taps`-tap box (odd `taps`) over `image` (`width` × `height`,
/// row-major) into `result`, of the image's size. `work` holds twice the image's
/// samples; the caller keeps it between calls, so no pass touches fresh memory.
/// False, with `result` unfinished, when `cancel` was requested before one of the passes.
bool threePasses(std::span<const float> image, std::span<float> result, std::span<float> work, int width, int height,
                 int taps, const std::stop_token& cancel = {});

} // namespace quor::sensor::PexamorBoxBlur
