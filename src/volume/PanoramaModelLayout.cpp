// SPDX-License-Identifier: LicenseRef-Quor
#include "volume/PanoramaModelLayout.h"

#include "volume/Volume.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quor::volume {

namespace {

// Turns numbered teeth into a panoramic curve, the teeth's height range and a cross-section frame.
// `fromTeeth` drives it: it keeps one centre per tooth number, passes the centres to
// `archFromTeeth` and the height spans to `crossFrame`. The arch is a pair of polynomials, x and y
// over a slot index from 0 to 15 that runs from one end of the jaw to the other; slots are
// rescaled to -1...1 before fitting, which keeps high powers small. The fitted curve is prolonged
// at both ends and resampled to evenly spaced points.
double slotParameter(double slot)
{
    return (slot - 7.5) / 7.5;
}

// A zero vector comes back unchanged rather than as NaN.
core::Vec2 unit2(const core::Vec2& v)
{
    const double len = v.length();
    return len > 0.0 ? v / len : v;
}

bool insideBounds(const core::Vec2& p, const core::Vec2& bounds)
{
    return p.x >= 0.0 && p.x <= bounds.x && p.y >= 0.0 && p.y <= bounds.y;
}

/// Whether `p` lies in the ellipse inscribed in the axial bounds: a cone-beam scanner
/// reconstructs a cylinder, so the corners of the square slices hold no anatomy, and a
/// curve prolonged into them gave black cross-sections.
bool insideField(const core::Vec2& p, const core::Vec2& bounds)
{
    const double rx = bounds.x / 2.0;
    const double ry = bounds.y / 2.0;
    if (!(rx > 0.0 && ry > 0.0))
        return false;
    const double dx = (p.x - rx) / rx;
    const double dy = (p.y - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

// Slots 0 to 7 come from quadrants 1 and 4, slots 8 to 15 from quadrants 2 and 3.
bool spansBothSides(const std::vector<int>& slots)
{
    const bool right = std::ranges::any_of(slots, [](int s) { return s <= 7; });
    const bool left = std::ranges::any_of(slots, [](int s) { return s >= 8; });
    return right && left;
}

} // namespace

// Solves the normal equations by Gauss-Jordan elimination and returns coefficients from the
// constant term upwards. The points (0, 1) and (1, 3) with degree 1 give {1, 2}. If the lists
// differ in length, the surplus values are ignored.
std::vector<double> polynomialLeastSquares(const std::vector<double>& t, const std::vector<double>& y, int degree)
{
    const std::size_t count = std::min(t.size(), y.size());
    if (count == 0 || degree < 0)
        return {};
    const auto n = static_cast<std::size_t>(degree) + 1;
    // Each row holds the sums of t^(j+k), with the right-hand side, the sum of y * t^j, in the
    // extra last column.
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (std::size_t i = 0; i < count; ++i) {
        std::vector<double> powers(2 * n, 1.0);
        for (std::size_t k = 1; k < powers.size(); ++k)
            powers[k] = powers[k - 1] * t[i];
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0; k < n; ++k)
                a[j][k] += powers[j + k];
            a[j][n] += y[i] * powers[j];
        }
    }
    for (std::size_t column = 0; column < n; ++column) {
        // Taking the largest remaining entry as pivot limits rounding error.
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < n; ++row)
            if (std::abs(a[row][column]) > std::abs(a[pivot][column]))
                pivot = row;
        std::swap(a[column], a[pivot]);
        const double p = a[column][column];
        // A vanishing pivot means the points don't determine this power. The column is skipped and
        // its coefficient becomes 0 below, instead of a division by almost nothing.
        if (std::abs(p) <= 1e-12)
            continue;
        for (std::size_t row = 0; row < n; ++row) {
            if (row == column)
                continue;
            const double factor = a[row][column] / p;
            for (std::size_t k = column; k <= n; ++k)
                a[row][k] -= factor * a[column][k];
        }
    }
    std::vector<double> coefficients(n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        coefficients[j] = std::abs(a[j][j]) <= 1e-12 ? 0.0 : a[j][n] / a[j][j];
    return coefficients;
}

// Spaces `n` points evenly by arc length, both ends included. The path (0,0), (10,0), (10,10) with
// n = 5 has length 20, so the fourth point lies 15 along it, at (10,5). Fewer than two points, or
// n below 2, returns the input as it is; a path of no length returns just its two ends.
std::vector<core::Vec2> resamplePolyline(const std::vector<core::Vec2>& points, int n)
{
    if (points.size() < 2 || n < 2)
        return points;
    std::vector<double> cumulative(points.size(), 0.0);
    for (std::size_t i = 1; i < points.size(); ++i)
        cumulative[i] = cumulative[i - 1] + core::distance(points[i - 1], points[i]);
    const double total = cumulative.back();
    if (total <= 1e-9)
        return {points.front(), points.back()};
    std::vector<core::Vec2> out;
    out.reserve(static_cast<std::size_t>(n));
    std::size_t segment = 1;
    for (int j = 0; j < n; ++j) {
        const double target = total * j / (n - 1);
        // Targets only grow, so the segment index never has to go back; the bound keeps it on the
        // last segment if rounding pushes a target past the end.
        while (segment + 1 < points.size() && cumulative[segment] < target)
            ++segment;
        const double length = cumulative[segment] - cumulative[segment - 1];
        const double f = length < 1e-12 ? 0.0 : std::clamp((target - cumulative[segment - 1]) / length, 0.0, 1.0);
        out.push_back(points[segment - 1] + (points[segment] - points[segment - 1]) * f);
    }
    return out;
}

// Upper and lower teeth facing each other share a slot: 18 and 48 give 0, 11 and 41 give 7, 21 and
// 31 give 8, 28 and 38 give 15. Other quadrants, and positions outside 1 to 8, give nothing.
std::optional<int> PanoramaModelLayout::slotOf(int fdi)
{
    const int quadrant = fdi / 10;
    const int position = fdi % 10;
    if (position < 1 || position > 8)
        return std::nullopt;
    if (quadrant == 1 || quadrant == 4)
        return 8 - position;
    if (quadrant == 2 || quadrant == 3)
        return position + 7;
    return std::nullopt;
}

ArchFit PanoramaModelLayout::fitArchPolynomials(const std::vector<int>& slots, const std::vector<core::Vec2>& means)
{
    ArchFit fit;
    // The degree grows with the number of slots and stays below it, given the four or more that
    // `archFromTeeth` requires.
    fit.degree = slots.size() < 5 ? 2 : (slots.size() <= 6 ? 3 : 4);
    std::vector<double> t;
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t i = 0; i < slots.size() && i < means.size(); ++i) {
        t.push_back(slotParameter(slots[i]));
        xs.push_back(means[i].x);
        ys.push_back(means[i].y);
    }
    fit.cx = polynomialLeastSquares(t, xs, fit.degree);
    fit.cy = polynomialLeastSquares(t, ys, fit.degree);
    return fit;
}

core::Vec2 PanoramaModelLayout::evaluateArch(const ArchFit& fit, double slot)
{
    const double t = slotParameter(slot);
    core::Vec2 p;
    double power = 1.0;
    for (std::size_t k = 0; k < std::max(fit.cx.size(), fit.cy.size()); ++k) {
        if (k < fit.cx.size())
            p.x += fit.cx[k] * power;
        if (k < fit.cy.size())
            p.y += fit.cy[k] * power;
        power *= t;
    }
    return p;
}

// Walks from an arch end in 1 mm steps, backwards and somewhat outwards, until the length is used
// up or a point leaves the scanned field. `backward` must be a unit vector, or the projection that
// isolates the sideways part would be wrong. Points are listed from the end outwards, without the
// end itself.
std::vector<core::Vec2> PanoramaModelLayout::extendArchEnd(int missingSlots, core::Vec2 end, core::Vec2 midpoint,
                                                           core::Vec2 backward, core::Vec2 boundsMM)
{
    const core::Vec2 away = end - midpoint;
    const core::Vec2 lateral = away - backward * away.dot(backward);
    const double lateralLength = lateral.length();
    // A sideways share of 0.55 per unit backwards tilts the extension by about 29 degrees. When
    // the end has no sideways offset, it runs straight back.
    const core::Vec2 outward = lateralLength > 1e-6 ? lateral * (0.55 / lateralLength) : core::Vec2{};
    // No missing slot gives 45 mm, one gives 54 mm, and two or more reach the 60 mm cap.
    const double length = std::min(45.0 + 9.0 * missingSlots, 60.0);
    const core::Vec2 step = unit2(backward + outward);
    std::vector<core::Vec2> points;
    for (int u = 1; u <= length; ++u) {
        const core::Vec2 p = end + step * u;
        if (!insideBounds(p, boundsMM) || !insideField(p, boundsMM))
            break;
        points.push_back(p);
    }
    return points;
}

std::optional<std::vector<core::Vec2>> PanoramaModelLayout::archFromTeeth(const std::vector<ArchTooth>& teeth,
                                                                          int count, core::Vec2 boundsMM)
{
    // The map merges teeth that share a slot and yields the slots in ascending order, which the
    // use of `front()` and `back()` below relies on.
    std::map<int, std::pair<core::Vec2, int>> sums;
    for (const ArchTooth& tooth : teeth)
        if (const auto slot = slotOf(tooth.fdi)) {
            auto& [sum, n] = sums[*slot];
            sum += core::Vec2{tooth.center.x, tooth.center.y};
            ++n;
        }
    std::vector<int> slots;
    std::vector<core::Vec2> means;
    for (const auto& [slot, entry] : sums) {
        slots.push_back(slot);
        means.push_back(entry.first / entry.second);
    }
    if (slots.size() < 4 || !spansBothSides(slots))
        return std::nullopt;

    ArchFit fit = fitArchPolynomials(slots, means);
    // With too few spare points the curve passes close to every tooth and residuals say little, so
    // outliers are looked for only from six slots upwards.
    if (slots.size() > static_cast<std::size_t>(fit.degree) + 2) {
        std::vector<double> residuals;
        for (std::size_t i = 0; i < slots.size(); ++i)
            residuals.push_back(core::distance(evaluateArch(fit, slots[i]), means[i]));
        std::vector<double> sorted = residuals;
        std::ranges::sort(sorted);
        // The limit is 2.5 times the median residual but at least 3 mm: a median of 2 mm allows 5
        // mm, while 0.8 mm still allows 3 mm, so a good fit doesn't shed teeth over small
        // deviations.
        const double threshold = std::max(2.5 * sorted[sorted.size() / 2], 3.0);
        std::vector<int> keptSlots;
        std::vector<core::Vec2> keptMeans;
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (residuals[i] <= threshold) {
                keptSlots.push_back(slots[i]);
                keptMeans.push_back(means[i]);
            }
        const bool dropped = keptSlots.size() < slots.size();
        // The refit happens only if the remaining slots still meet the entry conditions; otherwise
        // the first fit stands with all its teeth.
        if (dropped && keptSlots.size() > 3 && spansBothSides(keptSlots) &&
            keptSlots.size() >= static_cast<std::size_t>(fit.degree) + 1) {
            fit = fitArchPolynomials(keptSlots, keptMeans);
            slots = std::move(keptSlots);
            means = std::move(keptMeans);
        }
    }

    const int first = slots.front();
    const int last = slots.back();
    std::vector<core::Vec2> samples;
    // Rounding rather than truncating keeps the last sample at `last` even though 0.1 is inexact;
    // slots 0 to 15 give 151 samples.
    const int steps = static_cast<int>(std::lround((last - first) / 0.1));
    for (int k = 0; k <= steps; ++k)
        samples.push_back(evaluateArch(fit, first + 0.1 * k));
    if (samples.size() < 2)
        return std::nullopt;

    const core::Vec2 midpoint = (samples.front() + samples.back()) / 2.0;
    const core::Vec2 middle = samples[samples.size() / 2];
    // Points from the front of the arch to the middle of its open side, the direction in which
    // both ends are prolonged.
    const core::Vec2 toMidpoint = midpoint - middle;
    const core::Vec2 backward = toMidpoint.length() <= 1e-6 ? core::Vec2{0, 1} : unit2(toMidpoint);
    std::vector<core::Vec2> front = extendArchEnd(first, samples.front(), midpoint, backward, boundsMM);
    const std::vector<core::Vec2> back = extendArchEnd(15 - last, samples.back(), midpoint, backward, boundsMM);

    // The front extension was built outwards from the arch, so it is reversed to make the polyline
    // run in one direction.
    std::vector<core::Vec2> polyline(front.rbegin(), front.rend());
    polyline.insert(polyline.end(), samples.begin(), samples.end());
    polyline.insert(polyline.end(), back.begin(), back.end());
    return resamplePolyline(polyline, count);
}

// Keeps the first centre given for each tooth number, in input order.
std::vector<ArchTooth> PanoramaModelLayout::acceptedCentres(const std::vector<std::pair<int, core::Vec3>>& teeth)
{
    std::vector<ArchTooth> centres;
    std::set<int> seen;
    for (const auto& [fdi, centre] : teeth)
        if (seen.insert(fdi).second)
            centres.push_back({fdi, centre});
    return centres;
}

PanoramaModelLayout PanoramaModelLayout::fromTeeth(const NumberedTeeth& numbered, const Volume& volume)
{
    std::vector<std::pair<int, core::Vec3>> teeth;
    for (const ToothLabel& label : numbered.labels)
        if (label.centroidMM.size() == 3)
            teeth.emplace_back(label.fdi, core::Vec3{label.centroidMM[0], label.centroidMM[1], label.centroidMM[2]});
    // Row 2 holds the S component of each voxel axis, which makes it the patient's upward
    // direction expressed in voxel axes.
    const core::Vec3 up = volume.hasOrientation ? volume.voxelToLPS.row(2).normalized() : core::Vec3{0, 0, 1};
    const std::vector<ArchTooth> accepted = acceptedCentres(teeth);

    PanoramaModelLayout layout;
    std::vector<PanoCrossSectionLayout::ToothSpan> spans;
    const double spacingZ = volume.voxelSpacing.z;
    for (const ToothLabel& label : numbered.labels) {
        const bool isAccepted = std::ranges::any_of(accepted, [&](const ArchTooth& t) { return t.fdi == label.fdi; });
        if (isAccepted)
            spans.push_back({label.fdi, spacingZ * label.bboxVoxel.minZ, spacingZ * (label.bboxVoxel.maxZ + 1)});
    }
    if (!spans.empty()) {
        double lo = spans.front().zMin;
        double hi = spans.front().zMax;
        for (const auto& span : spans) {
            lo = std::min(lo, span.zMin);
            hi = std::max(hi, span.zMax);
        }
        layout.teethZ = std::pair{lo, hi};
    }
    const core::Vec2 bounds{volume.cols * volume.voxelSpacing.x, volume.rows * volume.voxelSpacing.y};
    // Without a usable arch the curve is left unset, while the height range and cross-section
    // frame are still filled in from the spans.
    if (auto points = archFromTeeth(accepted, 11, bounds))
        layout.curve = PanoramicCurve{std::move(*points)};
    const bool headUp = !volume.hasOrientation || up.z >= 0.0;
    layout.crossFrame = PanoCrossSectionLayout::crossFrame(spans, headUp, volume.slices * spacingZ);
    return layout;
}

} // namespace quor::volume
