// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/PressScale.h"

namespace quor::ui {

// Interpolates one field linearly, leaving the other at 1: p 0.5 gives scale 0.98 or opacity 0.85.
PressScale PressScale::at(double p, bool reduceMotion)
{
    PressScale look;
    if (reduceMotion)
        look.opacity = 1 - 0.3 * p;
    else
        look.scale = 1 - 0.04 * p;
    return look;
}

} // namespace quor::ui
