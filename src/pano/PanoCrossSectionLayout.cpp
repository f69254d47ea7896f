// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoCrossSectionLayout.h"

#include <algorithm>
#include <cmath>

namespace quor::pano {

namespace PanoCrossSectionLayout {

// Works out section geometry without touching image data, and turns wheel movement into section
// steps. The functions in the namespace keep no state: they lay planes along the curve, drop
// duplicate planes, and choose which implants and canals belong in a section. SectionScrollStepper
// does keep state, carrying unused movement from one call to the next, with separate remainders
// for notched and precise input.
std::vector<PlacedPlane> sectionPlanes(const volume::PanoramicCurve& curve, double spacingMM, double centerZ,
                                       std::size_t maxPlanes)
{
    const volume::PanoramicCurve::Samples samples = curve.sampleSpline(32);
    const std::size_t count = samples.points.size();
    if (count < 2 || !(spacingMM > 0.0))
        return {};
    std::vector<double> cumulative(count, 0.0);
    for (std::size_t i = 1; i < count; ++i)
        cumulative[i] = cumulative[i - 1] + core::distance(samples.points[i], samples.points[i - 1]);
    const double total = cumulative.back();
    // Planes stand strictly inside the curve, so a spacing equal to its length yields none. The
    // negated test also stops NaN.
    if (!(spacingMM < total) || !std::isfinite(total))
        return {};
    // Too many planes give an empty list, not a shortened one. With a limit of 2000, 100 mm at
    // 0.04 mm would need about 2500 and is refused before the loop starts.
    if (total / spacingMM > static_cast<double>(maxPlanes) + 1.0)
        return {};

    std::vector<PlacedPlane> planes;
    std::size_t segment = 0;
    for (double pos = spacingMM; pos < total; pos += spacingMM) {
        // Positions only grow, so the segment never moves back and one pass over the samples is
        // enough. The bound keeps segment + 1 a valid index.
        while (segment + 2 < count && cumulative[segment + 1] < pos)
            ++segment;
        const double span = cumulative[segment + 1] - cumulative[segment];
        // Between samples at 3 and 5 mm, position 4 gives 0.5. Coinciding samples have no span and
        // use the first.
        const double f = span > 1e-9 ? (pos - cumulative[segment]) / span : 0.0;
        const core::Vec2 q = samples.points[segment] + (samples.points[segment + 1] - samples.points[segment]) * f;
        core::Vec2 t = samples.directions[segment] * (1.0 - f) + samples.directions[segment + 1] * f;
        const double length = t.length();
        // Blending two unit directions shortens the result, so it is scaled back; a zero vector is
        // left alone.
        if (length > 0.0)
            t = t / length;
        PanoSectionPlane plane;
        plane.center = {q.x, q.y, centerZ};
        // u is the tangent turned a quarter circle: a tangent of (1, 0) gives u = (0, 1, 0) and n
        // = (1, 0, 0).
        plane.u = {-t.y, t.x, 0.0};
        plane.v = {0.0, 0.0, -1.0};
        plane.n = {t.x, t.y, 0.0};
        planes.push_back({pos, plane});
    }
    return planes;
}

std::vector<PanoSectionPlane> unmatchedPlanes(const std::vector<PanoSectionPlane>& candidates,
                                              const std::vector<PanoSectionPlane>& references, double toleranceMM)
{
    std::vector<PanoSectionPlane> kept;
    for (const PanoSectionPlane& candidate : candidates) {
        const auto onIt = [&](const PanoSectionPlane& receiver) { return receiver.matches(candidate, toleranceMM); };
        // Checking the kept planes too removes duplicates among the candidates, and the first one
        // wins.
        if (std::ranges::any_of(references, onIt) || std::ranges::any_of(kept, onIt))
            continue;
        kept.push_back(candidate);
    }
    return kept;
}

bool lingualOnRight(const volume::PanoramicCurve& curve, const core::Vec3& center, const core::Vec3& u)
{
    const volume::PanoramicCurve::Samples samples = curve.sampleSpline(8);
    if (samples.points.empty())
        return true;
    core::Vec2 centroid;
    for (const core::Vec2& point : samples.points)
        centroid += point;
    centroid = centroid / static_cast<double>(samples.points.size());
    // The mean of the curve samples stands for the inside of the arch; u pointing towards it means
    // lingual is on the right.
    const core::Vec2 toInside = centroid - core::Vec2{center.x, center.y};
    return core::Vec2{u.x, u.y}.dot(toInside) >= 0.0;
}

bool implantCrossesSection(const planning::DentalImplant& implant, const PanoSectionPlane& plane, double halfWidthMM)
{
    const core::Vec3& axis = implant.axisDirection;
    const double d = plane.n.dot(implant.centerMM - plane.center);
    const double c = axis.dot(plane.n);
    const double h = implant.length / 2.0;
    const double r = implant.diameter / 2.0;
    // The axis reaches |c| * h along the normal. With length 10, c = 0.5 and d = 4 it covers 2.5
    // and leaves a gap of 1.5, which a radius of 2 bridges.
    const double gap = std::max(std::abs(d) - std::abs(c) * h, 0.0);
    if (gap > r)
        return false;
    // The point where the axis meets the plane, held to the implant's ends: -4 / 0.5 = -8 becomes
    // -5. An axis parallel to the plane uses its centre.
    const double s = std::abs(c) > 1e-9 ? std::clamp(-d / c, -h, h) : 0.0;
    const double lateral = std::abs(plane.u.dot(implant.centerMM + axis * s - plane.center));
    return lateral - r <= halfWidthMM;
}

std::vector<planning::DentalImplant> implantsInSection(const std::vector<planning::DentalImplant>& implants,
                                                       const PanoSectionPlane& plane, double halfWidthMM)
{
    std::vector<planning::DentalImplant> crossing;
    for (const planning::DentalImplant& implant : implants) {
        if (implantCrossesSection(implant, plane, halfWidthMM))
            crossing.push_back(implant);
    }
    return crossing;
}

std::vector<planning::NerveCanal> drawableCanals(const std::vector<planning::NerveCanal>& canals)
{
    std::vector<planning::NerveCanal> drawn;
    for (const planning::NerveCanal& canal : canals) {
        if (canal.isFinalized && canal.pointsMM.size() > 1)
            drawn.push_back(canal);
    }
    return drawn;
}

} // namespace PanoCrossSectionLayout

int SectionScrollStepper::step(double delta, bool precise)
{
    if (!precise) {
        if (!std::isfinite(delta)) {
            accumulatedLines = 0.0;
            return 0;
        }
        // A full line or more moves exactly one section, however large the delta, and discards any
        // partial sum.
        if (std::abs(delta) >= 1.0) {
            accumulatedLines = 0.0;
            return delta > 0.0 ? -1 : 1;
        }
        // A notch split into eighths must not lose its last eighth to rounding.
        constexpr double wholeLine = 1.0 - 1e-9;
        accumulatedLines -= delta;
        if (std::abs(accumulatedLines) < wholeLine)
            return 0;
        const int step = accumulatedLines > 0.0 ? 1 : -1;
        // Two deltas of -0.6 step once and keep 0.2. A sum accepted just under 1 is cleared, or
        // subtracting would leave a tiny opposite remainder.
        accumulatedLines = std::abs(accumulatedLines) >= 1.0 ? accumulatedLines - step : 0.0;
        return step;
    }
    const double total = accumulated - delta;
    const double steps = std::trunc(total / 24.0);
    // Checked before the cast to int; NaN or a huge delta also clears the remainder so it cannot
    // spoil later events.
    if (!std::isfinite(total) || std::abs(steps) > 1e6) {
        accumulated = 0.0;
        return 0;
    }
    // Every 24 units make a step: -30 gives 1 and keeps 6, then -20 makes 26, giving 1 and keeping
    // 2.
    accumulated = total - steps * 24.0;
    return static_cast<int>(steps);
}

} // namespace quor::pano
