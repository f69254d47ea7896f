// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/FourthPaneView.h"

#include "view3d/Volume3DView.h"
#include "workspace/panes/PanoramaPane.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace quor::workspace {

FourthPaneView::FourthPaneView(QWidget* parent) : QWidget(parent), m_panorama(new PanoramaPane(this))
{
    // The paint event must keep filling the whole rect, since Qt no longer clears the background
    // before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

FourthPaneView::~FourthPaneView() = default;

// The view is a child of this widget, which deletes it. It takes the current rect here because
// earlier resizes passed it by, and stays hidden until show3D picks it.
view3d::Volume3DView& FourthPaneView::volume3D()
{
    if (!m_volume3D) {
        m_volume3D = new view3d::Volume3DView(nullptr, this);
        m_volume3D->setGeometry(rect());
        m_volume3D->hide();
    }
    return *m_volume3D;
}

void FourthPaneView::show3D(bool shows3D, bool textureReady)
{
    // The texture counts only for the 3-D choice: (false, true) gives the panorama, (true, false)
    // the placeholder, which creates no 3-D view.
    m_content = !shows3D ? Content::panorama : textureReady ? Content::volume3D : Content::placeholder;
    m_panorama->setVisible(m_content == Content::panorama);
    if (m_content == Content::volume3D)
        volume3D().show();
    else if (m_volume3D)
        m_volume3D->hide();
    update();
}

void FourthPaneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0)); // also the rounded placeholder's black
}

void FourthPaneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_panorama->setGeometry(rect());
    if (m_volume3D)
        m_volume3D->setGeometry(rect());
}

} // namespace quor::workspace
