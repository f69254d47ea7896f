// SPDX-License-Identifier: LicenseRef-Quor
// A 16-bit grey TIFF page with an alpha channel, decoded at its full depth.
#pragma once

#include <QtGui/QImage>

#include <cstdint>
#include <span>

namespace quor::desktop {

/// The first page of a TIFF holding 16-bit grey with alpha as a 16-bit-per-channel
/// picture (grey in all three colours, the alpha as stored, zero black), turned upright
/// as its Orientation tag says; a null image for any other file. Qt's decoder squeezes
/// such a page into 8 bits: a 12-bit film came in as a few shades from black.
QImage greyAlpha16Tiff(std::span<const std::uint8_t> bytes);

} // namespace quor::desktop
