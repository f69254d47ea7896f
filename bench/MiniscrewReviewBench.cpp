// SPDX-License-Identifier: LicenseRef-Quor
// One tip-drag step of the miniscrew trajectory review on a 512^3 volume (the screw update,
// the two sections that follow it rendered at display scale 2 with their overlays), beside
// the two bare MprRenderer renders of the same requests, and the two in turns for a ratio
// that holds while the machine's load changes (run under a display; all are skipped
// without a GPU context).
#include "RenderBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "render/MprRenderer.h"
#include "render/VolumeTexture.h"
#include "workspace/screen/MiniscrewReview.h"
#include "workspace/panes/MiniscrewReviewPane.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace quor::bench {

namespace {

using planning::DentalPlane;
using planning::MiniscrewHandle;

const std::shared_ptr<const volume::Volume>& sharedPhantom()
{
    static const auto volume = std::make_shared<const volume::Volume>(phantom());
    return volume;
}

const std::shared_ptr<const render::VolumeTexture>& texture()
{
    static const auto made = desktop::GpuContext::shared()
                                 ? render::VolumeTexture::make(*sharedPhantom(), [] { return false; })
                                 : nullptr;
    return made;
}

/// The review sheet on a screw in the phantom's bone shell, shown at its ideal size.
std::unique_ptr<workspace::MiniscrewReview> openReview()
{
    planning::OrthodonticMiniscrew screw;
    screw.id = core::Uuid::random();
    const double c = kSide / 2.0 * kSpacingMM;
    screw.entryMM = {c, c - 0.46 * c * 1.9, c};
    screw.direction = core::Vec3{0.1, 1, 0.2}.normalized();
    workspace::MiniscrewReview::Inputs in;
    in.screw = screw;
    in.volume = sharedPhantom();
    in.texture = texture();
    in.window = {400, 2000};
    in.showsAxis = true;
    in.alignedOrientation = planning::MiniscrewReviewOrientation::make(volume::Mat3::identity(), screw.direction);
    auto sheet = std::make_unique<workspace::MiniscrewReview>(std::move(in));
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->resize(850, 520);
    sheet->show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    return sheet;
}

/// The tip displacement of drag step `i`: a small circle, so every step asks for new planes.
core::Vec3 tipStep(std::int64_t i)
{
    const double a = static_cast<double>(i % 360) * 0.05;
    return {1.5 * std::cos(a), 0, 1.5 * std::sin(a)};
}

/// The panes that follow a tip drag in the sagittal section: the two others.
constexpr std::array<DentalPlane, 2> kFollowing{DentalPlane::axial, DentalPlane::coronal};

/// One tip-drag step: the screw follows the tip, and the two following panes draw their
/// sections and lay their overlays over them.
void dragTipOneStep(workspace::MiniscrewReview& sheet, std::int64_t i)
{
    // The sheet hands the panes new inputs on every step: take the current handler.
    const auto onDrag = sheet.pane(DentalPlane::sagittal)->inputs().onDrag;
    onDrag(MiniscrewHandle::tip, tipStep(i));
    for (const DentalPlane plane : kFollowing) {
        workspace::MiniscrewReviewPane* pane = sheet.pane(plane);
        pane->renderNow();
        benchmark::DoNotOptimize(pane->grab());
    }
}

using BareRequests = std::array<render::MprRequest, 2>;

/// The requests of drag step `i`, made as the step makes them. The panes start their
/// sections on the GPU as the drag moves them: those draws finish here, and the images are
/// forgotten, so that renders of these requests draw from scratch.
BareRequests bareRequestsOfStep(workspace::MiniscrewReview& sheet, std::int64_t i)
{
    const auto onDrag = sheet.pane(DentalPlane::sagittal)->inputs().onDrag;
    onDrag(MiniscrewHandle::tip, tipStep(i));
    const double scale = sheet.devicePixelRatioF();
    BareRequests requests;
    for (std::size_t k = 0; k < kFollowing.size(); ++k) {
        workspace::MiniscrewReviewPane* pane = sheet.pane(kFollowing[k]);
        pane->renderNow();
        requests[k] = workspace::MiniscrewReviewPane::request(pane->inputs(), pane->sectionRect().size(), scale);
    }
    // The panes paint their overlays on a pool thread while their sections draw: the
    // paints take those layers, so that no such work takes processor from the renders.
    for (const DentalPlane plane : kFollowing)
        benchmark::DoNotOptimize(sheet.pane(plane)->grab());
    render::MprRenderer::shared().clearCache();
    return requests;
}

void renderBare(const BareRequests& requests)
{
    for (const render::MprRequest& request : requests)
        benchmark::DoNotOptimize(render::MprRenderer::shared().render(*texture(), nullptr, request));
}

void BM_ReviewTipDragStep(benchmark::State& state)
{
    if (!texture()) {
        state.SkipWithError("no GPU context");
        return;
    }
    const auto sheet = openReview();
    sheet->pane(DentalPlane::sagittal)->inputs().onDragStart(MiniscrewHandle::tip);
    std::int64_t i = 0;
    for (auto _ : state)
        dragTipOneStep(*sheet, i++);
    state.counters["scale"] = sheet->devicePixelRatioF();
}
BENCHMARK(BM_ReviewTipDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReviewTwoBareRendersPeer(benchmark::State& state)
{
    if (!texture()) {
        state.SkipWithError("no GPU context");
        return;
    }
    const auto sheet = openReview();
    sheet->pane(DentalPlane::sagittal)->inputs().onDragStart(MiniscrewHandle::tip);
    std::int64_t i = 0;
    for (auto _ : state) {
        // The same requests as the drag step, made outside the timing.
        state.PauseTiming();
        const BareRequests requests = bareRequestsOfStep(*sheet, i++);
        state.ResumeTiming();
        renderBare(requests);
    }
}
BENCHMARK(BM_ReviewTwoBareRendersPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The two above in turns, one step and one pair of bare renders an iteration, so that both
/// see the same load of the machine: the medians of each and their ratio as counters (the
/// iteration's time is the two together).
void BM_ReviewStepAndBareInTurns(benchmark::State& state)
{
    if (!texture()) {
        state.SkipWithError("no GPU context");
        return;
    }
    using Clock = std::chrono::steady_clock;
    const auto sheet = openReview();
    sheet->pane(DentalPlane::sagittal)->inputs().onDragStart(MiniscrewHandle::tip);
    std::vector<double> steps;
    std::vector<double> bares;
    std::int64_t i = 0;
    for (auto _ : state) {
        const Clock::time_point stepStart = Clock::now();
        dragTipOneStep(*sheet, i++);
        const Clock::time_point stepEnd = Clock::now();
        // The bare renders of the next step's requests, prepared untimed.
        const BareRequests requests = bareRequestsOfStep(*sheet, i++);
        const Clock::time_point bareStart = Clock::now();
        renderBare(requests);
        const Clock::time_point bareEnd = Clock::now();
        const std::chrono::duration<double> step = stepEnd - stepStart;
        const std::chrono::duration<double> bare = bareEnd - bareStart;
        steps.push_back(step.count());
        bares.push_back(bare.count());
        state.SetIterationTime(step.count() + bare.count());
    }
    const auto median = [](std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double stepMedian = median(steps);
    const double bareMedian = median(bares);
    state.counters["step_ms"] = stepMedian * 1e3;
    state.counters["bare_ms"] = bareMedian * 1e3;
    state.counters["ratio"] = bareMedian > 0 ? stepMedian / bareMedian : 0;
}
BENCHMARK(BM_ReviewStepAndBareInTurns)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

} // namespace quor::bench

int main(int argc, char** argv)
{
    // The review renders at the display's pixel size; the Part's case is a display scale of 2.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
