// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayImageCanvas.h"

#include "desktop/BackgroundTask.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorStatus.h"
#include "xraymode/XRayCaptionPrompt.h"
#include "xraymode/XRayMarkupPainter.h"
#include "xraymode/XRayRowScroll.h"

#include <QtCore/QLocale>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <cmath>

namespace quor::xraymode {

using ui::Palette;

namespace {

// Asks the window system which keys are down at this moment. Reading the modifiers Qt remembers
// from the last event could leave the loupe open after Alt was let go while another window had the
// keyboard.
bool altHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

// The buttons carry a symbol and no text, so the hover help doubles as the name a screen reader
// speaks. The glass bar or the turns holder passed as parent owns the button.
ui::QuorIconButton* barButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new ui::QuorIconButton(symbol, parent);
    button->setHelp(help);
    button->setAccessibleName(help);
    button->setFixedSize(34, 30);
    return button;
}

// The 1 x 18 pt divider of the zoom bar.
class BarDivider : public QWidget {
public:
    // The line is filled from x = 4 to 5 of a 9 pt wide widget, which leaves 4 pt of air on either
    // side without a spacer in the row.
    explicit BarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(9, 18); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(4, 0, 1, 18), Palette::white(0.07));
    }
};

// One font for both measuring and painting: refreshBar sizes the percent button from it and the
// button's icon painter draws with it. If the two differed, the text could outgrow its button.
QFont percentFont()
{
    return ui::uiFont(11, QFont::Medium, true);
}

// The image's title above a canvas that is compared: one line cut in the middle, the
// whole title as hover help.
class ComparisonCaption : public ui::QuorControl {
public:
    ComparisonCaption(const QString& title, QWidget* parent) : ui::QuorControl(parent), m_title(title)
    {
        setPressScales(false);
        setHelp(title);
        setAccessibleName(title);
    }

protected:
    void paintFace(QPainter& painter) override
    {
        painter.fillRect(rect(), Palette::quorSurfaceRaised());
        painter.setFont(ui::uiFont(12, QFont::Medium));
        painter.setPen(Palette::quorText());
        const QFontMetricsF metrics(painter.font());
        // The elision width must match the drawing rectangle, which loses 8 pt at either end: a
        // 200 pt wide caption cuts its title to 184 pt.
        painter.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(m_title, Qt::ElideMiddle, width() - 16));
    }

private:
    QString m_title;
};

} // namespace

XRayImageCanvas::XRayImageCanvas(XRayImage image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
{
    // Without tracking, Qt sends move events only while a button is down, and the loupe could not
    // follow the pointer on Alt alone.
    setMouseTracking(true);
    // Tells Qt not to clear the background, so paintEvent has to cover the whole widget itself. It
    // does so by filling it with black before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    // The band under the picture: the full zoom bar with the pixel-size readout where
    // it fits, else the compact bar, scrolling sideways in a very narrow pane.
    m_bar = new QWidget(this);
    auto* band = new QHBoxLayout(m_bar);
    band->setContentsMargins(kBandPadding, 8, kBandPadding, 0);
    band->setSpacing(0);
    m_fullRow = new QWidget(m_bar);
    auto* fullRow = new QHBoxLayout(m_fullRow);
    fullRow->setContentsMargins(0, 0, 0, 0);
    fullRow->setSpacing(0);
    // Both bars are built once and kept, and refreshBar switches between them by width. The bar
    // comes back without a parent and passes to m_fullRow when it is added to that row's layout.
    m_fullBar = makeZoomBar(false);
    fullRow->addWidget(m_fullBar, 0, Qt::AlignTop);
    fullRow->addSpacerItem(new QSpacerItem(kReadoutGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_readout = new QLabel(m_fullRow);
    m_readout->setFont(ui::uiFont(12, QFont::Normal, true));
    m_readout->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
    fullRow->addWidget(m_readout, 0, Qt::AlignTop);
    band->addWidget(m_fullRow, 1);
    auto* compactRow = new QWidget;
    auto* compactLayout = new QHBoxLayout(compactRow);
    compactLayout->setContentsMargins(0, 0, 0, 0);
    compactLayout->addWidget(makeZoomBar(true));
    m_compactScroll = new XRayRowScroll(compactRow, m_bar);
    band->addWidget(m_compactScroll, 1, Qt::AlignTop);
    m_caption = new ComparisonCaption(QString::fromStdString(m_image.title), this);
    m_caption->hide();
    m_warning = new ui::QuorStatusRow(ui::QuorStatus::warn,
                                      QStringLiteral("Не удалось обработать снимок. Показан исходный вид."), this);
    // The warning lies over the picture, so mouse events pass through it and a drag or click there
    // still reaches the canvas.
    m_warning->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_warning->hide();
    render();
    // refreshBar uses m_percent, m_zoomMenu and m_readout without a null check, so it can run only
    // after both makeZoomBar calls and the readout exist.
    refreshBar();
}

// Builds one of the two zoom bars and, besides returning it, fills members: the full bar sets
// m_percent, the compact one m_zoomMenu, and both add to m_turnRows. Call it once for each form,
// since a second call for the same form would redirect the pointer and leave the earlier button
// without updates.
ui::QuorGlassBar* XRayImageCanvas::makeZoomBar(bool compact)
{
    auto* glass = new ui::QuorGlassBar(11, compact ? 6 : 10, 100);
    glass->row()->setSpacing(2);
    auto* zoomOut = barButton(QStringLiteral("minus"), QStringLiteral("Уменьшить снимок"), glass);
    auto* zoomIn = barButton(QStringLiteral("plus"), QStringLiteral("Увеличить снимок"), glass);
    // The factors are reciprocal, so one step in and one step out cancel: 1.3 × (1 / 1.3) = 1,
    // unless a zoom limit cuts one of them short.
    connect(zoomOut, &ui::QuorIconButton::clicked, this, [this] { zoomBy(1 / 1.3); });
    connect(zoomIn, &ui::QuorIconButton::clicked, this, [this] { zoomBy(1.3); });
    glass->row()->addWidget(zoomOut);
    if (compact) {
        glass->row()->addWidget(zoomIn);
        m_zoomMenu = new ui::QuorMenuButton(
            QStringLiteral("100 %"), 30, QStringLiteral("Масштаб снимка"), ui::ArrowEdge::top,
            [this](ui::QuorMenuList& menu) {
                ui::QuorMenuItem::Options fitItem;
                fitItem.title = QStringLiteral("Вписать снимок");
                fitItem.icon = QStringLiteral("arrow.up.left.and.arrow.down.right");
                menu.addItem(fitItem, [this] { fit(); });
                ui::QuorMenuItem::Options actualItem;
                actualItem.title = QStringLiteral("Реальный размер (1:1)");
                actualItem.icon = QStringLiteral("1.magnifyingglass");
                menu.addItem(actualItem, [this] { actualSize(); });
            },
            glass);
        glass->row()->addWidget(m_zoomMenu);
    } else {
        auto* fitButton =
            barButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("Вписать снимок"), glass);
        connect(fitButton, &ui::QuorIconButton::clicked, this, &XRayImageCanvas::fit);
        glass->row()->addWidget(fitButton);
        glass->row()->addWidget(zoomIn);
        m_percent = new ui::QuorIconButton(QString(), glass);
        m_percent->setHelp(QStringLiteral("Показать снимок в масштабе 1:1"));
        // The painter reads m_percentText when it paints, not when it is set up. That is why
        // refreshBar has to call update() on the button after changing the text.
        m_percent->setIconPainter([this](QPainter& painter, const QRectF& box, const QColor& colour) {
            painter.setFont(percentFont());
            painter.setPen(colour);
            painter.drawText(box, Qt::AlignCenter, m_percentText);
        });
        connect(m_percent, &ui::QuorIconButton::clicked, this, &XRayImageCanvas::actualSize);
        glass->row()->addWidget(m_percent);
    }
    glass->row()->addWidget(new BarDivider(glass));
    auto* turns = new QWidget(glass);
    auto* turnsRow = new QHBoxLayout(turns);
    turnsRow->setContentsMargins(0, 0, 0, 0);
    turnsRow->setSpacing(2);
    auto* left = barButton(QStringLiteral("rotate.left"), QStringLiteral("Повернуть влево на 90°"), turns);
    auto* right = barButton(QStringLiteral("rotate.right"), QStringLiteral("Повернуть вправо на 90°"), turns);
    connect(left, &ui::QuorIconButton::clicked, this, [this] {
        // The canvas does not turn the picture itself. It hands the request to the rotate
        // callback, if one is set, and a turn shows up here once new adjustments come in through
        // setInputs.
        if (rotate && !m_inputs.rotationDisabled)
            rotate(false);
    });
    connect(right, &ui::QuorIconButton::clicked, this, [this] {
        if (rotate && !m_inputs.rotationDisabled)
            rotate(true);
    });
    turnsRow->addWidget(left);
    turnsRow->addWidget(right);
    glass->row()->addWidget(turns);
    // Remembered so that refreshBar can enable or disable the turn buttons of both bars together,
    // including the bar that is hidden at the time.
    m_turnRows.push_back(turns);
    return glass;
}

bool XRayImageCanvas::compactBarShown() const
{
    // Asks whether the compact bar would show if the canvas did, so the answer also holds before
    // the canvas itself is on screen.
    return m_compactScroll->isVisibleTo(this);
}

void XRayImageCanvas::setInputs(Inputs inputs)
{
    // Compared before the move below overwrites the old inputs. Changes to the marks, the tool or
    // the comparison need a repaint but no new rendering.
    const bool rerender =
        inputs.adjustments != m_inputs.adjustments || inputs.originalView != m_inputs.originalView;
    // Draft points belong to the tool that collected them: a freehand trail must not be read as
    // the ends of another shape.
    if (inputs.tool != m_inputs.tool)
        m_draftPoints.clear();
    m_inputs = std::move(inputs);
    if (rerender)
        render();
    refreshBar();
    // Called directly because switching the comparison moves the picture area without a change of
    // widget size, so Qt would send no resize. It shows or hides the caption and clamps the offset
    // again. The handler ignores its event argument, so null is fine.
    resizeEvent(nullptr);
    update();
}

// Picks the picture to paint and measure. The last finished rendering wins, even while a newer one
// is under way, so a slider drag does not flash back to the unprocessed film. Before the first
// rendering and after a failed one it falls back to the source picture.
const QImage& XRayImageCanvas::shownPicture() const
{
    if (!m_rendered.isNull())
        return m_rendered;
    if (m_inputs.originalView && m_image.originalPreview)
        return *m_image.originalPreview;
    return m_image.preview;
}

void XRayImageCanvas::render()
{
    // The new number makes a rendering already under way out of date. Its completion compares
    // numbers and starts over with the latest inputs.
    ++m_renderGeneration;
    m_renderPending = true;
    // One rendering at a time: a slider drag asks for many, and a large picture takes
    // a while, so requests made meanwhile are folded into one run of the latest.
    if (!m_renderRunning)
        startRendering();
}

void XRayImageCanvas::startRendering()
{
    // The generation, the picture and the adjustments are all captured by value, so setInputs can
    // change the members while the worker runs. Copying the QImage shares its pixels and is cheap.
    const std::uint64_t generation = m_renderGeneration;
    const QImage& source = m_inputs.originalView && m_image.originalPreview ? *m_image.originalPreview : m_image.preview;
    m_renderRunning = true;
    ++m_renderRuns;
    desktop::runInBackground(
        "x-ray rendering", this, [source, adjustments = m_inputs.adjustments] { return renderAdjusted(source, adjustments); },
        [this, generation,
         adjustments = m_inputs.adjustments](desktop::BackgroundResult<std::expected<QImage, xray::XRayImageFailure>> run) {
            // A rendering that threw (out of memory on a large film) is one that failed:
            // the warning says so over the unprocessed picture.
            std::expected<QImage, xray::XRayImageFailure> result = std::unexpected(xray::XRayImageFailure::rendering);
            if (run)
                result = std::move(*run);
            m_renderRunning = false;
            // An outdated result is dropped and one new run takes the latest inputs. If run 1 is
            // busy while requests 2, 3 and 4 arrive, its end finds 1 ≠ 4 and starts a single run
            // for 4: four requests, two runs. m_renderPending stays true throughout, so
            // renderSettled does not report too early.
            if (generation != m_renderGeneration) {
                startRendering();
                return;
            }
            m_renderPending = false;
            if (result) {
                m_rendered = std::move(*result);
                // Set together with the picture, because painting the marks and mapping the
                // pointer go by the adjustments of the picture on screen, not by those last asked
                // for. After a failure both go back to empty, to match the unprocessed picture.
                m_renderedAdjustments = adjustments;
                m_renderingFailure = false;
            } else {
                m_rendered = QImage();
                m_renderedAdjustments = {};
                m_renderingFailure = true;
            }
            // The draft points were mapped through the previous adjustments and would land
            // elsewhere on the new picture, for instance after a turn.
            m_draftPoints.clear();
            m_warning->setVisible(m_renderingFailure);
            placeWarning();
            refreshBar();
            update();
            emit rendered();
        });
}

// The part of the widget left for the picture, between the caption and the zoom bar. A canvas 400
// high gives 348 normally and 319 from y = 29 when comparing. The floor of 1 keeps the height
// positive in a canvas too low for its bars.
QRectF XRayImageCanvas::pictureArea() const
{
    const double top = m_inputs.comparing ? kCaptionHeight : 0;
    return {0, top, static_cast<double>(width()), std::max(height() - top - kZoomBarHeight, 1.0)};
}

XRayCanvasGeometry XRayImageCanvas::geometryNow() const
{
    XRayCanvasGeometry geometry;
    geometry.viewport = pictureArea().size();
    geometry.picture = QSizeF(shownPicture().size());
    geometry.displayScale = devicePixelRatioF();
    return geometry;
}

// Relative to the top left of pictureArea, not to the widget. The mouse handlers subtract that
// corner from the pointer before they compare with it, and paintEvent translates by it. A pan
// still in progress is included through m_drag.
QRectF XRayImageCanvas::imageRect() const
{
    return geometryNow().imageRect(m_navigation, m_drag);
}

void XRayImageCanvas::fit()
{
    m_navigation = {};
    refreshBar();
    update();
}

void XRayImageCanvas::actualSize()
{
    m_navigation = {};
    // Zoom counts points per picture pixel, so one picture pixel per screen pixel is the
    // reciprocal of the display scale: 0.5 on a screen with scale 2, which refreshBar turns back
    // into 0.5 × 2 = 100 %.
    m_navigation.zoom = 1 / devicePixelRatioF();
    refreshBar();
    update();
}

// The bar has no pointer position to zoom about, so the middle of the picture area is the fixed
// point.
void XRayImageCanvas::zoomBy(double factor)
{
    const XRayCanvasGeometry geometry = geometryNow();
    const QPointF centre(geometry.viewport.width() / 2, geometry.viewport.height() / 2);
    m_navigation = geometry.zoomAbout(m_navigation, geometry.effectiveZoom(m_navigation) * factor, centre);
    refreshBar();
    update();
}

// Brings the percentage, the turn buttons, the pixel size and the choice of bar up to date. It has
// to follow a change of zoom, picture, inputs or width, as these texts are not computed on
// painting.
void XRayImageCanvas::refreshBar()
{
    const XRayCanvasGeometry geometry = geometryNow();
    const double shownZoom = geometry.effectiveZoom(m_navigation) * geometry.displayScale;
    m_percentText = QLocale().toString(std::lround(shownZoom * 100)) + QStringLiteral(" %");
    m_percent->setFixedWidth(static_cast<int>(std::ceil(QFontMetricsF(percentFont()).horizontalAdvance(m_percentText))) + 20);
    m_percent->setAccessibleName(QStringLiteral("Масштаб ") + m_percentText +
                                 QStringLiteral(". Показать снимок в масштабе один к одному"));
    // The button lights up within half a percent of 1:1, so rounding in the zoom arithmetic does
    // not switch it off while the text reads 100 %.
    m_percent->setActive(std::abs(shownZoom - 1) < 0.005);
    m_percent->update();
    m_zoomMenu->setTitle(m_percentText);
    m_zoomMenu->setAccessibleName(QStringLiteral("Масштаб ") + m_percentText);
    for (QWidget* turns : m_turnRows)
        turns->setEnabled(!m_inputs.rotationDisabled);
    m_readout->setVisible(!m_inputs.comparing);
    const QSize size = shownPicture().size();
    m_readout->setText(QStringLiteral("%1 × %2 px").arg(size.width()).arg(size.height()));
    // The full bar with its readout where it fits the band, else the compact bar.
    const int fullWidth = m_fullBar->sizeHint().width() +
                          (m_inputs.comparing ? 0 : kReadoutGap + m_readout->sizeHint().width());
    // Comparing hides the readout, so its width and the gap no longer count and the full bar
    // survives in a narrower pane. In a 400 pt canvas the content may take 400 - 2 × 14 = 372 pt.
    const bool full = fullWidth <= width() - 2 * kBandPadding;
    m_fullRow->setVisible(full);
    m_compactScroll->setVisible(!full);
}

void XRayImageCanvas::placeWarning()
{
    // Over the whole canvas at the top-leading corner, 14 pt in.
    const int width = std::min(m_warning->sizeHint().width(), std::max(this->width() - 28, 0));
    // heightForWidth gives a value that is not positive when the row's height does not depend on
    // its width; the size hint then supplies the height.
    m_warning->setGeometry(14, 14, width, m_warning->heightForWidth(width) > 0 ? m_warning->heightForWidth(width)
                                                                                : m_warning->sizeHint().height());
    m_warning->raise();
}

void XRayImageCanvas::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(0, height() - kZoomBarHeight, width(), kZoomBarHeight);
    m_caption->setGeometry(0, 0, width(), kCaptionHeight);
    m_caption->setVisible(m_inputs.comparing);
    placeWarning();
    // A resize keeps the offset inside its limits.
    const XRayCanvasGeometry geometry = geometryNow();
    const QPointF offset =
        geometry.clampedOffset({m_navigation.offset.x, m_navigation.offset.y}, geometry.effectiveZoom(m_navigation));
    m_navigation.offset = {offset.x(), offset.y()};
    refreshBar();
}

void XRayImageCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRectF area = pictureArea();
    painter.save();
    painter.translate(area.topLeft());
    // A zoomed picture is larger than its area; the clip keeps it, the marks and the loupe off the
    // caption and the zoom bar.
    painter.setClipRect(QRectF(QPointF(), area.size()));
    const QRectF target = imageRect();
    // Above 200 % on the screen single pixels show as sharp squares; up to it the picture is smoothed.
    const XRayCanvasGeometry geometry = geometryNow();
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          geometry.effectiveZoom(m_navigation) * geometry.displayScale <= 2.0);
    const QImage& picture = shownPicture();
    const bool unrendered = m_rendered.isNull();
    if (unrendered && !m_renderingFailure) {
        // Until the rendering arrives the turn at least is shown.
        painter.save();
        painter.translate(target.center());
        // The second argument combines the turn with the translation just made. Without it the
        // turn would replace that translation and the picture would leave its place.
        painter.setTransform(orientationTransform(exifOrientation(m_inputs.adjustments)), true);
        const bool swapped = (std::abs(m_inputs.adjustments.quarterTurns) % 2) == 1;
        const QSizeF size = swapped ? target.size().transposed() : target.size();
        painter.drawImage(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), picture);
        painter.restore();
    } else {
        painter.drawImage(target, picture);
    }
    const xray::XRayAdjustments& shownAdjustments = m_renderedAdjustments;
    const std::optional<xray::XRayMark> draft = draftShape(m_inputs.tool, m_draftPoints);
    XRayMarkupPainter::draw(painter, XRayMarkStyle::make(Palette::highContrast(), Palette::highContrast()),
                            shownAdjustments, m_image.calibratedPixelSize, draft, m_inputs.markup.marks, target,
                            m_image.preview.width(), m_image.preview.height(), m_inputs.markup.calibratedPixelSize);
    if (m_loupe && target.contains(*m_loupe)) {
        // The loupe shrinks to stay 8 pt smaller than the area in both directions and never drops
        // below 1, so the circle stays valid in a tiny pane.
        const double diameter = std::max(std::min({m_loupeDiameter, area.width() - 8, area.height() - 8}), 1.0);
        // Up and to the right of the pointer, so the circle does not cover the spot being
        // examined: at 160 pt the centre is 96 pt away on each axis, about 136 pt in all, against
        // a radius of 80.
        const QPointF centre = *m_loupe + QPointF(diameter * 0.6, -diameter * 0.6);
        const QRectF circle(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
        painter.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip);
        painter.fillRect(circle, Qt::black);
        // Places a 2.5 times larger picture so that the point under the pointer falls on the
        // circle's centre. With the pointer 40 pt right of the picture's edge, the enlarged edge
        // lies 100 pt left of the centre, and 40 × 2.5 = 100 leads back to it.
        const QRectF magnified(circle.left() + diameter / 2 + (target.left() - m_loupe->x()) * 2.5,
                               circle.top() + diameter / 2 + (target.top() - m_loupe->y()) * 2.5,
                               target.width() * 2.5, target.height() * 2.5);
        painter.drawImage(magnified, picture);
        // The cross is drawn twice, a wide black one under a thin light one, so it stands out on
        // both bright and dark parts of a film.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(centre - QPointF(8, 0), centre + QPointF(8, 0));
        painter.drawLine(centre - QPointF(0, 8), centre + QPointF(0, 8));
        painter.setPen(QPen(Palette::quorText(), 1));
        painter.drawLine(centre - QPointF(8, 0), centre + QPointF(8, 0));
        painter.drawLine(centre - QPointF(0, 8), centre + QPointF(0, 8));
        painter.restore();
        painter.setPen(QPen(Palette::white(0.4), 1));
        painter.drawEllipse(circle);
    }
    painter.restore();
}

void XRayImageCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position() - pictureArea().topLeft();
    // A set m_pressAt means that a left press is under way; moves and the release do nothing with
    // a tool unless it is set.
    m_pressAt = at;
    m_dragging = false;
    m_draftPoints.clear();
}

void XRayImageCanvas::dragTo(QPointF at)
{
    if (!m_pressAt)
        return;
    if (m_inputs.tool == xray::XRayTool::pan) {
        // The whole way since the press, not the step since the last move. m_navigation stays
        // untouched until the release, and imageRect adds this value for the preview.
        m_drag = at - *m_pressAt;
        update();
        return;
    }
    // A drag that starts outside the picture draws nothing, even if it later crosses the picture.
    if (m_inputs.tool == xray::XRayTool::text || !imageRect().contains(*m_pressAt))
        return;
    const QRectF rect = imageRect();
    const core::Vec2 start = imagePoint(*m_pressAt, rect, m_renderedAdjustments);
    const core::Vec2 current = imagePoint(at, rect, m_renderedAdjustments);
    // Freehand collects the trail and skips a point equal to the one before it; the other shapes
    // keep just the start and the current point, replaced on each move.
    if (m_inputs.tool == xray::XRayTool::freehand) {
        if (m_draftPoints.empty())
            m_draftPoints.push_back(start);
        if (!(m_draftPoints.back() == current))
            m_draftPoints.push_back(current);
    } else {
        m_draftPoints = {start, current};
    }
    update();
}

void XRayImageCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position() - pictureArea().topLeft();
    m_loupe = altHeld() ? std::optional(at) : std::nullopt;
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        // Below 5 pt of travel the press still counts as a click, so a slightly shaky hand can
        // place a caption. Once passed, the drag stays a drag even if the pointer returns.
        if (!m_dragging && QLineF(*m_pressAt, at).length() >= 5)
            m_dragging = true;
        if (m_dragging)
            dragTo(at);
    }
    update();
}

void XRayImageCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    const QPointF at = event->position() - pictureArea().topLeft();
    if (m_dragging) {
        // Takes in the release position too, which may differ from the last move.
        dragTo(at);
        if (m_inputs.tool == xray::XRayTool::pan) {
            const XRayCanvasGeometry geometry = geometryNow();
            const double zoom = geometry.effectiveZoom(m_navigation);
            m_navigation.pan({m_drag.x(), m_drag.y()}, {geometry.picture.width() * zoom, geometry.picture.height() * zoom},
                             {geometry.viewport.width(), geometry.viewport.height()});
            // The drag is now part of m_navigation. Left in place, imageRect would add it a second
            // time and the picture would jump.
            m_drag = {};
        } else if (const auto mark = draftShape(m_inputs.tool, m_draftPoints); mark && addMark) {
            addMark(*mark);
        }
    } else if (m_inputs.tool == xray::XRayTool::text && imageRect().contains(at)) {
        // Fixed before the prompt opens: exec runs its own event loop, in which a finished
        // rendering or a resize could change how the pointer maps to the picture.
        const core::Vec2 anchor = imagePoint(at, imageRect(), m_renderedAdjustments);
        XRayCaptionPrompt prompt(this);
        connect(&prompt, &XRayCaptionPrompt::added, this, [this, anchor](const QString& typed) {
            if (const auto text = captionText(typed); text && addMark)
                addMark(xray::XRayMark{xray::XRayCaption{anchor, *text}});
        });
        prompt.exec();
    }
    m_draftPoints.clear();
    m_pressAt.reset();
    m_dragging = false;
    update();
}

// Qt sends this in place of the second press, and the base handler is not called, so m_pressAt
// stays empty and the release that follows does nothing. A set zoom goes back to fit; a fitted
// picture goes to 1:1.
void XRayImageCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_inputs.tool != xray::XRayTool::pan || event->button() != Qt::LeftButton)
        return;
    if (m_navigation.zoom)
        fit();
    else
        actualSize();
}

void XRayImageCanvas::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position() - pictureArea().topLeft();
    const double dy = event->angleDelta().y();
    if (event->modifiers().testFlag(Qt::AltModifier)) {
        // X11 turns Alt + wheel into a sideways scroll: the loupe takes its step from
        // whichever axis moved, or it never changed size there.
        const double step = dy != 0 ? dy : event->angleDelta().x();
        m_loupe = at;
        // A usual wheel notch reports 120, so it changes the diameter by 0.8 × 120 / 8 = 12 pt,
        // from 160 to 172, within 80 to 360.
        m_loupeDiameter = std::min(std::max(m_loupeDiameter + 0.8 * step / 8, 80.0), 360.0);
        update();
        return;
    }
    if (!event->pixelDelta().isNull() && !event->modifiers().testFlag(Qt::ControlModifier)) {
        // A trackpad's two-finger scroll moves a zoomed picture.
        const XRayCanvasGeometry geometry = geometryNow();
        const double zoom = geometry.effectiveZoom(m_navigation);
        m_navigation.pan({event->pixelDelta().x() * 1.0, event->pixelDelta().y() * 1.0},
                         {geometry.picture.width() * zoom, geometry.picture.height() * zoom},
                         {geometry.viewport.width(), geometry.viewport.height()});
        update();
        return;
    }
    const XRayCanvasGeometry geometry = geometryNow();
    // The exponent makes steps add up evenly: a notch of 120 zooms by about 1.2 and one of -120
    // undoes it. The point under the pointer stays in place. Ctrl with a trackpad scroll ends up
    // here as well.
    m_navigation = geometry.zoomAbout(m_navigation, geometry.effectiveZoom(m_navigation) * std::pow(1.0015, dy), at);
    refreshBar();
    update();
}

bool XRayImageCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        const QPointF at = gesture->position() - pictureArea().topLeft();
        const XRayCanvasGeometry geometry = geometryNow();
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change, so 0.05 means 5 % larger. The floor of 0.1
            // keeps a strong pinch from making the zoom zero or negative.
            m_navigation = geometry.zoomAbout(
                m_navigation, std::max(1 + gesture->value(), 0.1) * geometry.effectiveZoom(m_navigation), at);
        } else if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            if (m_navigation.zoom)
                m_navigation = {};
            else
                m_navigation = geometry.zoomAbout(m_navigation, std::max(2 * geometry.fitZoom(), 1 / geometry.displayScale), at);
        }
        refreshBar();
        update();
        return true;
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // Letting go of Alt closes the loupe without waiting for a mouse move. The event still
        // goes on to QWidget, so ordinary key handling is kept.
        if (!altHeld())
            m_loupe.reset();
        update();
    }
    return QWidget::event(event);
}

void XRayImageCanvas::leaveEvent(QEvent*)
{
    // No more moves arrive once the pointer is outside, so the loupe would otherwise stay at its
    // last place.
    m_loupe.reset();
    update();
}

void XRayImageCanvas::contextMenuEvent(QContextMenuEvent* event)
{
    if (showMenu)
        showMenu(event->globalPos());
}

} // namespace quor::xraymode
