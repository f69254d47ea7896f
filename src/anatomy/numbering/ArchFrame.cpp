// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomy/numbering/ArchFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace quor::anatomy::numbering {
// Searches for the line about which the teeth, seen along z, best mirror themselves. A thinned set
// of cell positions is binned at 1 mm for each whole degree from -30 to 30, and every candidate
// line at that turn is scored by how much of each jaw's histogram overlaps its own reflection. The
// best angle and line over both jaws together are returned; without any cells the default frame
// comes back.
ArchFrame mirrorFrame(const std::array<std::vector<const Piece*>, 2>& jaws, const CellPlane& plane)
{
    std::array<std::vector<std::array<double, 2>>, 2> points;
    std::size_t total = 0;
    for (const auto& pieces : jaws)
        for (const Piece* piece : pieces)
            total += piece->cells.size();
    // Thins large inputs evenly over both jaws, as `k` runs on from one to the other: 100000 cells
    // give a stride of 5 and 20000 points, and fewer than 40000 are all kept.
    const std::size_t stride = std::max<std::size_t>(1, total / 20000);
    std::size_t k = 0;
    for (std::size_t jaw = 0; jaw < 2; ++jaw)
        for (const Piece* piece : jaws[jaw])
            for (const std::uint32_t index : piece->cells)
                if (k++ % stride == 0) {
                    const auto q = plane.of(index);
                    points[jaw].push_back({q[0], q[1]});
                }
    ArchFrame best;
    if (points[0].empty() && points[1].empty())
        return best;
    double mean = 0.0;
    for (const auto& jawPoints : points)
        for (const auto& p : jawPoints)
            mean += p[0];
    best.line = mean / static_cast<double>(points[0].size() + points[1].size());
    double bestScore = -1.0;
    constexpr double kBinMM = 1.0;
    constexpr int kAlongBins = 160;
    std::array<std::vector<double>, 2> histogram;
    for (int degrees = -30; degrees <= 30; ++degrees) {
        const ArchFrame frame{static_cast<double>(degrees) * std::numbers::pi / 180.0, 0.0};
        double lo = std::numeric_limits<double>::infinity(), hi = -lo, loAlong = lo;
        for (const auto& jawPoints : points)
            for (const auto& p : jawPoints) {
                const std::array<double, 3> q{p[0], p[1], 0.0};
                lo = std::min(lo, frame.across(q));
                hi = std::max(hi, frame.across(q));
                loAlong = std::min(loAlong, frame.along(q));
            }
        // The extra bin gives the farthest point a place: a span of 60.4 mm needs bins 0 to 60, so
        // 61.
        const int acrossBins = static_cast<int>((hi - lo) / kBinMM) + 1;
        for (std::size_t jaw = 0; jaw < 2; ++jaw) {
            histogram[jaw].assign(static_cast<std::size_t>(acrossBins * kAlongBins), 0.0);
            for (const auto& p : points[jaw]) {
                const std::array<double, 3> q{p[0], p[1], 0.0};
                const int i = static_cast<int>((frame.across(q) - lo) / kBinMM);
                const int j = std::min(kAlongBins - 1, static_cast<int>((frame.along(q) - loAlong) / kBinMM));
                histogram[jaw][static_cast<std::size_t>(j * acrossBins + i)] += 1.0;
            }
        }
        // The line at lo + m / 2 bins maps bin i to bin m - 1 - i.
        for (int m = acrossBins / 2; m <= acrossBins + acrossBins / 2; ++m) {
            double score = 0.0;
            // These bounds keep the mirror bin inside the histogram: with 10 bins and m = 12, i
            // starts at 2, whose mirror is 9.
            for (int i = std::max(0, m - acrossBins); i < std::min(acrossBins, m); ++i) {
                const int mirror = m - 1 - i;
                // Past the line the pairs would repeat, and a bin that is its own mirror would
                // match itself at any line.
                if (mirror <= i)
                    break;
                // Each jaw is compared with itself only, and the smaller count is what both sides
                // share: 5 against 3 adds 3.
                for (const auto& h : histogram)
                    for (int j = 0; j < kAlongBins; ++j)
                        score += std::min(h[static_cast<std::size_t>(j * acrossBins + i)],
                                          h[static_cast<std::size_t>(j * acrossBins + mirror)]);
            }
            if (score > bestScore) {
                bestScore = score;
                best.angle = frame.angle;
                best.line = lo + 0.5 * static_cast<double>(m) * kBinMM;
            }
        }
    }
    return best;
}

} // namespace quor::anatomy::numbering
