// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/PanoramaArch.h"

#include "desktop/BackgroundTask.h"
#include "teeth/ModelToothNumbering.h"
#include "volume/PanoramaModelLayout.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"

#include <QThreadPool>

#include <utility>

namespace quor::workspace::PanoramaArch {

// Fits the panorama arch in three hops: the wait callback brings the segmentation, a pool thread
// runs the fitter, and deliver hands the curve back to the model. The ticket travels along,
// because the raw model pointer may only be used while it is not cancelled. panoramaArchRunning
// stays true from start until settle, and callers of whenSettled queue up meanwhile.
std::optional<volume::PanoramicCurve> fitThroughTeeth(const volume::Volume& volume,
                                                      const library::SegmentationResult& segmentation,
                                                      const TaskTicket& ticket)
{
    const teeth::ModelToothNumbering::Result numbered = teeth::ModelToothNumbering::numberTeeth(segmentation, volume);
    if (ticket.isCancelled())
        return std::nullopt;
    return volume::PanoramaModelLayout::fromTeeth(teeth::ModelToothNumbering::panoramaTeeth(numbered), volume).curve;
}

namespace {

void settle(DentalViewModel& model)
{
    model.panoramaArchRunning = false;
    // Emptied before the calls, so a waiter that changes the model's list does not disturb this
    // loop.
    auto waiters = std::exchange(model.panoramaArchWaiters, {});
    for (auto& waiter : waiters)
        waiter();
}

} // namespace

bool start(DentalViewModel& model, const SegmentationWait& wait, ArchFitter fitter)
{
    if (model.panoramaArchTask || !model.volume() || !wait || !fitter)
        return false;
    const TaskTicket ticket = model.startTask();
    model.panoramaArchTask = ticket;
    // Set before wait is called: a wait that answers at once without a segmentation settles inside
    // the call, and setting the flag later would leave it true.
    model.panoramaArchRunning = true;
    DentalViewModel* target = &model;
    wait([volume = model.volume(), fitter = std::move(fitter), ticket,
          target](std::shared_ptr<const library::SegmentationResult> segmentation) {
        // The model cancels its tickets on a series switch and when it goes: a cancelled
        // ticket means the model may be gone, so it is not touched.
        if (ticket.isCancelled())
            return;
        // No segmentation still ends the run, otherwise the waiters would stay queued.
        if (!segmentation) {
            if (target->accepts(ticket))
                settle(*target);
            return;
        }
        QThreadPool::globalInstance()->start([volume, segmentation, fitter, ticket, target] {
            auto fit = [&] { return ticket.isCancelled() ? std::nullopt : fitter(*volume, *segmentation, ticket); };
            // A fit that threw is logged and counts as no fit: the arch stays as it is.
            auto curve = desktop::runGuarded("panorama arch fit", fit).value_or(std::nullopt);
            DentalViewModel::deliver(target, ticket, [target, curve = std::move(curve)] {
                // The flag is read on delivery, so a curve loaded from the store during the fit
                // also wins. settle comes last, so waiters see the final curve.
                if (curve && !target->panoramaCurveFromStore)
                    target->setCurve(*curve);
                settle(*target);
            });
        });
    });
    return true;
}

void whenSettled(DentalViewModel& model, std::function<void()> done)
{
    if (!model.panoramaArchRunning) {
        done();
        return;
    }
    model.panoramaArchWaiters.push_back(std::move(done));
}

} // namespace quor::workspace::PanoramaArch
