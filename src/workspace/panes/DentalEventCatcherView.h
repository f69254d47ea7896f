// SPDX-License-Identifier: LicenseRef-Quor
// The transparent input widget laid over a slice pane.
#pragma once

#include "ui/PinchCatcher.h"
#include "workspace/panes/ClickCounter.h"
#include "workspace/panes/DentalEventCatcher.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QWidget>

#include <vector>

namespace quor::workspace {

/// Hosts a `DentalEventCatcher` in a widget: translates Qt's mouse, wheel and modifier
/// events (clicks counted by our own `ClickCounter`), takes routed pinches and slice-step
/// keys, declines the pointer over `excludedHitRects` (a widget mask, so the press reaches
/// what lies beneath) and sets the cursor the catcher asks for. Right-button drags change
/// window/level (Alt-drag is often taken by the window manager). A hidden view takes no
/// input. Main thread only.
class DentalEventCatcherView final : public QWidget, public ui::PinchCatcher {
    Q_OBJECT
public:
    explicit DentalEventCatcherView(QWidget* parent = nullptr);
    ~DentalEventCatcherView() override;

    /// Copies the pane's inputs (see `DentalEventCatcher::update`).
    void setInputs(DentalEventCatcher::Inputs inputs);
    DentalEventCatcher& catcher() { return m_catcher; }

    void handlePinch(double magnification, QPointF windowPoint) override;
    /// One slice step from the Alt+Up/Down keys.
    void addSliceSteps(int steps) { m_catcher.addSliceSteps(steps); }

    /// The live catcher views of `window` that take slice steps at `windowPoint`: the one
    /// under the pointer (the last hovered when several), else the last hovered one.
    static DentalEventCatcherView* sliceStepTarget(QWidget* window, QPoint windowPoint);

    /// The pane's scroll delta of a wheel event: pixels from a touchpad (`pixel` set),
    /// lines from a wheel (120 eighths of a degree each), positive down. Where the
    /// platform hands Alt + wheel over with its axes swapped (X11 does, for wheels and
    /// touchpads alike) they are swapped back: Alt + scroll pans the way the wheel turned.
    static QPointF scrollDelta(QPoint pixel, QPoint angle, Qt::KeyboardModifiers modifiers,
                               bool platformSwapsAltWheel);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PanePointerEvent pointerEvent(const QMouseEvent& event, int clickCount);
    void press(QMouseEvent* event);
    void updateMask();
    /// Whether a point of the view lies under a toolbar piece, where the toolbar gets the input.
    bool overToolbar(QPoint local) const;
    void applyCursor(DentalEventCatcher::Cursor cursor);

    DentalEventCatcher m_catcher;
    ClickCounter m_clicks;
    QElapsedTimer m_clock;
    QPointF m_lastWindowPoint;
    bool m_leftDown = false;
    bool m_rightDown = false;
    int m_modifierMonitor = 0;
};

} // namespace quor::workspace
