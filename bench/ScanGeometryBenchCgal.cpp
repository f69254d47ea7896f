// SPDX-License-Identifier: LicenseRef-Quor
// CGAL's AABB tree (with accelerated distance queries) on the same 1-million-triangle surface
// and the same query points as BM_TriangleIndexDistance3mm.
#include "ScanGeometryBenchFixture.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <benchmark/benchmark.h>

namespace quor::bench {
namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Triangle = Kernel::Triangle_3;
using Point = Kernel::Point_3;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle>::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

// Copies each index triple into a standalone triangle, widening the float coordinates to double.
// The tree's primitives are iterators into the returned vector, so it must outlive the tree and
// must not be resized while the tree exists.
std::vector<Triangle> trianglesOf(const scans::ScanMesh& mesh)
{
    std::vector<Triangle> out;
    out.reserve(mesh.triangleCount());
    auto point = [&mesh](std::uint32_t i) {
        const auto& v = mesh.vertices[i];
        return Point(v.x, v.y, v.z);
    };
    // Testing i + 2 keeps an empty index list from underflowing and drops an incomplete last
    // triple: 7 indices give i = 0 and 3, and 6 fails because 8 < 7 is false.
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        out.emplace_back(point(mesh.indices[i]), point(mesh.indices[i + 1]), point(mesh.indices[i + 2]));
    return out;
}

void BM_CgalAabbTreeBuild(benchmark::State& state)
{
    // Converted once before the loop, so the timing covers only the tree work.
    const auto triangles = trianglesOf(*millionTriangles().mesh);
    for (auto _ : state) {
        Tree tree(triangles.begin(), triangles.end());
        tree.build();
        tree.accelerate_distance_queries();
        benchmark::DoNotOptimize(tree.size());
    }
}
BENCHMARK(BM_CgalAabbTreeBuild)->Unit(benchmark::kMillisecond);

void BM_CgalAabbTreeDistance(benchmark::State& state)
{
    const auto& model = millionTriangles();
    const auto triangles = trianglesOf(*model.mesh);
    Tree tree(triangles.begin(), triangles.end());
    tree.build();
    // Building here, before the loop, keeps construction out of the query timing.
    tree.accelerate_distance_queries();
    const auto queries = pointsNear(*model.mesh, 100000);
    for (auto _ : state) {
        // Summing the real distances, not the squared ones, gives the optimiser a result it cannot
        // discard.
        double sum = 0;
        for (const auto& p : queries)
            sum += std::sqrt(tree.squared_distance(Point(p.x, p.y, p.z)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_CgalAabbTreeDistance)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor::bench
