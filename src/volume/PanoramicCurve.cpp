// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/PanoramicCurve.h"

#include "volume/VoxelSampler.h"

#include <algorithm>
#include <limits>

namespace quor::volume {

namespace {

using core::Vec2;

// Builds dental arches from a few control points and turns them into polylines for sampling. The
// sampled spline is the base: projection, length and even resampling all measure along its
// straight segments, so arc lengths depend slightly on the steps per span, and the two constants
// here give slightly different totals for one curve. The generated arches share one nine-point
// shape, scaled either to the whole extent or to a box around bright pixels, with the former as
// the fallback. No samples are kept between calls, so each call samples the spline again.
constexpr int kLengthStepsPerSpan = 24;
constexpr int kResampleStepsPerSpan = 32;

// Cumulative polyline lengths: c[0] = 0, c[k + 1] = c[k] + |P[k + 1] - P[k]|.
std::vector<double> cumulativeLengths(const std::vector<Vec2>& points)
{
    std::vector<double> lengths(points.size(), 0.0);
    for (std::size_t k = 1; k < points.size(); ++k)
        lengths[k] = lengths[k - 1] + distance(points[k], points[k - 1]);
    return lengths;
}

// The points are mirrored about cx and run from smaller to larger x for a positive w. The offsets
// in dy are fractions of h, ordered from the outer points to the middle one, and endDy places both
// ends.
std::vector<Vec2> archPoints(double cx, double cy, double w, double h, const double (&dy)[4], double endDy)
{
    return {{cx - 0.5 * w, cy + endDy * h}, {cx - w / 2.4, cy + dy[0] * h}, {cx - w / 3.2, cy + dy[1] * h},
            {cx - w / 6.0, cy + dy[2] * h}, {cx, cy + dy[3] * h},           {cx + w / 6.0, cy + dy[2] * h},
            {cx + w / 3.2, cy + dy[1] * h}, {cx + w / 2.4, cy + dy[0] * h}, {cx + 0.5 * w, cy + endDy * h}};
}

} // namespace

PanoramicCurve::Samples PanoramicCurve::sampleSpline(int stepsPerSpan) const
{
    Samples samples;
    const std::size_t count = controlPoints.size();
    if (count == 0)
        return samples;
    if (count == 1) {
        samples.points.push_back(controlPoints[0]);
        samples.directions.push_back({1.0, 0.0});
        return samples;
    }
    // A negative step count acts as 0: the spans then add nothing and only the last control point
    // is returned.
    const int n = std::max(stepsPerSpan, 0);
    samples.points.reserve((count - 1) * static_cast<std::size_t>(n) + 1);
    samples.directions.reserve(samples.points.capacity());

    std::optional<Vec2> lastTangent;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const Vec2 p1 = controlPoints[i];
        const Vec2 p2 = controlPoints[i + 1];
        // Mirroring makes the end spans behave as if the curve ran straight on. With only two
        // control points both b and c cancel to zero, leaving a straight line at constant speed.
        const Vec2 p0 = i == 0 ? 2.0 * p1 - p2 : controlPoints[i - 1];
        const Vec2 p3 = i + 2 >= count ? 2.0 * p2 - p1 : controlPoints[i + 2];
        const Vec2 a = p2 - p0;
        const Vec2 b = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
        const Vec2 c = -1.0 * p0 + 3.0 * p1 - 3.0 * p2 + p3;
        // j stops short of n because t = 1 is the first point of the next span; including it would
        // duplicate every joint. The very last point is therefore added after the loops.
        for (int j = 0; j < n; ++j) {
            const double t = static_cast<double>(j) / n;
            samples.points.push_back(0.5 * (2.0 * p1 + a * t + b * (t * t) + c * (t * t * t)));
            const Vec2 derivative = 0.5 * (a + 2.0 * b * t + 3.0 * c * (t * t));
            const double len = derivative.length();
            // Coincident control points can make the derivative vanish; dividing by it would give
            // NaN directions.
            const Vec2 tangent = len > 1e-9 ? derivative / len : lastTangent.value_or(Vec2{1.0, 0.0});
            samples.directions.push_back(tangent);
            lastTangent = tangent;
        }
    }
    samples.points.push_back(controlPoints.back());
    // The end repeats the tangent of the sample before it, at t = (n - 1) / n, and is not
    // evaluated at the end itself.
    samples.directions.push_back(lastTangent.value_or(Vec2{1.0, 0.0}));
    return samples;
}

std::optional<PanoramicCurve::Projection> PanoramicCurve::project(int stepsPerSpan, const Vec2& point) const
{
    const std::vector<Vec2> points = sampleSpline(stepsPerSpan).points;
    if (points.size() < 2)
        return std::nullopt;
    std::optional<Projection> best;
    double arc = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Vec2 a = points[k];
        const Vec2 ab = points[k + 1] - a;
        const double segmentSquared = ab.lengthSquared();
        const double segment = std::sqrt(segmentSquared);
        // Dividing by a vanishing squared length would break t, so such a segment is no candidate,
        // though its length still counts towards arc. If all segments are this short, the result
        // is empty.
        if (segmentSquared > 1e-9) {
            // Clamping keeps the foot of the perpendicular on the segment, so a query beyond the
            // curve's end projects onto the end point.
            const double t = std::clamp((point - a).dot(ab) / segmentSquared, 0.0, 1.0);
            const Vec2 closest = a + ab * t;
            const double d = distance(point, closest);
            if (!best || d < best->distance)
                best = Projection{arc + segment * t, d, closest};
        }
        arc += segment;
    }
    return best;
}

double PanoramicCurve::length() const
{
    const std::vector<Vec2> points = sampleSpline(kLengthStepsPerSpan).points;
    double total = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k)
        total += distance(points[k], points[k - 1]);
    return total;
}

PanoramicCurve::Samples PanoramicCurve::resampleByArcLength(double spacingMM) const
{
    Samples result;
    const Samples dense = sampleSpline(kResampleStepsPerSpan);
    // The negated comparison also rejects a NaN spacing.
    if (dense.points.size() < 2 || !(spacingMM > 0.0))
        return result;
    const std::vector<double> arc = cumulativeLengths(dense.points);
    const double total = arc.back();
    if (!(total > 0.001) || !std::isfinite(total))
        return result;
    const double rounded = std::round(total / spacingMM);
    // A spacing far below any sensible one would ask for billions of points.
    if (!(rounded < 1.0e8))
        return result;
    // The half-step offset centres the points along the curve: 10.6 mm at 1 mm spacing gives 11
    // points, at 0.5 to 10.5 mm.
    const auto count = static_cast<std::size_t>(std::max(rounded, 1.0));
    result.points.reserve(count);
    result.directions.reserve(count);

    const std::size_t lastSegment = dense.points.size() - 2;
    std::size_t k = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const double target = spacingMM * (static_cast<double>(j) + 0.5);
        // Targets only grow, so k never moves back and the whole walk stays linear. The bound on k
        // keeps k + 1 a valid index.
        while (k < lastSegment && arc[k + 1] < target)
            ++k;
        const double span = arc[k + 1] - arc[k];
        const double f = span > 1e-9 ? (target - arc[k]) / span : 0.0;
        result.points.push_back(dense.points[k] + (dense.points[k + 1] - dense.points[k]) * f);
        const Vec2 u = dense.directions[k] * (1.0 - f) + dense.directions[k + 1] * f;
        const double len = u.length();
        // Blending two opposite tangents can cancel to nearly zero; the direction of the segment's
        // start then stands in.
        const Vec2 tangent = len > 1e-9 ? u / len : dense.directions[k];
        // A quarter turn of the tangent: (1, 0) becomes (0, 1), so a curve running towards larger
        // x has normals towards larger y.
        result.directions.push_back({-tangent.y, tangent.x});
    }
    return result;
}

std::vector<Vec2> PanoramicCurve::defaultArch(const Vec2& extentMM)
{
    // For an extent of 100 x 100 mm the arch is 82 mm wide, its ends lie at y = 50 + 0.95 * 32 =
    // 80.4 and its middle at y = 50 - 0.8 * 32 = 24.4.
    const double a = 0.82 * extentMM.x;
    const double b = 0.32 * extentMM.y;
    return archPoints(extentMM.x / 2.0, extentMM.y / 2.0, a, b, {0.1, -0.4, -0.7, -0.8}, 0.95);
}

std::vector<Vec2> PanoramicCurve::fitToBone(std::span<const std::int32_t> image, int width, int height,
                                            const Vec2& extentMM, double slope, double intercept)
{
    if (width <= 0 || height <= 0
        || image.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return defaultArch(extentMM);
    // The 500 HU limit is converted once to a stored value so that the loop compares integers.
    // With slope 1 and intercept -1000 it is 1500.
    const std::int32_t threshold = detail::clampToInt32((500.0 - intercept) / slope);

    std::vector<int> rowCounts(static_cast<std::size_t>(height), 0);
    std::vector<int> columnCounts(static_cast<std::size_t>(width), 0);
    for (std::size_t y = 0; y < rowCounts.size(); ++y) {
        const std::int32_t* row = image.data() + y * columnCounts.size();
        for (std::size_t x = 0; x < columnCounts.size(); ++x) {
            if (row[x] > threshold) {
                ++rowCounts[y];
                ++columnCounts[x];
            }
        }
    }
    // A row must hold about 5 % of the width in bright pixels, at least 8, so that isolated specks
    // do not stretch the box. A width of 400 needs 20. Rows are judged by the width because that
    // is how many pixels they have.
    const int rowNeed = width < 160 ? 8 : width / 20;
    const int columnNeed = height < 160 ? 8 : height / 20;
    // Only the outermost qualifying indices matter; gaps between them are ignored. Both stay -1
    // when none qualifies.
    const auto firstLast = [](const std::vector<int>& counts, int need) {
        int first = -1;
        int last = -1;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (counts[i] >= need) {
                if (first < 0)
                    first = static_cast<int>(i);
                last = static_cast<int>(i);
            }
        }
        return std::pair{first, last};
    };
    const auto [r0, r1] = firstLast(rowCounts, rowNeed);
    const auto [c0, c1] = firstLast(columnCounts, columnNeed);
    // A box of a single row or column would give an arch without height or width.
    if (r0 < 0 || c0 < 0 || !(c0 < c1) || !(r0 < r1))
        return defaultArch(extentMM);

    // The 0.5 moves from pixel index to pixel centre: columns 100 to 299 of 400 give (199.5 + 0.5)
    // / 400, exactly half the extent.
    const double cx = extentMM.x * ((c0 + c1) / 2.0 + 0.5) / width;
    const double cy = extentMM.y * ((r0 + r1) / 2.0 + 0.5) / height;
    const double w = 0.92 * extentMM.x * (c1 - c0) / width;
    const double h = 0.85 * extentMM.y * (r1 - r0) / height;
    return archPoints(cx, cy, w, h, {0.1, -0.22, -0.4, -0.45}, 0.48);
}

} // namespace quor::volume
