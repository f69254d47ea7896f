// SPDX-License-Identifier: LicenseRef-Quor
// VTK's vtkImageReslice (trilinear) over the tooth report benchmark's 33 slices, on as many
// threads as the processors the run may use (taskset's), as the Quor build's pool has.
#include "ToothReportBenchPlanes.h"

#include <benchmark/benchmark.h>

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkUnsignedShortArray.h>

#include <sched.h>

#include <algorithm>

namespace quor::bench {

namespace {

/// The processors this process may run on. VTK's own default is every processor of the
/// machine, which under taskset puts more threads than processors on each slice.
int allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(CPU_COUNT(&set), 1);
}

void BM_ToothReportCrosshairVtkReslice(benchmark::State& state)
{
    const volume::Volume& v = phantom();
    vtkNew<vtkImageData> image;
    image->SetDimensions(kSide, kSide, kSide);
    image->SetSpacing(kSpacingMM, kSpacingMM, kSpacingMM);
    image->SetOrigin(0.0, 0.0, 0.0);
    vtkNew<vtkUnsignedShortArray> scalars;
    // VTK reads the phantom's voxels in place (save = 1: VTK never frees them).
    scalars->SetArray(const_cast<std::uint16_t*>(v.data.data()), static_cast<vtkIdType>(v.data.size()), 1);
    image->GetPointData()->SetScalars(scalars);

    const report::ToothReportRequest request = toothReportRequest();
    const std::vector<double> offsets = report::ToothSliceSeries::offsets(request.spanMM / 2);
    const double pixelMM = request.fovMM / kImageSide;
    const double half = (kImageSide / 2.0 - 0.5) * pixelMM;
    vtkNew<vtkImageReslice> reslice;
    reslice->SetInputData(image);
    reslice->SetOutputDimensionality(2);
    reslice->SetOutputSpacing(pixelMM, pixelMM, pixelMM);
    reslice->SetOutputOrigin(-half, -half, 0.0);
    reslice->SetOutputExtent(0, kImageSide - 1, 0, kImageSide - 1, 0, 0);
    reslice->SetInterpolationModeToLinear();
    reslice->SetNumberOfThreads(allowedProcessors());
    state.counters["threads"] = reslice->GetNumberOfThreads();
    std::size_t slices = 0;
    for (auto _ : state) {
        slices = 0;
        for (const planning::PlaneAxes& plane : toothReportPlanes()) {
            const double axes[9] = {plane.u.x, plane.u.y, plane.u.z, plane.v.x, plane.v.y,
                                    plane.v.z, plane.n.x, plane.n.y, plane.n.z};
            reslice->SetResliceAxesDirectionCosines(axes);
            for (const double o : offsets) {
                const core::Vec3 centre = request.center + plane.n * o;
                reslice->SetResliceAxesOrigin(centre.x, centre.y, centre.z);
                reslice->Update();
                benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
                ++slices;
            }
        }
    }
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK(BM_ToothReportCrosshairVtkReslice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
