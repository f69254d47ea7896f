// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/PanoramaExport.h"

#include "desktop/BackgroundTask.h"
#include "desktop/QtText.h"
#include "render/GrayQImage.h"
#include "render/PanoramaRenderer.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"

#include <QThreadPool>

#include <cmath>
#include <cstring>
#include <vector>

// oneTBB names a member "emit", which Qt defines as a keyword macro.
#pragma push_macro("emit")
#undef emit
#include "core/Parallel.h"
#pragma pop_macro("emit")

namespace quor::workspace::PanoramaExport {

namespace {

// Nearest whole number, halves away from zero.
int nint(double value)
{
    return static_cast<int>(std::round(value));
}

} // namespace

int rowCount(const volume::Volume& volume)
{
    // 400 slices of 0.3 mm are 120 mm, so 600 rows.
    return std::max(1, nint(volume.slices * volume.voxelSpacing.z / kStepMM));
}

int slabCount(double thicknessMM)
{
    // 10 mm gives 50 samples; 0.05 mm rounds to 0 and is raised to 1.
    return thicknessMM > 0.0 ? std::max(1, nint(thicknessMM / kStepMM)) : 1;
}

std::optional<QImage> resamplePanorama(const volume::Volume& volume, const volume::PanoramicCurve& curve,
                                       double thicknessMM, const volume::SliceRenderer::Window& window)
{
    // Each sample along the arch becomes one image column, so the arch length sets the width.
    const volume::PanoramicCurve::Samples samples = curve.resampleByArcLength(kStepMM);
    if (samples.points.empty())
        return std::nullopt;
    const int columns = static_cast<int>(samples.points.size());
    const int rows = rowCount(volume);
    const int slab = slabCount(thicknessMM);
    // Half the distance between the outermost slab samples, which centres the slab on the curve:
    // 50 samples span 49 steps, so 4.9 mm to each side; a single sample gives 0.
    const double halfWidth = (slab - 1) * kStepMM * 0.5;
    // Written as a negation so that a NaN width is refused too.
    if (!(window.width > 0.0))
        return std::nullopt;
    std::vector<std::int32_t> values(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    // The calls share `values` without a lock, which relies on each one writing only its own
    // column.
    core::parallelFor(0, static_cast<std::size_t>(columns), [&](std::size_t column) {
        volume.panoramaColumn(static_cast<int>(column), samples.points, samples.directions, rows, slab, std::nullopt,
                              kStepMM, halfWidth, values, columns);
    });
    const auto gray = volume::SliceRenderer::renderSlice(values, columns, rows, volume.rescaleSlope,
                                                         volume.rescaleIntercept, volume.isMonochrome1, window);
    if (!gray || gray->isEmpty())
        return std::nullopt;
    // QImage pads its lines to a multiple of 4 bytes, so a width of 1001 takes 1004 per line; the
    // rows are therefore copied one by one.
    QImage image(gray->width(), gray->height(), QImage::Format_Grayscale8);
    for (int y = 0; y < gray->height(); ++y)
        std::memcpy(image.scanLine(y), gray->row(y).data(), static_cast<std::size_t>(gray->width()));
    return image;
}

std::optional<QImage> renderPanoramaGpu(const render::VolumeTexture& texture, const volume::PanoramicCurve& curve,
                                        double thicknessMM, const volume::SliceRenderer::Window& window)
{
    // The renderer's rows and slab samples follow the same rounding as rowCount and
    // slabCount, so the picture has the size of the processor's.
    const std::optional<core::GrayImage> gray = render::PanoramaRenderer::shared().render(
        texture, curve, 0, kStepMM, thicknessMM, window.center, window.width, 0.0F);
    if (!gray || gray->isEmpty())
        return std::nullopt;
    return render::toQImage(*gray);
}

std::optional<QImage> panoramaImage(const volume::Volume& volume, const render::VolumeTexture* texture,
                                    const volume::PanoramicCurve& curve, double thicknessMM,
                                    const volume::SliceRenderer::Window& window)
{
    // A GPU refusal is not final: the processor then draws the same request.
    if (texture)
        if (std::optional<QImage> image = renderPanoramaGpu(*texture, curve, thicknessMM, window))
            return image;
    return resamplePanorama(volume, curve, thicknessMM, window);
}

// The running flag admits one export at a time, and the ticket ties the result to the current
// task. Both the GPU and the pool path finish through `deliver`, whose callback clears the flag
// and then calls `save`.
bool start(DentalViewModel& model, const volume::SliceRenderer::Window& window, ImageSaver save,
           std::function<void(const QString&)> failed)
{
    if (model.panoramaExportRunning || !model.volume())
        return false;
    model.panoramaExportRunning = true;
    const TaskTicket ticket = model.startTask();
    DentalViewModel* target = &model;
    // The GPU draws the export in about the time of one panorama of the pane; the
    // processor takes seconds, so it works on the pool.
    if (const auto& texture = model.volumeTex()) {
        // `save` is moved only once an image exists, so it is still intact for the pool path when
        // the GPU gives nothing.
        if (std::optional<QImage> image =
                renderPanoramaGpu(*texture, model.curve(), model.panoramaThicknessMM(), window)) {
            DentalViewModel::deliver(target, ticket, [target, image = std::move(*image), save = std::move(save)] {
                // Cleared before `save` runs, so the saver can itself start another export.
                target->panoramaExportRunning = false;
                if (save)
                    save(image, QStringLiteral("panorama"));
            });
            return true;
        }
    }
    // The worker gets its own curve, thickness and window plus a handle on the volume, so later
    // changes to the model's settings do not reach a running export. `target` is only passed on
    // and is used in the delivered callback.
    QThreadPool::globalInstance()->start([volume = model.volume(), curve = model.curve(),
                                          thickness = model.panoramaThicknessMM(), window, ticket, target,
                                          save = std::move(save), failed = std::move(failed)] {
        auto draw = [&] {
            // Cancellation is checked once, before sampling; a cancel that comes later does not
            // shorten the work.
            return ticket.isCancelled() ? std::nullopt : resamplePanorama(*volume, curve, thickness, window);
        };
        desktop::BackgroundResult<std::optional<QImage>> image = desktop::runGuarded("panorama export", draw);
        DentalViewModel::deliver(target, ticket, [target, image = std::move(image), save, failed] {
            target->panoramaExportRunning = false;
            // Two layers of result: an error goes to `failed`, an image to `save`, and a run that
            // ended without an image calls neither.
            if (!image && failed)
                failed(desktop::qText(image.error().message()));
            if (image && *image && save)
                save(**image, QStringLiteral("panorama"));
        });
    });
    return true;
}

} // namespace quor::workspace::PanoramaExport
