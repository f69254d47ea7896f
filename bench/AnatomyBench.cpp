// SPDX-License-Identifier: LicenseRef-Quor
// The anatomy engine's long runs: segmenting a 400 x 512 x 512 volume with the
// committed network on all cores and on one (per-slice milliseconds and the ratio
// reported, the labels of both compared), and marching cubes over a
// 512^3 label volume (beside VTK's vtkFlyingEdges3D when VTK is installed).
#include "AnatomyBenchPhantom.h"

#include "anatomy/MarchingCubes.h"
#include "anatomy/SegmentationRun.h"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace quor::bench {
namespace {

/// 512 x 512 x 400 voxels of 0.3 mm: soft tissue with a bony ring, HU + 1024 stored.
const volume::Volume& segmentationVolume()
{
    static const volume::Volume volume = [] {
        constexpr int side = 512, slices = 400;
        std::vector<std::uint16_t> voxels(static_cast<std::size_t>(side) * side * slices);
        for (int z = 0; z < slices; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const double r = std::hypot(x - 256.0, y - 256.0);
                    const double hu = r > 240 ? -1000.0 : (r > 150 && r < 180 ? 1200.0 : 40.0);
                    voxels[static_cast<std::size_t>(x) + side * (static_cast<std::size_t>(y) + side * static_cast<std::size_t>(z))] =
                        static_cast<std::uint16_t>(hu + 1024.0);
                }
        volume::Volume v;
        v.cols = v.rows = side;
        v.slices = slices;
        v.voxelSpacing = {0.3, 0.3, 0.3};
        v.rescaleIntercept = -1024.0;
        v.data = volume::VoxelBuffer(std::move(voxels));
        v.sliceRescaleTransforms.assign(slices, volume::RescaleTransform{1.0, -1024.0});
        v.hasOrientation = true;
        v.hasReliablePixelSpacing = true;
        return v;
    }();
    return volume;
}

/// The labels of the last all-core and one-core runs, which must agree.
std::vector<std::uint8_t> g_allCoreClasses;
std::vector<std::uint8_t> g_oneCoreClasses;
double g_allCoreSeconds = 0.0;

void segmentation400(benchmark::State& state)
{
    const volume::Volume& volume = segmentationVolume();
    const std::filesystem::path model = std::filesystem::path(QUOR_SOURCE_MODEL_DIR) / "quorSeg.onnx";
    const bool oneCore = state.range(0) != 0;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::optional<anatomy::SegmentationResult> result;
        if (oneCore)
            tbb::task_arena(1).execute([&] { result = anatomy::segmentAnatomy(volume, model); });
        else
            result = anatomy::segmentAnatomy(volume, model);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError("the model did not load");
            return;
        }
        (oneCore ? g_oneCoreClasses : g_allCoreClasses) = std::move(result->classes);
    }
    const double perRun = seconds / static_cast<double>(state.iterations());
    // A plain number: the library's rate counters print a unit of seconds beside it.
    state.counters["ms_per_slice"] = perRun * 1000.0 / 400.0;
    state.counters["networks"] = oneCore ? 1.0 : static_cast<double>(anatomy::segmentationWorkers());
    if (!oneCore)
        g_allCoreSeconds = perRun;
    if (oneCore && g_allCoreSeconds > 0.0)
        state.counters["one_core_over_all_cores"] = perRun / g_allCoreSeconds;
    if (oneCore && !g_allCoreClasses.empty() && g_oneCoreClasses != g_allCoreClasses)
        state.SkipWithError("the labels of one core and all cores differ");
}
BENCHMARK(segmentation400)->ArgName("oneCore")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void marchingCubes512(benchmark::State& state)
{
    const volume::Volume& volume = labelVolume512();
    std::size_t triangles = 0;
    std::size_t vertices = 0;
    FirstRun first;
    for (auto _ : state) {
        first.start();
        const anatomy::AnatomyMesh mesh = anatomy::marchingCubesMesh(volume, 500, 1);
        triangles = mesh.indices.size() / 3;
        vertices = mesh.vertices.size() / 7;
        benchmark::DoNotOptimize(mesh.vertices.data());
        first.stop();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["first_run_ms"] = first.milliseconds();
}
BENCHMARK(marchingCubes512)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quor::bench
