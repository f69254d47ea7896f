// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/PanoCrossSectionLayout.h"

#include <algorithm>
#include <limits>

namespace quor::volume::PanoCrossSectionLayout {

// Works out the frame in head-up heights, mirroring the spans on the way in and the centre on the
// way out when voxel z runs downwards. Spans numbered outside 10 to 49 count for neither jaw. The
// frame is then limited in height and shifted to fit the volume.
std::optional<PanoCrossFrame> crossFrame(const std::vector<ToothSpan>& spans, bool zUp, double volumeHeightMM)
{
    const double h = volumeHeightMM;
    if (!(h > 0.0) || spans.empty())
        return std::nullopt;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double upperLo = inf;
    double upperHi = -inf;
    double lowerLo = inf;
    double lowerHi = -inf;
    bool upper = false;
    bool lower = false;
    for (const ToothSpan& span : spans) {
        const double a = zUp ? span.zMin : h - span.zMin;
        const double b = zUp ? span.zMax : h - span.zMax;
        // Mirroring swaps the two ends, so they are ordered again.
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        if (span.fdi >= 10 && span.fdi <= 29) {
            upper = true;
            upperLo = std::min(upperLo, lo);
            upperHi = std::max(upperHi, hi);
        } else if (span.fdi >= 30 && span.fdi <= 49) {
            lower = true;
            lowerLo = std::min(lowerLo, lo);
            lowerHi = std::max(lowerHi, hi);
        }
    }
    double bottom = 0.0;
    double top = 0.0;
    // Lower teeth at 20 to 40 mm and upper teeth at 42 to 62 mm give a frame from 5 to 70 mm.
    if (upper && lower) {
        bottom = lowerLo - 15.0;
        top = upperHi + 8.0;
    } else if (lower) {
        bottom = lowerLo - 15.0;
        top = std::max(lowerHi + 37.5, bottom + 75.0);
    } else if (upper) {
        top = upperHi + 8.0;
        bottom = std::min(top - 75.0, upperLo - 37.5);
    } else {
        return std::nullopt;
    }
    if (!(bottom < top))
        return std::nullopt;
    const double height = std::min({h, top - bottom, 120.0});
    const double half = height / 2.0;
    const double middle = (top + bottom) / 2.0;
    // The height never exceeds `h`, so the centre can always be moved until both edges lie within
    // the volume.
    const double c = std::min(std::max(middle, half), h - half);
    return PanoCrossFrame{zUp ? c : h - c, height};
}

} // namespace quor::volume::PanoCrossSectionLayout
