// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D scene of the open scan's models: an orthographic camera over the models drawn
// with the facing-and-rim shading, the section plane, the occlusion colours, and the
// markers of measurements, orthodontic markup and registration points painted over it.
#pragma once

#include "scanlibrary/ScanSession.h"
#include "scanscene/ScanSceneCamera.h"

#include <QtCore/QPointer>
#include <QtOpenGLWidgets/QOpenGLWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QPainter;
class QVariantAnimation;

namespace quor::scanlibrary {
class ScanSession;
}

namespace quor::scanscene {

class ScanSceneController;
enum class ScanTool;

/// The foot of the perpendicular from p on the line through a and b; nothing when the two
/// points (nearly) coincide.
std::optional<Float3> projectOntoLine(Float3 p, Float3 a, Float3 b);

/// Main thread. Draws on demand: every change of the session or the controller asks for
/// one frame. Meshes are uploaded once per model and kept while the model's mesh stays.
class ScanSceneView : public QOpenGLWidget {
    Q_OBJECT
public:
    ScanSceneView(scanlibrary::ScanSession* session, ScanSceneController& controller, QWidget* parent = nullptr);
    ~ScanSceneView() override;

    /// Rebuilds from the session (new models are uploaded at the next frame); with
    /// `fitCamera` the camera then shows the front view.
    void rebuildScene(bool fitCamera);
    /// Applies visibility, placement and opacity of the models (read at every frame).
    void refreshModelNodes() { update(); }
    void updateClipPlane() { update(); }
    void refreshOcclusionMaps() { update(); }
    void setOcclusionMapsHidden(bool hidden);
    void rebuildOrthodonticMarkers() { update(); }
    void showStandardView(scans::ScanStandardView view, bool animated);
    /// Multisampling: 4, 2 or 0 samples.
    void setSamples(int samples);
    int samples() const { return m_samples; }
    /// What the view shows now.
    QImage snapshot();

    const ScanCamera& camera() const { return m_camera; }
    void setCamera(const ScanCamera& camera);
    double aspect() const;
    scanlibrary::ScanSession* session() const { return m_session; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct GpuMesh;
    void releaseMeshes();
    GpuMesh* meshFor(const scans::LoadedScanModel& model);
    void drawModels();
    void paintMarkers();
    /// The markup of the orthodontic analysis, drawn while the orthodontic tool is active.
    void paintOrthodonticMarkup(QPainter& painter);
    void handleClick(QPointF at);
    /// Makes the measurement of `tool` from its picked points: ruler and angle at once, the
    /// surface path and the inter-surface distance on the thread pool.
    void completeMeasurement(ScanTool tool, const std::vector<scans::ScanMeasurementPoint>& points);
    /// Runs `work` off the main thread as the one background measurement; `done` runs only
    /// while it is still the current one for this session.
    void startBackgroundMeasurement(std::function<std::function<void()>(const std::atomic<bool>&)> work);
    void appendMeasurement(scans::ScanMeasurement measurement);
    std::optional<ScanPick> pickAt(QPointF at) const;
    /// The measurement drawn under a view point (the last drawn first), or nothing.
    std::optional<core::Uuid> measurementAt(QPointF at) const;
    QPointF toView(Float3 world) const;

    QPointer<scanlibrary::ScanSession> m_session;
    ScanSceneController& m_controller;
    QPointer<ScanSceneController> m_controllerAlive;
    ScanCamera m_camera;
    std::optional<scans::ScanStandardView> m_pendingFit;
    QPointer<QVariantAnimation> m_cameraAnimation;
    int m_samples = 4;
    bool m_occlusionHidden = false;
    std::unique_ptr<QOpenGLShaderProgram> m_modelProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_backdropProgram;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
    unsigned m_backdropVAO = 0;
    std::map<core::Uuid, std::unique_ptr<GpuMesh>> m_meshes;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastMove;
    bool m_dragged = false;
    Qt::MouseButton m_button = Qt::NoButton;
    std::optional<ScanPick> m_pendingPick;
    std::shared_ptr<std::atomic<bool>> m_measurementToken;
    core::Uuid m_measurementGeneration;
    bool m_glReady = false;
};

} // namespace quor::scanscene
