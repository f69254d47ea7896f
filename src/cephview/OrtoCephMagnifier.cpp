// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephMagnifier.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorImageViewportEvents.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace quor::cephview {
namespace {

// Computes where the round loupe sits and paints the magnified picture inside it. The methods form
// a chain: paint() takes its square from frame(), which gets the side from size(), which is
// limited by bounds(), so a change to any of them moves or resizes everything drawn. They read the
// struct's fields and change none, so the caller must set the image, cursor and landmarks before
// painting. Inside the square, paint() works in loupe coordinates whose centre stands for the
// cursor.
QColor light() { return ui::Palette::quorText(); }
QColor dark() { return ui::Palette::quorGlassBase(); }
QColor systemYellow() { return ui::Palette::quorMeasure(); }

/// A soft drop shadow under a circle (black 60 %, radius 10, 4 down): rings fading out.
void paintShadow(QPainter& painter, const QRectF& circle)
{
    // The rings are painted from the largest to the smallest and overlap, so the darkness adds up
    // towards the circle and fades outwards. With 8 rings the growth runs 10, 8.75 and so on down
    // to 1.25, each at alpha 19.
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF shifted = circle.translated(0, 4);
    constexpr int rings = 8;
    for (int i = rings; i >= 1; --i) {
        const double grow = 10.0 * i / rings;
        painter.setBrush(QColor(0, 0, 0, int(0.6 * 255 / rings)));
        painter.drawEllipse(shifted.adjusted(-grow, -grow, grow, grow));
    }
    painter.restore();
}

void paintLabel(QPainter& painter, const QString& text, QPointF leadingMiddle)
{
    const QFontMetricsF metrics(painter.font());
    // Text is drawn from its baseline, so the vertical middle is converted: ascent 10 and descent
    // 3 put the baseline 3.5 below it.
    const QPointF baseline(leadingMiddle.x(), leadingMiddle.y() + (metrics.ascent() - metrics.descent()) / 2.0);
    painter.setPen(QColor(0, 0, 0, 160));
    // Four dark copies, one unit off in each direction, make an outline that keeps the light text
    // readable on bright bone; the light copy has to come last.
    for (const QPointF shift : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(baseline + shift, text);
    painter.setPen(light());
    painter.drawText(baseline, text);
}

} // namespace

QRectF OrtoCephMagnifier::bounds() const
{
    return visibleRect.isEmpty() ? QRectF(QPointF(0, 0), imageSize) : visibleRect;
}

double OrtoCephMagnifier::size() const
{
    const QRectF b = bounds();
    // A visible part 100 × 300 gives min(160, 92, 292) = 92. The floor of 1 keeps the side
    // positive when the bounds are narrower than 8.
    return std::max(1.0, std::min({diameter, b.width() - 8.0, b.height() - 8.0}));
}

QRectF OrtoCephMagnifier::frame() const
{
    const double s = size();
    const QPointF centre = ui::loupeCenter(cursor, s, bounds());
    return {centre.x() - s / 2.0, centre.y() - s / 2.0, s, s};
}

void OrtoCephMagnifier::paint(QPainter& painter) const
{
    const QRectF square = frame();
    const double s = square.width();
    const double c = s / 2.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shadow reaches outside the circle, so it is painted before the clip is set.
    paintShadow(painter, square);
    QPainterPath circle;
    circle.addEllipse(square);
    painter.setClipPath(circle);
    // The clip was set in layer coordinates and stays in place; from here on (0, 0) is the loupe's
    // top-left corner.
    painter.translate(square.topLeft());
    painter.fillRect(QRectF(0, 0, s, s), Qt::black);

    if (image && !image->isNull() && imageSize.width() > 0 && imageSize.height() > 0) {
        // Only the part of the image inside the loupe is scaled.
        const QRectF drawn(c - magnification * cursor.x(), c - magnification * cursor.y(),
                           magnification * imageSize.width(), magnification * imageSize.height());
        // The whole magnified image is placed so that the cursor's point falls on c: cursor x 100
        // with c 80 puts the left edge at 80 − 250 = −170. Past the image's edge the black fill
        // remains.
        const QRectF target = drawn.intersected(QRectF(0, 0, s, s));
        if (!target.isEmpty()) {
            // Converts loupe units to image pixels, per axis. An image 2000 pixels wide shown at
            // 500 is drawn 1250 wide, so sx is 1.6 and a 160 wide target reads 256 pixels.
            const double sx = image->width() / drawn.width(), sy = image->height() / drawn.height();
            const QRectF source((target.x() - drawn.x()) * sx, (target.y() - drawn.y()) * sy, target.width() * sx,
                                target.height() * sy);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, *image, source);
        }
    }

    if (pointsVisible && landmarks) {
        painter.setFont(ui::uiFont(11, QFont::Bold, true));
        for (const auto& [landmark, point] : *landmarks) {
            if (hidden.contains(landmark))
                continue;
            // Landmarks are fractions of the image size. With width 500, x 0.5 and cursor 240, the
            // point lies 10 right of the cursor and is drawn 25 right of the centre.
            const QPointF p(c + (imageSize.width() * point.x - cursor.x()) * magnification,
                            c + (imageSize.height() * point.y - cursor.y()) * magnification);
            const bool isActive = active == landmark;
            const double r = isActive ? 6.0 : 4.5;
            // An untouched landmark is a hollow ring, so the picture shows through it; being
            // active still enlarges it.
            if (untouched.contains(landmark)) {
                painter.setPen(QPen(systemYellow(), 2));
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.setPen(QPen(dark(), 1.3));
                painter.setBrush(isActive ? light() : systemYellow());
            }
            painter.drawEllipse(p, r, r);
            paintLabel(painter, QString::fromUtf8(ceph::cephDisplayCode(landmark)), QPointF(p.x() + r + 5, p.y() - 2));
        }
    }

    // Drawn after the points, so a landmark under the cursor cannot cover the cross-hair.
    painter.setPen(QPen(ui::Palette::quorWarning(), 1));
    painter.drawLine(QPointF(c - 9, c), QPointF(c + 9, c));
    painter.drawLine(QPointF(c, c - 9), QPointF(c, c + 9));
    painter.setClipping(false);
    painter.setPen(QPen(ui::Palette::quorStroke(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-unit inset keeps the 1 wide stroke inside the square.
    painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
    painter.restore();
}

} // namespace quor::cephview
