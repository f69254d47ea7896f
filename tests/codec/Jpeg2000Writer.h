// SPDX-License-Identifier: LicenseRef-Quor
// Test-only JPEG 2000 streams made with OpenJPEG's encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace quor::test {

/// Parameters of a lossless (5/3 wavelet) JPEG 2000 image.
struct Jpeg2000Writer {
    int width = 16;
    int height = 16;
    int components = 1;
    int precision = 16;
    bool isSigned = false;
    int subsampling = 1; ///< dx = dy of components after the first
    bool jp2 = false;    ///< a JP2 file in place of a raw codestream

    /// Encodes planar samples (component after component, each of its own size).
    std::vector<std::uint8_t> encode(const std::vector<std::int32_t>& samples) const;
};

} // namespace quor::test
