// SPDX-License-Identifier: LicenseRef-Quor
#include "report/ToothReportBuilder.h"

#include "core/Parallel.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace quor::report {

namespace ToothReportBuilder {

namespace {

/// One slice to render: where it goes and how it is cut.
struct Job {
    // Index into the report's series in the order plan() adds them, before finish() sorts them. A
    // locator job does not use it.
    std::size_t series = 0;
    double offsetMM = 0;
    planning::PlaneAxes axes;
    // Already moved by the offset along the normal; offsetMM itself only goes into the thumbnail
    // and its label.
    core::Vec3 center;
    int side = kSliceSide;
    double pixelMM = 0;
    bool overview = false;      ///< the locator itself (tooth mode)
    bool overviewToo = false;   ///< a crosshair axial slice at offset 0 also serves as locator
};

/// A build between its slices.
struct Build {
    ToothReportRequest request;
    ToothReportSource source;
    std::vector<Job> jobs;
    // Jobs before this index are done; step() alone moves it on.
    std::size_t next = 0;
    std::size_t perTurn = 1;
    ToothReportData data;
    // Runs parallel to data.planes while slices are made. finish() reorders only the series, so
    // the indices no longer match afterwards.
    std::vector<AnatomicalPlane> planes; ///< of each series, for the final order
    std::vector<ToothSliceSeries::Kind> kinds;
    std::size_t crosshairOffsets = 0;
};

// Small fields stop at the finest pixel: 60 mm over 512 pixels gives about 0.117 mm, but 20 mm
// would give 0.039 and gets 0.05, so that slice spans 25.6 mm.
double pixelFor(double fovMM, int side)
{
    return std::max(fovMM / side, kMinPixelMM);
}

// Fills in the report's texts, adds its series without thumbnails and lists the jobs; nothing is
// rendered here.
void plan(Build& build)
{
    const ToothReportRequest& request = build.request;
    const double pixelMM = pixelFor(request.fovMM, kSliceSide);
    build.data.toothLabel = request.label;
    build.data.patientLine = build.source.patientLine;
    build.data.warnings = build.source.warnings;
    build.data.seriesShortID = build.source.seriesShortID;
    if (!request.tooth) {
        // Half the span goes to each side, but at least 1 mm: a span of 20 gives 10, a span of 1
        // gives 1.
        const std::vector<double> offsets = ToothSliceSeries::offsets(std::max(request.spanMM * 0.5, 1.0));
        build.crosshairOffsets = offsets.size();
        for (const AnatomicalPlane plane : {AnatomicalPlane::axial, AnatomicalPlane::coronal, AnatomicalPlane::sagittal}) {
            ToothReportData::PlaneSeries series;
            series.name = ToothReportText::planeName(plane);
            series.shortName = ToothReportText::planeShortName(plane);
            series.accent = ToothReportText::planeAccent(plane);
            const std::size_t index = build.data.planes.size();
            build.data.planes.push_back(series);
            build.planes.push_back(plane);
            const planning::PlaneAxes& axes = build.source.planes[static_cast<std::size_t>(plane)];
            // The axial slice within 0.5 mm of the crosshair doubles as the locator, so this mode
            // needs no extra job for it. The tolerance avoids comparing a computed offset with
            // exactly 0.
            for (const double o : offsets)
                build.jobs.push_back({index, o, axes, request.center + axes.n * o, kSliceSide, pixelMM, false,
                                      plane == AnatomicalPlane::axial && std::abs(o) < 0.5});
        }
        build.data.paramsLine = ToothReportText::crosshairParams(request.fovMM, offsets.size());
        build.data.methodNotes = ToothReportText::crosshairNotes();
        return;
    }
    const teeth::ToothFrame& frame = *request.tooth;
    for (const ToothSliceSeries& slices : ToothSliceSeries::forFrame(frame, request.spanMM, build.source.up)) {
        const auto naming = ToothReportText::toothSeries(slices.kind, frame, build.source.up, build.source.left);
        ToothReportData::PlaneSeries series;
        series.name = ToothReportText::planeName(naming.plane);
        series.shortName = ToothReportText::planeShortName(naming.plane);
        series.accent = ToothReportText::toothAccent();
        series.detail = naming.detail;
        series.offsetNote = naming.offsetNote;
        const std::size_t index = build.data.planes.size();
        build.data.planes.push_back(series);
        // Kept beside the series because finish() sorts by it.
        build.planes.push_back(naming.plane);
        const planning::PlaneAxes axes{slices.center, slices.u, slices.v, slices.n};
        for (const double o : slices.offsetsMM)
            build.jobs.push_back({index, o, axes, slices.center + slices.n * o, kSliceSide, pixelMM, false, false});
    }
    // The tooth's locator is cut on the workspace's axial plane, not on the tooth's own, at 60 /
    // 300 = 0.2 mm a pixel. Its series index of 0 is only a filler, as place() handles a locator
    // before looking at the series.
    const planning::PlaneAxes& axial = build.source.planes[static_cast<std::size_t>(AnatomicalPlane::axial)];
    build.jobs.push_back({0, 0, axial, frame.center, kOverviewSide, pixelFor(kOverviewFovMM, kOverviewSide), true, false});
    build.data.overviewFovMM = kOverviewFovMM;
    // A tooth 4.5 mm wide gets a mark of 6 mm, one of 8 mm keeps its 8.
    build.data.overviewMarkMM = std::max(frame.widthMM, kMinOverviewMarkMM);
    build.data.methodNotes = ToothReportText::toothNotes(frame);
}

} // namespace

std::size_t mostSlicesPerTurn()
{
    // Four slices to a processor: the pool stays busy to the turn's end, its threads are
    // woken once for many slices (on a busy machine each waking waits for a processor),
    // and a turn still lasts a few milliseconds however many processors there are.
    return 4 * static_cast<std::size_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
}

// Rounds the number of turns up, then spreads the jobs over them: 70 jobs at most 32 a turn need 3
// turns of 24, 24 and 22, not 32, 32 and 6.
std::size_t slicesPerTurn(std::size_t jobs, bool concurrent)
{
    // No jobs also gives 1, which avoids a division by zero turns below.
    if (!concurrent || jobs <= 1)
        return 1;
    const std::size_t most = mostSlicesPerTurn();
    const std::size_t turns = (jobs + most - 1) / most;
    return (jobs + turns - 1) / turns;
}

namespace {

// May run on several threads at once, so it only reads the build; results are stored by place(). A
// source without a slice function yields nothing.
std::optional<QImage> sliceOf(const Build& build, const Job& job)
{
    return build.source.slice ? build.source.slice(job.axes, job.center, job.side, job.pixelMM) : std::nullopt;
}

// Called one job at a time on the thread that runs step(). A missing image adds no thumbnail, so
// the series gets shorter rather than holding a gap.
void place(Build& build, const Job& job, const std::optional<QImage>& image)
{
    if (!image || image->isNull())
        return;
    if (job.overview) {
        build.data.overview = *image;
        return;
    }
    build.data.planes[job.series].thumbs.push_back(
        {core::Uuid::random(), job.offsetMM, *image, ToothReportText::offsetLabel(job.offsetMM)});
    if (job.overviewToo)
        build.data.overview = *image;
}

// Moves the report out of the build, so it may run only once.
ToothReportData finish(Build& build)
{
    if (build.request.tooth) {
        // Across first, then the coronal and the sagittal series, whatever order they came in.
        std::vector<std::size_t> order(build.data.planes.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sorts indices because the key lies in build.planes, not in the series. Series named
        // after the same plane keep the order in which they were planned.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return build.planes[a] < build.planes[b]; });
        std::vector<ToothReportData::PlaneSeries> sorted;
        for (const std::size_t i : order)
            sorted.push_back(std::move(build.data.planes[i]));
        build.data.planes = std::move(sorted);
        // Counted after sorting and rendering, so slices that could not be made are not included;
        // a series that does not exist counts as 0.
        const auto count = [&](std::size_t i) { return i < build.data.planes.size() ? build.data.planes[i].thumbs.size() : 0; };
        build.data.paramsLine = ToothReportText::toothParams(build.request.fovMM, count(0), count(1));
    }
    build.data.generatedAt = QDateTime::currentDateTime();
    return std::move(build.data);
}

// The context is tested first, so stillValid is not called once the workspace is gone. A null
// token never stops the build.
bool stopped(const Build& build, const QPointer<QObject>& context, const std::shared_ptr<const ToothReportCancel>& cancel)
{
    return !context || (cancel && cancel->isCancelled()) || (build.source.stillValid && !build.source.stillValid());
}

void step(const std::shared_ptr<Build>& build, const QPointer<QObject>& context,
          const std::shared_ptr<const ToothReportCancel>& cancel, const Done& done)
{
    // The sheet or the workspace may be gone, its series changed, or a newer build
    // started: stop here, without a result.
    if (stopped(*build, context, cancel))
        return;
    if (build->next < build->jobs.size()) {
        const std::size_t count = std::min(build->perTurn, build->jobs.size() - build->next);
        const Job* jobs = build->jobs.data() + build->next;
        // A single slice is made right on this thread, which a source that is not concurrent
        // depends on.
        if (count == 1) {
            place(*build, jobs[0], sliceOf(*build, jobs[0]));
        } else {
            // Each worker writes only its own slot, so no lock is needed; the report itself is
            // touched after all of them have finished.
            std::vector<std::optional<QImage>> images(count);
            core::parallelFor(0, count, [&](std::size_t i) { images[i] = sliceOf(*build, jobs[i]); });
            // In the order of the jobs, whichever finished first.
            for (std::size_t i = 0; i < count; ++i)
                place(*build, jobs[i], images[i]);
        }
        build->next += count;
    }
    // Asked again because the state may have changed during rendering; after the last turn this
    // keeps a stopped build from delivering a report.
    if (stopped(*build, context, cancel))
        return;
    if (build->next >= build->jobs.size()) {
        done(finish(*build));
        return;
    }
    // A delay of 0 lets waiting events run between turns, and Qt drops the call if the context is
    // destroyed first. The captured pointer keeps the build alive until its last turn.
    QTimer::singleShot(0, context.data(), [build, context, cancel, done] { step(build, context, cancel, done); });
}

} // namespace

// Plans at once but renders nothing before returning, so `done` is never called from inside this
// function. It is called without a check and must hold a function.
void start(QObject* context, ToothReportRequest request, ToothReportSource source,
           std::shared_ptr<const ToothReportCancel> cancel, Done done)
{
    auto build = std::make_shared<Build>();
    build->request = std::move(request);
    build->source = std::move(source);
    plan(*build);
    // Needs the finished job list, so it follows plan().
    build->perTurn = slicesPerTurn(build->jobs.size(), build->source.concurrent);
    const QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [build, guard, cancel = std::move(cancel), done = std::move(done)] {
        step(build, guard, cancel, done);
    });
}

} // namespace ToothReportBuilder

} // namespace quor::report
