// SPDX-License-Identifier: LicenseRef-Quor
// The press feedback of every branded button.
#pragma once

#include "ui/Motion.h"

namespace quor::ui {

/// How a branded button's face is drawn for a press progress `p` (0 released, 1
/// fully pressed): it shrinks to 96 % with a springy return, or, with reduced motion,
/// keeps its size and dims to 70 % with a 0.16 s ease-out.
struct PressScale {
    double scale = 1;
    double opacity = 1;

    static PressScale at(double p, bool reduceMotion);
    /// The curve that animates changes of the pressed flag.
    static Curve curve(bool reduceMotion) { return reduceMotion ? curves::pressReduced() : curves::press(); }
};

} // namespace quor::ui
