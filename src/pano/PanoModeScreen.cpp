// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoModeScreen.h"

#include "desktop/BackgroundTask.h"
#include "library/LibraryStore.h"
#include "pano/PanoView.h"
#include "planning/MeasurementsStore.h"
#include "shell/KeepAliveHost.h"
#include "teeth/ModelToothNumbering.h"
#include "ui/ImageSavePanel.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

namespace quor::pano {

namespace {

/// The numbered teeth of a segmentation in the form the panorama layout takes.
volume::NumberedTeeth numberedTeeth(const anatomy::SegmentationResult& segmentation, const volume::Volume& volume)
{
    return teeth::ModelToothNumbering::panoramaTeeth(teeth::ModelToothNumbering::numberTeeth(segmentation, volume));
}

// The lambdas capture the store pointer and the series by value because they run long after the
// context reference is gone. The store must therefore outlive the view that holds these services.
// Both are dereferenced without a check here, so the caller has to rule out null first, as
// makePanoModeScreen does.
PanoViewServices standardServices(const shell::ModeScreenContext& context)
{
    PanoViewServices services;
    services.seriesID = context.series->id();
    library::LibraryStore* store = context.store;
    dicom::DicomSeriesPtr series = context.series;
    services.loadVolume = [store, series](QObject* requester, auto done, auto progress) {
        store->volume(
            series, library::LibraryStore::requestFrom(requester),
            [done](library::LibraryStore::VolumeResult result) {
                // A volume and a real error both reach the requester, but a cancelled request ends
                // without calling done, so it is not reported as a failed build.
                if (result)
                    done(*result);
                else if (!result.error().isCancellation())
                    done(std::unexpected(result.error().message()));
            },
            [progress](std::int64_t doneCount, std::int64_t total) {
                // A total of zero reports 0.0 instead of dividing by it; 30 of 120 gives 0.25.
                progress(total >= 1 ? static_cast<double>(doneCount) / static_cast<double>(total) : 0.0);
            });
    };
    services.modelLayout = [store, series](QObject* requester, PanoViewServices::VolumePtr volume, auto done) {
        auto task = store->segmentationTask(series->id(), volume, 1);
        // A missing segmentation still answers, with nullopt, because the view falls back to its
        // bone fit only once done has been called.
        task->whenFinished(requester, [requester, volume, done](library::LibraryStore::SegmentationPtr result) {
            if (!result) {
                done(std::nullopt);
                return;
            }
            // The tooth numbering and the arch fit take a moment: off the main thread. A
            // layout that failed is as none: the bone fit takes its place.
            desktop::runInBackground(
                "pano model layout", requester,
                [volume, result] {
                    // The lambda holds its own volume and result handles, since it runs after this
                    // callback has returned.
                    return volume::PanoramaModelLayout::fromTeeth(numberedTeeth(*result, *volume), *volume);
                },
                [done](desktop::BackgroundResult<volume::PanoramaModelLayout> layout) {
                    done(layout ? std::optional(std::move(*layout)) : std::nullopt);
                });
        });
    };
    services.loadRecord = [](const std::string& seriesID) { return planning::MeasurementsStore::shared().load(seriesID); };
    services.undoStack = context.undoStack;
    services.saveImage = [](const QImage& image, const QString& name) {
        ui::savePanoramaImage(image, name, QApplication::activeWindow());
    };
    return services;
}

} // namespace

QWidget* makePanoModeScreen(const shell::ModeScreenContext& context)
{
    // The caller must handle a null screen when the context has no store or no series.
    if (!context.store || !context.series)
        return nullptr;
    auto* view = new PanoView(standardServices(context));
    if (context.host) {
        // Passing the view as the connection's context object makes Qt drop the connection when
        // the view is destroyed, so the lambda cannot reach a deleted view.
        QObject::connect(context.host, &shell::KeepAliveHost::rendererActiveChanged, view, [view](bool active) {
            if (active)
                view->reloadPlanningObjects();
        });
    }
    return view;
}

} // namespace quor::pano
