// SPDX-License-Identifier: LicenseRef-Quor
// Tracing both mandibular canals from the series' AI segmentation.
#pragma once

#include "core/Vec3.h"
#include "planning/NerveCanal.h"
#include "workspace/actions/MarkupContext.h"
#include "workspace/model/TaskTicket.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quor::anatomy {
struct SegmentationResult;
}
namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

/// The outcome of a trace: the centre line of each side found (workspace mm) and whether
/// a segmentation was available at all.
struct CanalTraceResult {
    std::map<planning::NerveCanal::Side, std::vector<core::Vec3>> canals;
    bool segmentationAvailable = false;
};

/// Waits for the segmentation and extracts the two centre lines; runs on a worker thread
/// and should give up when the ticket is cancelled.
using CanalTracer = std::function<CanalTraceResult(const volume::Volume& volume, const TaskTicket& ticket)>;

/// The nerve tool's automatic tracing. Main thread only; the tracer runs on the thread pool.
namespace AutoCanalTrace {

/// The tracer used until the segmentation model is part of the program: no segmentation.
CanalTraceResult withoutSegmentation(const volume::Volume& volume, const TaskTicket& ticket);

/// Both canals of a segmentation: the left (class 3) and right (class 4) centre lines,
/// extracted at the same time; a side with too little labelled is left out. Without a
/// segmentation nothing, and `segmentationAvailable` stays false. Any thread.
CanalTraceResult traceCanals(const volume::Volume& volume, const anatomy::SegmentationResult* segmentation,
                             const TaskTicket& ticket);

/// Hands the series' segmentation to `done` on the main thread once it is ready (null
/// when none can be made).
using SegmentationSource =
    std::function<void(std::function<void(std::shared_ptr<const anatomy::SegmentationResult>)> done)>;

/// Starts a trace unless one runs or there is no volume. The result is applied on the
/// main thread only while the model still shows the same series; `onFinished` (optional)
/// runs after it was applied, for the safety checks.
void start(const MarkupContext& context, const CanalTracer& tracer, std::function<void()> onFinished = {});
/// The same with the series' segmentation: the running flag is set at once, the trace
/// (`traceCanals`) starts on the thread pool when `source` delivers.
void start(const MarkupContext& context, const SegmentationSource& source, std::function<void()> onFinished = {});
/// Replaces the canals of each traced side by one finished canal ("Авторазметка канала")
/// and tells what was built, or why nothing was.
void finish(const MarkupContext& context, const CanalTraceResult& result);

} // namespace AutoCanalTrace

} // namespace quor::workspace
