// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/DentalEventCatcherView.h"

#include "planning/DentalPlaneGeometry.h"
#include "ui/EventMonitors.h"
#include "ui/NavigationHoldState.h"
#include "ui/SliceStepKeys.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QRegion>
#include <QtGui/QStyleHints>
#include <QtGui/QWheelEvent>

#include <algorithm>

namespace quor::workspace {
namespace {

// Sits between Qt and a pane's `DentalEventCatcher`: mouse, wheel, pinch, modifier and hide events
// are translated into the pane's terms and handed on, while the gesture rules stay in the catcher.
// Two process-wide records, this list of live views and the last hovered view, let slice-step keys
// find a pane without keyboard focus being involved. Both hold `QPointer`s, so a destroyed view
// reads as null. The button flags and the last window point tie press, move and release together,
// so drags rely on a press having been recorded first. The excluded rectangles shape the widget's
// mask and also limit the modifier hover.
std::vector<QPointer<DentalEventCatcherView>>& liveCatchers()
{
    static std::vector<QPointer<DentalEventCatcherView>> views;
    return views;
}

QPointer<DentalEventCatcherView>& lastHoveredCatcher()
{
    static QPointer<DentalEventCatcherView> view;
    return view;
}

void installMonitors()
{
    ui::PinchZoom::install();
    ui::SliceStepKeys::install([](QWidget* window, QPoint windowPoint) -> ui::SliceStepKeys::StepSink {
        // The target is looked up for the given window and point; an empty sink is returned when
        // no view qualifies.
        QPointer<DentalEventCatcherView> view = DentalEventCatcherView::sliceStepTarget(window, windowPoint);
        if (!view)
            return {};
        // The sink may outlive the view it was made for, so it captures the `QPointer` and tests
        // it again on each step.
        return [view](int step) {
            if (view)
                view->addSliceSteps(step);
        };
    });
}

// Gate for new input: presses, wheel, hover registration, modifier changes and slice steps. Drags
// and releases skip it, so a gesture already begun can finish.
bool takesInput(const DentalEventCatcherView* view)
{
    return view->QWidget::isVisible() && ui::PinchCatcher::isVisible(view);
}

} // namespace

// The double-click interval comes from Qt in milliseconds and is divided down to seconds, so 400
// becomes 0.4.
DentalEventCatcherView::DentalEventCatcherView(QWidget* parent)
    : QWidget(parent), m_catcher(PaneFrameLink::forWidget(this)),
      m_clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0,
               QGuiApplication::styleHints()->startDragDistance())
{
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends moves only while a button is down, and hover would never reach
    // the catcher.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    m_clock.start();
    installMonitors();
    auto& views = liveCatchers();
    // Drops entries of destroyed views, so the list does not grow as panes are rebuilt.
    std::erase_if(views, [](const auto& v) { return v.isNull(); });
    views.emplace_back(this);
    m_catcher.onCursor = [this](DentalEventCatcher::Cursor c) { applyCursor(c); };
    m_catcher.onNavigationHold = [this](bool shiftHeld, bool ctrlHeld) {
        ui::NavigationHoldState::shared().update(
            ui::NavigationHoldState::Modifiers{shiftHeld, ctrlHeld, ui::windowHasTextFocus(this)});
    };
    m_modifierMonitor = ui::EventMonitors::instance().add(ui::InputKind::ModifiersChanged,
                                                          [this](const ui::InputEvent& input) {
                                                              if (!takesInput(this))
                                                                  return false;
                                                              std::optional<QPointF> pointer;
                                                              // The monitor is not tied to this widget's own
                                                              // events, so the global pointer position is mapped
                                                              // here. `pointer` stays empty outside the view or
                                                              // over a toolbar piece, which tells the catcher that
                                                              // nothing is hovered.
                                                              const QPoint local =
                                                                  mapFromGlobal(ui::EventMonitors::pointerPosition());
                                                              if (rect().contains(local) && !overToolbar(local))
                                                                  pointer = QPointF(local);
                                                              m_catcher.flagsChanged(input.modifiers.flags, pointer);
                                                              return false;
                                                          });
}

DentalEventCatcherView::~DentalEventCatcherView()
{
    // The monitor's callback holds a bare `this`, so it must be removed before the view is gone.
    ui::EventMonitors::instance().remove(m_modifierMonitor);
    // Cleared only while it still names this view; another pane may have registered since.
    if (ui::currentPinchCatcher() == this)
        ui::setCurrentPinchCatcher(nullptr);
}

void DentalEventCatcherView::setInputs(DentalEventCatcher::Inputs inputs)
{
    // Compared before `update`, which replaces the old rectangles. The mask is then rebuilt only
    // when they differ.
    const bool masksChanged = inputs.excludedHitRects != m_catcher.inputs().excludedHitRects;
    m_catcher.update(std::move(inputs));
    if (masksChanged)
        updateMask();
}

void DentalEventCatcherView::updateMask()
{
    QRegion region(rect());
    bool any = false;
    for (const QRectF& r : m_catcher.inputs().excludedHitRects) {
        if (r.isNull() || r.isEmpty())
            continue;
        // `toAlignedRect` rounds outward, so a span from 10.4 to 20.6 cuts out pixels 10 up to 21
        // and no partly covered pixel keeps taking input.
        region -= QRegion(r.toAlignedRect());
        any = true;
    }
    if (any)
        setMask(region);
    else
        clearMask();
}

bool DentalEventCatcherView::overToolbar(QPoint local) const
{
    std::vector<planning::PaneRect> rects;
    for (const QRectF& r : m_catcher.inputs().excludedHitRects)
        rects.push_back({r.x(), r.y(), r.width(), r.height()});
    // The helper takes a y that runs up from the view's bottom edge.
    const double h = height();
    // With a height of 200, a local y of 30 is passed as 170.
    return planning::anyRectContains(rects, local.x(), h - local.y(), h);
}

void DentalEventCatcherView::applyCursor(DentalEventCatcher::Cursor cursor)
{
    switch (cursor) {
    case DentalEventCatcher::Cursor::arrow: setCursor(Qt::ArrowCursor); break;
    case DentalEventCatcher::Cursor::pointingHand: setCursor(Qt::PointingHandCursor); break;
    case DentalEventCatcher::Cursor::disappearingItem: setCursor(Qt::ForbiddenCursor); break;
    }
}

// Call once per event: the delta is measured from the previous call and the stored point then
// moves on. A pointer going from x 100 to 104 gives 4, and a second call for the same event would
// give 0.
PanePointerEvent DentalEventCatcherView::pointerEvent(const QMouseEvent& event, int clickCount)
{
    PanePointerEvent e;
    e.panePoint = event.position();
    e.windowPoint = event.scenePosition();
    e.delta = e.windowPoint - m_lastWindowPoint;
    e.modifiers = event.modifiers();
    e.clickCount = clickCount;
    m_lastWindowPoint = e.windowPoint;
    return e;
}

// Serves double clicks too, because Qt delivers the second press of a quick pair as a double-click
// event instead of a press; the click counter has to see both.
void DentalEventCatcherView::press(QMouseEvent* event)
{
    if (!takesInput(this))
        return event->ignore();
    if (event->button() == Qt::RightButton) {
        m_rightDown = true;
        m_lastWindowPoint = event->scenePosition();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_leftDown = true;
    const int count = m_clicks.press(pressSeconds(*event, m_clock), event->scenePosition());
    // Set before `pointerEvent`, so the press carries a zero delta rather than the distance from
    // the last hover.
    m_lastWindowPoint = event->scenePosition();
    m_catcher.mouseDown(pointerEvent(*event, count));
}

void DentalEventCatcherView::mousePressEvent(QMouseEvent* event) { press(event); }

void DentalEventCatcherView::mouseDoubleClickEvent(QMouseEvent* event) { press(event); }

void DentalEventCatcherView::mouseMoveEvent(QMouseEvent* event)
{
    // The left button wins when both are held, so a right press during a left drag does not turn
    // it into a window/level change.
    if (m_leftDown) {
        m_catcher.mouseDragged(pointerEvent(*event, 1));
        return;
    }
    if (m_rightDown) {
        m_catcher.rightMouseDragged(pointerEvent(*event, 1));
        return;
    }
    if (takesInput(this)) {
        ui::setCurrentPinchCatcher(this);
        lastHoveredCatcher() = this;
    }
    m_catcher.mouseMoved(pointerEvent(*event, 1));
}

void DentalEventCatcherView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_rightDown = false;
        return;
    }
    // A left release counts only after a recorded press; one whose press was declined or dropped
    // by `hideEvent` ends here.
    if (event->button() != Qt::LeftButton || !m_leftDown)
        return;
    m_leftDown = false;
    m_catcher.mouseUp(pointerEvent(*event, 1));
}

QPointF DentalEventCatcherView::scrollDelta(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers,
                                            bool platformSwapsAltWheel)
{
    // Lines for a wheel (a notch is 120 eighths of a degree), pixels for a touchpad; a
    // positive value scrolls content down, as the deltas of the pane's rules do.
    const QPointF delta = !pixel.isNull() ? QPointF(pixel) : QPointF(angle) / 120.0;
    // On a swapping platform, one Alt + wheel notch arrives as angle (120, 0), becomes (1, 0) and
    // is turned back into (0, 1).
    return platformSwapsAltWheel && modifiers.testFlag(Qt::AltModifier) ? delta.transposed() : delta;
}

void DentalEventCatcherView::wheelEvent(QWheelEvent* event)
{
    if (!takesInput(this))
        return event->ignore();
    PaneScrollEvent e;
    e.panePoint = event->position();
    e.modifiers = event->modifiers();
    // Uses the same test as `scrollDelta`, so the flag and the unit of the delta agree.
    e.precise = !event->pixelDelta().isNull();
    static const bool swapsAltWheel = QGuiApplication::platformName() == QStringLiteral("xcb");
    e.delta = scrollDelta(event->pixelDelta(), event->angleDelta(), e.modifiers, swapsAltWheel);
    m_catcher.scrollWheel(e);
    event->accept();
}

void DentalEventCatcherView::handlePinch(double magnification, QPointF windowPoint)
{
    m_catcher.applyMagnification(magnification, mapFrom(window(), windowPoint));
}

void DentalEventCatcherView::leaveEvent(QEvent* event)
{
    // Only the pinch target is given up. The last hovered view is kept, as `sliceStepTarget` falls
    // back on it.
    if (ui::currentPinchCatcher() == this)
        ui::setCurrentPinchCatcher(nullptr);
    m_catcher.mouseExited();
    QWidget::leaveEvent(event);
}

void DentalEventCatcherView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask is built from `rect()`, so after growing, an old one would leave the new area
    // without input.
    updateMask();
}

void DentalEventCatcherView::hideEvent(QHideEvent* event)
{
    m_catcher.leftWindow();
    if (m_leftDown)
        m_catcher.pressAbandoned();
    // Clearing the flags makes later moves count as hover and a late release be ignored.
    m_leftDown = m_rightDown = false;
    QWidget::hideEvent(event);
}

void DentalEventCatcherView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && !window())
        m_catcher.leftWindow();
    QWidget::changeEvent(event);
}

// Accepting keeps the request from travelling on to a parent widget, since the right button is
// used for dragging here.
void DentalEventCatcherView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

DentalEventCatcherView* DentalEventCatcherView::sliceStepTarget(QWidget* window, QPoint windowPoint)
{
    std::vector<DentalEventCatcherView*> candidates;
    for (const auto& view : liveCatchers())
        if (view && view->window() == window && view->m_catcher.inputs().onSliceStep && takesInput(view))
            candidates.push_back(view);
    // May be null; as the candidates never hold null, the search then fails and the fallback
    // returns null.
    DentalEventCatcherView* last = lastHoveredCatcher();
    const bool lastIsCandidate = std::ranges::find(candidates, last) != candidates.end();
    std::vector<DentalEventCatcherView*> under;
    for (DentalEventCatcherView* view : candidates)
        if (view->rect().contains(view->mapFrom(window, windowPoint)))
            under.push_back(view);
    // Where several views overlap and none was hovered last, the earliest created one wins, since
    // the list keeps creation order.
    if (!under.empty())
        return std::ranges::find(under, last) != under.end() ? last : under.front();
    return lastIsCandidate ? last : nullptr;
}

} // namespace quor::workspace
