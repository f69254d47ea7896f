// SPDX-License-Identifier: LicenseRef-Quor
// The input logic of a slice pane: per-frame coalescing, press/drag/release gestures and hover.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "planning/Measurement.h"
#include "workspace/panes/PaneFrameLink.h"
#include "workspace/panes/PaneHitRecords.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/overlays/ToothBadge.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quor::workspace {

/// One pointer event in the pane's terms. Modifiers follow the desktop mapping: Ctrl
/// stands for Command (delete, pan, zoom), Alt for Option (window/level, in-plane
/// scroll), Meta for Control.
struct PanePointerEvent {
    QPointF panePoint;   ///< points, origin top left of the pane, y down
    QPointF windowPoint; ///< window location (drag threshold only)
    QPointF delta;       ///< motion since the previous event of this drag, y down
    Qt::KeyboardModifiers modifiers;
    int clickCount = 1; ///< counted by the host (same spot within the double-click interval)
};

/// One wheel or touchpad scroll. `precise` deltas are pixels (touchpad), otherwise lines.
struct PaneScrollEvent {
    QPointF panePoint;
    QPointF delta;
    bool precise = false;
    Qt::KeyboardModifiers modifiers;
};

/// The slice pane's input view without the widget: it turns synthetic or real pointer,
/// wheel, pinch and slice-step input into the pane's callbacks. Continuous input (wheel,
/// pinch, drags, slice steps) is summed or kept as its latest value and delivered at most
/// once per display frame through a `PaneFrameLink`; the link stops itself on the 11th idle
/// frame in a row, and a release delivers what is pending before any end-of-drag callback.
/// Main thread only.
class DentalEventCatcher {
public:
    enum class Cursor { arrow, pointingHand, disappearingItem };

    /// The inputs copied from the pane on every update; a missing callback is not called.
    struct Inputs {
        QRectF imageRect;
        std::vector<QRectF> excludedHitRects;
        QPointF crosshairScreen;
        std::vector<HandleHit> handles;
        std::vector<NerveHandleHit> nerveHandles;
        std::vector<ImplantHitInfo> implantHits;
        planning::MeasurementTool tool = planning::MeasurementTool::pan;
        std::function<void(double dx, double dy, bool option, bool precise)> onScroll;
        std::function<void(int steps)> onSliceStep;
        std::function<void(QPointF imagePoint)> onCrosshair;
        std::function<void(QPointF imagePoint)> onTap;
        std::function<void(double dx, double dy)> onWindowDrag;
        std::function<void(double dx, double dy)> onPanDrag;
        std::function<void(double factor, QPointF anchorPanePoint)> onMagnify;
        std::function<void()> onResetZoom;
        std::function<void()> onFirstPress;
        std::function<void()> onPressAbandoned;
        std::function<void(double radians)> onHandleRotate;
        std::function<void(const core::Uuid& canal, int index, QPointF imagePoint)> onNervePointDrag;
        std::function<void()> onNervePointDragEnd;
        std::function<void(const core::Uuid& canal, int index)> onNervePointDelete;
        std::function<void()> onNerveFinalize;
        std::function<void(std::optional<QPointF> imagePoint)> onHover;
        std::function<void(QPointF imagePoint)> onImplantCreate;
        std::function<void(const core::Uuid& id)> onImplantSelect;
        std::function<void(const core::Uuid& id, double dx, double dy)> onImplantBodyDrag;
        std::function<void(const core::Uuid& id, bool isApex, QPointF imagePoint)> onImplantHandleDrag;
        std::function<void()> onImplantDragEnd;
        std::function<void(const core::Uuid& id)> onImplantDelete;
        std::function<void(const core::Uuid& id)> onMeasDelete;
        std::function<void(const core::Uuid& id)> onMeasResetLabel;
        std::function<void(const core::Uuid& id, int index, QPointF imagePoint)> onMeasPointDrag;
        std::function<void(const core::Uuid& id, QPointF imagePoint)> onMeasLabelDrag;
        std::function<void()> onMeasDragEnd;
        std::function<void(const std::optional<MeasurementHit>& hit)> onMeasHover;
        std::vector<ToothBadge> toothBadges;
        std::function<void(const core::Uuid& id)> onToothPick;
        std::function<void(const std::optional<core::Uuid>& id)> onToothHover;
        /// The measurement element at a pane point among the pane's measurements (the
        /// measurement overlay's hit test over this pane's geometry); none without it.
        std::function<std::optional<MeasurementHit>(QPointF panePoint)> measurementHitTest;
    };

    struct DragNone {};
    struct DragCrosshair {};
    struct DragImplantClick {};
    struct DragHandle {
        double lastAngle = 0.0;
    };
    struct DragNervePoint {
        core::Uuid canalID;
        int pointIndex = 0;
    };
    struct DragImplantBody {
        core::Uuid id;
    };
    struct DragImplantHandle {
        core::Uuid id;
        bool isApex = false;
    };
    struct DragMeasPoint {
        core::Uuid id;
        int pointIndex = 0;
    };
    struct DragMeasLabel {
        core::Uuid id;
    };
    /// What the current press is doing.
    using DragMode = std::variant<DragNone, DragHandle, DragNervePoint, DragImplantBody, DragImplantHandle,
                                  DragMeasPoint, DragMeasLabel, DragCrosshair, DragImplantClick>;

    /// Grab radius of rotate handles and canal points, points (a hit lies strictly inside).
    static constexpr double grabRadius = 14.0;
    /// A press on empty space becomes a drag once the pointer moved this far (points).
    static constexpr double dragThreshold = 5.0;
    /// Scroll deltas are scaled by this before they are summed.
    static constexpr double scrollScale = 0.25;
    /// Ctrl + wheel: magnification per unit of vertical delta.
    static constexpr double wheelMagnifyDivisor = 200.0;
    /// The link stops on this many idle frames in a row.
    static constexpr int idleFramesToStop = 11;

    explicit DentalEventCatcher(std::unique_ptr<PaneFrameLink> link);
    ~DentalEventCatcher();
    DentalEventCatcher(const DentalEventCatcher&) = delete;
    DentalEventCatcher& operator=(const DentalEventCatcher&) = delete;

    /// Replaces the inputs and callbacks; drag state, hover state, sums and the link stay.
    void update(Inputs inputs);
    const Inputs& inputs() const { return m_in; }

    // Continuous input, delivered by `flushFrame`.
    void scrollWheel(const PaneScrollEvent& event);
    void applyMagnification(double magnification, QPointF panePoint);
    void addSliceSteps(int steps);
    /// Delivers everything pending (the frame link's callback).
    void flushFrame();

    // Gestures.
    void mouseDown(const PanePointerEvent& event);
    void mouseDragged(const PanePointerEvent& event);
    void mouseUp(const PanePointerEvent& event);
    /// Right-button drags change window/level at once, whatever the press is doing.
    void rightMouseDragged(const PanePointerEvent& event);

    // Hover.
    /// A pointer move. `visible` and `textFocus` come from the host widget.
    void mouseMoved(const PanePointerEvent& event);
    /// A modifier change; `pointer` is the pointer's pane point when it lies over the view.
    void flagsChanged(Qt::KeyboardModifiers modifiers, std::optional<QPointF> pointer);
    void mouseExited();
    /// The view left its window: the frame link stops at once.
    void leftWindow();
    /// The view was hidden with a button down: the gesture is dropped unfinished.
    void pressAbandoned();

    /// Called with the cursor the view should show when it changes.
    std::function<void(Cursor)> onCursor;
    /// Told on every pointer move whether Shift and Ctrl are held (the Shift navigation hold).
    std::function<void(bool shift, bool ctrl)> onNavigationHold;

    // State for hosts and tests.
    const DragMode& dragMode() const { return m_dragMode; }
    bool didDrag() const { return m_didDrag; }
    bool frameLinkRunning() const { return m_link->isRunning(); }
    int idleFrames() const { return m_idleFrames; }
    const std::optional<MeasurementHit>& lastMeasHit() const { return m_lastMeasHit; }
    const std::optional<core::Uuid>& lastToothHover() const { return m_lastToothHover; }

    /// The image point of a pane point (relative to `imageRect`).
    QPointF imagePoint(QPointF panePoint) const;
    /// The implant part under `p`: within its radius or inside its section, nearest by
    /// position, the earlier on ties.
    std::optional<ImplantHitInfo> implantHit(QPointF p) const;

private:
    void ensureFrameLink();
    void resetPress();
    void pressByTool(const PanePointerEvent& event, QPointF p, bool command);
    void pressHandlesAndCrosshair(const PanePointerEvent& event, QPointF p);
    planning::MeasurementTool effectiveTool(Qt::KeyboardModifiers modifiers) const;
    void updateToothHover(Qt::KeyboardModifiers modifiers, QPointF p);
    void updateMeasurementCursor();
    void setCursor(Cursor cursor);

    std::unique_ptr<PaneFrameLink> m_link;
    Inputs m_in;

    std::optional<MeasurementHit> m_lastMeasHit;
    std::optional<core::Uuid> m_lastToothHover;
    bool m_cmdHeld = false;

    double m_accScrollX = 0.0;
    double m_accScrollY = 0.0;
    bool m_accScrollOpt = false;
    bool m_accScrollPrecise = true;
    bool m_hasScroll = false;
    int m_accSliceSteps = 0;
    double m_accPanX = 0.0;
    double m_accPanY = 0.0;
    bool m_hasPan = false;
    double m_accWinX = 0.0;
    double m_accWinY = 0.0;
    bool m_hasWin = false;
    double m_accRotate = 0.0;
    bool m_hasRotate = false;
    double m_accMagnify = 0.0;
    QPointF m_magAnchor;
    bool m_hasMagnify = false;
    std::optional<QPointF> m_pendingCrosshair;
    std::function<void()> m_pendingHandleDrag;
    double m_accBodyX = 0.0;
    double m_accBodyY = 0.0;
    std::optional<core::Uuid> m_bodyDragID;
    int m_idleFrames = 0;

    DragMode m_dragMode = DragNone{};
    std::optional<QPointF> m_dragStart;
    bool m_didDrag = false;
    std::function<void()> m_pendingCommandClick;
    planning::MeasurementTool m_gestureTool = planning::MeasurementTool::pan;
    bool m_navigationHeld = false;
    std::optional<bool> m_lastPressWasNavigation;
    std::optional<core::Uuid> m_pendingToothPick;
    bool m_lastClickPickedTooth = false;
};

} // namespace quor::workspace
