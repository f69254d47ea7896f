// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/ExifUpright.h"

#include "core/PngOrientation.h"

#include <QtGui/QTransform>

namespace quor::desktop {

// Turns the picture clockwise by the quarter turns, then mirrors it left to right; swapping the
// two steps would change the result for odd turns.
QImage exifUpright(QImage image, int orientation)
{
    const core::ExifTurn turn = core::exifTurn(orientation);
    if (turn.quarterTurns != 0)
        image = image.transformed(QTransform().rotate(90.0 * turn.quarterTurns));
    if (turn.mirrored)
        image = image.mirrored(true, false);
    return image;
}

} // namespace quor::desktop
