// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayMarkupPainter.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace quor::xraymode {

using ui::Palette;

// Picks the colours for image marks and paints the marks over the rectangle where the picture is
// shown. draw() passes each mark to the branch for its shape, with stored points going through
// mapPoint() so that marks follow the picture's turns and mirroring. Rulers get their text from
// rulerLabel(); ruler lengths and captions are both boxed by drawLabel(), once roomForLabels() has
// confirmed that a box fits. Line widths and label sizes are fixed and don't grow with the
// rectangle.
XRayMarkStyle XRayMarkStyle::make(bool opaqueLabels, bool strongBorder)
{
    XRayMarkStyle style;
    style.rulerColor = Palette::quorMeasure();
    style.strokeColor = Palette::quorAccent();
    style.labelTextColor = Palette::quorText();
    style.labelUnitColor = Palette::withOpacity(style.labelTextColor, 0.8);
    style.labelFillColor = Palette::withOpacity(QColor(13, 16, 23), opaqueLabels ? 1.0 : 0.92);
    style.labelBorderColor = Palette::white(strongBorder ? 0.42 : 0.12);
    return style;
}

namespace XRayMarkupPainter {

namespace {

constexpr double kLabelHeight = 22;

// Has to hold before drawLabel() is called: the box needs its full height of 22 and more than the
// 12 taken by its side padding, or it couldn't be kept inside the rectangle.
bool roomForLabels(const QRectF& rect)
{
    return rect.width() > 12 && rect.height() >= kLabelHeight;
}

// One label: `text` (and an optional unit in a lighter face) in a rounded box kept inside `rect`.
void drawLabel(QPainter& painter, const XRayMarkStyle& style, const QRectF& rect, QPointF anchor, const QString& text,
               const QString& unit, bool monospacedNumber)
{
    const QFont textFont = ui::uiFont(12, QFont::Medium, monospacedNumber);
    const QFont unitFont = ui::uiFont(11);
    const QFontMetricsF textMetrics(textFont);
    const QFontMetricsF unitMetrics(unitFont);
    QString shown = text;
    QString shownUnit = unit;
    double lineWidth = textMetrics.horizontalAdvance(shown) + unitMetrics.horizontalAdvance(shownUnit);
    // The 12 is padding, 6 on each side. In a rectangle 100 wide, a line of 95 would need 107, so
    // it is shortened to fit 88.
    if (lineWidth + 12 > rect.width()) {
        const double room = rect.width() - 12;
        // Text and unit are shortened as one string, so the cut falls at the end of the line. The
        // separate unit is then cleared, or it would be drawn twice.
        shown = textMetrics.elidedText(text + unit, Qt::ElideRight, room);
        if (shown.isEmpty())
            shown = QStringLiteral("…");
        shownUnit.clear();
        lineWidth = textMetrics.horizontalAdvance(shown);
    }
    const double width = std::min(rect.width(), lineWidth + 12);
    // The right limit is applied first and the left one last, so the left edge wins. In a
    // rectangle from 0 to 200, a box 60 wide anchored at 170 moves to 140.
    const double x = std::max(std::min(anchor.x(), rect.right() - width), rect.left());
    const double y = std::max(std::min(anchor.y(), rect.bottom() - kLabelHeight), rect.top());
    painter.save();
    QPainterPath box;
    // The half-unit inset keeps the one-unit border, which is drawn centred on the path, within
    // the box.
    box.addRoundedRect(QRectF(x, y, width, kLabelHeight).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.setPen(QPen(style.labelBorderColor, 1));
    painter.setBrush(style.labelFillColor);
    painter.drawPath(box);
    painter.setFont(textFont);
    painter.setPen(style.labelTextColor);
    painter.drawText(QPointF(x + 6, y + 15), shown);
    if (!shownUnit.isEmpty()) {
        painter.setFont(unitFont);
        painter.setPen(style.labelUnitColor);
        painter.drawText(QPointF(x + 6 + textMetrics.horizontalAdvance(shown), y + 15), shownUnit);
    }
    painter.restore();
}

} // namespace

// displayedPoint() applies the adjustments first; the result is then scaled into the rectangle. A
// displayed point (0.25, 0.5) in a 400 by 200 rectangle starting at (100, 0) lands at (200, 100).
QPointF mapPoint(core::Vec2 stored, const xray::XRayAdjustments& adjustments, const QRectF& rect)
{
    const core::Vec2 shown = xray::displayedPoint(stored, adjustments);
    return {rect.left() + shown.x * rect.width(), rect.top() + shown.y * rect.height()};
}

QString rulerLabel(const xray::XRayRuler& ruler, int imageWidth, int imageHeight,
                   const std::optional<xray::XRayPixelSize>& imagePixelSize,
                   const std::optional<xray::XRayPixelSize>& markupPixelSize)
{
    const QLocale locale;
    // The length comes from the stored points and the image size, not from screen positions, so
    // the display size doesn't affect it. The two pixel sizes have the same type and go in here as
    // markup first, image second, the reverse of this function's own parameters; a swap would
    // still compile.
    const auto length = xray::rulerLength(ruler, imageWidth, imageHeight, markupPixelSize, imagePixelSize);
    return QString::fromStdString(xray::rulerLengthText(length, locale.decimalPoint().toStdString(),
                                                        locale.groupSeparator().toStdString()));
}

void draw(QPainter& painter, const XRayMarkStyle& style, const xray::XRayAdjustments& adjustments,
          const std::optional<xray::XRayPixelSize>& imagePixelSize, const std::optional<xray::XRayMark>& inProgress,
          std::span<const xray::XRayMark> marks, const QRectF& rect, int imageWidth, int imageHeight,
          const std::optional<xray::XRayPixelSize>& markupPixelSize)
{
    if (marks.empty() && !inProgress)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    const QPen stroke(style.strokeColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const auto map = [&](core::Vec2 p) { return mapPoint(p, adjustments, rect); };
    // Pen and brush are set again for each mark because the ruler branch changes both; otherwise
    // the next rectangle would come out filled.
    const auto drawOne = [&](const xray::XRayMark& mark) {
        painter.setPen(stroke);
        painter.setBrush(Qt::NoBrush);
        if (const auto* ruler = std::get_if<xray::XRayRuler>(&mark.shape)) {
            const QPointF a = map(ruler->start);
            const QPointF b = map(ruler->end);
            painter.setPen(QPen(style.rulerColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(a, b);
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.rulerColor);
            painter.drawEllipse(a, 2.5, 2.5);
            painter.drawEllipse(b, 2.5, 2.5);
            const QString text = rulerLabel(*ruler, imageWidth, imageHeight, imagePixelSize, markupPixelSize);
            if (!text.isEmpty() && roomForLabels(rect)) {
                // Splits "14,40 мм" into "14,40" and " мм", so the unit brings its own space. The
                // last space is used because digit groups may be separated by spaces too.
                const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
                const QPointF mid = (a + b) / 2;
                // Starting 24 above the middle, the box of 22 ends 2 above the ruler's midpoint,
                // unless the rectangle's edge pushes it back.
                drawLabel(painter, style, rect, {mid.x() + 6, mid.y() - 24}, text.left(space), text.mid(space), true);
            }
        } else if (const auto* box = std::get_if<xray::XRayRectangle>(&mark.shape)) {
            // The corners may have been drawn in any direction, and turning or mirroring can swap
            // them, so the rectangle is normalised first.
            painter.drawRect(QRectF(map(box->corner), map(box->opposite)).normalized());
        } else if (const auto* oval = std::get_if<xray::XRayEllipse>(&mark.shape)) {
            painter.drawEllipse(QRectF(map(oval->corner), map(oval->opposite)).normalized());
        } else if (const auto* line = std::get_if<xray::XRayFreehand>(&mark.shape)) {
            // A single point makes no line yet, so nothing is drawn.
            if (line->points.size() > 1) {
                QPolygonF polyline;
                for (const core::Vec2& p : line->points)
                    polyline << map(p);
                painter.drawPolyline(polyline);
            }
        } else if (const auto* caption = std::get_if<xray::XRayCaption>(&mark.shape)) {
            if (!caption->text.empty() && roomForLabels(rect)) {
                const QPointF at = map(caption->anchor);
                drawLabel(painter, style, rect, {at.x(), at.y() - 16}, QString::fromStdString(caption->text), {},
                          false);
            }
        }
    };
    for (const xray::XRayMark& mark : marks)
        drawOne(mark);
    if (inProgress)
        drawOne(*inProgress);
    painter.restore();
}

} // namespace XRayMarkupPainter

} // namespace quor::xraymode
