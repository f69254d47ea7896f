// SPDX-License-Identifier: LicenseRef-Quor
// A crosshair tooth report (three planes x 11 slices of 512 x 512 over 36 mm) built on the
// CPU from the 512^3 phantom, beside VTK's vtkImageReslice on the same planes when present.
#include "RenderBenchPhantom.h"
#include "ToothReportBenchPlanes.h"

#include "report/ReportSnapshots.h"
#include "report/ToothReportBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>

#include <benchmark/benchmark.h>

#include <memory>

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
    // The CPU slices, which the workspace lets the build make several at once.
    source.concurrent = true;
    const report::ToothReportRequest request = toothReportRequest();
    std::size_t slices = 0;
    for (auto _ : state) {
        // The workspace's own build: one slice per turn of the event loop.
        QObject context;
        QEventLoop loop;
        report::ToothReportData data;
        report::ToothReportBuilder::start(&context, request, source, std::make_shared<report::ToothReportCancel>(),
                                          [&](report::ToothReportData built) {
                                              data = std::move(built);
                                              loop.quit();
                                          });
        loop.exec();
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

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
