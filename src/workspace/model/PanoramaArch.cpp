// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/model/PanoramaArch.h"

#include "desktop/BackgroundTask.h"
#include "teeth/ModelToothNumbering.h"
#include "volume/PanoramaModelLayout.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"

#include <QThreadPool>

namespace quor::workspace::PanoramaArch {

std::optional<volume::PanoramicCurve> fitThroughTeeth(const volume::Volume& volume,
                                                      const library::SegmentationResult& segmentation,
                                                      const TaskTicket& ticket)
{
    const teeth::ModelToothNumbering::Result numbered = teeth::ModelToothNumbering::numberTeeth(segmentation, volume);
    if (ticket.isCancelled())
        return std::nullopt;
    return volume::PanoramaModelLayout::fromTeeth(teeth::ModelToothNumbering::panoramaTeeth(numbered), volume).curve;
}

bool start(DentalViewModel& model, const SegmentationWait& wait, ArchFitter fitter)
{
    if (model.panoramaArchTask || !model.volume() || !wait || !fitter)
        return false;
    const TaskTicket ticket = model.startTask();
    model.panoramaArchTask = ticket;
    DentalViewModel* target = &model;
    wait([volume = model.volume(), fitter = std::move(fitter), ticket,
          target](std::shared_ptr<const library::SegmentationResult> segmentation) {
        // The model cancels its tickets on a series switch and when it goes: a cancelled
        // ticket means the model may be gone, so it is not touched.
        if (!segmentation || ticket.isCancelled())
            return;
        QThreadPool::globalInstance()->start([volume, segmentation, fitter, ticket, target] {
            auto fit = [&] { return ticket.isCancelled() ? std::nullopt : fitter(*volume, *segmentation, ticket); };
            // A fit that threw is logged and counts as no fit: the arch stays as it is.
            const auto curve = desktop::runGuarded("panorama arch fit", fit).value_or(std::nullopt);
            if (!curve)
                return;
            DentalViewModel::deliver(target, ticket, [target, curve = std::move(*curve)] {
                if (!target->panoramaCurveFromStore)
                    target->setCurve(curve);
            });
        });
    });
    return true;
}

} // namespace quor::workspace::PanoramaArch
