// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/PanePaintLayer.h"

#include <QtGui/QPainter>

namespace quor::workspace {

// A widget that hands its painter to a stored callback on each paint event and lets mouse events
// through to what lies beneath.
PanePaintLayer::PanePaintLayer(std::function<void(QPainter&)> paint, QWidget* parent)
    : QWidget(parent), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PanePaintLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Calling an empty std::function would throw, so without a callback nothing is drawn.
    if (m_paint)
        m_paint(painter);
}

} // namespace quor::workspace
