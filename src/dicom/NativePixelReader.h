// SPDX-License-Identifier: LicenseRef-Quor
// Reading the native pixel bytes of parsed files, from memory or from their files.
#pragma once

#include "dicom/DicomError.h"
#include "dicom/DicomFile.h"

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace quor::dicom {

/// Hands out the pixel bytes of parsed single-frame files (native pixels, or the
/// one compressed frame): `pixelData()` when the file holds them, else the bytes
/// read from the file (`storedPixelData`) into one buffer the reader reuses, so a
/// loop over a series touches no fresh memory per slice. One reader per thread; a
/// returned span is valid until the next `read`.
class NativePixelReader {
public:
    /// The file's pixel bytes. A file that is gone, shorter than its pixels
    /// or changed since it was parsed is a `readFailed`.
    std::expected<std::span<const std::uint8_t>, DicomError> read(const DicomFile& file);

    /// The first `into.size()` pixel bytes of a file whose pixels were left in it
    /// (`storedPixelData`), read straight into `into`; errors as for `read`, and a
    /// `readFailed` when the file holds fewer. Needs no reader: nothing is kept.
    static std::expected<void, DicomError> readStoredInto(const DicomFile& file, std::span<std::uint8_t> into);

private:
    std::vector<std::uint8_t> m_buffer;
};

} // namespace quor::dicom
