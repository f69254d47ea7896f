// SPDX-License-Identifier: LicenseRef-Quor
// Frames per second of the GPU MPR and panorama renderers on a 512^3 16-bit
// volume (on the machine's GL: llvmpipe on the CI machines), beside the CPU
// oblique slice of the volume engine and, when VTK is installed, VTK's
// vtkImageReslice on the same volume and plane.
#include "RenderBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "render/CpuFallbackRenderer.h"
#include "render/MprRenderer.h"
#include "render/MprUniforms.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace quor::bench {

namespace {

std::shared_ptr<const render::VolumeTexture> texture()
{
    static const auto made = render::VolumeTexture::make(phantom(), [] { return false; });
    return made;
}

render::MprRequest request(double thicknessMM, render::MprSlabMode mode, int side = kImageSide)
{
    const BenchPlane plane = obliquePlane();
    render::MprRequest r;
    r.centerMM = plane.center;
    r.uMM = plane.u;
    r.vMM = plane.v;
    r.nMM = plane.n;
    r.widthPx = side;
    r.heightPx = side;
    r.pixelMM = kSpacingMM;
    r.thicknessMM = thicknessMM;
    r.slabMode = mode;
    r.window = {400.0, 2000.0};
    return r;
}

void setFrameRate(benchmark::State& state)
{
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void gpuMpr(benchmark::State& state, double thicknessMM, render::MprSlabMode mode, int side = kImageSide)
{
    if (!desktop::GpuContext::shared() || !texture()) {
        state.SkipWithError("no GPU context");
        return;
    }
    render::MprRenderer renderer(8);
    const render::MprRequest r = request(thicknessMM, mode, side);
    for (auto _ : state) {
        renderer.clearCache(); // every frame is drawn, never served from the cache
        benchmark::DoNotOptimize(renderer.render(*texture(), nullptr, r));
    }
    setFrameRate(state);
}

void BM_MprObliqueSliceGpu(benchmark::State& state)
{
    gpuMpr(state, 0.0, render::MprSlabMode::average);
}
BENCHMARK(BM_MprObliqueSliceGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost of one draw (job hand-over, pass set-up, read-back) without the pixels.
void BM_MprTinyImageGpu(benchmark::State& state)
{
    gpuMpr(state, 0.0, render::MprSlabMode::average, 8);
}
BENCHMARK(BM_MprTinyImageGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MprMipSlab20mmGpu(benchmark::State& state)
{
    gpuMpr(state, kSlabMM, render::MprSlabMode::mip);
}
BENCHMARK(BM_MprMipSlab20mmGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU path (reports, no-GPU fallback): the volume engine's oblique rows in parallel.
void cpuMpr(benchmark::State& state, double thicknessMM)
{
    const volume::Volume& v = phantom();
    const render::MprRequest r = request(thicknessMM, render::MprSlabMode::mip);
    const int samples = render::MprUniforms::slabSamplesFor(thicknessMM, kSpacingMM, {0.3F, 0.3F, 0.3F});
    const auto voxel = [](const core::Vec3& mm) { return mm / kSpacingMM; };
    core::Vec3 originMM = r.centerMM - r.uMM * (kSpacingMM * (kImageSide / 2.0 - 0.5)) -
                          r.vMM * (kSpacingMM * (kImageSide / 2.0 - 0.5));
    if (samples > 1)
        originMM += r.nMM * (-thicknessMM / 2.0 + thicknessMM / (2.0 * samples));
    const core::Vec3 slabStep = voxel(r.nMM * (samples > 1 ? thicknessMM / samples : 0.0));
    std::vector<std::int32_t> out(std::size_t{kImageSide} * kImageSide);
    for (auto _ : state) {
        core::parallelFor(0, kImageSide, [&](std::size_t row) {
            v.obliqueSlabRow(static_cast<int>(row), kImageSide, samples, std::nullopt, false, voxel(originMM),
                             voxel(r.vMM * kSpacingMM), voxel(r.uMM * kSpacingMM), slabStep, out);
        });
        benchmark::DoNotOptimize(out.data());
    }
    setFrameRate(state);
}

void BM_MprObliqueSliceCpu(benchmark::State& state)
{
    cpuMpr(state, 0.0);
}
BENCHMARK(BM_MprObliqueSliceCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slice a pane draws on the CPU (a software GL): the CPU renderer's windowed image.
void BM_MprObliqueSliceCpuRenderer(benchmark::State& state)
{
    const render::MprRequest r = request(0.0, render::MprSlabMode::average);
    for (auto _ : state)
        benchmark::DoNotOptimize(render::CpuFallbackRenderer::mpr(phantom(), r));
    setFrameRate(state);
}
BENCHMARK(BM_MprObliqueSliceCpuRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MprMipSlab20mmCpu(benchmark::State& state)
{
    cpuMpr(state, kSlabMM);
}
BENCHMARK(BM_MprMipSlab20mmCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaGpu(benchmark::State& state)
{
    if (!desktop::GpuContext::shared() || !texture()) {
        state.SkipWithError("no GPU context");
        return;
    }
    const double extent = kSide * kSpacingMM;
    const volume::PanoramicCurve arch{volume::PanoramicCurve::defaultArch({extent, extent})};
    render::PanoramaRenderer renderer(4);
    const double thickness = static_cast<double>(state.range(0));
    for (auto _ : state) {
        renderer.clearCache();
        benchmark::DoNotOptimize(renderer.render(*texture(), arch, 0, kSpacingMM, thickness, 400.0, 2000.0, 0.0F));
    }
    setFrameRate(state);
}
BENCHMARK(BM_PanoramaGpu)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
