// SPDX-License-Identifier: LicenseRef-Quor
#include "ceph/CephLengthSegments.h"

#include <cmath>
#include <cstdio>

namespace quor::ceph {
namespace {

// Works on segments whose ends are fractions of the image. Hit testing and label placement first
// multiply them by the displayed size, so the grab radius and the label offset keep their size on
// screen however large the image is drawn; label texts go to millimetres instead. The tick normal
// does no scaling and expects layer points.
core::Vec2 scaled(core::Vec2 unit, core::Vec2 size) { return {unit.x * size.x, unit.y * size.y}; }

} // namespace

std::optional<CephLengthEnd> hitCephLengthEndpoint(const std::vector<CephLengthSegment>& segments, core::Vec2 location,
                                                   core::Vec2 size)
{
    std::optional<CephLengthEnd> best;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        for (const bool isB : {false, true}) {
            const double d = core::distance(scaled(isB ? segments[i].b : segments[i].a, size), location);
            if (d < kCephLengthHitRadius && (!best || d < bestDistance)) {
                best = CephLengthEnd{i, isB};
                bestDistance = d;
            }
        }
    }
    return best;
}

core::Vec2 cephLengthLabelPosition(core::Vec2 a, core::Vec2 b, core::Vec2 size)
{
    const core::Vec2 pa = scaled(a, size), pb = scaled(b, size);
    const core::Vec2 d = pb - pa;
    // When both ends coincide the floor keeps the division finite: u becomes (0, 0), the normal
    // vanishes and the label sits on the midpoint.
    const double length = std::max(d.length(), 0.000001);
    const core::Vec2 u = d / length;
    // The direction of drawing does not matter: u = (1, 0) takes the first branch and u = (-1, 0)
    // the second, and both give a normal with y = -1.
    const core::Vec2 normal = u.x > 0 ? core::Vec2{u.y, -u.x} : core::Vec2{-u.y, u.x};
    return (pa + pb) * 0.5 + normal * 14.0;
}

core::Vec2 cephLengthTickNormal(core::Vec2 a, core::Vec2 b)
{
    const core::Vec2 d = b - a;
    const double length = std::max(d.length(), 0.000001);
    return core::Vec2{-d.y, d.x} / length;
}

std::vector<std::string> cephLengthLabels(const std::vector<CephLengthSegment>& segments, double width, double height,
                                          double pixelMMX, double pixelMMY)
{
    std::vector<std::string> labels;
    for (const CephLengthSegment& segment : segments) {
        // Each axis gets its own pixel size before the lengths combine. Differences of 0.3 and 0.4
        // on 1000 × 1000 pixels at 0.1 mm give hypot(30, 40), "50.0 мм".
        const double mm = std::hypot(pixelMMX * (segment.b.x - segment.a.x) * width,
                                     pixelMMY * (segment.b.y - segment.a.y) * height);
        char text[64];
        std::snprintf(text, sizeof text, "%.1f мм", mm);
        labels.emplace_back(text);
    }
    return labels;
}

} // namespace quor::ceph
