// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PanoramaPane.h"

#include "workspace/overlays/CanalPanoramaOverlay.h"
#include "workspace/overlays/ImplantPanoramaOverlay.h"
#include "workspace/panes/PanePaintLayer.h"
#include "workspace/panes/PanoramaEventCatcher.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::workspace {

// Places a picture in a pane by fit, zoom and pan, and paints it with canal and implant overlays.
// PanoramaView holds the arithmetic; the pane feeds it the current widget size and the aspect from
// its inputs, and imageRect gives the one rectangle that both the picture and the overlays are
// drawn in. Gestures come from the child catcher through callbacks, change m_view and ask for a
// repaint. New inputs go through setInputs, which repaints only on a visible change or a reset,
// while scaledPicture keeps the scaled image between paints.
QSizeF PanoramaView::fittedSize(double aspect, QSizeF pane)
{
    const double w = pane.width();
    const double h = pane.height();
    // With aspect 2, a 300 x 200 pane has ratio 1.5 and gives 300 x 150; with aspect 1 it gives
    // 200 x 200. An empty 0 x 0 pane makes the ratio NaN and takes the full height branch.
    const double ratio = w / h;
    if (!std::isnan(ratio) && aspect > ratio)
        return {w, w / aspect};
    return {aspect * h, h};
}

QRectF PanoramaView::imageRect(QSizeF fitted, QSizeF pane) const
{
    const QSizeF d = fitted * zoom;
    const QPointF c(pane.width() / 2 + panOffset.width(), pane.height() / 2 + panOffset.height());
    return {c.x() - d.width() / 2, c.y() - d.height() / 2, d.width(), d.height()};
}

void PanoramaView::pan(double dx, double dy)
{
    panOffset.rwidth() += dx;
    panOffset.rheight() += dy;
}

void PanoramaView::magnify(double m, QPointF anchor, QSizeF fitted, QSizeF pane)
{
    const QSizeF d0 = fitted * zoom;
    // Written as negations so that NaN sizes are refused along with zero ones, before the
    // divisions below.
    if (!(d0.width() > 0) || !(d0.height() > 0))
        return;
    const double z1 = std::max(std::min((1 + m) * zoom, maximumZoom), minimumZoom);
    if (z1 == zoom)
        return;
    const QPointF o0(pane.width() / 2 + panOffset.width() - d0.width() / 2,
                     pane.height() / 2 + panOffset.height() - d0.height() / 2);
    // The anchor as a fraction of the image, which must stay the same after zooming. With fitted
    // size and pane both 400 x 200, zoom 1, no pan, anchor (100, 50) and m = 1, n is (0.25, 0.25),
    // the new corner o1 is (-100, -50) and the pan becomes (100, 50).
    const QPointF n((anchor.x() - o0.x()) / d0.width(), (anchor.y() - o0.y()) / d0.height());
    const QSizeF d1 = fitted * z1;
    const QPointF o1(anchor.x() - d1.width() * n.x(), anchor.y() - d1.height() * n.y());
    panOffset = QSizeF(o1.x() + d1.width() / 2 - pane.width() / 2, o1.y() + d1.height() / 2 - pane.height() / 2);
    zoom = z1;
}

PanoramaPane::PanoramaPane(QWidget* parent) : QWidget(parent), m_catcher(new PanoramaEventCatcher(this))
{
    // Qt then does not clear the background first, so paintEvent has to cover the whole pane,
    // which the black-filled scaled picture does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_catcher->setCallbacks({[this](double dx, double dy) { panDrag(dx, dy); },
                             [this](double m, QPointF anchor) { magnifyAt(m, anchor); }, [this] { resetZoom(); },
                             [this](bool pressed) {
                                 if (m_inputs.onFocusPress)
                                     m_inputs.onFocusPress(pressed);
                             }});
}

PanoramaPane::~PanoramaPane() = default;

namespace {

bool samePicture(const std::optional<QImage>& a, const std::optional<QImage>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

/// Whether two inputs draw the same pane (the callbacks and the reset signal aside).
bool drawSame(const PanoramaPane::Inputs& a, const PanoramaPane::Inputs& b)
{
    return samePicture(a.image, b.image) && a.aspect == b.aspect && a.implants == b.implants &&
           a.selectedImplantID == b.selectedImplantID && a.canals == b.canals && a.curve == b.curve &&
           a.slicePixelMM == b.slicePixelMM && a.sliceWidthPx == b.sliceWidthPx && a.sliceHeightPx == b.sliceHeightPx &&
           a.slabThicknessMM == b.slabThicknessMM && a.volumeHeightMM == b.volumeHeightMM && a.forExport == b.forExport;
}

} // namespace

void PanoramaPane::setInputs(Inputs inputs)
{
    // Both comparisons need the old inputs, so they come before m_inputs is replaced. The first
    // inputs never count as a reset.
    const bool reset = m_hasInputs && inputs.resetSignal != m_inputs.resetSignal;
    const bool same = m_hasInputs && drawSame(m_inputs, inputs);
    // Equal pixels in another QImage can carry a different cacheKey, which would make
    // scaledPicture scale again.
    if (same)
        inputs.image = std::move(m_inputs.image); // the same picture keeps its scaled copy
    m_inputs = std::move(inputs);
    m_hasInputs = true;
    if (reset)
        m_view.reset();
    m_catcher->setVisible(!m_inputs.forExport);
    // The workspace hands the pane new inputs on every change of the workspace; only a
    // change of what the pane shows repaints it.
    if (!same || reset)
        update();
}

QRectF PanoramaPane::imageRect() const
{
    const QSizeF pane(size());
    return m_view.imageRect(PanoramaView::fittedSize(m_inputs.aspect, pane), pane);
}

namespace {

bool hasPixelGeometry(const PanoramaPane::Inputs& in)
{
    // The curve test also guards paintEvent, which dereferences the optional once an overlay is to
    // be shown.
    return in.curve && in.slicePixelMM > 0 && in.sliceWidthPx >= 1 && in.sliceHeightPx >= 1;
}

} // namespace

bool PanoramaPane::showsImplantOverlay() const { return !m_inputs.implants.empty() && hasPixelGeometry(m_inputs); }

bool PanoramaPane::showsCanalOverlay() const { return !m_inputs.canals.empty() && hasPixelGeometry(m_inputs); }

void PanoramaPane::panDrag(double dx, double dy)
{
    m_view.pan(dx, dy);
    update();
}

void PanoramaPane::magnifyAt(double m, QPointF anchor)
{
    const QSizeF pane(size());
    // The fitted size and pane must be those imageRect uses, or the point under the anchor would
    // shift.
    m_view.magnify(m, anchor, PanoramaView::fittedSize(m_inputs.aspect, pane), pane);
    update();
}

void PanoramaPane::resetZoom()
{
    m_view.reset();
    update();
}

const QImage& PanoramaPane::scaledPicture()
{
    const QImage* source = m_inputs.image && !m_inputs.image->isNull() ? &*m_inputs.image : nullptr;
    const QRectF target = imageRect();
    const qint64 key = source ? source->cacheKey() : 0;
    // Zoom and pan show up in the target rectangle, so a repaint that changes only the overlays
    // reuses the copy. Key 0 stands for no picture, which leaves the pane black.
    if (m_scaled.size() == size() && m_scaledKey == key && m_scaledRect == target)
        return m_scaled;
    // The picture as the pane shows it, on black: later paints only copy it.
    m_scaled = QImage(size(), QImage::Format_RGB32);
    m_scaled.fill(Qt::black);
    if (source) {
        QPainter painter(&m_scaled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *source);
    }
    m_scaledKey = key;
    m_scaledRect = target;
    return m_scaled;
}

void PanoramaPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), scaledPicture());
    painter.setRenderHint(QPainter::Antialiasing);
    if (showsCanalOverlay())
        CanalPanoramaOverlay{m_inputs.canals,       *m_inputs.curve, m_inputs.slicePixelMM,    m_inputs.sliceWidthPx,
                             m_inputs.sliceHeightPx, imageRect(),     m_inputs.slabThicknessMM}
            .paint(painter);
    if (showsImplantOverlay())
        ImplantPanoramaOverlay{m_inputs.implants,     m_inputs.selectedImplantID, *m_inputs.curve,
                               m_inputs.slicePixelMM, m_inputs.sliceWidthPx,      m_inputs.sliceHeightPx,
                               imageRect(),           m_inputs.slabThicknessMM,   m_inputs.volumeHeightMM}
            .paint(painter);
    paintRoundedCorners(painter, QRectF(rect()), 6); // over everything drawn
}

void PanoramaPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The catcher covers the pane from its origin, so its points serve as pane points without
    // conversion.
    m_catcher->setGeometry(rect());
}

} // namespace quor::workspace
