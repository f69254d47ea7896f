// SPDX-License-Identifier: LicenseRef-Quor
// The transparent input layer of the 3-D pane: drags, scrolls, pinches and pointer moves
// summed and delivered once per frame; clicks told apart from drags by the distance moved.
#pragma once

#include "core/Uuid.h"
#include "view3d/CameraRotation.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace quor::render {
class Volume3DRenderer;
}

namespace quor::view3d {

/// Lies over the GPU view except a strip of `bottomInset` points at its bottom (the
/// control column) and reports positions in normalised device coordinates of the whole
/// GPU view. Continuous input is summed and handed over by a 16 ms frame timer that runs
/// only while input arrives (it stops after 11 frames without any). Callbacks that are not
/// set are skipped; an inactive catcher (no renderer, no callbacks) absorbs events silently.
/// Main thread only.
class Volume3DEventCatcher : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameMS = 16;
    static constexpr int idleFramesToStop = 11;
    static constexpr double clickTravel = 3.0;

    struct Callbacks {
        std::function<void(double, double)> onRotate;
        std::function<void(double, double)> onPan;
        std::function<void(double, Float2)> onMagnify;
        std::function<void(double, double)> onWindowDrag;
        std::function<void(std::optional<core::Uuid>)> onSelect;
        std::function<void(core::Uuid)> onImplantDelete;
        std::function<bool(Float2)> onSceneClick;
        bool sceneClickEnabled = false;
        std::function<void(Float2)> onVolumeDoubleClick;
        std::function<void(std::optional<Float2>)> onHover;
        std::function<void(double)> onLensResize;
        std::function<void()> onEscape;
    };

    explicit Volume3DEventCatcher(QWidget* parent = nullptr);

    /// Wires the catcher (the renderer is used for implant picking); `detach` clears it.
    void attach(render::Volume3DRenderer* renderer, Callbacks callbacks, double bottomInset);
    void detach();
    bool frameTimerRunning() const { return m_frameTimer.isActive(); }
    /// One frame of the timer: delivers the sums (public for tests).
    void flush();

    /// Position in the GPU view's normalised device coordinates of a point of this widget
    /// (Qt coordinates, y down) for a catcher of `width` x `height` above a strip of
    /// `bottomInset`.
    static Float2 viewNDC(double x, double y, double width, double height, double bottomInset);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class DragMode { idle, maybeSelect, registration, rotateCamera, windowLevel };

    Float2 ndc(QPointF position) const;
    void ensureFrameTimer();
    void noteHover(QPointF position);
    void press(QMouseEvent* event, bool doubleClick);

    render::Volume3DRenderer* m_renderer = nullptr;
    Callbacks m_callbacks;
    double m_bottomInset = 38.0;
    QTimer m_frameTimer;
    int m_idleFrames = 0;

    DragMode m_dragMode = DragMode::idle;
    std::optional<core::Uuid> m_pressImplant;
    std::optional<Float2> m_doubleClickNDC;
    Float2 m_startNDC;
    bool m_emptyPress = false; ///< the press hit no implant in normal picking
    bool m_didMoveSignificantly = false;
    double m_dragDistance = 0.0;
    QPointF m_lastPosition;
    bool m_rightDrag = false;

    double m_accRotX = 0, m_accRotY = 0;
    bool m_hasRot = false;
    double m_accPanX = 0, m_accPanY = 0;
    bool m_hasPan = false;
    double m_accWinX = 0, m_accWinY = 0;
    bool m_hasWin = false;
    double m_accMag = 0;
    bool m_hasMag = false;
    Float2 m_magAnchor;
    std::optional<Float2> m_accHover;
    bool m_hasHover = false;
};

} // namespace quor::view3d
