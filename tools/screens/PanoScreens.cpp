// SPDX-License-Identifier: LicenseRef-Quor
// The pano mode on a synthetic jaw: the normal layout with the curve, the strip and the
// panorama, the same in a narrow window, and one cross-section enlarged with a ruler.
#include "ScreenRegistry.h"

#include "pano/ExpandedCrossSection.h"
#include "pano/PanoView.h"
#include "volume/Volume.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QUndoStack>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

using namespace quor;

/// A 64 x 64 x 48 mm head of 0.4 mm voxels: soft tissue, a bony arch and twelve teeth
/// standing on it (stored values are HU + 1024).
std::shared_ptr<const volume::Volume> syntheticJaw()
{
    auto volume = std::make_shared<volume::Volume>();
    volume->cols = 160;
    volume->rows = 160;
    volume->slices = 120;
    volume->voxelSpacing = {0.4, 0.4, 0.4};
    volume->rescaleIntercept = -1024;
    volume->hasReliablePixelSpacing = true;
    volume->hasReliableSliceGeometry = true;
    volume->suggestedWindow = {400, 1500};
    std::vector<std::uint16_t> voxels(160 * 160 * 120);
    // The arch: y = 14 + (x - 32)^2 / 22 mm, incisors at the smallest y.
    const auto archDistance = [](double x, double y) {
        double best = 1e9;
        for (double t = 6; t <= 58; t += 0.5) {
            const double ay = 14 + (t - 32) * (t - 32) / 22;
            best = std::min(best, std::hypot(x - t, y - ay));
        }
        return best;
    };
    std::vector<double> distance(160 * 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            distance[static_cast<std::size_t>(y * 160 + x)] = archDistance(x * 0.4, y * 0.4);
    for (int z = 0; z < 120; ++z) {
        const double zMM = z * 0.4;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 160; ++x) {
                const double xMM = x * 0.4;
                const double yMM = y * 0.4;
                const double d = distance[static_cast<std::size_t>(y * 160 + x)];
                double hu = -1000;
                if (std::hypot((xMM - 32) / 30, (yMM - 34) / 30) < 1)
                    hu = 40;
                if (d < 5 && zMM > 8 && zMM < 24)
                    hu = d < 3.5 ? 450 : 1100; // cancellous bone in a cortical shell
                const double slot = std::fmod(xMM + 100, 5.2);
                if (d < 3 && zMM >= 20 && zMM < 34 && slot > 0.6 && slot < 4.6 && xMM > 8 && xMM < 56)
                    hu = zMM > 28 ? 2200 : 1500; // enamel over dentine
                voxels[static_cast<std::size_t>((z * 160 + y) * 160 + x)] = static_cast<std::uint16_t>(hu + 1024);
            }
    }
    volume->data = volume::VoxelBuffer(std::move(voxels));
    return volume;
}

std::unique_ptr<QWidget> makePanoView()
{
    static const std::shared_ptr<const volume::Volume> jaw = syntheticJaw();
    static QUndoStack undo;
    pano::PanoViewServices services;
    services.seriesID = "screens";
    services.loadVolume = [](QObject*, auto done, auto) { done(jaw); };
    services.loadRecord = [](const std::string&) {
        planning::StoredSeriesMeasurements record = planning::StoredSeriesMeasurements::empty("screens", 0);
        record.panoramaCurve = std::vector<std::vector<double>>{{8, 40}, {14, 23}, {23, 15.5}, {32, 14},
                                                                {41, 15.5}, {50, 23}, {56, 40}};
        planning::NerveCanal canal;
        canal.isFinalized = true;
        for (double x = 10; x <= 22; x += 1)
            canal.pointsMM.push_back({x, 14 + (x - 32) * (x - 32) / 22 + 1, 12});
        record.nerveCanals = {canal};
        // An implant in the left premolar region, on the arch, reaching down into the bone.
        planning::DentalImplant implant;
        implant.id = core::Uuid::random();
        implant.centerMM = {20, 14 + 144.0 / 22, 19};
        record.implants = {implant};
        return record;
    };
    services.writeMarkup = [](const std::string&, auto, const auto&) { return true; };
    services.undoStack = &undo;
    return std::make_unique<pano::PanoView>(std::move(services));
}

/// Lets the view load and its jobs deliver.
void waitForSections(pano::PanoView& view)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000 && (view.crossSections().empty() || view.thumbnails().empty() ||
                                      view.panoramaImage().isNull()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void selectSeventh(QWidget& widget)
{
    auto& view = static_cast<pano::PanoView&>(widget);
    waitForSections(view);
    if (view.crossSections().size() > 7)
        view.selectOrExpandSection(view.crossSections()[6].id);
}

} // namespace

QUOR_REGISTER_SCREEN("pano-mode", QSize(1400, 900), [] { return makePanoView(); }, selectSeventh);
QUOR_REGISTER_SCREEN("pano-mode-compact", QSize(960, 760), [] { return makePanoView(); }, selectSeventh);
QUOR_REGISTER_SCREEN("pano-section", QSize(1400, 900), [] { return makePanoView(); }, [](QWidget& widget) {
    auto& view = static_cast<pano::PanoView&>(widget);
    selectSeventh(widget);
    if (view.crossSections().size() <= 7)
        return;
    const pano::PanoCrossSection section = view.crossSections()[6];
    view.selectOrExpandSection(section.id);
    view.selectSectionTool(planning::MeasurementTool::distance);
    view.tapSection(section, 0.5, 0.3);
    view.tapSection(section, 0.5, 0.62);
    view.tapSection(section, 0.35, 0.45);
});
