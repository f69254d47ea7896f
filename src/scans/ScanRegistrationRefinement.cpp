// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRegistrationRefinement.h"

#include "scans/ScanTriangleIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quor::scans {

namespace {

constexpr float matchRadius = 3.0f;
constexpr std::size_t cancellationStride = 1024;
/// Steps taken at most. Along the tangent planes a turn of several degrees settles in about
/// ten; six stopped such a turn half way.
constexpr int stepLimit = 20;

float determinant3(const Float4x4& m)
{
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(1, 2) * m.at(2, 1))
        - m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(1, 2) * m.at(2, 0))
        + m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(1, 1) * m.at(2, 0));
}

/// The turn of a rotation matrix through its quaternion (trace method).
float rotationAngle(const Float4x4& m)
{
    const float trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2);
    float w, x, y, z;
    if (trace >= 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (m.at(2, 1) - m.at(1, 2)) / s;
        y = (m.at(0, 2) - m.at(2, 0)) / s;
        z = (m.at(1, 0) - m.at(0, 1)) / s;
    } else if (m.at(0, 0) >= m.at(1, 1) && m.at(0, 0) >= m.at(2, 2)) {
        const float s = std::sqrt(1.0f + m.at(0, 0) - m.at(1, 1) - m.at(2, 2)) * 2.0f;
        w = (m.at(2, 1) - m.at(1, 2)) / s;
        x = 0.25f * s;
        y = (m.at(0, 1) + m.at(1, 0)) / s;
        z = (m.at(0, 2) + m.at(2, 0)) / s;
    } else if (m.at(1, 1) >= m.at(2, 2)) {
        const float s = std::sqrt(1.0f + m.at(1, 1) - m.at(0, 0) - m.at(2, 2)) * 2.0f;
        w = (m.at(0, 2) - m.at(2, 0)) / s;
        x = (m.at(0, 1) + m.at(1, 0)) / s;
        y = 0.25f * s;
        z = (m.at(1, 2) + m.at(2, 1)) / s;
    } else {
        const float s = std::sqrt(1.0f + m.at(2, 2) - m.at(0, 0) - m.at(1, 1)) * 2.0f;
        w = (m.at(1, 0) - m.at(0, 1)) / s;
        x = (m.at(0, 2) + m.at(2, 0)) / s;
        y = (m.at(1, 2) + m.at(2, 1)) / s;
        z = 0.25f * s;
    }
    return 2.0f * std::atan2(std::sqrt(x * x + y * y + z * z), std::abs(w));
}

Float3 centroid(const std::vector<Float3>& points)
{
    double x = 0.0, y = 0.0, z = 0.0;
    for (const Float3& p : points) {
        x += p.x;
        y += p.y;
        z += p.z;
    }
    const auto n = static_cast<double>(std::max<std::size_t>(points.size(), 1));
    return {static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n)};
}

/// A sample moved by the current transform and its match on the CT surface.
struct Pair {
    Float3 moved, surface, normal;
    float distance;
    /// How far the sample lies off the tangent plane of its match.
    double offPlane() const { return static_cast<double>((moved - surface).dot(normal)); }
};

/// Solves the 6 x 6 system `a` x = `b` by elimination with partial pivoting; nothing when
/// it is singular.
std::optional<std::array<double, 6>> solve6(std::array<std::array<double, 6>, 6> a, std::array<double, 6> b)
{
    for (std::size_t c = 0; c < 6; ++c) {
        std::size_t pivotRow = c;
        for (std::size_t r = c + 1; r < 6; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivotRow][c]))
                pivotRow = r;
        if (!(std::abs(a[pivotRow][c]) > 1e-300))
            return std::nullopt;
        std::swap(a[c], a[pivotRow]);
        std::swap(b[c], b[pivotRow]);
        for (std::size_t r = c + 1; r < 6; ++r) {
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < 6; ++k)
                a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    std::array<double, 6> x{};
    for (std::size_t c = 6; c-- > 0;) {
        double sum = b[c];
        for (std::size_t k = c + 1; k < 6; ++k)
            sum -= a[c][k] * x[k];
        x[c] = sum / a[c][c];
    }
    return x;
}

/// One refinement step: the small rigid motion that brings the first `k` moved samples onto
/// the tangent planes of their matches (point-to-plane, linearised about the samples'
/// centre, then made an exact rotation), and the RMS of their distances to those planes
/// after it. Fitting the closest points themselves (point-to-point) takes out a slide along
/// the arch by a few percent a step: a turn of 4.5 degrees about the vertical took some
/// thirty steps that way and takes about eight along the planes. A direction the surfaces
/// do not fix (a flat piece slides freely) is left unmoved.
std::optional<std::pair<Float4x4, float>> planeStep(const std::vector<Pair>& pairs, std::size_t k)
{
    Float3 centre;
    for (std::size_t i = 0; i < k; ++i)
        centre += pairs[i].moved / static_cast<float>(k);
    std::array<std::array<double, 6>, 6> normal{};
    std::array<double, 6> rhs{};
    for (std::size_t i = 0; i < k; ++i) {
        const Float3 q = pairs[i].moved - centre;
        const Float3 n = pairs[i].normal;
        const Float3 turn = q.cross(n);
        const std::array<double, 6> row{turn.x, turn.y, turn.z, n.x, n.y, n.z};
        const double r = pairs[i].offPlane();
        for (std::size_t a = 0; a < 6; ++a) {
            rhs[a] -= row[a] * r;
            for (std::size_t b = 0; b < 6; ++b)
                normal[a][b] += row[a] * row[b];
        }
    }
    // A slight damping keeps the free directions at rest instead of making the system singular.
    double trace = 0.0;
    for (std::size_t a = 0; a < 6; ++a)
        trace += normal[a][a];
    if (!std::isfinite(trace) || !(trace > 0.0))
        return std::nullopt;
    for (std::size_t a = 0; a < 6; ++a)
        normal[a][a] += 1e-9 * trace;
    const auto x = solve6(normal, rhs);
    if (!x)
        return std::nullopt;
    // Rotation by the turn vector (Rodrigues), about the centre, then the shift.
    const double angle = std::sqrt((*x)[0] * (*x)[0] + (*x)[1] * (*x)[1] + (*x)[2] * (*x)[2]);
    if (!std::isfinite(angle))
        return std::nullopt;
    Float4x4 step;
    if (angle > 0.0) {
        const double ux = (*x)[0] / angle, uy = (*x)[1] / angle, uz = (*x)[2] / angle;
        const double c = std::cos(angle), s = std::sin(angle), v = 1.0 - c;
        const auto f = [](double value) { return static_cast<float>(value); };
        step.columns[0] = {f(c + ux * ux * v), f(uy * ux * v + uz * s), f(uz * ux * v - uy * s), 0.0f};
        step.columns[1] = {f(ux * uy * v - uz * s), f(c + uy * uy * v), f(uz * uy * v + ux * s), 0.0f};
        step.columns[2] = {f(ux * uz * v + uy * s), f(uy * uz * v - ux * s), f(c + uz * uz * v), 0.0f};
    }
    step.columns[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    const Float3 shift = centre - transformPoint(centre, step)
        + Float3{static_cast<float>((*x)[3]), static_cast<float>((*x)[4]), static_cast<float>((*x)[5])};
    step.columns[3] = {shift.x, shift.y, shift.z, 1.0f};
    double sum = 0.0;
    for (std::size_t i = 0; i < k; ++i) {
        const double r = static_cast<double>((transformPoint(pairs[i].moved, step) - pairs[i].surface).dot(pairs[i].normal));
        sum += r * r;
    }
    const auto rms = static_cast<float>(std::sqrt(sum / static_cast<double>(k)));
    if (!std::isfinite(rms))
        return std::nullopt;
    return std::pair{step, rms};
}

} // namespace

std::vector<Float3> sampleAtMost(const std::vector<Float3>& points, std::size_t limit)
{
    if (points.size() <= limit)
        return points;
    const std::size_t stride = (points.size() + limit - 1) / std::max<std::size_t>(limit, 1);
    std::vector<Float3> out;
    out.reserve(points.size() / stride + 1);
    for (std::size_t i = 0; i < points.size(); i += stride)
        out.push_back(points[i]);
    return out;
}

std::vector<Float3> sampleWorldPoints(const std::vector<LoadedScanModel>& models, ScanModelRole role,
                                      std::size_t budget)
{
    std::size_t count = 0;
    for (const auto& model : models)
        count += model.record.role == role ? 1 : 0;
    if (count == 0)
        return {};
    const std::size_t perModel = std::max<std::size_t>(3, (budget + count - 1) / count);
    std::vector<Float3> all;
    for (const auto& model : models) {
        if (model.record.role != role)
            continue;
        for (const Float3& p : sampleAtMost(model.mesh->vertices, perModel))
            all.push_back(transformPoint(p, model.transform));
    }
    return sampleAtMost(all, budget);
}

std::size_t trimmedPairCount(std::size_t pairCount)
{
    // The product is formed in single precision and truncated.
    const std::size_t keep = std::max<std::size_t>(3, static_cast<std::size_t>(0.8f * static_cast<float>(pairCount)));
    return std::min(pairCount, keep);
}

bool isWithinCorrectionLimits(const Float4x4& candidate, const Float4x4& reference, Float3 pivot)
{
    const auto inverse = reference.inverted();
    if (!inverse)
        return false;
    const Float4x4 delta = multiply(candidate, *inverse);
    const Float3 move = transformPoint(pivot, delta) - pivot;
    if (!(move.length() <= 3.0f))
        return false;
    const float det = determinant3(delta);
    if (!std::isfinite(det) || std::abs(det - 1.0f) >= 0.02f)
        return false;
    const float angle = rotationAngle(delta);
    return std::isfinite(angle) && angle <= 0.13962634f;
}

ScanRegistrationResult refineScanRegistration(const ScanRegistrationResult& initial,
                                              const std::vector<LoadedScanModel>& models, ScanModelRole role,
                                              const std::atomic<bool>& cancelled)
{
    const auto surfaceModel = std::ranges::find_if(models, [](const auto& m) { return m.record.role == ScanModelRole::cbct; });
    if (surfaceModel == models.end())
        return initial;
    const ScanTriangleIndex surface(*surfaceModel->mesh, surfaceModel->transform);
    const std::vector<Float3> samples = sampleWorldPoints(models, role, 12000);
    if (samples.size() < 3 || cancelled.load())
        return initial;
    // Corrections are limited by how far they move the scan itself.
    const Float3 pivot = transformPoint(centroid(samples), initial.transform);
    Float4x4 current = initial.transform;
    float previousRms = std::numeric_limits<float>::max();
    int steps = 0;
    std::vector<Pair> pairs;
    while (true) {
        if (cancelled.load())
            return initial;
        pairs.clear();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i % cancellationStride == 0 && cancelled.load())
                return initial;
            const Float3 p = transformPoint(samples[i], current);
            if (const auto c = surface.closestSurfacePoint(p, matchRadius))
                pairs.push_back({p, c->point, c->normal, (c->point - p).length()});
        }
        if (pairs.size() < 3)
            break;
        std::ranges::stable_sort(pairs, {}, &Pair::distance);
        const std::size_t k = trimmedPairCount(pairs.size());
        double sum = 0.0;
        for (std::size_t i = 0; i < k; ++i)
            sum += pairs[i].offPlane() * pairs[i].offPlane();
        const auto trimmedRms = static_cast<float>(std::sqrt(sum / static_cast<double>(k)));
        if (!std::isfinite(trimmedRms))
            break;
        const auto step = planeStep(pairs, k);
        if (!step)
            break;
        const Float4x4 candidate = multiply(step->first, current);
        if (!isWithinCorrectionLimits(candidate, initial.transform, pivot) || !(trimmedRms > step->second + 0.001f))
            break;
        current = candidate;
        if (std::abs(previousRms - step->second) < 0.01f)
            break;
        if (++steps == stepLimit)
            break;
        previousRms = step->second;
    }
    if (cancelled.load())
        return initial;
    const std::vector<Float3> quality = sampleWorldPoints(models, role, 35000);
    ScanRegistrationResult::SurfaceQuality q;
    q.sampledCount = static_cast<std::int64_t>(quality.size());
    double squares = 0.0;
    float maximum = 0.0f;
    for (std::size_t i = 0; i < quality.size(); ++i) {
        if (i % cancellationStride == 0 && cancelled.load())
            return initial;
        const float d = surface.distance(transformPoint(quality[i], current), matchRadius);
        if (d <= matchRadius) {
            ++q.matchedCount;
            squares += static_cast<double>(d) * static_cast<double>(d);
            maximum = std::max(maximum, d);
            if (d <= 1.0f)
                ++q.coveredCount;
        }
    }
    if (q.matchedCount > 0) {
        q.rms = static_cast<float>(std::sqrt(squares / static_cast<double>(q.matchedCount)));
        q.maximumError = maximum;
    }
    ScanRegistrationResult result = initial;
    result.transform = current;
    result.surfaceQuality = q;
    return result;
}

} // namespace quor::scans
