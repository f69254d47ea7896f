// SPDX-License-Identifier: LicenseRef-Quor
// The observable state of the scan scene that the scan viewer and its scene view share:
// tool, selection, pending points, section plane, display quality, point-pair registration
// and the orthodontic pick target.
#pragma once

#include "core/RigidFit.h"
#include "ortho/OrthodonticAnnotationTarget.h"
#include "scans/LoadedScanModel.h"
#include "scans/ScanModelRole.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::scanscene {

class ScanSceneGpuView;

enum class ScanTool { navigate, ruler, surface, angle, interSurface, clip, registration, orthodontic };
enum class ScanDisplayQuality { full, medium, fast };
enum class ScanClipAxis { x, y, z };

/// The Russian name of a model role wherever a text names a model.
std::string roleDisplayName(scans::ScanModelRole role);

/// "Полное", "Среднее", "Быстрое".
const char* qualityTitle(ScanDisplayQuality quality);
/// Multisampling of the scene for a quality: 4, 2 or 0 samples.
int qualitySamples(ScanDisplayQuality quality);

/// One controller per scan viewer window, main thread. Setting a field to the value it
/// holds notifies nobody; every real change emits `changed`.
class ScanSceneController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    ScanTool tool() const { return m_tool; }
    void setTool(ScanTool tool);
    const std::optional<core::Uuid>& selectedModelID() const { return m_selectedModelID; }
    void setSelectedModelID(std::optional<core::Uuid> id);
    const std::vector<scans::ScanMeasurementPoint>& pendingPoints() const { return m_pendingPoints; }
    void setPendingPoints(std::vector<scans::ScanMeasurementPoint> points);

    bool clippingEnabled() const { return m_clippingEnabled; }
    void setClippingEnabled(bool enabled);
    ScanClipAxis clippingAxis() const { return m_clippingAxis; }
    void setClippingAxis(ScanClipAxis axis);
    float clippingFraction() const { return m_clippingFraction; }
    void setClippingFraction(float fraction);
    bool clippingFlipped() const { return m_clippingFlipped; }
    void setClippingFlipped(bool flipped);
    float occlusionThreshold() const { return m_occlusionThreshold; }
    void setOcclusionThreshold(float threshold);
    ScanDisplayQuality quality() const { return m_quality; }
    /// Stores the quality and, in every case, hands its multisampling to the scene view.
    void setQuality(ScanDisplayQuality quality);

    const std::optional<std::string>& registrationMessage() const { return m_registrationMessage; }
    void setRegistrationMessage(std::optional<std::string> message);
    bool registrationActive() const { return m_registrationActive; }
    const std::optional<scans::ScanModelRole>& registrationRole() const { return m_registrationRole; }
    /// Scene points of the scan model (source) and of the CT surface (target), in pick order.
    const std::vector<scans::Float3>& registrationSource() const { return m_registrationSource; }
    const std::vector<scans::Float3>& registrationTarget() const { return m_registrationTarget; }
    void appendRegistrationSource(scans::Float3 point);
    void appendRegistrationTarget(scans::Float3 point);

    /// Point-pair registration: enter, choose the jaw, reset the points, place a point, leave.
    void startRegistration();
    void selectRegistrationRole(scans::ScanModelRole role);
    void resetRegistrationPoints();
    void beginPointPlacement();
    void cancelRegistration();
    /// Empties the shown scan's measurements; nothing without a scene view showing a scan.
    void clearMeasurements();
    /// A finished registration: the bar goes, points and jaw stay for the preview.
    void leaveRegistrationKeepingPoints();
    /// A registration click in the CT view that hit neither the jaw nor the CT surface: says
    /// so, with the surface still expected; the points stay. Nothing while no point is being
    /// placed. (A press beside every model in the scene itself changes nothing.)
    void registrationPickMissed();
    /// The jaw's points follow the jaw when a registration moves it by `transform`, so
    /// its markers stay on it; the CT's points stay where they are.
    void moveRegistrationSource(const scans::Float4x4& transform);

    const std::optional<ortho::OrthodonticAnnotationTarget>& orthodonticActiveTarget() const
    {
        return m_orthodonticTarget;
    }
    void setOrthodonticActiveTarget(std::optional<ortho::OrthodonticAnnotationTarget> target);
    bool isCalculatingMeasurement() const { return m_calculatingMeasurement; }
    void setCalculatingMeasurement(bool calculating);

    /// Receives a registration once its result has moved the models; none when not installed.
    std::function<void(const core::ScanRegistrationResult&)> registrationCompleted;
    /// Receives a model point picked with the orthodontic tool; none when not installed.
    std::function<void(const scans::ScanMeasurementPoint&)> orthodonticPointPicked;

    ScanSceneGpuView* sceneView() const;
    void setSceneView(ScanSceneGpuView* view);

signals:
    void changed();

private:
    void notify() { emit changed(); }
    void clearPoints();

    ScanTool m_tool = ScanTool::navigate;
    std::optional<core::Uuid> m_selectedModelID;
    std::vector<scans::ScanMeasurementPoint> m_pendingPoints;
    bool m_clippingEnabled = false;
    ScanClipAxis m_clippingAxis = ScanClipAxis::x;
    float m_clippingFraction = 0.5f;
    bool m_clippingFlipped = false;
    float m_occlusionThreshold = 0.15f;
    ScanDisplayQuality m_quality = ScanDisplayQuality::full;
    std::optional<std::string> m_registrationMessage;
    bool m_registrationActive = false;
    std::optional<scans::ScanModelRole> m_registrationRole;
    std::vector<scans::Float3> m_registrationSource;
    std::vector<scans::Float3> m_registrationTarget;
    std::optional<ortho::OrthodonticAnnotationTarget> m_orthodonticTarget;
    bool m_calculatingMeasurement = false;
    QPointer<QObject> m_sceneView;
};

} // namespace quor::scanscene
