// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanOcclusionAnalyzer.h"

#include "scans/ScanTriangleIndex.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace quor::scans::ScanOcclusionAnalyzer {

namespace {

// Measures how close one jaw's scan comes to the other and sums up the contacts. analyze picks one
// model per jaw, indexes the triangles of the opposite jaw, measures the mapped jaw's vertices in
// parallel into one shared map, refines that map for large triangles and then counts vertices and
// areas. The parallel chunks write separate ranges and need no lock, but the refinement crosses
// those ranges and must wait for the parallel loop to end.
std::string lower(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::size_t chunkCount(std::size_t vertexCount, std::size_t processors)
{
    // The division rounds down: 19999 vertices give 1 chunk and 50000 give 2. The outer max also
    // covers zero processors, since analyze divides by the result.
    const std::size_t wanted = vertexCount < 20000 ? 1 : vertexCount / 20000;
    return std::max<std::size_t>(1, std::min(wanted, processors));
}

const LoadedScanModel* preferredModel(ScanModelRole role, const std::vector<LoadedScanModel>& models)
{
    const LoadedScanModel* best = nullptr;
    int bestScore = 0;
    for (const auto& model : models) {
        if (model.record.role != role)
            continue;
        const std::string path = lower(model.record.relativePath);
        // The lowest score wins. The name penalty outweighs the visibility one, so a hidden plain
        // file (10) is preferred to a visible marker file (100).
        int score = (path.find("-marker") != std::string::npos || path.find("-situ") != std::string::npos
                     || path.find("totaljaw") != std::string::npos)
            ? 100
            : 0;
        score += model.isVisible ? 0 : 10;
        // The strict comparison keeps the first of equally scored models. The pointer refers into
        // the caller's vector.
        if (!best || score < bestScore) {
            best = &model;
            bestScore = score;
        }
    }
    return best;
}

std::optional<Result> analyze(const std::vector<LoadedScanModel>& models, float threshold,
                              const std::atomic<bool>& cancelled)
{
    // Written as a negation so that a NaN threshold is refused too.
    if (!(threshold > 0.0f))
        return std::nullopt;
    const LoadedScanModel* upper = preferredModel(ScanModelRole::upper, models);
    const LoadedScanModel* lowerJaw = preferredModel(ScanModelRole::lower, models);
    if (!upper || !lowerJaw || cancelled.load())
        return std::nullopt;
    const bool mapLower = !upper->isVisible && lowerJaw->isVisible;
    const LoadedScanModel& mapped = mapLower ? *lowerJaw : *upper;
    const LoadedScanModel& opposite = mapLower ? *upper : *lowerJaw;
    const ScanTriangleIndex surface(*opposite.mesh, opposite.transform);
    auto centre = [](const LoadedScanModel& m) {
        return transformPoint((m.mesh->bounds.minimum + m.mesh->bounds.maximum) * 0.5f, m.transform);
    };
    // Unit vector from the opposite jaw's box centre to the mapped one's, both after placement. It
    // stays empty when the centres nearly coincide or are not finite, as the division would then
    // give no usable direction.
    const Float3 d = centre(mapped) - centre(opposite);
    std::optional<Float3> closing;
    if (std::isfinite(d.length()) && d.length() > 1e-5f)
        closing = d / d.length();
    auto measure = [&](Float3 local) {
        return surface.signedDistance(transformPoint(local, mapped.transform), closing, threshold);
    };

    const std::size_t n = mapped.mesh->vertices.size();
    std::vector<float> map(n, nextFloatAbove(threshold));
    const std::size_t chunks = chunkCount(n, std::max(1u, std::thread::hardware_concurrency()));
    tbb::parallel_for(std::size_t{0}, chunks, [&](std::size_t j) {
        // Each chunk ends where the next begins: 70001 vertices in 3 chunks split at 23333 and
        // 46667.
        for (std::size_t i = j * n / chunks; i < (j + 1) * n / chunks; ++i) {
            // Relaxed order is enough to stop early; the check after the loop discards the
            // unfinished map.
            if (i % 1024 == 0 && cancelled.load(std::memory_order_relaxed))
                return;
            map[i] = measure(mapped.mesh->vertices[i]);
        }
    });
    if (cancelled.load())
        return std::nullopt;
    // Contacts inside triangles larger than the contact zone.
    const auto& idx = mapped.mesh->indices;
    // A triangle can touch in its middle while all three corners are too far away, so its centroid
    // is measured and a contact is written to the corners. A later triangle sharing such a corner
    // is then skipped.
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        const std::uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (a >= n || b >= n || c >= n || map[a] <= threshold || map[b] <= threshold || map[c] <= threshold)
            continue;
        const Float3 centroid = (mapped.mesh->vertices[a] + mapped.mesh->vertices[b] + mapped.mesh->vertices[c]) / 3.0f;
        const float value = measure(centroid);
        if (value <= threshold)
            map[a] = map[b] = map[c] = value;
    }

    Result result;
    result.upperModelID = upper->id;
    result.lowerModelID = lowerJaw->id;
    result.mappedModelID = mapped.id;
    result.models = models;
    // Stays at the largest float when the mapped mesh has no vertices.
    result.minimumDistance = std::numeric_limits<float>::max();
    double contactArea = 0.0, totalArea = 0.0;
    for (auto& model : result.models) {
        if (model.id != mapped.id) {
            model.occlusionDistances.reset();
            continue;
        }
        for (float v : map) {
            ++result.evaluatedVertexCount;
            if (v <= threshold)
                ++result.contactVertexCount;
            result.minimumDistance = std::min(result.minimumDistance, v);
        }
        const auto& vertices = model.mesh->vertices;
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            const std::uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
            if (a >= map.size() || b >= map.size() || c >= map.size())
                continue;
            const float area = 0.5f * (vertices[b] - vertices[a]).cross(vertices[c] - vertices[a]).length();
            if (!std::isfinite(area) || !(area > 1e-8f))
                continue;
            const int touching = (map[a] <= threshold) + (map[b] <= threshold) + (map[c] <= threshold);
            totalArea += area;
            // Each touching corner brings a third of the area: a triangle of area 6 with two
            // touching corners adds 4 here and 6 to the total.
            contactArea += static_cast<double>(area) * touching / 3.0;
        }
        model.occlusionDistances = map;
    }
    result.contactSurfaceAreaMM2 = static_cast<float>(contactArea);
    result.evaluatedSurfaceAreaMM2 = static_cast<float>(totalArea);
    if (cancelled.load())
        return std::nullopt;
    return result;
}

} // namespace quor::scans::ScanOcclusionAnalyzer
