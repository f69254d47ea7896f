// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantClosestApproach.h"

#include "planning/DentalImplant.h"
#include "planning/ImplantBodyShape.h"
#include "planning/NerveCanal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace quor::planning {

using core::Vec3;

namespace {

// Finds the smallest signed distance from an implant body to a canal's sampled centre line, then
// takes off the tube radius. A capsule bound for each centre-line segment sets the visiting order
// and ends the search early. Within a segment, the end points are measured first, and a
// golden-section search runs only when the slopes and a tangent bound say the interior could do
// better. The text functions round the resulting clearance for display.
constexpr int kSamplesPerSpan = 14;
constexpr int kGoldenSteps = 12;
constexpr double kGoldenLow = 0.3819660112501051;
constexpr double kGoldenHigh = 0.6180339887498949;

/// Body hits at centre-line points, each computed once.
class PointHits {
public:
    // Keeps references only, so the shape and the points must outlive it. Neighbouring segments
    // share a point, which is where the cache saves work.
    PointHits(const ImplantBodyShape& shape, const std::vector<Vec3>& points)
        : m_shape(shape), m_points(points), m_hits(points.size()), m_known(points.size(), false)
    {
    }
    const ImplantBodyShape::Hit& at(std::size_t index)
    {
        if (!m_known[index]) {
            m_hits[index] = m_shape.hit(m_points[index]);
            m_known[index] = true;
        }
        return m_hits[index];
    }

private:
    const ImplantBodyShape& m_shape;
    const std::vector<Vec3>& m_points;
    std::vector<ImplantBodyShape::Hit> m_hits;
    std::vector<bool> m_known;
};

struct Best {
    bool found = false;
    ImplantBodyShape::Hit hit;
    Vec3 centre;

    void offer(const ImplantBodyShape::Hit& candidate, const Vec3& point)
    {
        // On equal distances the earlier candidate stays.
        if (found && candidate.distance >= hit.distance)
            return;
        found = true;
        hit = candidate;
        centre = point;
    }
};

/// Golden-section search for the smallest distance along start + D s, s in [0, 1].
void searchInside(const ImplantBodyShape& shape, const Vec3& start, const Vec3& segment, Best& best)
{
    // The body is convex, so the signed distance along a segment has a single valley and dropping
    // the outer part beyond the worse probe keeps the minimum. Twelve steps shrink the interval to
    // about 0.3 percent of the segment.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < kGoldenSteps; ++step) {
        const double width = high - low;
        const double s1 = low + width * kGoldenLow;
        const double s2 = low + width * kGoldenHigh;
        const double d1 = shape.hit(start + segment * s1).distance;
        const double d2 = shape.hit(start + segment * s2).distance;
        if (d1 <= d2)
            high = s2;
        else
            low = s1;
    }
    const Vec3 middle = start + segment * ((low + high) / 2.0);
    best.offer(shape.hit(middle), middle);
}

std::string tenths(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Flooring never rounds a gap up and makes an overlap look deeper: -0.23 becomes -0.3. The lift
// keeps a value such as 0.29999999999999993 at 0.3 instead of 0.2.
double flooredTenths(double clearance) { return std::floor(clearance * 10.0 + 1e-6) / 10.0; }

} // namespace

std::optional<ImplantClosestApproach> ImplantClosestApproach::compute(const DentalImplant& implant,
                                                                      const NerveCanal& canal)
{
    const std::vector<Vec3> centreLine = canal.smoothedPoints(kSamplesPerSpan);
    if (centreLine.size() < 2)
        return std::nullopt;
    const ImplantBodyShape shape = ImplantBodyShape::make(implant);
    const std::size_t segmentCount = centreLine.size() - 1;
    std::vector<double> bounds(segmentCount);
    for (std::size_t i = 0; i < segmentCount; ++i) {
        const double coreDistance =
            closestSegmentPoints(centreLine[i], centreLine[i + 1], shape.capsuleBase, shape.capsuleTop()).distance;
        bounds[i] = coreDistance - shape.radius - shape.capsuleSlack;
    }
    std::vector<std::size_t> order(segmentCount);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort keeps equally bounded segments in canal order, so ties resolve the same way
    // on every run.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bounds[a] < bounds[b]; });

    PointHits hits(shape, centreLine);
    Best best;
    for (const std::size_t i : order) {
        // Bounds only grow from here on, so no remaining segment can beat the best hit. The first
        // pass cannot stop here, which guarantees a result.
        if (best.found && best.hit.distance <= bounds[i])
            break;
        const ImplantBodyShape::Hit startHit = hits.at(i);
        const ImplantBodyShape::Hit endHit = hits.at(i + 1);
        best.offer(startHit, centreLine[i]);
        best.offer(endHit, centreLine[i + 1]);

        const Vec3 segment = centreLine[i + 1] - centreLine[i];
        const double startSlope = segment.dot(startHit.normal);
        const double endSlope = segment.dot(endHit.normal);
        // The normal is the distance's gradient, so these products are slopes along the segment.
        // Unless it falls at the start and rises at the end, the minimum is at an end point
        // already offered.
        if (!(startSlope < 0.0 && endSlope > 0.0))
            continue;
        // A convex curve stays above its end tangents, so their crossing bounds the dip from
        // below. Distances 3 and 3 with slopes -4 and 4 cross at 0.5, giving the bound 1.
        const double meeting = (endHit.distance - endSlope - startHit.distance) / (startSlope - endSlope);
        const double estimate = startHit.distance + startSlope * meeting;
        if (best.found && best.hit.distance <= estimate)
            continue;
        searchInside(shape, centreLine[i], segment, best);
    }

    ImplantClosestApproach approach;
    approach.implantSurfaceMM = best.hit.surface;
    approach.canalCenterMM = best.centre;
    approach.canalSurfaceMM = best.centre - best.hit.normal * canal.tubeRadiusMM;
    approach.clearance = best.hit.distance - canal.tubeRadiusMM;
    return approach;
}

std::optional<ImplantClosestApproach::Worst> ImplantClosestApproach::worst(const DentalImplant& implant,
                                                                           std::span<const NerveCanal> canals)
{
    std::optional<Worst> result;
    for (const NerveCanal& canal : canals) {
        const std::optional<ImplantClosestApproach> approach = compute(implant, canal);
        if (!approach)
            continue;
        const double margin = std::max(canal.safetyMarginMM, 0.0);
        // Ranks by room left after the margin, not by distance: clearance 1.5 with margin 2 leaves
        // -0.5 and beats clearance 1.0 with margin 0.
        if (!result || approach->clearance - margin < result->approach.clearance - result->marginMM)
            result = Worst{*approach, margin};
    }
    return result;
}

std::string ImplantClosestApproach::clearanceText(double clearance)
{
    const double value = flooredTenths(clearance);
    // The sign is tested after flooring, so an overlap of 0.01 already reads as 0.1.
    if (value < 0.0)
        return tenths("заходит на %.1f мм", -value);
    return tenths("%.1f мм", value);
}

std::string ImplantClosestApproach::canalDistanceText(bool veryClose, double clearance)
{
    const double value = flooredTenths(clearance);
    if (value < 0.0)
        return tenths("Заходит в канал на %.1f мм", -value);
    return std::string(veryClose ? "Очень близко" : "Близко") + tenths(": до канала %.1f мм", value);
}

} // namespace quor::planning
