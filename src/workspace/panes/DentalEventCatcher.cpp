// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/DentalEventCatcher.h"

#include <cmath>
#include <utility>

namespace quor::workspace {

using planning::MeasurementTool;

namespace {

// Turns the pointer, wheel and modifier events of a pane into the callbacks held in its inputs. A
// press picks a drag mode from the tool and whatever lies under the pointer, drags then feed that
// mode, and the release either ends the drag or acts as a click. Continuous input is not passed on
// at once: it is summed, or its latest value kept, until the frame link calls `flushFrame`.
// Hovering runs beside this with its own remembered hits, so that its callbacks fire on changes.
bool command(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ControlModifier); }
bool option(Qt::KeyboardModifiers m) { return m.testFlag(Qt::AltModifier); }
// By default Qt on macOS reports the Command key as ControlModifier and the Control key as
// MetaModifier, which is why these two helpers look swapped.
bool control(Qt::KeyboardModifiers m) { return m.testFlag(Qt::MetaModifier); }
bool shift(Qt::KeyboardModifiers m) { return m.testFlag(Qt::ShiftModifier); }
// Command wins over Shift: with both held this is false and the tool in hand stays in force.
bool navigation(Qt::KeyboardModifiers m) { return shift(m) && !command(m); }

bool insideUnit(QPointF q) { return q.x() >= 0.0 && q.x() <= 1.0 && q.y() >= 0.0 && q.y() <= 1.0; }

double distanceBetween(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Returns a pointer into `items`, valid only while that vector is unchanged, or null when it is
// empty. `best` is written only when something is found, so callers test the pointer before the
// distance. The earlier item wins a tie.
template <typename T, typename Position>
const T* nearest(const std::vector<T>& items, QPointF p, Position position, double& best)
{
    const T* found = nullptr;
    for (const T& item : items) {
        const double d = distanceBetween(position(item), p);
        if (!found || d < best) {
            found = &item;
            best = d;
        }
    }
    return found;
}

} // namespace

DentalEventCatcher::DentalEventCatcher(std::unique_ptr<PaneFrameLink> link) : m_link(std::move(link)) {}

DentalEventCatcher::~DentalEventCatcher()
{
    // The link's callback captures `this`, so it is stopped before the members it uses go away.
    if (m_link)
        m_link->stop();
}

// Sums and pending drags survive this. The deferred calls look their callback up in `m_in` when
// they run, so they reach the newest inputs rather than those of the moment they were queued.
void DentalEventCatcher::update(Inputs inputs) { m_in = std::move(inputs); }

// Gives the position as a fraction of the image: with the image at x = 50 and 200 wide, a pane x
// of 100 becomes 0.25. The result is not clamped, so points beside the image fall below 0 or above
// 1, and clicks and hovers check it with `insideUnit`.
QPointF DentalEventCatcher::imagePoint(QPointF p) const
{
    const QRectF& r = m_in.imageRect;
    return {(p.x() - r.x()) / r.width(), (p.y() - r.y()) / r.height()};
}

void DentalEventCatcher::ensureFrameLink()
{
    // Reset even when the link already runs, so fresh input puts off the stop that `flushFrame` is
    // counting towards.
    m_idleFrames = 0;
    if (m_link->isRunning())
        return;
    m_link->start([this] { flushFrame(); });
}

// ---- continuous input ---------------------------------------------------------------------

void DentalEventCatcher::scrollWheel(const PaneScrollEvent& event)
{
    const double dx = event.delta.x();
    const double dy = event.delta.y();
    // A wheel turned with Shift reports horizontal motion: treat it as the vertical turn.
    const bool swap = shift(event.modifiers) && !event.precise && dy == 0.0 && dx != 0.0;
    // With Shift held, a wheel delta of (3, 0) becomes a vertical 3 and a horizontal 0. Precise
    // devices are left alone, as their sideways motion can be meant.
    const double v = swap ? dx : dy;
    const double horizontal = swap ? 0.0 : dx;
    // With Command the turn zooms instead of scrolling. The amounts add up over the frame, while
    // the anchor is that of the latest event.
    if (command(event.modifiers)) {
        m_accMagnify += v / wheelMagnifyDivisor;
        m_magAnchor = event.panePoint;
        m_hasMagnify = true;
    } else {
        m_accScrollX += horizontal * scrollScale;
        m_accScrollY += v * scrollScale;
        // The sums may cover several events, but one callback carries one pair of flags: the last
        // event before the flush decides them.
        m_accScrollOpt = option(event.modifiers);
        m_accScrollPrecise = event.precise;
        m_hasScroll = true;
    }
    ensureFrameLink();
}

// Shares its sum with the Command wheel, so both kinds of zoom within one frame reach `onMagnify`
// as a single amount.
void DentalEventCatcher::applyMagnification(double magnification, QPointF panePoint)
{
    m_accMagnify += magnification;
    m_magAnchor = panePoint;
    m_hasMagnify = true;
    ensureFrameLink();
}

void DentalEventCatcher::addSliceSteps(int steps)
{
    // The sum is its own flag: +2 and -2 within one frame cancel out and no step is reported.
    m_accSliceSteps += steps;
    ensureFrameLink();
}

// Hands over what was gathered since the last flush, at most one call per kind of input. Each kind
// is cleared before its callback runs, so input that a callback adds to its own kind is kept for
// the next flush instead of being wiped.
void DentalEventCatcher::flushFrame()
{
    bool delivered = false;
    if (m_hasScroll) {
        m_hasScroll = false;
        const double x = std::exchange(m_accScrollX, 0.0);
        const double y = std::exchange(m_accScrollY, 0.0);
        if (m_in.onScroll)
            m_in.onScroll(x, y, m_accScrollOpt, m_accScrollPrecise);
        // Set even when no callback is installed: input did arrive, so the frame does not count as
        // idle.
        delivered = true;
    }
    if (m_accSliceSteps != 0) {
        const int steps = std::exchange(m_accSliceSteps, 0);
        if (m_in.onSliceStep)
            m_in.onSliceStep(steps);
        delivered = true;
    }
    if (m_hasPan) {
        m_hasPan = false;
        const double x = std::exchange(m_accPanX, 0.0);
        const double y = std::exchange(m_accPanY, 0.0);
        if (m_in.onPanDrag)
            m_in.onPanDrag(x, y);
        delivered = true;
    }
    if (m_hasWin) {
        m_hasWin = false;
        const double x = std::exchange(m_accWinX, 0.0);
        const double y = std::exchange(m_accWinY, 0.0);
        if (m_in.onWindowDrag)
            m_in.onWindowDrag(x, y);
        delivered = true;
    }
    if (m_hasRotate) {
        m_hasRotate = false;
        const double a = std::exchange(m_accRotate, 0.0);
        if (m_in.onHandleRotate)
            m_in.onHandleRotate(a);
        delivered = true;
    }
    if (m_hasMagnify) {
        m_hasMagnify = false;
        const double m = std::exchange(m_accMagnify, 0.0);
        if (m_in.onMagnify)
            m_in.onMagnify(m, m_magAnchor);
        delivered = true;
    }
    if (m_pendingCrosshair) {
        const QPointF q = *std::exchange(m_pendingCrosshair, std::nullopt);
        if (m_in.onCrosshair)
            m_in.onCrosshair(q);
        delivered = true;
    }
    // The id doubles as the flag for the body sums, which are emptied together with it so that the
    // next implant dragged starts from zero.
    if (m_bodyDragID) {
        const core::Uuid id = *std::exchange(m_bodyDragID, std::nullopt);
        const double x = std::exchange(m_accBodyX, 0.0);
        const double y = std::exchange(m_accBodyY, 0.0);
        if (m_in.onImplantBodyDrag)
            m_in.onImplantBodyDrag(id, x, y);
        delivered = true;
    }
    if (m_pendingHandleDrag) {
        // Moved out before it is called, so the member is already empty if the call leads to
        // another drag being queued.
        auto call = std::exchange(m_pendingHandleDrag, nullptr);
        call();
        delivered = true;
    }
    if (delivered) {
        m_idleFrames = 0;
        return;
    }
    // Only an unbroken run of empty frames stops the link; short gaps within a gesture do not make
    // it stop and start again.
    if (++m_idleFrames >= idleFramesToStop)
        m_link->stop();
}

void DentalEventCatcher::leftWindow() { m_link->stop(); }

void DentalEventCatcher::pressAbandoned()
{
    // Drops the press without a click or a drag-end callback; `onPressAbandoned` is the only
    // notice given.
    resetPress();
    if (m_in.onPressAbandoned)
        m_in.onPressAbandoned();
}

// ---- gestures -------------------------------------------------------------------------------

std::optional<ImplantHitInfo> DentalEventCatcher::implantHit(QPointF p) const
{
    const ImplantHitInfo* best = nullptr;
    double bestDistance = 0.0;
    for (const ImplantHitInfo& hit : m_in.implantHits) {
        const double d = distanceBetween(hit.position, p);
        // A hit counts within the radius or anywhere inside the section outline. Hits are ranked
        // by distance to `position` in both cases, so a point deep in a long outline can still
        // lose to a handle close by.
        const bool inside = d <= hit.radiusPx || (hit.sectionPath && hit.sectionPath->contains(p));
        if (inside && (!best || d < bestDistance)) {
            best = &hit;
            bestDistance = d;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// Clears what belongs to a single press. The memories that span presses, such as whether the last
// click picked a tooth, are left for the double-click test in `mouseDown`.
void DentalEventCatcher::resetPress()
{
    m_dragStart.reset();
    m_dragMode = DragNone{};
    m_pendingCommandClick = nullptr;
    m_pendingToothPick.reset();
}

void DentalEventCatcher::mouseDown(const PanePointerEvent& event)
{
    m_dragStart = event.windowPoint;
    m_didDrag = false;
    m_pendingCommandClick = nullptr;
    const bool nav = navigation(event.modifiers);
    // Fixed for the whole press: letting go of Shift before the button does not change what the
    // release does.
    m_gestureTool = nav ? MeasurementTool::pan : m_in.tool;
    // A navigation press and a plain one never pair up as a double click, even when the click
    // count says 2. The very first press has nothing to differ from.
    const bool sameKind = !m_lastPressWasNavigation || *m_lastPressWasNavigation == nav;
    m_lastPressWasNavigation = nav;
    // For the miniscrew tool each press is handled as a single one, so quick presses in a row all
    // reach `pressByTool`.
    const bool doubleClick = m_gestureTool != MeasurementTool::miniscrew && event.clickCount >= 2 && sameKind;
    m_pendingToothPick.reset();
    if (doubleClick) {
        // The first click of the pair already picked a tooth, so the second must not reset the
        // zoom or finish a nerve as well.
        if (!m_lastClickPickedTooth) {
            if (m_gestureTool == MeasurementTool::nerve) {
                if (m_in.onNerveFinalize)
                    m_in.onNerveFinalize();
            } else if (m_in.onResetZoom) {
                m_in.onResetZoom();
            }
        }
        // The second press leaves no mode behind, so its release is neither a tap nor a crosshair
        // move.
        m_dragMode = DragNone{};
        return;
    }
    if (m_in.onFirstPress)
        m_in.onFirstPress();
    m_lastClickPickedTooth = false;
    pressByTool(event, event.panePoint, command(event.modifiers));
}

// Chooses the drag mode by tool. A `break` means that nothing of the tool was hit and the press
// goes on to the rotation handles and the crosshair; a `return` means that the press is taken.
void DentalEventCatcher::pressByTool(const PanePointerEvent& event, QPointF p, bool cmd)
{
    switch (m_gestureTool) {
    case MeasurementTool::distance:
    case MeasurementTool::angle: {
        const auto hit = m_in.measurementHitTest ? m_in.measurementHitTest(p) : std::nullopt;
        if (!hit)
            break;
        const core::Uuid id = hit->id;
        // The Command action is only prepared here and runs on release if the pointer stayed put,
        // because a Command drag pans the view and must not delete anything.
        if (cmd) {
            if (hit->kind.type == MeasurementHitKind::Type::label)
                m_pendingCommandClick = [this, id] {
                    if (m_in.onMeasResetLabel)
                        m_in.onMeasResetLabel(id);
                };
            else
                m_pendingCommandClick = [this, id] {
                    if (m_in.onMeasDelete)
                        m_in.onMeasDelete(id);
                };
            m_dragMode = DragNone{};
            return;
        }
        switch (hit->kind.type) {
        case MeasurementHitKind::Type::point: m_dragMode = DragMeasPoint{id, hit->kind.index}; break;
        case MeasurementHitKind::Type::label: m_dragMode = DragMeasLabel{id}; break;
        // A line cannot be dragged itself: moving from it drags the crosshair, and a plain click
        // on it ends as a tap. The return below also keeps a rotation handle under the line from
        // being taken.
        case MeasurementHitKind::Type::line: m_dragMode = DragCrosshair{}; break;
        }
        return;
    }
    case MeasurementTool::nerve: {
        double d = 0.0;
        const NerveHandleHit* h =
            nearest(m_in.nerveHandles, p, [](const NerveHandleHit& n) { return n.position; }, d);
        // A point exactly `grabRadius` away is already out of reach.
        if (!h || d >= grabRadius)
            break;
        if (cmd) {
            m_pendingCommandClick = [this, canal = h->canalID, index = h->pointIndex] {
                if (m_in.onNervePointDelete)
                    m_in.onNervePointDelete(canal, index);
            };
            m_dragMode = DragNone{};
        } else {
            m_dragMode = DragNervePoint{h->canalID, h->pointIndex};
        }
        return;
    }
    case MeasurementTool::implant:
    case MeasurementTool::miniscrew: {
        std::optional<ImplantHitInfo> hit;
        // The apex is looked for first, in list order, so that it can be grabbed even where
        // another hit of the implant lies nearer to the pointer.
        if (m_gestureTool == MeasurementTool::miniscrew)
            for (const ImplantHitInfo& h : m_in.implantHits)
                if (h.type == ImplantHitInfo::HitType::apex && distanceBetween(h.position, p) <= h.radiusPx) {
                    hit = h;
                    break;
                }
        if (!hit)
            hit = implantHit(p);
        if (!hit) {
            // Empty space starts a possible new implant, created on release only if the pointer
            // did not move. With these two tools a miss never reaches the handles or the
            // crosshair.
            m_dragMode = cmd ? DragMode{DragNone{}} : DragMode{DragImplantClick{}};
            return;
        }
        if (cmd) {
            m_pendingCommandClick = [this, id = hit->id] {
                if (m_in.onImplantDelete)
                    m_in.onImplantDelete(id);
            };
            m_dragMode = DragNone{};
            return;
        }
        // Selection happens on the press, before any drag, so the drag callbacks that follow
        // concern an implant already reported as selected. A Command press returns earlier and
        // selects nothing.
        if (m_in.onImplantSelect)
            m_in.onImplantSelect(hit->id);
        switch (hit->type) {
        case ImplantHitInfo::HitType::body: m_dragMode = DragImplantBody{hit->id}; break;
        case ImplantHitInfo::HitType::apex: m_dragMode = DragImplantHandle{hit->id, true}; break;
        case ImplantHitInfo::HitType::coronal: m_dragMode = DragImplantHandle{hit->id, false}; break;
        }
        return;
    }
    case MeasurementTool::pan:
    case MeasurementTool::nerveProbe: break;
    }
    pressHandlesAndCrosshair(event, p);
}

void DentalEventCatcher::pressHandlesAndCrosshair(const PanePointerEvent& event, QPointF p)
{
    double d = 0.0;
    const HandleHit* h = nearest(m_in.handles, p, [](const HandleHit& x) { return x.position; }, d);
    if (h && d < grabRadius) {
        const QPointF c = m_in.crosshairScreen;
        // Stores the starting angle about the crosshair, so the first drag turns by the movement
        // alone and the handle does not jump to the pointer.
        m_dragMode = DragHandle{std::atan2(p.y() - c.y(), p.x() - c.x())};
        return;
    }
    m_dragMode = DragCrosshair{};
    const auto m = event.modifiers;
    // The pick is only noted: a drag that starts on a badge still moves the crosshair, and
    // `mouseUp` picks the tooth if there was no drag.
    if (m_gestureTool == MeasurementTool::pan && m_in.onToothPick && !control(m) && !option(m) && !command(m)) {
        if (auto badge = ToothBadge::hitBadge(m_in.toothBadges, p))
            m_pendingToothPick = badge->id;
    }
}

void DentalEventCatcher::mouseDragged(const PanePointerEvent& event)
{
    // These modes can still end as a click, so small jitter is held back until the threshold is
    // passed. Grabbed points, labels, handles and implants follow from the first movement.
    const bool thresholded = std::holds_alternative<DragNone>(m_dragMode) ||
                             std::holds_alternative<DragCrosshair>(m_dragMode) ||
                             std::holds_alternative<DragImplantClick>(m_dragMode);
    if (thresholded && !m_didDrag && m_dragStart) {
        const QPointF d = event.windowPoint - *m_dragStart;
        // Squared lengths avoid a root: if the threshold were 3, a move of (2, 2) gives 8 < 9 and
        // is ignored. Once passed, `m_didDrag` switches the test off, so coming back to the start
        // does not turn the drag into a click.
        if (d.x() * d.x() + d.y() * d.y() < dragThreshold * dragThreshold)
            return;
    }
    m_didDrag = true;
    // The modifiers are read on each event and come before the drag mode, so a drag can change to
    // windowing or panning midway. Option wins when Command is held too.
    if (option(event.modifiers)) {
        m_accWinX += event.delta.x();
        m_accWinY += event.delta.y();
        m_hasWin = true;
        ensureFrameLink();
        return;
    }
    if (command(event.modifiers)) {
        m_accPanX += event.delta.x();
        m_accPanY += event.delta.y();
        m_hasPan = true;
        ensureFrameLink();
        return;
    }
    const QPointF p = event.panePoint;
    const QPointF q = imagePoint(p);
    if (auto* handle = std::get_if<DragHandle>(&m_dragMode)) {
        const QPointF c = m_in.crosshairScreen;
        const double a = std::atan2(p.y() - c.y(), p.x() - c.x());
        // Adds the turn since the last event: angles 0.10, 0.15 and 0.25 sum to 0.15 when one
        // frame covers them all.
        m_accRotate += a - handle->lastAngle;
        m_hasRotate = true;
        ensureFrameLink();
        handle->lastAngle = a;
    } else if (auto* nerve = std::get_if<DragNervePoint>(&m_dragMode)) {
        // Holds an absolute position, so a later event in the same frame may replace it without
        // loss. The ids and the point are captured by value, as the drag mode can be reset before
        // the call runs.
        m_pendingHandleDrag = [this, canal = nerve->canalID, index = nerve->pointIndex, q] {
            if (m_in.onNervePointDrag)
                m_in.onNervePointDrag(canal, index, q);
        };
        ensureFrameLink();
    } else if (auto* implant = std::get_if<DragImplantHandle>(&m_dragMode)) {
        m_pendingHandleDrag = [this, id = implant->id, apex = implant->isApex, q] {
            if (m_in.onImplantHandleDrag)
                m_in.onImplantHandleDrag(id, apex, q);
        };
        ensureFrameLink();
    } else if (auto* point = std::get_if<DragMeasPoint>(&m_dragMode)) {
        m_pendingHandleDrag = [this, id = point->id, index = point->pointIndex, q] {
            if (m_in.onMeasPointDrag)
                m_in.onMeasPointDrag(id, index, q);
        };
        ensureFrameLink();
    } else if (auto* label = std::get_if<DragMeasLabel>(&m_dragMode)) {
        m_pendingHandleDrag = [this, id = label->id, q] {
            if (m_in.onMeasLabelDrag)
                m_in.onMeasLabelDrag(id, q);
        };
        ensureFrameLink();
    } else if (auto* body = std::get_if<DragImplantBody>(&m_dragMode)) {
        // The body moves by relative amounts, which must be summed: dropping one event would leave
        // the implant behind the pointer.
        m_bodyDragID = body->id;
        m_accBodyX += event.delta.x();
        m_accBodyY += event.delta.y();
        ensureFrameLink();
    } else if (std::holds_alternative<DragCrosshair>(m_dragMode)) {
        m_pendingCrosshair = q;
        ensureFrameLink();
    }
}

void DentalEventCatcher::mouseUp(const PanePointerEvent& event)
{
    // Delivers the last gathered movement first, so the drag-end callbacks below come after the
    // final position and not before it.
    if (m_link->isRunning())
        flushFrame();
    if (m_pendingCommandClick) {
        // A press that turned into a drag discards the prepared action.
        if (!m_didDrag)
            m_pendingCommandClick();
        resetPress();
        return;
    }
    const auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    if (std::holds_alternative<DragNervePoint>(m_dragMode)) {
        // A grabbed item that was pressed and released without moving reports no end of drag.
        if (m_didDrag)
            call(m_in.onNervePointDragEnd);
    } else if (std::holds_alternative<DragImplantBody>(m_dragMode) ||
               std::holds_alternative<DragImplantHandle>(m_dragMode)) {
        if (m_didDrag)
            call(m_in.onImplantDragEnd);
    } else if (std::holds_alternative<DragMeasPoint>(m_dragMode) ||
               std::holds_alternative<DragMeasLabel>(m_dragMode)) {
        if (m_didDrag)
            call(m_in.onMeasDragEnd);
    } else if (!m_didDrag) {
        const QPointF q = imagePoint(event.panePoint);
        if (std::holds_alternative<DragImplantClick>(m_dragMode)) {
            // The press may have begun in the margin around the image, where no implant can be
            // placed.
            if (insideUnit(q) && m_in.onImplantCreate)
                m_in.onImplantCreate(q);
        } else if (std::holds_alternative<DragCrosshair>(m_dragMode) && insideUnit(q)) {
            if (m_pendingToothPick) {
                // Remembered for the next press: if it arrives as a double click, `mouseDown` then
                // leaves the zoom alone.
                m_lastClickPickedTooth = true;
                // The hover is withdrawn before the pick is reported, so the pick callback finds
                // no tooth still marked as hovered.
                if (m_lastToothHover) {
                    m_lastToothHover.reset();
                    if (m_in.onToothHover)
                        m_in.onToothHover(std::nullopt);
                    setCursor(Cursor::arrow);
                }
                if (m_in.onToothPick)
                    m_in.onToothPick(*m_pendingToothPick);
            } else if (m_gestureTool == MeasurementTool::pan) {
                if (m_in.onCrosshair)
                    m_in.onCrosshair(q);
            } else if (m_in.onTap) {
                m_in.onTap(q);
            }
        }
    }
    resetPress();
}

void DentalEventCatcher::rightMouseDragged(const PanePointerEvent& event)
{
    // Passed on directly, event by event, without the per-frame sums that the Option drag uses for
    // the same callback.
    if (m_in.onWindowDrag)
        m_in.onWindowDrag(event.delta.x(), event.delta.y());
}

// ---- hover ----------------------------------------------------------------------------------

MeasurementTool DentalEventCatcher::effectiveTool(Qt::KeyboardModifiers modifiers) const
{
    // Follows the keys held right now, for hovering; a press in progress goes by `m_gestureTool`
    // instead.
    return navigation(modifiers) ? MeasurementTool::pan : m_in.tool;
}

void DentalEventCatcher::setCursor(Cursor cursor)
{
    if (onCursor)
        onCursor(cursor);
}

void DentalEventCatcher::updateMeasurementCursor()
{
    // The cursor announces the Command click, so it needs both the key and a measurement under the
    // pointer.
    setCursor(m_cmdHeld && m_lastMeasHit ? Cursor::disappearingItem : Cursor::arrow);
}

void DentalEventCatcher::mouseMoved(const PanePointerEvent& event)
{
    const QPointF p = event.panePoint;
    const QPointF q = imagePoint(p);
    if (m_in.onHover)
        m_in.onHover(insideUnit(q) ? std::optional<QPointF>(q) : std::nullopt);
    m_navigationHeld = navigation(event.modifiers);
    if (onNavigationHold)
        onNavigationHold(shift(event.modifiers), command(event.modifiers));
    const MeasurementTool tool = effectiveTool(event.modifiers);
    if (tool == MeasurementTool::distance || tool == MeasurementTool::angle) {
        auto hit = m_in.measurementHitTest ? m_in.measurementHitTest(p) : std::nullopt;
        // Moving about within the same hit stays silent; only entering, leaving or changing the
        // hit is reported.
        if (hit != m_lastMeasHit) {
            m_lastMeasHit = hit;
            if (m_in.onMeasHover)
                m_in.onMeasHover(hit);
        }
        updateMeasurementCursor();
    } else if (m_lastMeasHit) {
        // The tool no longer measures, or Shift turned it into navigation, so the old highlight
        // has to be withdrawn.
        m_lastMeasHit.reset();
        if (m_in.onMeasHover)
            m_in.onMeasHover(std::nullopt);
    }
    updateToothHover(event.modifiers, p);
}

void DentalEventCatcher::updateToothHover(Qt::KeyboardModifiers m, QPointF p)
{
    std::optional<core::Uuid> id;
    // When a condition fails the id stays empty, so pressing Option over a badge ends its hover
    // just as moving away does.
    if (effectiveTool(m) == MeasurementTool::pan && m_in.onToothPick && !control(m) && !option(m) && !command(m))
        if (auto badge = ToothBadge::hitBadge(m_in.toothBadges, p))
            id = badge->id;
    // Returning here also leaves the cursor alone, so a move with no badge involved does not
    // override the measurement cursor set just before.
    if (id == m_lastToothHover)
        return;
    m_lastToothHover = id;
    if (m_in.onToothHover)
        m_in.onToothHover(id);
    setCursor(id ? Cursor::pointingHand : Cursor::arrow);
}

void DentalEventCatcher::flagsChanged(Qt::KeyboardModifiers modifiers, std::optional<QPointF> pointer)
{
    // Keys can change while the pointer rests, and the badge under it may then gain or lose its
    // hover. Without a known pointer position the hover stays as it is.
    if (pointer && !m_in.toothBadges.empty())
        updateToothHover(modifiers, *pointer);
    const bool nav = navigation(modifiers);
    if (nav != m_navigationHeld) {
        m_navigationHeld = nav;
        // Starting navigation drops the measurement hit at once. Releasing Shift does not look for
        // it again; the next `mouseMoved` does.
        if (nav && m_lastMeasHit) {
            m_lastMeasHit.reset();
            if (m_in.onMeasHover)
                m_in.onMeasHover(std::nullopt);
            updateMeasurementCursor();
        }
    }
    if (command(modifiers) != m_cmdHeld) {
        m_cmdHeld = command(modifiers);
        updateMeasurementCursor();
    }
}

void DentalEventCatcher::mouseExited()
{
    if (m_in.onHover)
        m_in.onHover(std::nullopt);
    // Leaving the pane brings no further move event to clear the hovered tooth, so it is done
    // here, and only if one was reported.
    if (m_lastToothHover) {
        m_lastToothHover.reset();
        if (m_in.onToothHover)
            m_in.onToothHover(std::nullopt);
        setCursor(Cursor::arrow);
    }
}

} // namespace quor::workspace
