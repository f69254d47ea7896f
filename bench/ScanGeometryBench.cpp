// SPDX-License-Identifier: LicenseRef-Quor
// The scan geometry's hot paths: 3 mm distance queries on a 1-million-triangle surface, the
// k-d tree's build and nearest-point queries of the bite proposal, the surface path over a
// 300k-vertex jaw and the slice cut of 1 million triangles. The peer files add CGAL's AABB
// tree, nanoflann and VTK's Dijkstra path and cutter on the same inputs when installed.
#include "ScanGeometryBenchFixture.h"

#include "scans/ScanKDTree.h"
#include "scans/ScanSliceCut.h"
#include "scans/ScanSurfacePath.h"
#include "scans/ScanTriangleIndex.h"

#include <benchmark/benchmark.h>

#include <optional>

namespace quor::bench {
namespace {

void BM_TriangleIndexBuild(benchmark::State& state)
{
    const auto& model = millionTriangles();
    for (auto _ : state) {
        scans::ScanTriangleIndex index(*model.mesh, model.transform);
        benchmark::DoNotOptimize(index.nodes().data());
    }
    state.counters["triangles"] = static_cast<double>(model.mesh->triangleCount());
}
BENCHMARK(BM_TriangleIndexBuild)->Unit(benchmark::kMillisecond);

void BM_TriangleIndexDistance3mm(benchmark::State& state)
{
    const auto& model = millionTriangles();
    const scans::ScanTriangleIndex index(*model.mesh, model.transform);
    const auto queries = pointsNear(*model.mesh, 100000);
    for (auto _ : state) {
        double sum = 0;
        for (const auto& p : queries)
            sum += static_cast<double>(index.distance(p, 3.0f));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_TriangleIndexDistance3mm)->Unit(benchmark::kMillisecond);

/// The two 2-million-triangle jaws (4 M triangles) whose occlusion or bite check the window starts.
std::vector<scans::LoadedScanModel> fourMillionTriangleJaws()
{
    scans::LoadedScanModel upper = archModel(2001, 500), lower = archModel(2001, 500);
    upper.record.role = scans::ScanModelRole::upper;
    lower.record.role = scans::ScanModelRole::lower;
    upper.transform.columns[3] = {0, 0, 7.0f, 1};
    return {upper, lower};
}

// What the window's thread pays to start the occlusion or bite job: the job takes the open
// scan's models (their meshes shared), beside the copy of the same meshes by value that the
// window made before (about a quarter of a second of a still window on 4 M triangles).
void BM_JobStartTakesTheModels(benchmark::State& state)
{
    const auto models = fourMillionTriangleJaws();
    for (auto _ : state) {
        auto taken = models;
        benchmark::DoNotOptimize(taken.data());
    }
    state.counters["triangles"] = static_cast<double>(models[0].mesh->triangleCount() * 2);
}
BENCHMARK(BM_JobStartTakesTheModels)->Unit(benchmark::kMillisecond);

void BM_JobStartCopiesTheMeshesByValue(benchmark::State& state)
{
    const auto models = fourMillionTriangleJaws();
    for (auto _ : state) {
        std::vector<scans::ScanMesh> copies;
        for (const auto& model : models)
            copies.push_back(*model.mesh);
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_JobStartCopiesTheMeshesByValue)->Unit(benchmark::kMillisecond);

void BM_OcclusionQueriesSingleThreaded(benchmark::State& state)
{
    // Every vertex of the upper jaw against the lower one along the closing direction, within
    // the contact threshold: the occlusion pass's queries on one thread.
    const auto [upper, lower] = occludingJaws();
    const scans::ScanTriangleIndex index(*lower.mesh, lower.transform);
    const std::optional<scans::Float3> closing = scans::Float3{0, 0, 1};
    std::int64_t contacts = 0;
    for (auto _ : state) {
        contacts = 0;
        for (const auto& v : upper.mesh->vertices)
            contacts += index.signedDistance(scans::transformPoint(v, upper.transform), closing, 0.15f) <= 0.15f ? 1 : 0;
        benchmark::DoNotOptimize(contacts);
    }
    state.counters["contacts"] = static_cast<double>(contacts);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(upper.mesh->vertices.size()));
}
BENCHMARK(BM_OcclusionQueriesSingleThreaded)->Unit(benchmark::kMillisecond);

void BM_KDTreeBuildAndNearest(benchmark::State& state)
{
    // The bite proposal's shape: 120000 jaw points, 12000 bite points per pass.
    const auto& model = millionTriangles();
    std::vector<scans::Float3> jaw(model.mesh->vertices.begin(),
                                   model.mesh->vertices.begin() + std::min<std::ptrdiff_t>(240000, static_cast<std::ptrdiff_t>(model.mesh->vertices.size())));
    const auto queries = pointsNear(jawOf(*model.mesh), 12000);
    for (auto _ : state) {
        const scans::ScanKDTree tree(jaw, 120000);
        double sum = 0;
        for (const auto& q : queries) {
            float best = std::numeric_limits<float>::max();
            scans::Float3 found;
            tree.nearest(q, best, found);
            sum += static_cast<double>(best);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_KDTreeBuildAndNearest)->Unit(benchmark::kMillisecond);

void BM_KDTreeBuildOnly(benchmark::State& state)
{
    // BM_KDTreeBuildAndNearest's build alone, to tell its two halves apart.
    const auto& model = millionTriangles();
    std::vector<scans::Float3> jaw(model.mesh->vertices.begin(),
                                   model.mesh->vertices.begin() + std::min<std::ptrdiff_t>(240000, static_cast<std::ptrdiff_t>(model.mesh->vertices.size())));
    for (auto _ : state) {
        const scans::ScanKDTree tree(jaw, 120000);
        benchmark::DoNotOptimize(tree.nodes().data());
    }
}
BENCHMARK(BM_KDTreeBuildOnly)->Unit(benchmark::kMillisecond);

void BM_SurfacePath(benchmark::State& state)
{
    const auto& model = pathSurface();
    const auto [from, to] = pathEnds(*model.mesh, 1200, 250);
    const std::atomic<bool> running{false};
    float length = 0;
    for (auto _ : state) {
        const auto path = scans::surfacePath(model, from, to, running);
        length = path ? path->length : -1.0f;
        benchmark::DoNotOptimize(length);
    }
    state.counters["length_mm"] = static_cast<double>(length);
    state.counters["vertices"] = static_cast<double>(model.mesh->vertices.size());
}
BENCHMARK(BM_SurfacePath)->Unit(benchmark::kMillisecond);

void BM_SliceCut(benchmark::State& state)
{
    const auto& model = millionTriangles();
    scans::IOSContourModel contour;
    contour.mesh = model.mesh;
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto cut = scans::cutScanModels({contour}, {0, 20, 0}, {0, 1, 0});
        segments = cut.size();
        benchmark::DoNotOptimize(segments);
    }
    state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SliceCut)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor::bench
