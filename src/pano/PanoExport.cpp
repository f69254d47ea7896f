// SPDX-License-Identifier: LicenseRef-Quor
// The export of one cross-section as an image: the section in the current window with
// its measurements, canals, implants and side labels, and a caption line, on black.
#include "pano/PanoCrossSectionLayout.h"
#include "pano/PanoPainting.h"
#include "pano/PanoView.h"
#include "pano/PanoramaImage.h"
#include "ui/Fonts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::pano {

// Renders a cross-section afresh rather than copying the screen: renderSectionExport windows the
// slice with the view's current window, gathers the overlays from the view's state and lays out
// picture and caption in points. It returns no image when there is no volume, no grey picture or
// no memory for the canvas. exportSection passes a finished image to the saveImage service, with a
// name built from the section number.
std::optional<QImage> PanoView::renderSectionExport(const PanoCrossSection& section, int number)
{
    if (!m_volume)
        return std::nullopt;
    const std::optional<core::GrayImage> gray = grayImage(section.slice, *m_volume, m_window);
    if (!gray)
        return std::nullopt;
    const double sectionWidth = section.widthMM();
    const double sectionHeight = section.heightMM();
    // The longer side becomes 800 points: a section of 30 x 40 mm gets 20 points per mm and a
    // picture of 600 x 800. The floor of 1 keeps the division valid for an empty section.
    const double scale = 800.0 / std::max({sectionWidth, sectionHeight, 1.0});
    const QSizeF imageSize(sectionWidth * scale, sectionHeight * scale);
    const QString caption = QString::asprintf("Поперечный срез #%d · %.1f мм по дуге · толщина %.1f мм", number,
                                              section.arcPositionMM, thicknessMM);
    const QFont font = ui::uiFont(13);
    const QFontMetricsF metrics(font);
    const double captionWidth = std::ceil(metrics.horizontalAdvance(caption)) + 8;
    const double captionHeight = std::ceil(metrics.height());
    const double contentWidth = std::max(imageSize.width(), captionWidth);
    // A margin of 10 points runs round the content, with 6 between picture and caption. A caption
    // wider than the picture widens the canvas, so its text is not cut.
    const QSizeF points(contentWidth + 20, imageSize.height() + 20 + 6 + captionHeight);
    QImage out(static_cast<int>(std::ceil(points.width() * 2)), static_cast<int>(std::ceil(points.height() * 2)),
               QImage::Format_RGB32);
    if (out.isNull())
        return std::nullopt;
    out.fill(Qt::black);
    QPainter painter(&out);
    // From here on coordinates are points; each covers two pixels of the canvas allocated above.
    painter.scale(2, 2);
    const QRectF imageRect(QPointF(10, 10), imageSize);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect, toQImage(*gray));
    SectionOverlay overlay;
    overlay.plane = section.plane();
    overlay.canals = PanoCrossSectionLayout::drawableCanals(m_canals);
    overlay.implants = PanoCrossSectionLayout::implantsInSection(m_implants, overlay.plane, sectionWidth / 2);
    overlay.ordinals = implantOrdinals();
    overlay.measurements = sectionMeasurements(section);
    // The picture's layers are clipped to it; the caption goes under it.
    painter.save();
    painter.setClipRect(imageRect);
    paintSectionOverlay(painter, {imageRect, sectionWidth, sectionHeight}, overlay);
    paintSideLabels(painter, imageRect, lingualOnRight(section));
    painter.restore();
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(14, imageRect.bottom() + 6, captionWidth, captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     caption);
    painter.end();
    return out;
}

void PanoView::exportSection(const PanoCrossSection& section, int number)
{
    const std::optional<QImage> image = renderSectionExport(section, number);
    // The service is an optional callback, so an unset one makes the export do nothing.
    if (!image || !m_services.saveImage)
        return;
    m_services.saveImage(*image, QStringLiteral("cross_section_%1").arg(number));
}

} // namespace quor::pano
