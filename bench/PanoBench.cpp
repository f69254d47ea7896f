// SPDX-License-Identifier: LicenseRef-Quor
// The pano mode's refresh after a curve edit on a 512^3 volume of 0.3 mm voxels: a 90 mm
// panorama sampled at 0.3 mm and windowed, the cross-sections every 1 mm (30 x 75 mm,
// 1 mm slab) and their thumbnails, beside the GPU panorama renderer alone on the same
// arch (run under a display; llvmpipe on the CI machines).
#include "RenderBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "pano/PanoCrossSection.h"
#include "pano/PanoView.h"
#include "pano/PanoramaImage.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <map>

namespace quor::bench {

namespace {

/// The default arch of the phantom scaled about its centre to 90 mm of length.
const volume::PanoramicCurve& arch90()
{
    static const volume::PanoramicCurve curve = [] {
        const double extent = kSide * kSpacingMM;
        volume::PanoramicCurve arch{volume::PanoramicCurve::defaultArch({extent, extent})};
        core::Vec2 centre;
        for (const core::Vec2& p : arch.controlPoints)
            centre += p;
        centre = centre / static_cast<double>(arch.controlPoints.size());
        for (int pass = 0; pass < 4; ++pass) {
            const double factor = 90.0 / arch.length();
            for (core::Vec2& p : arch.controlPoints)
                p = centre + (p - centre) * factor;
        }
        return arch;
    }();
    return curve;
}

void BM_PanoRefreshCpu(benchmark::State& state)
{
    const volume::Volume& volume = phantom();
    const double layerMM = static_cast<double>(state.range(0));
    pano::CrossSectionRequest request;
    request.curve = arch90();
    request.spacingMM = 1.0;
    request.thicknessMM = 1.0;
    request.widthMM = 30.0;
    request.heightMM = 75.0;
    const volume::SliceRenderer::Window window{400.0, 2000.0};
    std::size_t sections = 0;
    for (auto _ : state) {
        const volume::Slice2D panorama = pano::samplePanorama(volume, arch90(), layerMM);
        benchmark::DoNotOptimize(pano::grayImage(panorama, volume, window));
        const std::vector<pano::PanoCrossSection> made = pano::makeCrossSections(volume, request);
        for (const pano::PanoCrossSection& section : made)
            benchmark::DoNotOptimize(pano::grayImage(section.slice, volume, window));
        sections = made.size();
    }
    state.counters["sections"] = static_cast<double>(sections);
}
BENCHMARK(BM_PanoRefreshCpu)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The phantom's voxels taken as `spacingMM` apart (the same buffer), for the cross-sections of
/// a fine study beside those of the 0.3 mm one.
const volume::Volume& phantomAt(double spacingMM)
{
    static std::map<double, volume::Volume> made;
    auto found = made.find(spacingMM);
    if (found == made.end()) {
        volume::Volume v = phantom();
        v.voxelSpacing = {spacingMM, spacingMM, spacingMM};
        found = made.emplace(spacingMM, std::move(v)).first;
    }
    return found->second;
}

/// The program's default strip (sections every 4 mm, 30 x 75 mm, 1 mm slab) along a 45 mm arch,
/// which a field of 512 voxels of 0.1 mm holds: the section pixel follows the voxel (never under
/// 0.1 mm), so a fine study makes each section of many more samples.
void BM_CrossSectionsByVoxel(benchmark::State& state)
{
    const double spacingMM = static_cast<double>(state.range(0)) / 100.0;
    const volume::Volume& volume = phantomAt(spacingMM);
    const double extent = kSide * spacingMM;
    volume::PanoramicCurve arch{volume::PanoramicCurve::defaultArch({extent, extent})};
    pano::CrossSectionRequest request;
    request.curve = arch;
    request.spacingMM = 4.0;
    request.thicknessMM = 1.0;
    request.widthMM = 30.0;
    request.heightMM = 75.0;
    std::size_t sections = 0;
    for (auto _ : state) {
        const std::vector<pano::PanoCrossSection> made = pano::makeCrossSections(volume, request);
        benchmark::DoNotOptimize(made.data());
        sections = made.size();
    }
    state.counters["sections"] = static_cast<double>(sections);
    state.counters["arch_mm"] = arch.length();
}
BENCHMARK(BM_CrossSectionsByVoxel)->ArgName("voxel_um_x10")->Arg(30)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaOnlyCpu(benchmark::State& state)
{
    const volume::Volume& volume = phantom();
    for (auto _ : state)
        benchmark::DoNotOptimize(pano::samplePanorama(volume, arch90(), static_cast<double>(state.range(0))));
}
BENCHMARK(BM_PanoramaOnlyCpu)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaGpu(benchmark::State& state)
{
    static const auto texture = render::VolumeTexture::make(phantom(), [] { return false; });
    if (!desktop::GpuContext::shared() || !texture) {
        state.SkipWithError("no GPU context");
        return;
    }
    render::PanoramaRenderer renderer(4);
    for (auto _ : state) {
        renderer.clearCache();
        benchmark::DoNotOptimize(renderer.render(*texture, arch90(), 0, pano::panoramaStepMM,
                                                 static_cast<double>(state.range(0)), 400.0, 2000.0, 0.0F));
    }
}
BENCHMARK(BM_PanoramaGpu)->Arg(1)->Arg(25)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
