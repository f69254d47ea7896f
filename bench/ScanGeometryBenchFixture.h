// SPDX-License-Identifier: LicenseRef-Quor
// The surfaces the scan geometry benchmarks share: a bumpy arch-shaped tube like a jaw scan
// (built once per size), query points around it, and the welded mesh for the path search.
#pragma once

#include "scans/LoadedScanModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace quor::bench {

/// An arch 50 mm wide and 40 mm deep of a tube 4-5 mm thick with bumps like teeth:
/// `along` x `around` vertices, 2 x (along - 1) x around triangles, closed around the tube.
inline const scans::LoadedScanModel& archModel(int along, int around)
{
    static std::map<std::pair<int, int>, scans::LoadedScanModel> made;
    auto& model = made[{along, around}];
    if (!model.mesh->vertices.empty())
        return model;
    std::vector<scans::Float3> vertices;
    vertices.reserve(static_cast<std::size_t>(along) * static_cast<std::size_t>(around));
    for (int i = 0; i < along; ++i) {
        const double t = M_PI * i / (along - 1);
        const double cx = 25 * std::cos(t), cy = 40 - 40 * std::sin(t);
        double tx = -25 * std::sin(t), ty = -40 * std::cos(t);
        const double length = std::hypot(tx, ty);
        tx /= length;
        ty /= length;
        for (int j = 0; j < around; ++j) {
            const double a = 2 * M_PI * j / around;
            const double r = 4.0 * (1 + 0.28 * std::max(0.0, std::cos(14 * t))) * (1 + 0.03 * std::sin(9 * a));
            vertices.push_back({static_cast<float>(cx + ty * r * std::cos(a)), static_cast<float>(cy - tx * r * std::cos(a)),
                                static_cast<float>(r * std::sin(a) * 0.8)});
        }
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(static_cast<std::size_t>(along - 1) * static_cast<std::size_t>(around) * 6);
    const auto at = [around](int i, int j) { return static_cast<std::uint32_t>(i * around + (j % around)); };
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j < around; ++j)
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    model.mesh = std::make_shared<const scans::ScanMesh>(
        *scans::ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices)));
    return model;
}

/// The 1-million-triangle surface of the distance and cut benchmarks.
inline const scans::LoadedScanModel& millionTriangles() { return archModel(2001, 250); }
/// The 300k-vertex surface of the path benchmark.
inline const scans::LoadedScanModel& pathSurface() { return archModel(1200, 250); }

/// The two 400k-triangle jaws of the occlusion benchmark: the same arch twice, the upper one
/// raised so that the bumps of the two overlap and touch.
inline std::pair<scans::LoadedScanModel, scans::LoadedScanModel> occludingJaws()
{
    scans::LoadedScanModel upper = archModel(801, 250), lower = archModel(801, 250);
    upper.transform.columns[3] = {0, 0, 7.0f, 1};
    return {upper, lower};
}

/// `count` points scattered within about 2 mm of the surface's vertices (fixed seed).
inline std::vector<scans::Float3> pointsNear(const scans::ScanMesh& mesh, std::size_t count)
{
    std::vector<scans::Float3> points;
    points.reserve(count);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto unit = [&next] { return static_cast<float>(next() % 20001) / 10000.0f - 1.0f; };
    for (std::size_t i = 0; i < count; ++i) {
        const scans::Float3 v = mesh.vertices[next() % mesh.vertices.size()];
        points.push_back({v.x + 2.0f * unit(), v.y + 2.0f * unit(), v.z + 2.0f * unit()});
    }
    return points;
}

/// The part of a surface the k-d benchmarks index (its first 240000 vertices), as a mesh whose
/// vertices the bite points are scattered around.
inline const scans::ScanMesh& jawOf(const scans::ScanMesh& mesh)
{
    static scans::ScanMesh part;
    if (part.vertices.empty())
        part.vertices.assign(mesh.vertices.begin(),
                             mesh.vertices.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(240000, mesh.vertices.size())));
    return part;
}

/// The two ends of a path across the front of the arch (the occlusal side of its two ends).
inline std::pair<scans::Float3, scans::Float3> pathEnds(const scans::ScanMesh& mesh, int along, int around)
{
    const auto vertex = [&](int i, int j) { return mesh.vertices[static_cast<std::size_t>(i * around + j)]; };
    return {vertex(along / 8, around / 4), vertex(along * 7 / 8, around / 4)};
}

} // namespace quor::bench
