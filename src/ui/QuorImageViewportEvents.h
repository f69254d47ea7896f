// SPDX-License-Identifier: LicenseRef-Quor
// The input of a 2-D image canvas: pinch and Ctrl + wheel zoom, scroll pan, the Ctrl+Alt
// points toggle and the Alt loupe.
#pragma once

#include "ui/EventMonitors.h"
#include "ui/ViewportOwnership.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace quor::ui {

/// Remembers whether Ctrl+Alt (and no Shift or Meta) was down at the last modifier change.
struct QuorViewportModifierState {
    bool wasPressed = false;

    /// Takes the modifiers after a change; true when the combination went down just now.
    bool update(Qt::KeyboardModifiers flags);
};

/// Watches the application's input for one canvas and turns the events that belong to it
/// (see `ViewportOwnership`) into callbacks, with points in the canvas's coordinates:
/// - a pinch, or Ctrl + wheel, calls `onMagnify` and is consumed;
/// - a two-finger double tap calls `onSmartZoom` (Linux sessions deliver none);
/// - a scroll with Alt calls `onLoupeScroll` with the vertical step, with Ctrl and another
///   modifier it passes on, and otherwise it pans (`onPan`) when `canPan`, consumed;
/// - pressing Ctrl+Alt calls `onTogglePoints` once per press; Alt held shows the loupe at the
///   pointer (`onLoupePosition`), and any modifier change elsewhere hides it.
/// Touchpad scrolls pan by their pixel deltas, mouse wheels by 8 per line (a notch).
/// Modifier events always pass on. The canvas keeps its own mouse clicks: nothing here
/// stands between it and the pointer. Main thread only; owned by the canvas.
class QuorImageViewportEvents : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double magnification, QPointF point)> onMagnify;
        std::function<void(QSizeF step)> onPan;
        std::function<void(double verticalStep, QPointF point)> onLoupeScroll;
        std::function<void()> onTogglePoints;
        std::function<void(QPointF point)> onSmartZoom;
        std::function<void(std::optional<QPointF> point)> onLoupePosition;
    };

    /// Scroll pan per wheel line, in points.
    static constexpr double pointsPerLine = 8.0;

    explicit QuorImageViewportEvents(QWidget* canvas);
    ~QuorImageViewportEvents() override;

    void setActive(bool active) { active_ = active; }
    void setCanPan(bool canPan) { canPan_ = canPan; }
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    bool isActive() const { return active_; }
    const QuorViewportModifierState& modifierState() const { return modifiers_; }

    /// The monitor's handler; true consumes the event.
    bool handleEvent(const InputEvent& input);

private:
    void windowLostFocus();
    bool handleWheel(const InputEvent& input, QPointF point);

    QPointer<QWidget> canvas_;
    QPointer<QWidget> lastWindow_;
    QPointer<QWindow> focusWindow_;
    bool active_ = false;
    bool canPan_ = false;
    Callbacks callbacks_;
    QuorViewportModifierState modifiers_;
    int monitorToken_ = 0;
};

/// Where the loupe of the given diameter goes for a pointer inside `bounds` (canvas
/// coordinates, y down): 24 pt above the pointer when there is room, else below it, kept
/// 4 pt inside the bounds (the far edge wins when the bounds are too small).
QPointF loupeCenter(QPointF pointer, double diameter, QRectF bounds);

} // namespace quor::ui
