// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DImageView.h"

#include "render/ScaledGpuView.h"
#include "render/Volume3DRenderer.h"

#include <QtGui/QBackingStore>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

namespace quor::view3d {

Volume3DImageView::Volume3DImageView(render::Volume3DRenderer& renderer, QWidget* parent)
    : QWidget(parent), Volume3DFrames(renderer)
{
    renderer.setReadsBackFrames(true);
    // Every pixel is painted: black, then the frame over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Volume3DImageView::~Volume3DImageView() = default;

const QImage& Volume3DImageView::presentedFrame() const
{
    return renderer().frameImage();
}

void Volume3DImageView::changeRenderScale(double scale)
{
    m_renderScale = scale;
    updateDrawableSize();
}

void Volume3DImageView::updateDrawableSize()
{
    const QSize size = render::ScaledGpuView::drawableSizeFor(devicePixelRatioF(), m_renderScale, width(), height());
    if (size == m_drawableSize)
        return;
    m_drawableSize = size;
    noteDrawableSizeChanged();
    update();
}

bool Volume3DImageView::paintsOnScreen() const
{
    // Qt paints a widget on screen into its window's backing store; a grab or a render paints
    // into the target it was handed.
    const QWidget* top = window();
    QBackingStore* store = top ? top->backingStore() : nullptr;
    return store && redirected(nullptr) == store->paintDevice();
}

void Volume3DImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), Qt::black);
    if (!isActive())
        return;
    // On screen the last finished frame stands in for a slow one; a picture of the pane
    // must show what the pane is about to show, never black before the first frame.
    if (paintsOnScreen())
        startOwedFrame(m_drawableSize);
    else
        finishFrameForPicture(m_drawableSize);
    const QImage& frame = renderer().frameImage();
    if (frame.isNull())
        return;
    const QSize full = render::ScaledGpuView::drawableSizeFor(devicePixelRatioF(), 1.0, width(), height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, frame.size() != full);
    painter.drawImage(QRectF(rect()), frame);
}

void Volume3DImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateDrawableSize();
}

void Volume3DImageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateDrawableSize();
}

bool Volume3DImageView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::WindowChangeInternal)
        updateDrawableSize();
    return handled;
}

} // namespace quor::view3d
