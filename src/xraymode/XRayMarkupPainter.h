// SPDX-License-Identifier: LicenseRef-Quor
// Drawing an image's marks over it: rulers with their lengths, rectangles, ellipses,
// free-hand lines and text notes.
#pragma once

#include "xray/XRayRecords.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <optional>
#include <span>

class QPainter;

namespace quor::xraymode {

/// The colours of the marks.
struct XRayMarkStyle {
    QColor rulerColor;
    QColor strokeColor;
    QColor labelTextColor;
    QColor labelUnitColor;
    QColor labelFillColor;
    QColor labelBorderColor;
    /// Opaque labels for reduced transparency or increased contrast; a strong label
    /// border for increased contrast.
    static XRayMarkStyle make(bool opaqueLabels, bool strongBorder);
};

namespace XRayMarkupPainter {

/// The point in `rect` where a stored (unturned) normalised point shows.
QPointF mapPoint(core::Vec2 stored, const xray::XRayAdjustments& adjustments, const QRectF& rect);

/// The length label text of a ruler in the user's locale ("288,0 px", "14,40 мм").
QString rulerLabel(const xray::XRayRuler& ruler, int imageWidth, int imageHeight,
                   const std::optional<xray::XRayPixelSize>& imagePixelSize,
                   const std::optional<xray::XRayPixelSize>& markupPixelSize);

/// Draws `marks` and then `inProgress` clipped to `rect`, where the adjusted picture lies.
/// `imageWidth` and `imageHeight` are the unturned preview's. Nothing is touched when
/// there is nothing to draw.
void draw(QPainter& painter, const XRayMarkStyle& style, const xray::XRayAdjustments& adjustments,
          const std::optional<xray::XRayPixelSize>& imagePixelSize, const std::optional<xray::XRayMark>& inProgress,
          std::span<const xray::XRayMark> marks, const QRectF& rect, int imageWidth, int imageHeight,
          const std::optional<xray::XRayPixelSize>& markupPixelSize);

} // namespace XRayMarkupPainter

} // namespace quor::xraymode
