// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanePaintLayer.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::workspace {

void paintRoundedCorners(QPainter& painter, const QRectF& rect, double radius)
{
    QPainterPath outside;
    outside.addRect(rect);
    QPainterPath rounded;
    rounded.addRoundedRect(rect, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outside.subtracted(rounded), Qt::black);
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
