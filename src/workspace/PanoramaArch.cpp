// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/PanoramaArch.h"

#include "volume/Volume.h"
#include "workspace/DentalViewModel.h"

#include <QThreadPool>

namespace quor::workspace::PanoramaArch {

// Runs an arch fitter on the global thread pool and hands its result back through the model's
// delivery call. The ticket stored in the model marks the attempt as made, and this function is
// the fitter that finds no arch.
std::optional<volume::PanoramicCurve> withoutSegmentation(const volume::Volume&, const TaskTicket&)
{
    return std::nullopt;
}

bool start(DentalViewModel& model, ArchFitter fitter)
{
    if (model.panoramaArchTask || !model.volume())
        return false;
    const TaskTicket ticket = model.startTask();
    model.panoramaArchTask = ticket;
    DentalViewModel* target = &model;
    QThreadPool::globalInstance()->start([volume = model.volume(), fitter = std::move(fitter), ticket, target] {
        // A ticket cancelled while the job was still queued skips the fit.
        std::optional<volume::PanoramicCurve> curve =
            ticket.isCancelled() ? std::nullopt : fitter(*volume, ticket);
        DentalViewModel::deliver(target, ticket, [target, curve = std::move(curve)] {
            // The flag is read on delivery, not at the start, so a stored curve that arrives
            // during the fit is kept.
            if (curve && !target->panoramaCurveFromStore)
                target->setCurve(*curve);
        });
    });
    return true;
}

} // namespace quor::workspace::PanoramaArch
