// SPDX-License-Identifier: LicenseRef-Quor
// A 16-bit grey TIFF page whose zero is white, decoded at its full depth.
#pragma once

#include <QtGui/QImage>

#include <cstdint>
#include <span>

namespace quor::desktop {

/// The 16-bit samples of a TIFF page whose zero is white, turned so that zero is black;
/// a null image for any other file. Qt's decoder would squeeze such a page into 8 bits,
/// a 12-bit film coming in as a few pale shades.
QImage whiteIsZeroGrey16Tiff(std::span<const std::uint8_t> bytes);

} // namespace quor::desktop
