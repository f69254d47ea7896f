// SPDX-License-Identifier: LicenseRef-Quor
// The layout of the stored pixel samples of one DICOM image.
#pragma once

namespace quor::dicom {

/// How the pixel samples of one file are stored. Plain value; the defaults are
/// what the reader assumes when the file lacks the attribute. The reader fixes
/// every field when it parses a file; only `isBigEndian` is meant to change
/// afterwards (for example once a decoder has turned samples to little endian).
struct PixelFormat {
    int rows = 0;             ///< Rows (0028,0010)
    int columns = 0;          ///< Columns (0028,0011)
    int bitsAllocated = 16;   ///< Bits Allocated (0028,0100)
    int bitsStored = 16;      ///< Bits Stored (0028,0101)
    bool isSigned = false;    ///< Pixel Representation (0028,0103) equals 1
    int samplesPerPixel = 1;  ///< Samples per Pixel (0028,0002)
    bool isBigEndian = false; ///< true only for explicit VR big endian files ("1.2.840.10008.1.2.2")

    bool operator==(const PixelFormat&) const = default;
};

} // namespace quor::dicom
