// SPDX-License-Identifier: LicenseRef-Quor
// Pixel bytes left in their file by the loader.
#pragma once

#include <cstdint>
#include <memory>

namespace quor::dicom {

/// Where the pixel bytes of a parsed single-frame file lie in that file: its native
/// pixels, or its one compressed frame when that is a single fragment. The loader
/// leaves large pixels on disk so that a series costs its headers until a volume is
/// built, and the build reads each slice once, into memory it reuses. The file's size and modification time at parsing are kept:
/// a file changed since then is refused rather than read as other pixels.
struct StoredPixelData {
    std::uint64_t offset = 0; ///< of the first pixel (or compressed frame) byte, from the start of the file
    std::uint64_t length = 0; ///< pixel bytes as the file declared them (clamped to the file)
    std::uint64_t fileSize = 0;
    std::int64_t modifiedNanoseconds = 0;
    /// Keeps what the file lies in (a work folder of unpacked files) while the
    /// parsed file is alive; may be empty.
    std::shared_ptr<const void> keepAlive;
};

} // namespace quor::dicom
