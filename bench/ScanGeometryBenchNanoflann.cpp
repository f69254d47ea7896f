// SPDX-License-Identifier: LicenseRef-Quor
// nanoflann's k-d tree built over the same thinned jaw points and asked the same nearest
// points as BM_KDTreeBuildAndNearest.
#include "ScanGeometryBenchFixture.h"

#include <nanoflann.hpp>

#include <benchmark/benchmark.h>

namespace quor::bench {
namespace {

struct Cloud {
    std::vector<scans::Float3> points;
    std::size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(std::size_t i, std::size_t dim) const { return points[i][static_cast<int>(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const
    {
        return false;
    }
};
using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

void BM_NanoflannBuildAndNearest(benchmark::State& state)
{
    const auto& model = millionTriangles();
    const std::size_t count = std::min<std::size_t>(240000, model.mesh->vertices.size());
    const auto queries = pointsNear(jawOf(*model.mesh), 12000);
    for (auto _ : state) {
        // The same thinning as the k-d tree's (every second point of 240000 for 120000).
        Cloud cloud;
        cloud.points.reserve(count / 2 + 1);
        for (std::size_t i = 0; i < count; i += 2)
            cloud.points.push_back(model.mesh->vertices[i]);
        const Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        double sum = 0;
        for (const auto& q : queries) {
            std::uint32_t index = 0;
            float best = 0;
            const float at[3] = {q.x, q.y, q.z};
            tree.knnSearch(at, 1, &index, &best);
            sum += static_cast<double>(best);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NanoflannBuildAndNearest)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quor::bench
