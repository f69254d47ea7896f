// SPDX-License-Identifier: LicenseRef-Quor
// One filter pass over an 8-bit gray image on the GPU.
#pragma once

#include "core/GrayImage.h"

#include <cstdint>

namespace quor::desktop {

/// The fragment parameter block of every filter pass (this one and the MPR and
/// panorama renderers'), 16 bytes, bound as uniform block 0.
struct ImageFilterParams {
    float texelWidth;  ///< 1 / image width in pixels
    float texelHeight; ///< 1 / image height in pixels
    float strength;    ///< 0..1, passed through from the caller
    std::int32_t mode; ///< never 0: mode 0 means that no filter pass runs
};
static_assert(sizeof(ImageFilterParams) == 16);
static_assert(offsetof(ImageFilterParams, mode) == 12);

/// Runs "fs_imageFilter" over an image: mode 1 sharpens, mode 2 reduces noise
/// (see core::GrayFilterMode). Blocks the calling thread until the GPU is done.
class ImageFilterGpu {
public:
    /// A new filtered image of the same size, packed (bytesPerRow == width); the
    /// input itself when mode is 0, the image is empty, there is no GPU context
    /// or any GPU step fails.
    static core::GrayImage apply(const core::GrayImage& image, std::int32_t mode, float strength);
};

} // namespace quor::desktop
