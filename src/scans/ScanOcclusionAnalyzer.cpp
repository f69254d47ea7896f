// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanOcclusionAnalyzer.h"

#include "scans/ScanSurfaceGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>

namespace quor::scans::ScanOcclusionAnalyzer {

namespace {

/// The opposite jaw's triangles binned by their shadow on the plane across the closing
/// direction, so the line through a vertex along that direction meets only its cell's triangles.
class DepthColumns {
public:
    DepthColumns(const ScanMesh& mesh, const Float4x4& transform, Float3 direction) : m_d(direction)
    {
        const Float3 helper = std::abs(direction.x) < 0.9f ? Float3{1, 0, 0} : Float3{0, 1, 0};
        m_u = direction.cross(helper).normalized();
        m_v = direction.cross(m_u).normalized();
        const std::size_t count = mesh.indices.size() / 3;
        for (std::size_t t = 0; t < count; ++t) {
            std::array<Float3, 3> c;
            bool ok = true;
            for (std::size_t k = 0; k < 3 && ok; ++k) {
                const std::uint32_t i = mesh.indices[t * 3 + k];
                ok = i < mesh.vertices.size();
                if (ok)
                    c[k] = transformPoint(mesh.vertices[i], transform);
            }
            if (!ok || (c[1] - c[0]).cross(c[2] - c[0]).lengthSquared() <= 1e-12f)
                continue;
            const auto id = static_cast<std::uint32_t>(m_corners.size() / 3);
            m_corners.insert(m_corners.end(), c.begin(), c.end());
            float lu = std::numeric_limits<float>::max(), hu = -lu, lv = lu, hv = -lu;
            for (const Float3& p : c) {
                lu = std::min(lu, p.dot(m_u));
                hu = std::max(hu, p.dot(m_u));
                lv = std::min(lv, p.dot(m_v));
                hv = std::max(hv, p.dot(m_v));
            }
            for (std::int64_t a = cell(lu); a <= cell(hu); ++a)
                for (std::int64_t b = cell(lv); b <= cell(hv); ++b)
                    m_cells[key(a, b)].push_back(id);
        }
    }

    /// How far beyond p along the direction the outermost surface lies, or nothing.
    std::optional<float> depthAlong(Float3 p) const
    {
        const auto it = m_cells.find(key(cell(p.dot(m_u)), cell(p.dot(m_v))));
        if (it == m_cells.end())
            return std::nullopt;
        float farthest = 0.0f;
        for (std::uint32_t t : it->second) {
            const Float3 a = m_corners[t * 3], e1 = m_corners[t * 3 + 1] - a, e2 = m_corners[t * 3 + 2] - a;
            const Float3 q = m_d.cross(e2);
            const float det = e1.dot(q);
            if (std::abs(det) <= 1e-8f)
                continue;
            const Float3 s = p - a;
            const float u = s.dot(q) / det;
            if (u < -1e-5f || u > 1.00001f)
                continue;
            const Float3 r = s.cross(e1);
            const float v = m_d.dot(r) / det;
            if (v < -1e-5f || u + v > 1.00001f)
                continue;
            farthest = std::max(farthest, e2.dot(r) / det);
        }
        if (farthest > 1e-4f)
            return farthest;
        return std::nullopt;
    }

private:
    static constexpr float cellSize = 1.0f;
    static std::int64_t cell(float value) { return static_cast<std::int64_t>(std::floor(std::clamp(value, -1e9f, 1e9f) / cellSize)); }
    static std::int64_t key(std::int64_t a, std::int64_t b) { return (a << 32) ^ (b & 0xffffffff); }

    Float3 m_d, m_u, m_v;
    std::vector<Float3> m_corners;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> m_cells;
};

float signedDistance(Float3 p, const ScanSurfaceGrid& surface, const DepthColumns* columns, float threshold)
{
    if (columns)
        if (const auto depth = columns->depthAlong(p))
            return -*depth;
    return surface.distance(p, threshold);
}

std::string lower(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

const LoadedScanModel* preferredModel(ScanModelRole role, const std::vector<LoadedScanModel>& models)
{
    const LoadedScanModel* best = nullptr;
    int bestScore = 0;
    for (const auto& model : models) {
        if (model.record.role != role)
            continue;
        const std::string path = lower(model.record.relativePath);
        int score = (path.find("-marker") != std::string::npos || path.find("-situ") != std::string::npos
                     || path.find("totaljaw") != std::string::npos)
            ? 100
            : 0;
        score += model.isVisible ? 0 : 10;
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
    if (!(threshold > 0.0f))
        return std::nullopt;
    const LoadedScanModel* upper = preferredModel(ScanModelRole::upper, models);
    const LoadedScanModel* lowerJaw = preferredModel(ScanModelRole::lower, models);
    if (!upper || !lowerJaw || cancelled.load())
        return std::nullopt;
    const bool mapLower = !upper->isVisible && lowerJaw->isVisible;
    const LoadedScanModel& mapped = mapLower ? *lowerJaw : *upper;
    const LoadedScanModel& opposite = mapLower ? *upper : *lowerJaw;
    const ScanSurfaceGrid surface(opposite.mesh, opposite.transform, std::max(threshold * 4.0f, 0.5f));
    auto centre = [](const LoadedScanModel& m) {
        return transformPoint((m.mesh.bounds.minimum + m.mesh.bounds.maximum) * 0.5f, m.transform);
    };
    const Float3 d = centre(mapped) - centre(opposite);
    std::optional<DepthColumns> columns;
    if (std::isfinite(d.length()) && d.length() > 1e-5f)
        columns.emplace(opposite.mesh, opposite.transform, d / d.length());
    const DepthColumns* depth = columns ? &*columns : nullptr;

    const std::size_t n = mapped.mesh.vertices.size();
    const float nothing = std::nextafter(threshold, std::numeric_limits<float>::infinity());
    std::vector<float> map(n, nothing);
    std::size_t chunks = n < 20000 ? 1 : n / 20000;
    chunks = std::max<std::size_t>(1, std::min<std::size_t>(chunks, std::max(1u, std::thread::hardware_concurrency())));
    {
        std::vector<std::jthread> workers;
        for (std::size_t j = 0; j < chunks; ++j) {
            workers.emplace_back([&, j] {
                for (std::size_t i = j * n / chunks; i < (j + 1) * n / chunks; ++i) {
                    if (i % 1024 == 0 && cancelled.load())
                        return;
                    map[i] = signedDistance(transformPoint(mapped.mesh.vertices[i], mapped.transform), surface, depth,
                                            threshold);
                }
            });
        }
    }
    if (cancelled.load())
        return std::nullopt;
    // Contacts inside triangles larger than the contact zone.
    const auto& idx = mapped.mesh.indices;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        const std::uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
        if (a >= n || b >= n || c >= n || map[a] <= threshold || map[b] <= threshold || map[c] <= threshold)
            continue;
        const Float3 centroid = (mapped.mesh.vertices[a] + mapped.mesh.vertices[b] + mapped.mesh.vertices[c]) / 3.0f;
        const float value = signedDistance(transformPoint(centroid, mapped.transform), surface, depth, threshold);
        if (value <= threshold)
            map[a] = map[b] = map[c] = value;
    }

    Result result;
    result.upperModelID = upper->id;
    result.lowerModelID = lowerJaw->id;
    result.mappedModelID = mapped.id;
    result.models = models;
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
        const auto& vertices = model.mesh.vertices;
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            const std::uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
            if (a >= map.size() || b >= map.size() || c >= map.size())
                continue;
            const float area = 0.5f * (vertices[b] - vertices[a]).cross(vertices[c] - vertices[a]).length();
            if (!std::isfinite(area) || !(area > 1e-8f))
                continue;
            const int touching = (map[a] <= threshold) + (map[b] <= threshold) + (map[c] <= threshold);
            totalArea += area;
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
