// SPDX-License-Identifier: LicenseRef-Quor
// A decoded picture turned upright as its EXIF orientation says.
#pragma once

#include <QtGui/QImage>

namespace quor::desktop {

/// `image` turned and mirrored as the EXIF `orientation` (1...8; anything else is
/// upright) says. Quarter turns and the mirror move pixels without resampling, so a
/// 16-bit film keeps its depth for the stretch.
QImage exifUpright(QImage image, int orientation);

} // namespace quor::desktop
