// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/LayerCrossFade.h"

#include "ui/Motion.h"
#include "view3d/Volume3DImageView.h"

#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QPainter>
#include <QtOpenGLWidgets/QOpenGLWidget>

namespace quor::anatomymode {

namespace {

/// Whether a pane showing GPU frames (a GL widget or a 3-D pane's image view) lies below `widget`.
bool holdsGlWidget(const QWidget& widget)
{
    return widget.findChild<QOpenGLWidget*>() != nullptr || widget.findChild<view3d::Volume3DImageView*>() != nullptr;
}

/// Paints `widget` and its visible children, bottom to top, at `offset`. A branch without
/// GL widgets is painted by Qt in one go; a GL widget (or a 3-D pane's image view) gives its
/// presented frame. A widget's background is painted only when it fills it on screen too:
/// a transparent overlay over a pane (its marks, the pointer catcher) must not paint its
/// palette's colour over the pane's frame.
void paintTree(QPainter& painter, QWidget& widget, QPoint offset)
{
    const QWidget::RenderFlags background =
        widget.autoFillBackground() ? QWidget::DrawWindowBackground : QWidget::RenderFlags();
    if (auto* gl = qobject_cast<QOpenGLWidget*>(&widget)) {
        const QImage frame = LayerCrossFade::presentedFrame(*gl);
        if (!frame.isNull())
            painter.drawImage(QRect(offset, widget.size()), frame);
    } else if (auto* frames = qobject_cast<view3d::Volume3DImageView*>(&widget)) {
        // As a GL pane gives its presented frame: a picture of the pane would wait for the
        // frame under way.
        painter.fillRect(QRect(offset, widget.size()), Qt::black);
        const QImage& frame = frames->presentedFrame();
        if (!frame.isNull())
            painter.drawImage(QRect(offset, widget.size()), frame);
    } else if (!holdsGlWidget(widget)) {
        widget.render(&painter, offset, QRegion(), background | QWidget::DrawChildren);
        return;
    } else {
        widget.render(&painter, offset, QRegion(), background);
    }
    for (QObject* object : widget.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow() && child->isVisible())
            paintTree(painter, *child, offset + child->pos());
    }
}

} // namespace

QImage LayerCrossFade::presentedFrame(QOpenGLWidget& widget)
{
    if (!widget.isValid() || widget.width() <= 0 || widget.height() <= 0)
        return {};
    widget.makeCurrent();
    const QSize size = widget.size() * widget.devicePixelRatioF();
    QImage frame(size, QImage::Format_RGBX8888);
    QOpenGLFunctions* gl = widget.context()->functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, widget.defaultFramebufferObject());
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
    widget.doneCurrent();
    // GL rows run bottom to top.
    frame = std::move(frame).mirrored();
    frame.setDevicePixelRatio(widget.devicePixelRatioF());
    return frame;
}

QImage LayerCrossFade::still(QWidget* layer)
{
    const qreal scale = layer->devicePixelRatioF();
    QImage image(layer->size() * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter painter(&image);
    paintTree(painter, *layer, QPoint(0, 0));
    return image;
}

LayerCrossFade* LayerCrossFade::start(QWidget* outgoing, QWidget* parent)
{
    if (!outgoing || !outgoing->isVisible() || outgoing->size().isEmpty())
        return nullptr;
    auto* fade = new LayerCrossFade(still(outgoing), parent);
    fade->setGeometry(outgoing->geometry());
    fade->show();
    fade->raise();
    return fade;
}

LayerCrossFade::LayerCrossFade(QImage still, QWidget* parent)
    : QWidget(parent), m_still(std::move(still)), m_fade(new ui::Tween(1.0, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(m_fade, &ui::Tween::changed, this, [this] {
        if (m_fade->value() <= 0.0)
            deleteLater();
        else
            update();
    });
    m_fade->animateTo(0.0, ui::Curve::easeInOut(kSeconds));
}

double LayerCrossFade::opacity() const
{
    return m_fade->value();
}

void LayerCrossFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(opacity());
    painter.drawImage(rect(), m_still);
}

} // namespace quor::anatomymode
