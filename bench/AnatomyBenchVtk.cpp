// SPDX-License-Identifier: LicenseRef-Quor
// VTK's vtkFlyingEdges3D (with normals) on the same 512^3 label volume and iso-level
// as the Quor marching cubes.
#include "AnatomyBenchPhantom.h"

#include <benchmark/benchmark.h>

#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedShortArray.h>

namespace quor::bench {
namespace {

void vtkFlyingEdges512(benchmark::State& state)
{
    const volume::Volume& v = labelVolume512();
    vtkNew<vtkImageData> image;
    image->SetDimensions(v.cols, v.rows, v.slices);
    image->SetSpacing(v.voxelSpacing.x, v.voxelSpacing.y, v.voxelSpacing.z);
    vtkNew<vtkUnsignedShortArray> scalars;
    // VTK reads the voxels in place (save = 1: VTK never frees them).
    scalars->SetArray(const_cast<std::uint16_t*>(v.data.data()), static_cast<vtkIdType>(v.data.size()), 1);
    image->GetPointData()->SetScalars(scalars);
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

} // namespace
} // namespace quor::bench
