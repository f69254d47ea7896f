// SPDX-License-Identifier: LicenseRef-Quor
// A crosshair tooth report (three planes x 11 slices of 512 x 512 over 36 mm) built on the
// CPU from the 512^3 phantom, beside VTK's vtkImageReslice on the same planes when present.
#include "RenderBenchPhantom.h"
#include "ToothReportBenchPlanes.h"

#include "report/ReportSnapshots.h"
#include "report/ToothReportBuilder.h"

#include <benchmark/benchmark.h>

namespace quor::bench {

namespace {

void BM_ToothReportCrosshairBuildCpu(benchmark::State& state)
{
    const volume::Volume& volume = phantom();
    report::ToothReportSource source;
    source.planes = toothReportPlanes();
    report::SnapshotLook look;
    look.window = {400.0, 2000.0};
    source.slice = [&](const planning::PlaneAxes& axes, const core::Vec3& centre, int side, double pixelMM) {
        return report::reportSlice(volume, nullptr, axes, centre, side, pixelMM, look);
    };
    const report::ToothReportRequest request = toothReportRequest();
    std::size_t slices = 0;
    for (auto _ : state) {
        const report::ToothReportData data = report::ToothReportBuilder::buildNow(request, source);
        slices = 0;
        for (const auto& series : data.planes)
            slices += series.thumbs.size();
        benchmark::DoNotOptimize(slices);
    }
    state.counters["slices"] = static_cast<double>(slices);
}
BENCHMARK(BM_ToothReportCrosshairBuildCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace quor::bench

BENCHMARK_MAIN();
