// SPDX-License-Identifier: LicenseRef-Quor
// The EXIF orientation a PNG file carries in its eXIf chunk.
#pragma once

#include <cstdint>
#include <span>

namespace quor::core {

/// The orientation (1...8, as EXIF numbers them) that the eXIf chunk of the PNG file
/// `png` states; 1 when the file is no PNG, has no such chunk before its pixels, or
/// states none or a value out of range. Qt's PNG decoder reads no eXIf chunk, so a
/// film saved on its side with an orientation would come in as its rows are stored.
/// Every read is bounded by the bytes given.
int pngExifOrientation(std::span<const std::uint8_t> png);

/// An EXIF orientation as the clockwise quarter turns and then the left-right mirror
/// that show the stored rows upright; 1 and values out of range are no change.
struct ExifTurn {
    int quarterTurns = 0;
    bool mirrored = false;
};
ExifTurn exifTurn(int orientation);

} // namespace quor::core
