// SPDX-License-Identifier: LicenseRef-Quor
// The 2 x 2 picture of the three slice panes and the panorama, its names and its file.
#pragma once

#include "workspace/model/DentalTypes.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace quor::workspace {

/// The MPR export sheet: axial and sagittal on the first row, coronal and the panorama on
/// the second, 1-point black gaps, rendered at two pixels per point.
namespace MprSheetExport {

/// Size of a pane without a recorded size.
inline constexpr QSizeF kDefaultPaneSize{420, 320};
/// Pixels per point of the rendered sheet.
inline constexpr double kScale = 2.0;

/// The four tiles of the sheet.
enum class Tile { axial, sagittal, coronal, panorama };

/// Where each tile sits (points, sheet origin at the top left) and the sheet's size.
struct Layout {
    std::array<QRectF, 4> tiles;
    QSizeF size;
    const QRectF& tile(Tile t) const { return tiles[static_cast<std::size_t>(t)]; }
};

/// The layout for the recorded pane sizes: axial its own or 420 x 320, sagittal and coronal
/// their own or the axial size, the panorama always the axial size; rows and tiles centred.
Layout layout(const PlaneMap<QSizeF>& paneSizes);

/// Renders the sheet at `kScale`: black background, each tile drawn by `drawTile` into an
/// image of the tile's pixel size. Nothing when a tile cannot be drawn.
std::optional<QImage> render(const Layout& layout, const std::function<std::optional<QImage>(Tile, QSize)>& drawTile);

/// "MPR_" + the first 8 characters of the series id + "_" + UTC date + "_" + local time
/// with "-" for ":".
QString mprName(const std::string& seriesId, const QDateTime& now);
/// "implants_" + the first 8 characters of the series id + "_" + UTC date.
QString implantsName(const std::string& seriesId, const QDateTime& now);

/// Which action asked for the sheet; only the suggested name differs.
enum class Purpose { mprWindows, implants };

/// The export action: names the picture, lays out the sheet for the recorded pane sizes,
/// renders it and hands it to `save`; when no picture could be rendered, `saveWindowSnapshot`
/// takes its place under the same name.
void exportSheet(Purpose purpose, const std::string& seriesId, const PlaneMap<QSizeF>& paneSizes,
                 const QDateTime& now, const std::function<std::optional<QImage>(Tile, QSize)>& drawTile,
                 const std::function<void(const QImage&, const QString&)>& save,
                 const std::function<void(const QString&)>& saveWindowSnapshot);

} // namespace MprSheetExport

} // namespace quor::workspace
