// SPDX-License-Identifier: LicenseRef-Quor
// The display filters of 8-bit gray images, computed on the CPU.
#pragma once

#include "core/GrayImage.h"

#include <cstdint>

namespace quor::core {

/// Filter modes shared by the CPU filter and the GPU filter pass.
enum class GrayFilterMode : std::int32_t {
    off = 0,
    sharpen = 1,        ///< unsharp mask against a 3x3 binomial blur, amount 1.5 x strength
    noiseReduction = 2, ///< blend towards a 5x5 binomial blur by strength
};

/// Applies `mode` with `strength` (clamped to 0..1) to `image`. Edges repeat the
/// border pixels. Mode 0, an unknown mode or an empty image returns `image` itself.
/// This is the reference the GPU pass is tested against, and the fallback when
/// there is no GPU.
GrayImage filterGrayImage(const GrayImage& image, std::int32_t mode, float strength);

} // namespace quor::core
