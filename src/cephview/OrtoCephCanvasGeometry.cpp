// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephCanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace quor::cephview {
namespace {

// Half the overhang is how far the centre may move before an edge of the image comes inside the
// view: 1000 points shown in a view of 800 give a bound of 100, while 600 in 800 give 0 and keep
// that axis centred.
double limitComponent(double value, double displayed, double view)
{
    const double bound = std::max((displayed - view) / 2.0, 0.0);
    if (value <= -bound)
        return -bound;
    return std::min(value, bound);
}

} // namespace

QSizeF OrtoCephCanvasGeometry::fittedSize(QSizeF imagePixels, QSizeF view)
{
    const double iw = imagePixels.width(), ih = imagePixels.height();
    // The test is negated so that a NaN size lands here too, since a comparison with NaN is false.
    if (!(iw > 0 && ih > 0 && view.width() > 0 && view.height() > 0))
        return {0, 0};
    // The smaller ratio lets both sides fit: 2000 × 1000 in a view of 800 × 600 gives min(0.4,
    // 0.6), so 800 × 400.
    const double s = std::min(view.width() / iw, view.height() / ih);
    return {iw * s, ih * s};
}

QSizeF OrtoCephCanvasGeometry::limitOffset(QSizeF offset, QSizeF displayed, QSizeF view)
{
    return {limitComponent(offset.width(), displayed.width(), view.width()),
            limitComponent(offset.height(), displayed.height(), view.height())};
}

QRectF OrtoCephCanvasGeometry::imageRect(QSizeF imagePixels, QSizeF view) const
{
    const QSizeF displayed = fittedSize(imagePixels, view) * zoom;
    const QSizeF shift = limitOffset(offset, displayed, view);
    return {(view.width() - displayed.width()) / 2.0 + shift.width(),
            (view.height() - displayed.height()) / 2.0 + shift.height(), displayed.width(), displayed.height()};
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::zoomedAbout(double newZoom, QPointF anchor, QSizeF imagePixels,
                                                           QSizeF view) const
{
    if (!std::isfinite(newZoom))
        return *this;
    const QRectF rect = imageRect(imagePixels, view);
    if (!(rect.width() > 0 && rect.height() > 0))
        return *this;
    const double z = newZoom <= minZoom ? minZoom : std::min(newZoom, maxZoom);
    // The ratio uses the limited zoom, not the requested one: at 8, a request for 10 gives k = 1,
    // and the image stays in place.
    const double k = z / zoom;
    const QSizeF size(rect.width() * k, rect.height() * k);
    // Scaling the anchor's distance from the corner keeps the same image point under it: corner
    // 100, anchor 300 and k = 2 give a corner at −100, from which the point lies 400 away, at 300
    // again.
    const QPointF origin = anchor - (anchor - rect.topLeft()) * k;
    // The reverse of imageRect: the offset is the new corner less the corner of a centred image.
    // Limiting it may still move the point off the anchor near an edge.
    const QSizeF candidate(origin.x() - (view.width() - size.width()) / 2.0,
                           origin.y() - (view.height() - size.height()) / 2.0);
    return {z, limitOffset(candidate, size, view)};
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::magnified(double magnification, QPointF anchor, QSizeF imagePixels,
                                                         QSizeF view) const
{
    // A pinch that is not a number would otherwise fall to the floor factor and jump
    // the image to its smallest size; it changes nothing.
    if (!std::isfinite(magnification))
        return *this;
    // The floor keeps the factor positive when the magnification is −1 or less.
    return zoomedAbout(std::max(1.0 + magnification, 0.1) * zoom, anchor, imagePixels, view);
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::zoomedIn(QSizeF imagePixels, QSizeF view) const
{
    return zoomedAbout(zoom * buttonStep, QPointF(view.width() / 2.0, view.height() / 2.0), imagePixels, view);
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::zoomedOut(QSizeF imagePixels, QSizeF view) const
{
    return zoomedAbout(zoom / buttonStep, QPointF(view.width() / 2.0, view.height() / 2.0), imagePixels, view);
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::panned(QSizeF delta, QSizeF imagePixels, QSizeF view) const
{
    // limitComponent would let a NaN through, as both of its comparisons are false for it, and
    // later pans would keep it.
    if (!std::isfinite(delta.width()) || !std::isfinite(delta.height()))
        return *this;
    const QSizeF displayed = fittedSize(imagePixels, view) * zoom;
    return {zoom, limitOffset(offset + delta, displayed, view)};
}

OrtoCephCanvasGeometry OrtoCephCanvasGeometry::relimited(QSizeF imagePixels, QSizeF view) const
{
    return {zoom, limitOffset(offset, fittedSize(imagePixels, view) * zoom, view)};
}

int OrtoCephCanvasGeometry::percent() const { return static_cast<int>(std::lround(zoom * 100.0)); }

} // namespace quor::cephview
