// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/OrtoCephCanvas.h"

#include "cephview/OrtoCephOverlay.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorImageViewportEvents.h"
#include "ui/QuorToolButton.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::cephview {
namespace {

// Shows one image under a zoom and pan value, keeps the overlay widget exactly over it and floats
// a control bar in the bottom left corner. Gestures, buttons and resets each work out a new
// geometry and hand it to `setGeometryValue`, which stores it, lays out, updates the controls and
// signals the change. Layout and painting both start from `displayedRect()`, so image and overlay
// stay aligned. The overlay, the controls and the event source must exist before any layout or
// control update, which use them unchecked.
constexpr double kControlsInset = 12;

// An empty label gives an icon-only button, as for plus and minus.
ui::QuorToolButton* controlButton(const QString& icon, const QString& label, const QString& help, QWidget* parent)
{
    ui::QuorToolButton::Options options;
    options.icon = icon;
    options.label = label;
    options.height = 30;
    options.iconSize = 13;
    options.minWidth = 46;
    auto* button = new ui::QuorToolButton(options, parent);
    button->setHelp(help);
    return button;
}

} // namespace

// `updateControls()` comes last because it needs both the buttons and `m_events`. The loupe and
// points callbacks look up their handler when the input arrives, so handlers may be set later,
// replaced or left empty.
OrtoCephCanvas::OrtoCephCanvas(QWidget* parent) : QWidget(parent)
{
    // `paintEvent` draws the image only, so around it shows whatever lies behind the canvas.
    setAttribute(Qt::WA_NoSystemBackground);
    m_overlay = new OrtoCephOverlay(this);
    buildControls();
    m_events = new ui::QuorImageViewportEvents(this);
    ui::QuorImageViewportEvents::Callbacks callbacks;
    callbacks.onMagnify = [this](double magnification, QPointF point) { magnify(magnification, point); };
    callbacks.onPan = [this](QSizeF step) { pan(step); };
    callbacks.onLoupeScroll = [this](double step, QPointF) {
        if (m_onLoupeScroll)
            m_onLoupeScroll(step);
    };
    callbacks.onTogglePoints = [this] {
        if (m_onTogglePoints)
            m_onTogglePoints();
    };
    m_events->setCallbacks(std::move(callbacks));
    updateControls();
}

OrtoCephCanvas::~OrtoCephCanvas() = default;

QString OrtoCephCanvas::controlsHelp()
{
    return QStringLiteral("Разведение/сведение двух пальцев — масштаб. Прокрутка двумя пальцами — перемещение "
                          "увеличенного снимка. Alt + прокрутка — размер лупы. Нажатие Ctrl+Alt — скрыть или "
                          "показать точки.");
}

QString OrtoCephCanvas::controlsHint()
{
    return QStringLiteral("Щипок — масштаб · Прокрутка — сдвиг · Alt — лупа · Ctrl+Alt — точки");
}

void OrtoCephCanvas::buildControls()
{
    // The inset belongs to the hover area: the pointer there already switches the input off.
    m_controls = new QWidget(this);
    auto* outer = new QVBoxLayout(m_controls);
    outer->setContentsMargins(int(kControlsInset), int(kControlsInset), int(kControlsInset), int(kControlsInset));
    auto* bar = new ui::QuorGlassBar(11, 10, 100, m_controls);
    outer->addWidget(bar);
    ui::hoverTooltip(bar, controlsHelp(), false);

    auto* content = new QWidget(bar);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    m_fit = controlButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Вписать"),
                          QStringLiteral("Вписать весь снимок в окно и сбросить перемещение"), content);
    m_zoomOut = controlButton(QStringLiteral("minus"), {}, QStringLiteral("Уменьшить снимок"), content);
    m_zoomIn = controlButton(QStringLiteral("plus"), {}, QStringLiteral("Увеличить снимок"), content);
    m_readout = new QLabel(content);
    QFont readoutFont = ui::uiFont(11, QFont::Normal, true);
    m_readout->setFont(readoutFont);
    // A fixed width keeps the buttons on either side from moving as the number of digits changes.
    m_readout->setFixedWidth(44);
    m_readout->setAlignment(Qt::AlignCenter);
    QPalette readoutPalette = m_readout->palette();
    readoutPalette.setColor(QPalette::WindowText, ui::Palette::quorTextSecondary());
    m_readout->setPalette(readoutPalette);
    row->addWidget(m_fit, 0, Qt::AlignVCenter);
    row->addWidget(m_zoomOut, 0, Qt::AlignVCenter);
    row->addWidget(m_readout, 0, Qt::AlignVCenter);
    row->addWidget(m_zoomIn, 0, Qt::AlignVCenter);
    column->addLayout(row);

    auto* hint = new QLabel(controlsHint(), content);
    hint->setFont(ui::uiFont(11));
    hint->setPalette(readoutPalette);
    hint->setWordWrap(true);
    hint->setContentsMargins(6, 0, 6, 4);
    // Must follow the filling of the row: the hint wraps to the width of the buttons, so its text
    // adds height to the bar and does not widen it.
    hint->setFixedWidth(row->sizeHint().width());
    column->addWidget(hint);
    bar->row()->addWidget(content);

    connect(m_fit, &ui::QuorToolButton::clicked, this, &OrtoCephCanvas::resetGeometry);
    connect(m_zoomOut, &ui::QuorToolButton::clicked, this, &OrtoCephCanvas::zoomOut);
    connect(m_zoomIn, &ui::QuorToolButton::clicked, this, &OrtoCephCanvas::zoomIn);
    m_controls->installEventFilter(this);
    m_controls->raise();
}

// Qt sends `m_controls` no Leave when the pointer moves onto a button inside it, so the flag holds
// over the whole bar. The event is only observed and goes on to its target.
bool OrtoCephCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_controls && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_controlsHovered = event->type() == QEvent::Enter;
        m_events->setActive(takesInput());
    }
    return QWidget::eventFilter(watched, event);
}

// A null image is accepted: it stays null and `paintEvent` draws nothing. The layout is redone
// because the displayed rectangle depends on the pixel size.
void OrtoCephCanvas::setImage(QImage image)
{
    m_image = std::move(image);
    // Grey pictures would be converted for every frame; once is enough.
    m_drawn = m_image.format() == QImage::Format_RGB32 || m_image.format() == QImage::Format_ARGB32_Premultiplied
                  ? m_image
                  : m_image.convertToFormat(QImage::Format_RGB32);
    layoutContent();
    update();
}

// The first id is only recorded. For "a", "a", "b" the geometry is reset once, at "b".
void OrtoCephCanvas::setResetID(const QString& resetID)
{
    const bool changed = m_hasResetID && resetID != m_resetID;
    m_resetID = resetID;
    m_hasResetID = true;
    if (changed)
        resetGeometry();
}

void OrtoCephCanvas::setRendererActive(bool active)
{
    m_rendererActive = active;
    m_events->setActive(takesInput());
}

// Both flags feed this one answer, and `m_events` holds a copy of it. Code that changes either
// flag must call `setActive` again, as the setter and the event filter do.
bool OrtoCephCanvas::takesInput() const { return m_rendererActive && !m_controlsHovered; }

// The position and the size are rounded separately: x 10.4 and width 99.6 become 10 and 100.
QRect OrtoCephCanvas::displayedRect() const
{
    const QRectF rect = m_geometry.imageRect(imagePixels(), viewSize());
    // Whole points, so the image and the layers over it share one pixel grid.
    return {int(std::lround(rect.x())), int(std::lround(rect.y())), int(std::lround(rect.width())),
            int(std::lround(rect.height()))};
}

// The anchor is in canvas coordinates, like the pointer position that the gesture passes on.
void OrtoCephCanvas::magnify(double magnification, QPointF anchor)
{
    setGeometryValue(m_geometry.magnified(magnification, anchor, imagePixels(), viewSize()));
}

void OrtoCephCanvas::zoomIn() { setGeometryValue(m_geometry.zoomedIn(imagePixels(), viewSize())); }
void OrtoCephCanvas::zoomOut() { setGeometryValue(m_geometry.zoomedOut(imagePixels(), viewSize())); }
void OrtoCephCanvas::pan(QSizeF delta) { setGeometryValue(m_geometry.panned(delta, imagePixels(), viewSize())); }
// A default geometry is the fitted, unmoved image.
void OrtoCephCanvas::resetGeometry() { setGeometryValue({}); }

// The common way in for zoom, pan and reset. An unchanged value ends here, with no repaint and no
// signal. Otherwise the value is stored first, because the layout and the controls read
// `m_geometry`.
void OrtoCephCanvas::setGeometryValue(const OrtoCephCanvasGeometry& geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    layoutContent();
    updateControls();
    update();
    emit geometryChanged();
}

QString OrtoCephCanvas::zoomReadout() const { return QString::number(m_geometry.percent()) + QLatin1Char('%'); }

void OrtoCephCanvas::updateControls()
{
    // Each button goes grey at its own end of the zoom range.
    m_zoomOut->setEnabled(m_geometry.zoom > OrtoCephCanvasGeometry::minZoom);
    m_zoomIn->setEnabled(m_geometry.zoom < OrtoCephCanvasGeometry::maxZoom);
    m_readout->setText(zoomReadout());
    m_readout->setAccessibleName(QStringLiteral("Масштаб %1 процентов").arg(m_geometry.percent()));
    // At zoom 1 the image is fitted and there is nothing to pan.
    m_events->setCanPan(m_geometry.zoom > 1);
    m_events->setActive(takesInput());
}

void OrtoCephCanvas::layoutContent()
{
    const QRect displayed = displayedRect();
    m_overlay->setGeometry(displayed);
    // The canvas rectangle in the overlay's coordinates, cut to the image. With a canvas 800 wide
    // and the image at x −200, 1200 wide, it runs from 200 to 1000; a fitted image is visible
    // whole.
    const QRectF visible = QRectF(-displayed.x(), -displayed.y(), width(), height())
                               .intersected(QRectF(0, 0, displayed.width(), displayed.height()));
    // The second value is the canvas's top left corner as the overlay sees it, (200, …) in that
    // example.
    m_overlay->setEnvironment(visible, QPointF(-displayed.x(), -displayed.y()));
    const QSize bar = m_controls->sizeHint();
    m_controls->setGeometry(0, height() - bar.height(), bar.width(), bar.height());
    // Keeps the bar above the overlay, which can cover the same corner.
    m_controls->raise();
}

// Stores the geometry directly, so a resize does not emit `geometryChanged`.
void OrtoCephCanvas::resizeEvent(QResizeEvent*)
{
    // The zoom stays; the offset is pulled inside the new limits.
    m_geometry = m_geometry.relimited(imagePixels(), viewSize());
    layoutContent();
    updateControls();
}

void OrtoCephCanvas::paintEvent(QPaintEvent*)
{
    const QRect displayed = displayedRect();
    const QRect target = displayed.intersected(rect());
    // This also protects the divisions below: a target that is not empty means the displayed width
    // and height are above zero.
    if (m_image.isNull() || target.isEmpty())
        return;
    // Only the visible part of the image is scaled: at 8× the rest would cost the frame.
    const double sx = m_image.width() / double(displayed.width());
    const double sy = m_image.height() / double(displayed.height());
    // Maps the visible part back to image pixels. An image 2000 wide shown 1000 wide has a factor
    // of 2; at displayed x −300 the target begins at 0 and the source at 600. `m_drawn` has the
    // pixel size of `m_image`, so the factors hold for it.
    const QRectF source((target.x() - displayed.x()) * sx, (target.y() - displayed.y()) * sy, target.width() * sx,
                        target.height() * sy);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(target), m_drawn, source);
}

} // namespace quor::cephview
