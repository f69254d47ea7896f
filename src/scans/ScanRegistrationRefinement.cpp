// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanRegistrationRefinement.h"

#include "scans/ScanTriangleIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quor::scans {

namespace {

constexpr float matchRadius = 3.0f;
constexpr std::size_t cancellationStride = 1024;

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
        for (const Float3& p : sampleAtMost(model.mesh.vertices, perModel))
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

bool isWithinCorrectionLimits(const Float4x4& candidate, const Float4x4& reference)
{
    const auto inverse = reference.inverted();
    if (!inverse)
        return false;
    const Float4x4 delta = multiply(candidate, *inverse);
    const Float3 move = delta.columns[3].xyz();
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
    const ScanTriangleIndex surface(surfaceModel->mesh, surfaceModel->transform);
    const std::vector<Float3> samples = sampleWorldPoints(models, role, 12000);
    if (samples.size() < 3 || cancelled.load())
        return initial;
    Float4x4 current = initial.transform;
    float previousRms = std::numeric_limits<float>::max();
    int steps = 0;
    struct Pair {
        Float3 moved, surface;
        float distance;
    };
    std::vector<Pair> pairs;
    while (true) {
        if (cancelled.load())
            return initial;
        pairs.clear();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i % cancellationStride == 0 && cancelled.load())
                return initial;
            const Float3 p = transformPoint(samples[i], current);
            if (const auto c = surface.closestPoint(p, matchRadius))
                pairs.push_back({p, *c, (*c - p).length()});
        }
        if (pairs.size() < 3)
            break;
        std::ranges::stable_sort(pairs, {}, &Pair::distance);
        const std::size_t keep = std::max<std::size_t>(3, static_cast<std::size_t>(0.8f * static_cast<float>(pairs.size())));
        const std::size_t k = trimmedPairCount(pairs.size());
        double sum = 0.0;
        std::vector<Float3> from, to;
        from.reserve(k);
        to.reserve(k);
        for (std::size_t i = 0; i < k; ++i) {
            sum += static_cast<double>(pairs[i].distance) * static_cast<double>(pairs[i].distance);
            from.push_back(pairs[i].moved);
            to.push_back(pairs[i].surface);
        }
        const auto trimmedRms = static_cast<float>(std::sqrt(sum / static_cast<double>(keep)));
        if (!std::isfinite(trimmedRms))
            break;
        const auto step = core::fitRigidTransform(from, to);
        if (!step)
            break;
        const Float4x4 candidate = multiply(step->transform, current);
        if (!isWithinCorrectionLimits(candidate, initial.transform) || !(trimmedRms > step->rms + 0.001f))
            break;
        current = candidate;
        if (std::abs(previousRms - step->rms) < 0.01f)
            break;
        if (++steps == 6)
            break;
        previousRms = step->rms;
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
