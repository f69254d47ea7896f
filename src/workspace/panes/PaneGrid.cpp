// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/PaneGrid.h"

#include "platform/MemoryTier.h"
#include "ui/Accessibility.h"
#include "ui/Palette.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PanePaintLayer.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>

namespace quor::workspace {
namespace {

// Lays out three slice panes and a supplied fourth widget, and swaps them for one enlarged pane
// while a plane is focused. `refresh` pulls the state from the source's callbacks, decides which
// panes exist and show, hands them fresh inputs and ends in `layoutCells`, the one place that sets
// geometry. The reveal animation feeds the same layout through a progress value per cell. The
// order here must match the enum's values, since `gridPane` indexes the panes by the cast plane
// while `refreshGridPanes` pairs them by position.
constexpr std::array<DentalPlane, 3> kPlanes{DentalPlane::axial, DentalPlane::sagittal, DentalPlane::coronal};

} // namespace

bool PaneGrid::memoryTierAboveLow() { return platform::MemoryTier::current() != platform::MemoryTier::low; }

PaneGrid::PaneGrid(Source source, bool memoryAboveLow, QWidget* fourthPane, QWidget* fourthSwitch, QWidget* parent)
    : QWidget(parent), m_source(std::move(source)), m_memoryAboveLow(memoryAboveLow), m_gridLayer(new QWidget(this)),
      m_fourth(fourthPane), m_switch(fourthSwitch)
{
    // Qt skips erasing the background with this set, so `paintEvent` has to cover the whole
    // rectangle itself, which its black fill does first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fourth->setParent(m_gridLayer);
    if (m_switch)
        m_switch->setParent(m_gridLayer);
    for (std::size_t i = 0; i < m_veils.size(); ++i) {
        m_veils[i] = new PanePaintLayer(
            [this, i](QPainter& p) {
                // The veil fades as its cell is revealed: progress 0.25 paints black at 0.75
                // opacity, progress 1 paints nothing visible.
                p.fillRect(p.viewport(), ui::Palette::withOpacity(Qt::black, 1.0 - m_revealProgress[i]));
            },
            m_gridLayer);
        m_veils[i]->hide();
    }
    ensureGridPanes();
    refresh();
}

PaneGrid::~PaneGrid() = default;

QWidget* PaneGrid::cell(int index) const
{
    return index < 3 ? static_cast<QWidget*>(m_panes[static_cast<std::size_t>(index)]) : m_fourth;
}

// Creates just the panes that are missing, so it can run on every refresh. New children stack
// above older siblings, hence the switch is raised again and the veils after it, to cover the
// switch too.
void PaneGrid::ensureGridPanes()
{
    for (OrthoPane*& pane : m_panes)
        if (!pane) {
            pane = new OrthoPane(m_gridLayer);
            pane->show();
        }
    m_fourth->show();
    if (m_switch)
        m_switch->raise();
    for (PanePaintLayer* veil : m_veils)
        veil->raise();
}

// Frees the three slice panes but merely hides the fourth widget, which was supplied from outside
// and could not be rebuilt here. The nulled pointers tell `ensureGridPanes` what to recreate and
// make `cell` return null meanwhile.
void PaneGrid::dropGridPanes()
{
    for (OrthoPane*& pane : m_panes) {
        delete pane;
        pane = nullptr;
    }
    m_fourth->hide();
}

OrthoPane* PaneGrid::gridPane(DentalPlane plane) const { return m_panes[static_cast<std::size_t>(plane)]; }

// Null also while an enlarged pane exists but is kept hidden behind the grid.
OrthoPane* PaneGrid::enlargedPane() const { return m_enlarged && m_enlarged->isVisibleTo(this) ? m_enlarged : nullptr; }

bool PaneGrid::gridVisible() const { return m_gridLayer->isVisibleTo(this); }

void PaneGrid::refresh()
{
    const std::optional<DentalPlane> focused = m_source.focusedPlane ? m_source.focusedPlane() : std::nullopt;
    const bool replaces = PaneGridLayout::focusReplacesGrid(m_memoryAboveLow);
    // In this mode the grid's panes and the enlarged pane never coexist: one side is deleted
    // before the other is created. Otherwise both are kept and focus only switches which is
    // visible.
    if (replaces) {
        if (focused) {
            dropGridPanes();
            if (!m_enlarged)
                m_enlarged = new OrthoPane(this);
            m_gridLayer->hide();
            m_enlarged->setInputs(m_source.paneInputs(*focused, false, true));
            m_enlarged->show();
        } else {
            delete m_enlarged;
            m_enlarged = nullptr;
            ensureGridPanes();
            m_gridLayer->show();
        }
    } else if (focused) {
        if (!m_enlarged)
            m_enlarged = new OrthoPane(this);
        m_enlarged->setInputs(enlargedInputs(true));
        m_enlarged->show();
        m_gridLayer->hide();
    } else {
        // The hidden enlarged pane takes its inputs after the grid's: it draws nothing, and
        // the grid's new slices are started first.
        if (!m_enlarged)
            m_enlarged = new OrthoPane(this);
        m_enlarged->hide();
        m_gridLayer->show();
        refreshGridPanes(false);
        m_enlarged->setInputs(enlargedInputs(false));
        layoutCells();
        // The grid already has its inputs here; falling through would build and hand over a second
        // set.
        return;
    }
    // `isVisibleTo` ignores whether this widget itself is on screen yet, so the refresh made from
    // the constructor still fills the panes.
    if (m_gridLayer->isVisibleTo(this))
        refreshGridPanes(focused.has_value());
    layoutCells();
}

// Asks for the host plane rather than the focused one, with axial as the fallback when the source
// names none.
OrthoPaneInputs PaneGrid::enlargedInputs(bool live) const
{
    const DentalPlane host = m_source.focusHostPlane ? m_source.focusHostPlane() : DentalPlane::axial;
    return m_source.paneInputs(host, true, live);
}

void PaneGrid::refreshGridPanes(bool focused)
{
    std::array<std::optional<OrthoPaneInputs>, kPlanes.size()> inputs;
    for (std::size_t i = 0; i < kPlanes.size(); ++i)
        if (m_panes[i])
            inputs[i] = m_source.paneInputs(kPlanes[i], false, !focused);
    // The new slices are started on the pool before any pane takes its inputs. The panes
    // that keep their slice then take theirs first: the window repaints the panes it was
    // asked to in that order, so their moved lines are painted while the new slices are
    // drawn, and the last new slice is followed only by its own pane's paint.
    for (std::size_t i = 0; i < kPlanes.size(); ++i)
        if (inputs[i])
            m_panes[i]->startSliceAhead(*inputs[i]);
    std::array<bool, kPlanes.size()> keeps{};
    // Decided for all panes before the first `setInputs`, because the loop below moves the inputs
    // out. With keeps {false, true, false} the panes are served in the order 1, 0, 2, each exactly
    // once.
    for (std::size_t i = 0; i < kPlanes.size(); ++i)
        keeps[i] = inputs[i] && m_panes[i]->keepsStillWith(*inputs[i]);
    for (const bool keeping : {true, false})
        for (std::size_t i = 0; i < kPlanes.size(); ++i)
            if (inputs[i] && keeps[i] == keeping)
                m_panes[i]->setInputs(std::move(*inputs[i]));
}

void PaneGrid::layoutCells()
{
    m_gridLayer->setGeometry(rect());
    if (m_enlarged)
        m_enlarged->setGeometry(rect());
    const PaneGridLayout layout = PaneGridLayout::forArea(QSizeF(size()));
    for (int i = 0; i < 4; ++i) {
        const QRectF frame = layout.cells[static_cast<std::size_t>(i)];
        const double t = m_revealProgress[static_cast<std::size_t>(i)];
        // At full progress the plain cell frame is used and the veil hides, so a finished reveal
        // leaves no trace in the layout.
        const QRectF shown = t < 1.0 ? m_reveals[static_cast<std::size_t>(i)].frameAt(frame, t) : frame;
        if (QWidget* c = cell(i))
            c->setGeometry(shown.toAlignedRect());
        m_veils[static_cast<std::size_t>(i)]->setGeometry(shown.toAlignedRect());
        m_veils[static_cast<std::size_t>(i)]->setVisible(t < 1.0);
    }
    if (m_switch) {
        const QRectF fourth = layout.cells[3];
        const QSize hint = m_switch->sizeHint();
        // Sits 10 points in from the fourth cell's bottom-left corner, measured from the final
        // frame and not the animated one. A cell bottom of 400 and a hint height of 30 give a top
        // of 360.
        m_switch->setGeometry(static_cast<int>(fourth.left() + 10), static_cast<int>(fourth.bottom() - 10) - hint.height(),
                              hint.width(), hint.height());
    }
    // No update() here: moved, resized, shown or hidden children repaint what they
    // uncover, and a repaint of the whole grid on every refresh would repaint every pane.
}

void PaneGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_gridLayer->isVisibleTo(this))
        return;
    const PaneGridLayout layout = PaneGridLayout::forArea(QSizeF(size()));
    painter.fillRect(layout.horizontalDivider, ui::Palette::quorStroke());
    for (const QRectF& divider : layout.verticalDividers)
        painter.fillRect(divider, ui::Palette::quorStroke());
}

void PaneGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

void PaneGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The source holds the played-already flag, so a later show does not replay the reveal once it
    // reports true.
    if (m_source.panesRevealed && !m_source.panesRevealed())
        startReveal();
}

void PaneGrid::startReveal()
{
    // Marked before anything runs, so that a hide and show during the animation does not start a
    // second one.
    if (m_source.markPanesRevealed)
        m_source.markPanesRevealed();
    const bool reduce = ui::Accessibility::instance().reduceMotion();
    // The kit's ease-out: the cubic Bezier (0, 0, 0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The segment must end at (1, 1) for the curve to be complete. Its midpoint lies near (0.34,
    // 0.5): half the reveal is done after about a third of the time.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    for (std::size_t i = 0; i < 4; ++i) {
        m_reveals[i] = PaneReveal::forCell(static_cast<int>(i), false, reduce);
        m_revealProgress[i] = 0.0;
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(PaneReveal::durationMS);
        animation->setEasingCurve(easeOut);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& value) {
            m_revealProgress[i] = value.toDouble();
            layoutCells();
            // Needed besides the layout, since the veil's opacity changes even when its geometry
            // does not.
            m_veils[i]->update();
        });
        m_animations[i] = animation;
        // The animation is the timer's context object, so if the grid is destroyed during the
        // delay the start is dropped with it.
        QTimer::singleShot(m_reveals[i].delayMS(), animation,
                           [animation] { animation->start(QAbstractAnimation::DeleteWhenStopped); });
    }
    // Applies the zero progress at once, so delayed cells wait in their starting frames under full
    // veils instead of showing finished.
    layoutCells();
}

} // namespace quor::workspace
