// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/MprSheetExport.h"

#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace quor::workspace::MprSheetExport {

namespace {

// Builds a 2 x 2 picture of the panes and hands it out with a suggested name. The path runs
// through `exportSheet`, which picks the name, turns the pane sizes into rectangles with `layout`
// and has `render` paint them through the caller's `drawTile`. Sizes stay in points, this gap
// included, until `render` multiplies them by `kScale`. Nothing is kept between calls.
constexpr double kGap = 1.0;

QSizeF sizeOr(const PlaneMap<QSizeF>& sizes, DentalPlane plane, QSizeF fallback)
{
    const auto it = sizes.find(plane);
    return it == sizes.end() ? fallback : it->second;
}

// An id shorter than 8 is used whole; an empty one leaves two underscores side by side in the
// name.
QString idPrefix(const std::string& seriesId)
{
    return QString::fromStdString(seriesId.substr(0, std::min<std::size_t>(8, seriesId.size())));
}

} // namespace

Layout layout(const PlaneMap<QSizeF>& paneSizes)
{
    const QSizeF axial = sizeOr(paneSizes, DentalPlane::axial, kDefaultPaneSize);
    const QSizeF sagittal = sizeOr(paneSizes, DentalPlane::sagittal, axial);
    const QSizeF coronal = sizeOr(paneSizes, DentalPlane::coronal, axial);
    const QSizeF panorama = axial;
    const double row1Width = axial.width() + kGap + sagittal.width();
    const double row2Width = coronal.width() + kGap + panorama.width();
    const double row1Height = std::max(axial.height(), sagittal.height());
    const double row2Height = std::max(coronal.height(), panorama.height());
    Layout result;
    // Without recorded sizes both rows are 420 + 1 + 420 = 841 wide and the height is 320 + 1 +
    // 320 = 641, so 1682 x 1282 pixels. `place` reads this width, so it must be set before the
    // first call.
    result.size = QSizeF(std::max(row1Width, row2Width), row1Height + kGap + row2Height);
    // Rows are centred horizontally, tiles vertically within their row.
    const auto place = [&](double rowTop, double rowHeight, double rowWidth, QSizeF left, QSizeF right,
                           Tile leftTile, Tile rightTile) {
        // With rows 601 and 801 wide, the first starts at x = 100; after a left tile of 400 the
        // right one starts at 100 + 400 + 1 = 501.
        const double x0 = (result.size.width() - rowWidth) / 2.0;
        result.tiles[static_cast<std::size_t>(leftTile)] =
            QRectF(QPointF(x0, rowTop + (rowHeight - left.height()) / 2.0), left);
        result.tiles[static_cast<std::size_t>(rightTile)] =
            QRectF(QPointF(x0 + left.width() + kGap, rowTop + (rowHeight - right.height()) / 2.0), right);
    };
    place(0, row1Height, row1Width, axial, sagittal, Tile::axial, Tile::sagittal);
    place(row1Height + kGap, row2Height, row2Width, coronal, panorama, Tile::coronal, Tile::panorama);
    return result;
}

std::optional<QImage> render(const Layout& layout, const std::function<std::optional<QImage>(Tile, QSize)>& drawTile)
{
    const QSize pixels(qRound(layout.size.width() * kScale), qRound(layout.size.height() * kScale));
    if (pixels.isEmpty())
        return std::nullopt;
    QImage sheet(pixels, QImage::Format_RGB32);
    // A new QImage has undefined pixels; the fill also supplies the black of the gaps and row
    // margins.
    sheet.fill(Qt::black);
    QPainter painter(&sheet);
    for (const Tile tile : {Tile::axial, Tile::sagittal, Tile::coronal, Tile::panorama}) {
        const QRectF r = layout.tile(tile);
        const QRect target(qRound(r.x() * kScale), qRound(r.y() * kScale), qRound(r.width() * kScale),
                           qRound(r.height() * kScale));
        const std::optional<QImage> image = drawTile(tile, target.size());
        // One missing tile drops the whole sheet, so a partly filled picture is not returned.
        if (!image || image->isNull())
            return std::nullopt;
        painter.drawImage(target, *image);
    }
    return sheet;
}

QString mprName(const std::string& seriesId, const QDateTime& now)
{
    // The date is UTC but the time below is local: 01:30 on the 6th at UTC+3 is named with the 5th
    // and 01-30-00.
    const QString date = now.toUTC().toString(Qt::ISODate).left(10);
    // The locale's time with seconds and without the time zone ("15:04:05" in Russian).
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Removing the zone letter can leave a space at the end ("HH:mm:ss t"), hence the trim below.
    format.remove(QLatin1Char('t'));
    QString time = QLocale::system().toString(now.toLocalTime().time(), format.trimmed());
    time.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("MPR_") + idPrefix(seriesId) + QLatin1Char('_') + date + QLatin1Char('_') + time;
}

QString implantsName(const std::string& seriesId, const QDateTime& now)
{
    return QStringLiteral("implants_") + idPrefix(seriesId) + QLatin1Char('_') +
           now.toUTC().toString(Qt::ISODate).left(10);
}

void exportSheet(Purpose purpose, const std::string& seriesId, const PlaneMap<QSizeF>& paneSizes,
                 const QDateTime& now, const std::function<std::optional<QImage>(Tile, QSize)>& drawTile,
                 const std::function<void(const QImage&, const QString&)>& save,
                 const std::function<void(const QString&)>& saveWindowSnapshot)
{
    const QString name = purpose == Purpose::mprWindows ? mprName(seriesId, now) : implantsName(seriesId, now);
    if (const std::optional<QImage> sheet = render(layout(paneSizes), drawTile)) {
        // With an empty `save` a rendered sheet is dropped; the snapshot is only for a failed
        // render.
        if (save)
            save(*sheet, name);
    } else if (saveWindowSnapshot) {
        saveWindowSnapshot(name);
    }
}

} // namespace quor::workspace::MprSheetExport
