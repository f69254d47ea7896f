// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's picture exports: the 2 x 2 pane sheet and the full panorama.
#include "workspace/screen/DentalView.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/screen/DentalViewPanes.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/actions/PanoramaExport.h"
#include "workspace/panes/PanoramaPane.h"

#include "volume/Volume.h"

#include <QtCore/QDateTime>

#include <cmath>

namespace quor::workspace {

namespace {

/// A pane drawn off screen at two pixels per point, children included.
QImage renderWidget(QWidget& widget, QSize pixels)
{
    const QSize points(std::max(1, static_cast<int>(std::lround(pixels.width() / MprSheetExport::kScale))),
                       std::max(1, static_cast<int>(std::lround(pixels.height() / MprSheetExport::kScale))));
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(points);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(MprSheetExport::kScale);
    image.fill(Qt::black);
    widget.render(&image);
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace

void DentalView::exportMPRImage()
{
    exportSheet(MprSheetExport::Purpose::mprWindows);
}

void DentalView::exportImplantsPNG()
{
    exportSheet(MprSheetExport::Purpose::implants);
}

void DentalView::exportSheet(MprSheetExport::Purpose purpose)
{
    if (!volumePtr())
        return;
    MprSheetExport::exportSheet(
        purpose, seriesID(), vm().paneSizes(), QDateTime::currentDateTime(),
        [this](MprSheetExport::Tile tile, QSize pixels) { return exportTile(tile, pixels); },
        m_imageSavers.saveImage, m_imageSavers.saveWindowSnapshot);
}

void DentalView::exportPanoramaImage()
{
    // The saver is copied: the image may arrive after the screen changed its savers.
    PanoramaExport::start(vm(), m_window, m_imageSavers.saveImage,
                          [this](const QString& message) { showTransientMessage(message); });
}

std::optional<QImage> DentalView::exportTile(MprSheetExport::Tile tile, QSize pixels)
{
    const auto volume = volumePtr();
    const PaneGrid* grid = findChild<PaneGrid*>();
    if (!volume || !grid || pixels.isEmpty())
        return std::nullopt;
    if (tile == MprSheetExport::Tile::panorama) {
        // Whatever the fourth pane shows now, the sheet's fourth tile is the panorama.
        const double thickness = vm().panoramaThicknessMM();
        PanoramaPane::Inputs in =
            panoramaPaneInputs(vm(), m_selectedImplantID, thickness,
                               PanoramaExport::panoramaImage(*volume, vm().volumeTex().get(), vm().curve(),
                                                             thickness, m_window),
                               PanoramaExport::kStepMM);
        in.forExport = true;
        PanoramaPane pane;
        pane.resize(pixels / MprSheetExport::kScale);
        pane.setInputs(std::move(in));
        return renderWidget(pane, pixels);
    }
    const DentalPlane plane = tile == MprSheetExport::Tile::axial      ? DentalPlane::axial
                              : tile == MprSheetExport::Tile::sagittal ? DentalPlane::sagittal
                                                                       : DentalPlane::coronal;
    // Drawn still at the sheet's resolution, with no input and no report of its size
    // back into the workspace.
    OrthoPaneInputs in = exportPaneInputs(grid->source().paneInputs(plane, false, true), showToothNumbers());
    in.liveParams = {};
    in.onPaneSize = {};
    in.prefetchImage = {};
    if (const auto render = in.renderImage)
        in.renderImage = [render](QSizeF size, double) { return render(size, MprSheetExport::kScale); };
    OrthoPane pane;
    pane.resize(pixels / MprSheetExport::kScale);
    pane.setInputs(std::move(in));
    return renderWidget(pane, pixels);
}

} // namespace quor::workspace
