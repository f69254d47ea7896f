// SPDX-License-Identifier: LicenseRef-Quor
// The explode view's state and rules without widgets: the camera gestures, standard views,
// reset, the explode degree, the tooth-mask job's outcome and the implant jaw table.
#pragma once

#include "anatomy/ExplodeSplit.h"
#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "render/Float3.h"
#include "render/FloatMatrix.h"
#include "view3d/AnatomicalView.h"
#include "view3d/VolumeContent.h"
#include "view3d/VolumeOrientation.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quor::anatomy {
struct SegmentationResult;
}
namespace quor::render {
class ByteVolumeTexture;
}
namespace quor::volume {
struct Volume;
}

namespace quor::anatomymode {

using render::Float2;
using render::Float3;
using render::Float3x3;

/// The tooth mask of the explode view with its texture on the GPU.
struct ExplodeMask {
    anatomy::ToothSegMask mask;
    std::shared_ptr<const render::ByteVolumeTexture> texture;
};

/// State of the explode view (initial values as the view starts) and the rules that change
/// it. Plain object, main thread only; the view owns the ticker and the widgets.
class ExplodeViewModel {
public:
    enum class MaskState { working, ready, failed };

    static constexpr float maxZoom = 10.0f;
    static constexpr float minZoom = 0.2f;
    static constexpr float panLimit = 2.0f;
    /// Radians per point of drag.
    static constexpr float dragRadiansPerPoint = 0.012f;
    /// Automatic rotation, radians per second about the superior axis.
    static constexpr float orbitRadiansPerSecond = 0.4f;

    /// `orientation` is the volume's voxel-to-patient matrix in single precision.
    ExplodeViewModel(Float3x3 initialRotation, view3d::VolumeOrientation orientation);

    // State.
    float explodeFactor = 0.0f;
    bool explodeTouched = false;
    bool autoOrbit = false;
    bool dragging = false;
    Float3x3 rotation;
    float zoom = 1.0f;
    Float2 panNDC;
    MaskState maskState = MaskState::working;
    std::shared_ptr<const ExplodeMask> mask;
    std::shared_ptr<const anatomy::SegmentationResult> segmentation;
    std::map<core::Uuid, bool> implantUpper;

    const view3d::VolumeOrientation& orientation() const { return m_orientation; }

    // Gestures (deltas in points, points in normalised device coordinates).
    void rotate(double dx, double dy);
    void pan(double dx, double dy);
    void magnify(double amount, Float2 point);
    /// One frame of the automatic rotation (skipped while the pointer is held down).
    void orbitStep(float seconds, Float3 axis);

    // Controls.
    void toggleExplode();
    /// The slider moved to `value` (0...1).
    void setExplodeFromSlider(double value);
    void applyViewPreset(view3d::AnatomicalView view);
    /// The anterior view, zoom 1, no pan, degree 0 (touched); the caller stops a running
    /// automatic rotation.
    void resetView();
    /// Whether the explode button and the degree group are usable.
    bool explodeControlsEnabled() const { return maskState == MaskState::ready; }
    /// "Собрать" above 0.5, else "Разнести".
    bool showsCollapse() const { return explodeFactor > 0.5f; }
    /// "%.0f%%" of the degree x 100.
    QString percentText() const;

    // The mask job.
    /// Starts (again): state `working`; false when a mask exists already (nothing to do).
    bool beginMaskJob();
    /// The job's outcome; with a mask the degree goes to 1 unless the user set it already.
    void finishMaskJob(std::shared_ptr<const ExplodeMask> newMask,
                       std::shared_ptr<const anatomy::SegmentationResult> newSegmentation);

    /// The patient's head direction in volume axes ((0, 0, 1) without orientation).
    Float3 superiorAxis() const;
    /// The framing of the content (bone box, else tissue box) about the superior axis.
    std::optional<render::VolumeFraming> framing(const std::optional<view3d::VolumeContent>& content) const;
    /// Which implants move with the upper jaw: the segmentation's jaw side around each centre
    /// (6 mm), else (tie, no segmentation) its axis against the mask's up direction.
    void refreshImplantJaws(const std::vector<planning::DentalImplant>& implants, const volume::Volume& volume);

private:
    view3d::VolumeOrientation m_orientation;
};

} // namespace quor::anatomymode
