// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayCanvasGeometry.h"

#include <QtCore/QString>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>

namespace quor::xraymode {

// Works out where the picture lies in the viewport and turns gestures into stored values. The fit
// zoom feeds both limits, the limits bound the effective zoom, and zoom and clamped offset
// together give the image rectangle. zoomAbout runs the same chain backwards to a new navigation,
// and imagePoint takes the rectangle to map a viewport point to the source. The free functions
// below keep no state.
double XRayCanvasGeometry::fitZoom() const
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return 1;
    // The 24 leaves 12 on either side of a centred picture. A 1024 x 424 viewport and a 2000 x
    // 1000 picture give min(0.5, 0.4) = 0.4.
    return std::min(std::max(viewport.width() - 24, 1.0) / picture.width(),
                    std::max(viewport.height() - 24, 1.0) / picture.height());
}

double XRayCanvasGeometry::minZoom() const
{
    // Fit takes part in both limits, so minimum <= fit <= maximum holds and std::clamp gets
    // ordered bounds. At display scale 2 and fit 0.3 the range is 0.3 to 4.
    return std::min(fitZoom(), 1 / displayScale);
}

double XRayCanvasGeometry::maxZoom() const
{
    return std::max(fitZoom(), 8 / displayScale);
}

double XRayCanvasGeometry::effectiveZoom(const xray::XRayViewportNavigation& navigation) const
{
    return std::clamp(navigation.zoom.value_or(fitZoom()), minZoom(), maxZoom());
}

QPointF XRayCanvasGeometry::clampedOffset(QPointF offset, double zoom) const
{
    // A picture 1000 wide in a viewport of 800 may move 100 either way; one that fits gets 0 and
    // stays centred.
    const double ox = std::max((picture.width() * zoom - viewport.width()) / 2, 0.0);
    const double oy = std::max((picture.height() * zoom - viewport.height()) / 2, 0.0);
    return {std::clamp(offset.x(), -ox, ox), std::clamp(offset.y(), -oy, oy)};
}

QRectF XRayCanvasGeometry::imageRect(const xray::XRayViewportNavigation& navigation, QPointF drag) const
{
    const double zoom = effectiveZoom(navigation);
    const QPointF offset = clampedOffset(QPointF(navigation.offset.x, navigation.offset.y) + drag, zoom);
    const double w = picture.width() * zoom;
    const double h = picture.height() * zoom;
    return {(viewport.width() - w) / 2 + offset.x(), (viewport.height() - h) / 2 + offset.y(), w, h};
}

xray::XRayViewportNavigation XRayCanvasGeometry::zoomAbout(const xray::XRayViewportNavigation& navigation,
                                                           double requested, QPointF anchor) const
{
    const double current = effectiveZoom(navigation);
    const double zoom = std::clamp(requested, minZoom(), maxZoom());
    // Returned untouched, so a navigation without a zoom goes on following the fit.
    if (zoom == current)
        return navigation;
    const QRectF rect = imageRect(navigation);
    const QPointF centre = rect.center();
    // Keep the picture point under the anchor in place.
    const double ratio = zoom / current;
    // With anchor 300, centre 400 and ratio 2 the new centre is 500. The clamp below may still
    // shift the anchored point near an edge.
    const QPointF newCentre = anchor + (centre - anchor) * ratio;
    const QPointF viewportCentre(viewport.width() / 2, viewport.height() / 2);
    const QPointF offset = clampedOffset(newCentre - viewportCentre, zoom);
    xray::XRayViewportNavigation next;
    next.zoom = zoom;
    next.offset = {offset.x(), offset.y()};
    return next;
}

core::Vec2 imagePoint(QPointF point, const QRectF& rect, const xray::XRayAdjustments& rendered)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    double u = std::clamp((point.x() - rect.left()) / rect.width(), 0.0, 1.0);
    const double v = std::clamp((point.y() - rect.top()) / rect.height(), 0.0, 1.0);
    // The mirror is undone before the turn, the reverse of the order in orientationTransform.
    if (rendered.mirrored)
        u = 1 - u;
    const int q = rendered.quarterTurns >= 0 && rendered.quarterTurns <= 3 ? rendered.quarterTurns : 0;
    // Applies the opposite turn: for one clockwise quarter turn the top right corner (1, 0) takes
    // case 3 and gives the source's top left (0, 0).
    switch ((4 - q) % 4) {
    case 1: return {1 - v, u};
    case 2: return {1 - u, 1 - v};
    case 3: return {v, 1 - u};
    default: return {u, v};
    }
}

std::optional<xray::XRayMark> draftShape(xray::XRayTool tool, const std::vector<core::Vec2>& points)
{
    using xray::XRayTool;
    if (points.size() < 2)
        return std::nullopt;
    const core::Vec2 first = points.front();
    const core::Vec2 last = points.back();
    // A box without width or height makes no shape, while a ruler needs only two different ends.
    const bool flat = first.x == last.x || first.y == last.y;
    switch (tool) {
    case XRayTool::ruler:
        if (first == last)
            return std::nullopt;
        return xray::XRayMark{xray::XRayRuler{first, last}};
    case XRayTool::rectangle:
        if (flat)
            return std::nullopt;
        return xray::XRayMark{xray::XRayRectangle{first, last}};
    case XRayTool::ellipse:
        if (flat)
            return std::nullopt;
        return xray::XRayMark{xray::XRayEllipse{first, last}};
    case XRayTool::freehand: return xray::XRayMark{xray::XRayFreehand{points}};
    case XRayTool::pan:
    case XRayTool::text: break;
    }
    return std::nullopt;
}

std::optional<std::string> captionText(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = text.size();
    while (finder.toNextBoundary() != -1) {
        // Counts graphemes, so a letter with its combining accent is one and is not split; the
        // position itself is in UTF-16 units.
        if (++count == 100) {
            end = finder.position();
            break;
        }
    }
    return text.left(end).toStdString();
}

} // namespace quor::xraymode
