// SPDX-License-Identifier: LicenseRef-Quor
// VTK's vtkImageReslice on the same volume and plane as the GPU MPR benchmarks.
#include "RenderBenchPhantom.h"

#include <benchmark/benchmark.h>

#include <vtkImageData.h>
#include <vtkImageReslice.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkUnsignedShortArray.h>

namespace quor::bench {

namespace {

// Wraps the phantom as a vtkImageData and times vtkImageReslice cutting the shared oblique plane
// from it. The image is built on the first call and kept for the whole run, so both benchmarks
// read one volume, and its set-up stays outside the timed loop. vtkReslice configures the filter
// once and then re-executes it per frame: thickness zero cuts a single slice, a larger one a
// maximum slab.
vtkImageData* vtkPhantom()
{
    static vtkImageData* image = [] {
        const volume::Volume& v = phantom();
        auto* made = vtkImageData::New();
        made->SetDimensions(kSide, kSide, kSide);
        made->SetSpacing(kSpacingMM, kSpacingMM, kSpacingMM);
        made->SetOrigin(0.0, 0.0, 0.0);
        vtkNew<vtkUnsignedShortArray> scalars;
        // VTK reads the phantom's voxels in place (save = 1: VTK never frees them).
        scalars->SetArray(const_cast<std::uint16_t*>(v.data.data()), static_cast<vtkIdType>(v.data.size()), 1);
        made->GetPointData()->SetScalars(scalars);
        return made;
    }();
    return image;
}

void vtkReslice(benchmark::State& state, double thicknessMM)
{
    const BenchPlane plane = obliquePlane();
    vtkNew<vtkImageReslice> reslice;
    reslice->SetInputData(vtkPhantom());
    // Three unit vectors in a row: output x runs along u, output y along v and the slab along n.
    const double axes[9] = {plane.u.x, plane.u.y, plane.u.z, plane.v.x, plane.v.y,
                            plane.v.z, plane.n.x, plane.n.y, plane.n.z};
    reslice->SetResliceAxesDirectionCosines(axes);
    reslice->SetResliceAxesOrigin(plane.center.x, plane.center.y, plane.center.z);
    reslice->SetOutputDimensionality(2);
    reslice->SetOutputSpacing(kSpacingMM, kSpacingMM, kSpacingMM);
    // The reslice origin is the image centre, so the first pixel centre lies at -(256 - 0.5) * 0.3
    // = -76.65 mm and the last at +76.65 mm.
    const double half = (kImageSide / 2.0 - 0.5) * kSpacingMM;
    reslice->SetOutputOrigin(-half, -half, 0.0);
    reslice->SetOutputExtent(0, kImageSide - 1, 0, kImageSide - 1, 0, 0);
    reslice->SetInterpolationModeToLinear();
    if (thicknessMM > 0.0) {
        // The same number of samples as the GPU slab: thickness / max(pixel, spacing / 2).
        const int samples = static_cast<int>(std::lround(thicknessMM / kSpacingMM));
        // For 20 mm, 20 / 0.3 = 66.7 rounds to 67 samples, spaced 0.3 mm apart by the fraction of
        // 1.0.
        reslice->SetSlabNumberOfSlices(samples);
        reslice->SetSlabModeToMax();
        reslice->SetSlabSliceSpacingFraction(1.0);
    }
    for (auto _ : state) {
        // Update() skips a filter that is up to date; marking it changed makes each round compute
        // the image again.
        reslice->Modified();
        reslice->Update();
        benchmark::DoNotOptimize(reslice->GetOutput()->GetScalarPointer());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_MprObliqueSliceVtkReslice(benchmark::State& state)
{
    vtkReslice(state, 0.0);
}
BENCHMARK(BM_MprObliqueSliceVtkReslice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MprMipSlab20mmVtkReslice(benchmark::State& state)
{
    vtkReslice(state, kSlabMM);
}
BENCHMARK(BM_MprMipSlab20mmVtkReslice)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
