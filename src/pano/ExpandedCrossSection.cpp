// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/ExpandedCrossSection.h"

#include "pano/PanoMainLayout.h"
#include "pano/PanoPainting.h"
#include "pano/PanoView.h"
#include "pano/PanoramaImage.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorToolButton.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

namespace quor::pano {

using planning::MeasurementTool;
using ui::Palette;

namespace {

// The parts are top gap, bar height and bottom gap, 54 in all. The first two repeat the y of 10
// and the height of 38 that layoutBars gives the header, so change them together.
constexpr int headerHeight = 10 + 38 + 6;
// Equals 42: a button 30 high between the footer row's margins of 6.
constexpr int footerHeight = 6 + 30 + 6;

// Ordered from longest to shortest, because layoutBars takes the first text that fits. A longer
// text placed after a shorter one would never be chosen.
const QString hints[] = {
    QStringLiteral("Esc — к срезам  ·  ←/→ или прокрутка — соседний срез  ·  Ctrl+прокрутка или щипок — масштаб  ·  "
                   "Ctrl+перетаскивание — сдвиг  ·  Delete — удалить измерение  ·  Ctrl+Z — вернуть"),
    QStringLiteral("Esc — к срезам  ·  ←/→ — соседний срез  ·  Delete — удалить измерение  ·  Ctrl+Z — вернуть"),
    QStringLiteral("Esc — к срезам  ·  ←/→ — соседний срез"),
};

QLabel* textLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(font);
    // The name() form of a colour is #RRGGBB, so a translucent colour passed in here would be
    // drawn opaque.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
    return label;
}

} // namespace

// The pan is the offset of the image centre from the area centre, in area coordinates. For a
// fitted size of 400×300, zoom 2, pan (10, 0) and an area of 1000×800, the image is 800×600 with
// its top left corner at (110, 100).
QRectF SectionZoom::imageRect(const QSizeF& fitted, const QSizeF& area) const
{
    const QSizeF size = fitted * zoom;
    QRectF rect(QPointF(), size);
    rect.moveCenter(QPointF(area.width() / 2 + pan.x(), area.height() / 2 + pan.y()));
    return rect;
}

// Zooms by the factor 1 + m while the image point under the pointer stays put. The pointer must be
// in area coordinates, without the header offset. Example: area 1000×800, fitted 400×400, zoom 1,
// no pan, pointer (600, 400), m = 1. The pointer is 0.75 across the image, the new left edge is
// 600 − 800 · 0.75 = 0, and the pan becomes (−100, 0).
void SectionZoom::magnify(double m, const QPointF& pointer, const QSizeF& fitted, const QSizeF& area)
{
    const double z = zoom;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes; both sizes are divisors below.
    if (!(fitted.width() * z > 0) || !(fitted.height() * z > 0))
        return;
    const double next = std::clamp((1 + m) * z, 0.2, 20.0);
    // At a zoom limit the clamped value does not change, and returning here leaves the pan
    // untouched.
    if (next == z)
        return;
    const QSizeF oldSize = fitted * z;
    const QSizeF newSize = fitted * next;
    const QPointF oldTopLeft = pan + QPointF(area.width() / 2, area.height() / 2) - QPointF(oldSize.width() / 2, oldSize.height() / 2);
    // The pointer's position as a fraction of the old image. It is not limited to 0..1, so zooming
    // about a pointer outside the image works the same way.
    const QPointF relative((pointer.x() - oldTopLeft.x()) / oldSize.width(), (pointer.y() - oldTopLeft.y()) / oldSize.height());
    const QPointF newTopLeft(pointer.x() - newSize.width() * relative.x(), pointer.y() - newSize.height() * relative.y());
    pan = newTopLeft + QPointF(newSize.width() / 2, newSize.height() / 2) - QPointF(area.width() / 2, area.height() / 2);
    zoom = next;
}

ExpandedCrossSection::ExpandedCrossSection(PanoView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    // The keys handled in keyPressEvent arrive only while this widget has the focus, so it accepts
    // focus by click and by Tab.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* bar = new ui::QuorGlassBar(14, 10, 100, m_header);
    headerRow->addStretch();
    headerRow->addWidget(bar);
    headerRow->addStretch();
    QHBoxLayout* row = bar->row();
    row->setSpacing(6);
    // The wide bar's back button has a label, the compact one only its chevron.
    for (const bool compact : {false, true}) {
        auto* back = new ui::QuorToolButton(
            {QStringLiteral("chevron.left"), std::nullopt, compact ? QString() : QStringLiteral("К срезам"), 30, 14, 46},
            bar);
        back->setHelp(QStringLiteral("Вернуться к ленте срезов (Esc)"));
        connect(back, &ui::QuorControl::clicked, this, [this] { m_view.closeExpandedSection(); });
        row->addWidget(back);
        (compact ? m_backCompact : m_back) = back;
    }
    row->addWidget(new ui::QuorGroupDivider(bar));
    m_ruler = new ui::QuorIconButton(QStringLiteral("ruler"), bar);
    m_ruler->setAccessibleName(QStringLiteral("Линейка"));
    ui::hoverTooltip(m_ruler, QStringLiteral("Линейка: два щелчка по срезу. Delete — удалить последнее, Ctrl+Z — вернуть"));
    connect(m_ruler, &ui::QuorControl::clicked, this, [this] {
        // The button is a toggle: with the ruler already chosen it returns to the pan tool, in
        // which a click on the section places no point.
        m_view.selectSectionTool(m_view.csTool() == MeasurementTool::distance ? MeasurementTool::pan
                                                                             : MeasurementTool::distance);
    });
    row->addWidget(m_ruler);
    m_windowMenu = new ui::QuorMenuButton(QString(), 30, QStringLiteral("Окно и уровень яркости"), ui::ArrowEdge::bottom,
                                          [this](ui::QuorMenuList& list) { fillWindowMenu(list, m_view); },
                                          bar);
    row->addWidget(m_windowMenu);
    auto* exportButton =
        new ui::QuorToolButton({QStringLiteral("square.and.arrow.down"), std::nullopt, QString(), 30, 14, 46}, bar);
    exportButton->setHelp(QStringLiteral("Сохранить PNG: срез с измерениями, каналом и имплантами"));
    connect(exportButton, &ui::QuorControl::clicked, this, [this] {
        // The section is looked up at the moment of the click, not captured, because the button
        // outlives the section shown when it was made.
        if (const PanoCrossSection* shown = section())
            m_view.exportSection(*shown, m_view.sectionNumber(*shown));
    });
    row->addWidget(exportButton);
    row->addWidget(new ui::QuorGroupDivider(bar));
    m_caption = textLabel(ui::uiFont(13, QFont::Medium, true), Palette::quorText(), bar);
    m_caption->setContentsMargins(4, 0, 4, 0);
    row->addWidget(m_caption);
    m_zoomReadout = textLabel(ui::uiFont(12, QFont::Normal, true), QColor(125, 135, 148), bar);
    m_zoomReadout->setContentsMargins(0, 0, 4, 0);
    ui::hoverTooltip(m_zoomReadout, QStringLiteral("Масштаб. 0 или двойной щелчок — сбросить"));
    row->addWidget(m_zoomReadout);

    m_footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(16, 6, 16, 6);
    auto* previous = new ui::QuorToolButton({QStringLiteral("chevron.left"), std::nullopt, QStringLiteral("Назад"), 30, 13, 46}, m_footer);
    previous->setHelp(QStringLiteral("Предыдущий срез (←)"));
    connect(previous, &ui::QuorControl::clicked, this, [this] { m_view.cycleExpandedSection(-1); });
    auto* next = new ui::QuorToolButton({QStringLiteral("chevron.right"), std::nullopt, QStringLiteral("Вперёд"), 30, 13, 46}, m_footer);
    next->setHelp(QStringLiteral("Следующий срез (→)"));
    connect(next, &ui::QuorControl::clicked, this, [this] { m_view.cycleExpandedSection(1); });
    m_hint = textLabel(ui::uiFont(11), QColor(125, 135, 148), m_footer);
    footerRow->addWidget(previous);
    footerRow->addStretch();
    footerRow->addWidget(m_hint);
    footerRow->addStretch();
    footerRow->addWidget(next);
    // Actions here only call the view; the change comes back through this signal, so the bars and
    // the picture also follow changes made elsewhere.
    connect(&view, &PanoView::stateChanged, this, &ExpandedCrossSection::refresh);
    // Has to come last: refresh uses the menu, labels and buttons created above.
    refresh();
}

// Looks the section up afresh on each call and may return null, so callers check it. The pointer
// is used within one handler and never stored.
const PanoCrossSection* ExpandedCrossSection::section() const
{
    return m_view.sectionWithID(m_view.expandedSectionID());
}

// The strip between header and footer, in widget coordinates. A height of 700 leaves 604; a widget
// lower than the two bars gets a height of zero, not a negative one.
QRect ExpandedCrossSection::imageArea() const
{
    return {0, headerHeight, width(), std::max(0, height() - headerHeight - footerHeight)};
}

// The size at zoom 1: the slice's proportions fitted into the image area. Without a section the
// size is empty, which magnify ignores and the click handler rejects.
QSizeF ExpandedCrossSection::fittedSize() const
{
    const PanoCrossSection* shown = section();
    if (!shown)
        return {};
    // The cast keeps the division from being an integer one, and a slice without rows counts as
    // square so that nothing is divided by zero.
    const double aspect = shown->slice.height >= 1 ? static_cast<double>(shown->slice.width) / shown->slice.height : 1.0;
    return fittedRect(aspect, QRectF(QPointF(), QSizeF(imageArea().size()))).size();
}

QRectF ExpandedCrossSection::imageRect() const
{
    // SectionZoom knows only the image area with its origin at zero, so the result is moved down
    // by the header height into widget coordinates. Painting and hit testing both use this
    // rectangle and so agree.
    return m_zoom.imageRect(fittedSize(), QSizeF(imageArea().size())).translated(0, headerHeight);
}

// Brings the bars, texts and picture in line with the view and the local zoom. Since the zoom
// lives in this widget, every handler that changes it must call this itself. Without a section it
// returns early and leaves the old texts in place.
void ExpandedCrossSection::refresh()
{
    const PanoCrossSection* shown = section();
    if (!shown)
        return;
    m_windowMenu->setTitle(windowMenuTitle(m_view.window().width, m_view.window().center));
    m_ruler->setActive(m_view.csTool() == MeasurementTool::distance);
    const int number = m_view.sectionNumber(*shown);
    layoutBars();
    // Below a width of 1000 the bar drops the back button's label, the long caption and the zoom
    // readout.
    const bool compact = width() < 1000;
    m_back->setVisible(!compact);
    m_backCompact->setVisible(compact);
    m_caption->setText(compact ? QString::asprintf("#%d · %.1f мм", number, shown->arcPositionMM)
                               : QString::asprintf("Срез #%d · %.1f мм по дуге", number, shown->arcPositionMM));
    m_zoomReadout->setVisible(!compact);
    m_zoomReadout->setText(QString::asprintf("%.1f×", m_zoom.zoom));
    update();
}

void ExpandedCrossSection::layoutBars()
{
    // Reserves 260 on the left and 210 on the right, so a widget 1000 wide gives the header 530.
    // The width cannot go below zero in a narrow window.
    m_header->setGeometry(260, 10, std::max(0, width() - 260 - 210), 38);
    m_footer->setGeometry(0, height() - footerHeight, width(), footerHeight);
    // The longest hint that fits between the buttons.
    const double room = width() - 2 * (16 + 110);
    const QFontMetricsF metrics(m_hint->font());
    // Stays empty when even the shortest hint is too wide, and the label is then blank. At a width
    // of 1000 the room is 1000 − 2 · 126 = 748.
    QString chosen;
    for (const QString& hint : hints) {
        if (metrics.horizontalAdvance(hint) <= room) {
            chosen = hint;
            break;
        }
    }
    m_hint->setText(chosen);
}

void ExpandedCrossSection::resizeEvent(QResizeEvent*)
{
    // A full refresh and not just a new layout, because the compact form depends on the width as
    // well.
    refresh();
}

void ExpandedCrossSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const PanoCrossSection* shown = section();
    // The black background is already painted, so a missing section or volume leaves a plain black
    // view.
    if (!shown || !m_view.volume())
        return;
    const QRect area = imageArea();
    const QRectF r = imageRect();
    painter.save();
    // A zoomed or panned image can be larger than its area; the clip keeps it and the overlay out
    // of the header and footer strips.
    painter.setClipRect(area);
    if (const auto image = grayImage(shown->slice, *m_view.volume(), m_view.window())) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(r, toQImage(*image));
    }
    SectionOverlay overlay;
    overlay.plane = shown->plane();
    overlay.canals = PanoCrossSectionLayout::drawableCanals(m_view.canals());
    // Half the section's width is the reach to either side of its centre within which an implant
    // is looked for.
    overlay.implants = PanoCrossSectionLayout::implantsInSection(m_view.implants(), overlay.plane, shown->widthMM() / 2);
    overlay.ordinals = m_view.implantOrdinals();
    overlay.measurements = m_view.sectionMeasurements(*shown);
    overlay.inProgress = m_view.inProgressOn(*shown);
    // The overlay gets the same rectangle as the image along with its size in millimetres, so
    // canals, implants and measurements scale and move with the picture.
    paintSectionOverlay(painter, {r, shown->widthMM(), shown->heightMM()}, overlay);
    // The labels are placed in the visible part of the image, which keeps them in view when the
    // image's own edges are outside the area.
    paintSideLabels(painter, r.intersected(QRectF(area)), m_view.lingualOnRight(*shown));
    painter.restore();
}

void ExpandedCrossSection::mousePressEvent(QMouseEvent* event)
{
    // Takes the focus back from a button or another view, so that arrows, Delete and Escape act on
    // this section after a click.
    setFocus();
    m_input.dragStart = event->position();
    m_input.didDrag = false;
    m_input.doubleClicked = false;
}

void ExpandedCrossSection::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click resets the zoom; its release places no point.
    setFocus();
    m_input.dragStart = event->position();
    m_input.didDrag = false;
    m_input.doubleClicked = true;
    m_zoom.reset();
    refresh();
}

// Tells a drag from a click and pans while Ctrl is held. A drag without Ctrl moves nothing, yet it
// still keeps the release from placing a point.
void ExpandedCrossSection::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_input.dragStart)
        return;
    const QPointF delta = event->position() - *m_input.dragStart;
    // Compares squares: 25 stands for 5 points. A move of (3, 3) gives 18 and still counts as a
    // click, while (3, 4) gives 25 and starts the drag. Once started, coming back to the start
    // does not undo it.
    if (!m_input.didDrag && QPointF::dotProduct(delta, delta) < 25)
        return;
    m_input.didDrag = true;
    if (event->modifiers() & Qt::ControlModifier) {
        // The first step of a drag is measured from the press, so the distance covered before the
        // threshold is not lost; later steps are measured from the previous move.
        m_zoom.pan += event->position() - m_lastMove.value_or(*m_input.dragStart);
        refresh();
    }
    // Recorded without Ctrl as well, so pressing Ctrl in the middle of a drag pans from the
    // current position without a jump.
    m_lastMove = event->position();
}

void ExpandedCrossSection::mouseReleaseEvent(QMouseEvent* event)
{
    // Has to be worked out before the reset below, which clears the press it depends on.
    const bool click = m_input.dragStart && !m_input.didDrag && !m_input.doubleClicked;
    m_input.dragStart.reset();
    m_lastMove.reset();
    const PanoCrossSection* shown = section();
    if (!click || !shown || m_view.csTool() == MeasurementTool::pan)
        return;
    const QRectF r = imageRect();
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // The click becomes a fraction of the image, independent of zoom and pan: with the left edge
    // at 100 and a width of 400, x = 300 gives 0.5. Clicks beside the image fall outside 0..1 and
    // are dropped, while the edges themselves count.
    const double fx = (event->position().x() - r.left()) / r.width();
    const double fy = (event->position().y() - r.top()) / r.height();
    if (fx >= 0 && fx <= 1 && fy >= 0 && fy <= 1)
        m_view.tapSection(*shown, fx, fy);
}

void ExpandedCrossSection::wheelEvent(QWheelEvent* event)
{
    // Touchpads and similar devices report pixels; an ordinary wheel reports angles, where 120
    // units are one notch, so delta is then counted in notches.
    const bool precise = !event->pixelDelta().isNull();
    // Qt's wheel delta grows upwards like the other platform's scroll delta.
    const double delta = precise ? event->pixelDelta().y() : event->angleDelta().y() / 120.0;
    if (event->modifiers() & Qt::ControlModifier) {
        // Moves the pointer into image area coordinates, as magnify expects; otherwise the zoom
        // would centre 54 points too low.
        const QPointF pointer = event->position() - QPointF(0, headerHeight);
        // The factor of 20 evens out the two units: one wheel notch gives 1 / 200 · 20 = 0.1, so
        // zoom 1 becomes 1.1, the same as 20 pixels on a precise device.
        m_zoom.magnify(delta / 200.0 * (precise ? 1.0 : 20.0), pointer, fittedSize(), QSizeF(imageArea().size()));
        refresh();
        return;
    }
    // The stepper turns scrolling into whole sections, and a result of zero changes nothing.
    const int steps = m_input.stepper.step(delta, precise);
    if (steps != 0)
        m_view.cycleExpandedSection(steps);
}

bool ExpandedCrossSection::event(QEvent* event)
{
    // A trackpad pinch zooms about the pointer like Ctrl+scroll.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a relative change, which is what magnify takes: 0.05 multiplies
            // the zoom by 1.05.
            m_zoom.magnify(gesture->value(), gesture->position() - QPointF(0, headerHeight), fittedSize(),
                           QSizeF(imageArea().size()));
            refresh();
            return true;
        }
    }
    // Everything else must reach the base class, which hands paint, mouse, wheel and key events to
    // the handlers of this class.
    return QWidget::event(event);
}

void ExpandedCrossSection::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are left out of the mask, so the keypad's 0 and arrows work like
    // the main keys.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        // An ignored key event travels on to the parent widget.
        event->ignore(); // Ctrl+Z and the like go to the window's shortcuts
        return;
    }
    const PanoCrossSection* shown = section();
    switch (event->key()) {
    case Qt::Key_Escape:
        m_view.closeExpandedSection();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Delete without a section does nothing but is still consumed, so it does not reach the
        // parent and delete something there.
        if (shown)
            m_view.undoSectionStep(*shown);
        return;
    case Qt::Key_0:
        m_zoom.reset();
        refresh();
        return;
    case Qt::Key_Left:
        m_view.cycleExpandedSection(-1);
        return;
    case Qt::Key_Right:
        m_view.cycleExpandedSection(1);
        return;
    default:
        // The base class ignores keys it has no use for, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }
}

} // namespace quor::pano
