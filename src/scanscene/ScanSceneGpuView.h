// SPDX-License-Identifier: LicenseRef-Quor
// The GL view of the open scan's models: an orthographic camera over the models drawn with
// the facing-and-rim shading and the section plane, the contact maps over them, and the
// markers of measurements, orthodontic markup and registration points; it takes the pointer
// itself and runs the scene's background work.
#pragma once

#include "render/ScanSceneRenderer.h"
#include "scanlibrary/ScanSession.h"
#include "scanscene/ScanSceneCamera.h"
#include "scanscene/ScanSceneNodes.h"
#include "scanscene/ScanScenePicking.h"

#include <QtCore/QPointer>
#include <QtOpenGLWidgets/QOpenGLWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QOpenGLFunctions_4_5_Core;
class QVariantAnimation;

namespace quor::scanlibrary {
class ScanSession;
}

namespace quor::scanscene {

class ScanSceneController;
enum class ScanTool;

/// Main thread. Draws on demand: every change of the session or the controller asks for
/// one frame. Meshes are uploaded once per model and kept while the model's mesh stays.
/// Holds its session and controller weakly; the window owns them, and ScanSceneView places
/// them into the view.
class ScanSceneGpuView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit ScanSceneGpuView(QWidget* parent = nullptr);
    ~ScanSceneGpuView() override;

    ScanSceneController* controller() const { return m_controller; }
    void setController(ScanSceneController* controller);
    scanlibrary::ScanSession* session() const { return m_session; }
    void setSession(scanlibrary::ScanSession* session);

    /// Rebuilds from the session (new models are uploaded at the next frame); with
    /// `fitCamera` the camera then shows the front view.
    void rebuildScene(bool fitCamera);
    /// Applies visibility, placement and opacity of the models (read at every frame).
    void refreshModelNodes() { update(); }
    void updateClipPlane() { update(); }
    void refreshOcclusionMaps() { update(); }
    void setOcclusionMapsHidden(bool hidden);
    bool occlusionMapsHidden() const { return m_occlusionHidden; }
    void rebuildOrthodonticMarkers() { update(); }
    void showStandardView(scans::ScanStandardView view, bool animated);
    /// Multisampling: 4, 2 or 0 samples, switched at the next frame.
    void setSamples(int samples);
    int samples() const { return m_samples; }
    /// The samples the scene's own framebuffer had at the last frame.
    int framebufferSamples() const { return m_renderer ? m_renderer->framebufferSamples() : 0; }
    /// What the view shows now.
    QImage snapshot();

    const ScanCamera& camera() const { return m_camera; }
    void setCamera(const ScanCamera& camera);
    double aspect() const;

    /// The section plane in world space (a point and the unit normal of the kept side) while
    /// it is on and something is visible.
    std::optional<std::pair<Float3, Float3>> clipPlaneInWorld() const;
    /// The section plane as the models' shader takes it: in camera space, (0, 0, 0, 1) when off.
    core::Float4 clipPlaneUniform() const;
    /// The markers drawn over the models: measurements, the orthodontic markup while its tool
    /// is active, the registration points.
    std::vector<ScanSceneNode> overlayNodes() const;
    /// The nearest model or registration marker under a view point (the section plane honoured).
    std::optional<ScanHit> hitTestModels(QPointF at);
    /// A registration pick: a point on the chosen jaw, then its counterpart on the CT surface;
    /// from the fourth pair on the fit is refined off the main thread and previewed.
    void addRegistrationPoint(const core::Uuid& modelID, Float3 world);
    /// Cancels the running refinement and measurement and outdates their results.
    void resetWorkers();
    /// The measurement drawn under a view point, or nothing.
    std::optional<core::Uuid> measurementAt(QPointF at) const;

signals:
    /// The first frame that shows the session handed in last is on screen.
    void sessionShown();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    render::ScanSceneFrame sceneFrame() const;
    void releaseGpu();
    /// A press of the primary button at a view point, as the active tool takes it.
    void pressAt(QPointF at);
    /// Removes the measurement drawn under a view point; false when there is none.
    bool deleteMeasurementAt(QPointF at);
    void zoomAt(float delta, QPointF at);
    /// Moves the view for a scroll of `points` (y grows downwards).
    void panBy(QPointF points);
    /// Makes the measurement of `tool` from its picked points: ruler and angle at once, the
    /// surface path and the inter-surface distance on the thread pool.
    void completeMeasurement(ScanTool tool, const std::vector<scans::ScanMeasurementPoint>& points);
    /// Runs `work` off the main thread as the one background measurement; `done` runs only
    /// while it is still the current one for this session.
    void startBackgroundMeasurement(std::function<std::function<void()>(const std::atomic<bool>&)> work);
    void appendMeasurement(scans::ScanMeasurement measurement);
    void startRegistrationWorker(const core::ScanRegistrationResult& fit, std::vector<scans::LoadedScanModel> models,
                                 scans::ScanModelRole role);
    void completeRegistration(const core::ScanRegistrationResult& result, scans::ScanModelRole role);
    /// The ray of a view point in world space.
    std::pair<Float3, Float3> rayAt(QPointF at) const;

    QPointer<scanlibrary::ScanSession> m_session;
    QPointer<scanlibrary::ScanSession> m_shownSession;
    QPointer<ScanSceneController> m_controller;
    ScanCamera m_camera;
    std::optional<scans::ScanStandardView> m_pendingFit;
    QPointer<QVariantAnimation> m_cameraAnimation;
    int m_samples = 4;
    bool m_occlusionHidden = false;
    QOpenGLFunctions_4_5_Core* m_gl = nullptr;
    std::unique_ptr<render::ScanSceneRenderer> m_renderer;
    QMetaObject::Connection m_contextGoingAway;
    ScanModelIndexCache m_indices;
    bool m_pressed = false;
    QPointF m_lastMove;
    bool m_didDragSinceMouseDown = false;
    std::optional<scans::ScanMeasurementPoint> m_pendingOrthodonticPick;
    std::shared_ptr<std::atomic<bool>> m_measurementToken;
    core::Uuid m_measurementGeneration;
    std::shared_ptr<std::atomic<bool>> m_registrationToken;
    core::Uuid m_registrationGeneration;
};

} // namespace quor::scanscene
