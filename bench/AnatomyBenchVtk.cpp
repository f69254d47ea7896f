// SPDX-License-Identifier: LicenseRef-Quor
// VTK's vtkFlyingEdges3D (with normals) on the same 512^3 label volume and iso-level
// as the Quor marching cubes, alone and taken in turns with ours.
#include "AnatomyBenchPhantom.h"

#include "anatomy/MarchingCubes.h"

#include <benchmark/benchmark.h>

#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedShortArray.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quor::bench {
namespace {

/// The label volume as VTK image data over the same voxels (VTK reads them in place and,
/// with save = 1, never frees them).
void fillImage(vtkImageData& image, vtkUnsignedShortArray& scalars)
{
    const volume::Volume& v = labelVolume512();
    image.SetDimensions(v.cols, v.rows, v.slices);
    image.SetSpacing(v.voxelSpacing.x, v.voxelSpacing.y, v.voxelSpacing.z);
    scalars.SetArray(const_cast<std::uint16_t*>(v.data.data()), static_cast<vtkIdType>(v.data.size()), 1);
    image.GetPointData()->SetScalars(&scalars);
}

vtkIdType flyingEdgesTriangles(vtkImageData& image)
{
    vtkNew<vtkFlyingEdges3D> surface;
    surface->SetInputData(&image);
    surface->SetValue(0, 500.0);
    surface->ComputeNormalsOn();
    surface->Update();
    return surface->GetOutput()->GetNumberOfPolys();
}

void vtkFlyingEdges512(benchmark::State& state)
{
    vtkNew<vtkImageData> image;
    vtkNew<vtkUnsignedShortArray> scalars;
    fillImage(*image, *scalars);
    vtkIdType triangles = 0;
    vtkIdType vertices = 0;
    FirstRun first;
    for (auto _ : state) {
        first.start();
        vtkNew<vtkFlyingEdges3D> surface;
        surface->SetInputData(image);
        surface->SetValue(0, 500.0);
        surface->ComputeNormalsOn();
        surface->Update();
        triangles = surface->GetOutput()->GetNumberOfPolys();
        vertices = surface->GetOutput()->GetNumberOfPoints();
        first.stop();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["first_run_ms"] = first.milliseconds();
}
BENCHMARK(vtkFlyingEdges512)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Ours and VTK's back to back in every iteration, the order swapped each time, so a
/// busy stretch of a shared machine weighs on both alike: the two benchmarks above run
/// all of one before all of the other. The time is ours; "ratio" is the median of
/// VTK's time over ours per pair.
void marchingCubesInTurnsWithFlyingEdges512(benchmark::State& state)
{
    const volume::Volume& volume = labelVolume512();
    vtkNew<vtkImageData> image;
    vtkNew<vtkUnsignedShortArray> scalars;
    fillImage(*image, *scalars);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    std::vector<double> ours, theirs;
    for (auto _ : state) {
        double oursSeconds = 0.0, theirsSeconds = 0.0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = Clock::now();
            if ((turn == 0) == (ours.size() % 2 == 0)) {
                const anatomy::AnatomyMesh mesh = anatomy::marchingCubesMesh(volume, 500, 1);
                benchmark::DoNotOptimize(mesh.vertices.data());
                oursSeconds = seconds(start);
            } else {
                benchmark::DoNotOptimize(flyingEdgesTriangles(*image));
                theirsSeconds = seconds(start);
            }
        }
        ours.push_back(oursSeconds);
        theirs.push_back(theirsSeconds);
        state.SetIterationTime(oursSeconds);
    }
    std::vector<double> ratios(ours.size());
    std::transform(theirs.begin(), theirs.end(), ours.begin(), ratios.begin(), std::divides<>());
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(marchingCubesInTurnsWithFlyingEdges512)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

} // namespace
} // namespace quor::bench
