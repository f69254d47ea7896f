// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/AutoCanalTrace.h"

#include "anatomy/SegmentationResult.h"
#include "desktop/BackgroundTask.h"
#include "desktop/QtText.h"
#include "planning/CanalCenterline.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"

#include <QStringList>
#include <QThreadPool>

#include <array>
#include <future>
#include <memory>

namespace quor::workspace::AutoCanalTrace {

using planning::NerveCanal;

// Runs a canal trace in the background and writes its result into the model. Both `start`
// overloads raise the running flag, take a ticket and end in `runTracer`, one at once with a given
// tracer, the other when the source has delivered a segmentation. The pool thread calls the
// tracer, and `deliver` carries the outcome to `finish`, which replaces the traced sides in one
// commit and shows a message. The ticket accompanies every stage, so work for a series no longer
// shown can be dropped.
CanalTraceResult withoutSegmentation(const volume::Volume&, const TaskTicket&)
{
    return {};
}

CanalTraceResult traceCanals(const volume::Volume& volume, const anatomy::SegmentationResult* segmentation,
                             const TaskTicket& ticket)
{
    CanalTraceResult result;
    if (!segmentation || ticket.isCancelled())
        return result;
    // Set before the extraction, so `finish` can tell "no canal found" from "no segmentation" when
    // the map stays empty.
    result.segmentationAvailable = true;
    // The task borrows the segmentation and the volume by reference. That holds even if the right
    // side throws, because the destructor of a future from `std::async` waits for its task.
    auto left = std::async(std::launch::async, [&] {
        return planning::canal_centerline::modelCanal(*segmentation, volume, NerveCanal::Side::left);
    });
    auto right = planning::canal_centerline::modelCanal(*segmentation, volume, NerveCanal::Side::right);
    // A missing or empty line gets no map entry, and `finish` then leaves the existing canals of
    // that side as they are.
    if (auto line = left.get(); line && !line->empty())
        result.canals[NerveCanal::Side::left] = std::move(*line);
    if (right && !right->empty())
        result.canals[NerveCanal::Side::right] = std::move(*right);
    return result;
}

namespace {

/// Runs `tracer` on the thread pool under a running flag already set and a ticket taken.
void runTracer(const MarkupContext& context, const TaskTicket& ticket, const CanalTracer& tracer,
               std::function<void()> onFinished)
{
    DentalViewModel& model = context.model;
    // The context refers to the screen's state; the result is applied with a copy of the
    // settings as they were at the start.
    auto settings = std::make_shared<MarkupContext>(context);
    DentalViewModel* target = &model;
    QThreadPool::globalInstance()->start([volume = model.volume(), tracer, ticket, settings, target,
                                          onFinished = std::move(onFinished)] {
        // A task cancelled while it waited in the pool's queue skips the tracer and yields an
        // empty result.
        auto trace = [&] { return ticket.isCancelled() ? CanalTraceResult{} : tracer(*volume, ticket); };
        desktop::BackgroundResult<CanalTraceResult> result = desktop::runGuarded("canal trace", trace);
        DentalViewModel::deliver(target, ticket, [settings, result = std::move(result), onFinished] {
            // Cleared before the outcome is looked at, so a trace that ended in an error does not
            // block the next `start`.
            settings->model.setAutoCanalRunning(false);
            if (result)
                finish(*settings, *result);
            else
                settings->message(desktop::qText(result.error().message()));
            // Runs after an error message too, not only after a successful trace.
            if (onFinished)
                onFinished();
        });
    });
}

} // namespace

void start(const MarkupContext& context, const CanalTracer& tracer, std::function<void()> onFinished)
{
    DentalViewModel& model = context.model;
    if (!model.volume() || model.autoCanalRunning())
        return;
    model.setAutoCanalRunning(true);
    runTracer(context, model.startTask(), tracer, std::move(onFinished));
}

void start(const MarkupContext& context, const SegmentationSource& source, std::function<void()> onFinished)
{
    DentalViewModel& model = context.model;
    if (!model.volume() || model.autoCanalRunning())
        return;
    model.setAutoCanalRunning(true);
    // Taken before the segmentation is requested, so a series switch during that wait already
    // cancels this trace.
    const TaskTicket ticket = model.startTask();
    auto settings = std::make_shared<MarkupContext>(context);
    source([settings, ticket, onFinished = std::move(onFinished)](
               std::shared_ptr<const anatomy::SegmentationResult> segmentation) mutable {
        // A series switch or the model's teardown cancelled the ticket: the model may be gone.
        if (ticket.isCancelled() || !settings->model.accepts(ticket))
            return;
        // The tracer holds the shared pointer by value, which keeps the segmentation alive while
        // `traceCanals` works with the raw pointer on the pool thread.
        const CanalTracer tracer = [segmentation](const volume::Volume& volume, const TaskTicket& t) {
            return traceCanals(volume, segmentation.get(), t);
        };
        runTracer(*settings, ticket, tracer, std::move(onFinished));
    });
}

void finish(const MarkupContext& context, const CanalTraceResult& result)
{
    DentalViewModel& model = context.model;
    if (result.canals.empty()) {
        context.message(result.segmentationAvailable ? QStringLiteral("Модель не нашла канал на этом снимке")
                                                     : QStringLiteral("Модель разметки не загрузилась"));
        return;
    }
    constexpr std::array kOrder{NerveCanal::Side::right, NerveCanal::Side::left};
    // Both sides are replaced inside one commit, so a single undo takes back the whole trace.
    context.commit(QStringLiteral("Авторазметка канала"), [&] {
        for (const NerveCanal::Side side : kOrder) {
            const auto traced = result.canals.find(side);
            if (traced == result.canals.end())
                continue;
            // Read anew for each side, so the left side's turn starts from a list that already
            // holds the new right canal.
            std::vector<NerveCanal> canals = model.nerveCanals();
            const auto previous =
                std::ranges::find_if(canals, [side](const NerveCanal& canal) { return canal.side == side; });
            NerveCanal canal;
            canal.id = core::Uuid::random();
            canal.side = side;
            canal.pointsMM = traced->second;
            // A retraced side keeps the radius and margin of its first existing canal; the
            // context's values serve only a side that had none.
            canal.tubeRadiusMM = previous != canals.end() ? previous->tubeRadiusMM : context.nerveTubeRadius;
            canal.safetyMarginMM = previous != canals.end() ? previous->safetyMarginMM : context.nerveSafetyMargin;
            canal.isFinalized = true;
            // `previous` points into this vector, so its values must be read before the erase
            // invalidates it.
            std::erase_if(canals, [side](const NerveCanal& c) { return c.side == side; });
            model.setNerveCanals(canals);
            canals.push_back(std::move(canal));
            model.setNerveCanals(canals);
        }
    });
    QStringList sides;
    // Follows the same order as the commit: with both sides traced the text reads "правый и
    // левый".
    for (const NerveCanal::Side side : kOrder)
        if (result.canals.contains(side))
            sides << QString::fromUtf8(NerveCanal::sideTitle(side)).toLower();
    context.message(QStringLiteral("Канал построен по AI: ") + sides.join(QStringLiteral(" и ")) +
                    QStringLiteral(". Проверьте и при необходимости поправьте точки"));
}

} // namespace quor::workspace::AutoCanalTrace
