// SPDX-License-Identifier: LicenseRef-Quor
// The workspace's panorama export of a 512^3 volume along a 90 mm arch with a 10 mm slab,
// as the program makes it (on the GPU from the volume texture) and on the processor (its
// fall-back without a texture), beside the GPU panorama renderer alone on the same arch,
// slab and pixel size (run under a display; the GPU cases are skipped without one).
#include "RenderBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"
#include "workspace/actions/PanoramaExport.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

namespace quor::bench {

namespace {

constexpr double kArchMM = 90.0;
constexpr double kExportSlabMM = 10.0;
constexpr double kWindowCenter = 400.0;
constexpr double kWindowWidth = 2000.0;

// The generic arch of the phantom, scaled about its middle to 90 mm of length.
const volume::PanoramicCurve& arch90()
{
    static const volume::PanoramicCurve curve = [] {
        const double extent = kSide * kSpacingMM;
        volume::PanoramicCurve c{volume::PanoramicCurve::defaultArch({extent, extent})};
        const core::Vec2 middle{extent / 2.0, extent / 2.0};
        for (int pass = 0; pass < 4; ++pass) {
            const double scale = kArchMM / c.length();
            for (core::Vec2& p : c.controlPoints)
                p = middle + (p - middle) * scale;
        }
        return c;
    }();
    return curve;
}

std::shared_ptr<const render::VolumeTexture> phantomTexture()
{
    static const auto texture =
        desktop::GpuContext::shared() ? render::VolumeTexture::make(phantom(), [] { return false; }) : nullptr;
    return texture;
}

void BM_PanoramaExport(benchmark::State& state)
{
    const auto texture = phantomTexture();
    if (!texture) {
        state.SkipWithError("no GPU context");
        return;
    }
    for (auto _ : state) {
        render::PanoramaRenderer::clearSharedCache(); // every export draws anew
        benchmark::DoNotOptimize(workspace::PanoramaExport::panoramaImage(
            phantom(), texture.get(), arch90(), kExportSlabMM, {kWindowCenter, kWindowWidth}));
    }
}
BENCHMARK(BM_PanoramaExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaExportCpu(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(workspace::PanoramaExport::resamplePanorama(phantom(), arch90(), kExportSlabMM,
                                                                             {kWindowCenter, kWindowWidth}));
    state.counters["archMM"] = arch90().length();
}
BENCHMARK(BM_PanoramaExportCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PanoramaExportGpuPeer(benchmark::State& state)
{
    const auto texture = phantomTexture();
    if (!texture) {
        state.SkipWithError("no GPU context");
        return;
    }
    render::PanoramaRenderer renderer(4);
    for (auto _ : state) {
        renderer.clearCache();
        benchmark::DoNotOptimize(renderer.render(*texture, arch90(), 0, workspace::PanoramaExport::kStepMM,
                                                 kExportSlabMM, kWindowCenter, kWindowWidth, 0.0F));
    }
}
BENCHMARK(BM_PanoramaExportGpuPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench
