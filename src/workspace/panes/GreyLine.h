// SPDX-License-Identifier: LicenseRef-Quor
// Grey slices spread to opaque 32-bit pixels, the form the panes paint from.
#pragma once

#include <QtGui/QImage>

namespace quor::workspace {

/// One line of a grey slice as opaque 32-bit pixels: each grey byte becomes the bytes
/// g, g, g, 0xff, as Qt's own conversion makes them, sixteen pixels at a time.
void expandGreyLine(const uchar* from, quint32* to, int width);

/// `image` in Format_RGB32, the pixels `QImage::convertToFormat` gives: a grey image is
/// spread line by line, several times faster than the general conversion; any other
/// format goes through it.
QImage greyToRgb32(const QImage& image);

} // namespace quor::workspace
