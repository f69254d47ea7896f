// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanePaintLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <vector>

namespace quor::workspace {

namespace {

/// The corners outside `rect` rounded by `radius`. Subtracting one path from another is most
/// of what the corners cost, and the panes ask for the same few shapes on every repaint.
const QPainterPath& roundedCornersPath(const QRectF& rect, double radius)
{
    struct Corners {
        QRectF rect;
        double radius = 0.0;
        QPainterPath path;
    };
    static std::vector<Corners> made; // main thread only, as the panes
    for (const Corners& corners : made)
        if (corners.rect.x() == rect.x() && corners.rect.y() == rect.y() && corners.rect.width() == rect.width() &&
            corners.rect.height() == rect.height() && corners.radius == radius) // exactly, not as QRectF compares
            return corners.path;
    if (made.size() >= 32)
        made.clear();
    QPainterPath outside;
    outside.addRect(rect);
    QPainterPath rounded;
    rounded.addRoundedRect(rect, radius, radius);
    made.push_back({rect, radius, outside.subtracted(rounded)});
    return made.back().path;
}

} // namespace

void paintRoundedCorners(QPainter& painter, const QRectF& rect, double radius)
{
    const QPainterPath& corners = roundedCornersPath(rect, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(corners, Qt::black);
    painter.restore();
}

PanePaintLayer::PanePaintLayer(std::function<void(QPainter&)> paint, QWidget* parent)
    : QWidget(parent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PanePaintLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_paint)
        m_paint(painter);
}

} // namespace quor::workspace
