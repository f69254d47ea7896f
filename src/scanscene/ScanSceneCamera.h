// SPDX-License-Identifier: LicenseRef-Quor
// The scan scene's orthographic camera, its six standard views, the models' bounds and the
// section plane, as plain values.
#pragma once

#include "render/ScanSceneRenderer.h"
#include "scans/LoadedScanModel.h"
#include "scans/ScanStandardView.h"
#include "scanscene/ScanSceneController.h"

#include <optional>
#include <utility>
#include <vector>

namespace quor::scanscene {

using scans::Float3;

/// Camera pose: it sits at `position`, looks along -`back` at `target`; `right` and `up`
/// span the image plane. `orthoScale` is half the visible height in millimetres.
struct ScanCamera {
    Float3 target;
    Float3 position{0, -200, 0};
    Float3 right{1, 0, 0};
    Float3 up{0, 0, 1};
    Float3 back{0, -1, 0};
    float orthoScale = 50.0f;
    bool operator==(const ScanCamera&) const = default;
};

/// The six titles in menu order: "Анфас", "Сзади", "Левый профиль", "Правый профиль", "Сверху", "Снизу".
const char* standardViewTitle(scans::ScanStandardView view);

struct Bounds3 {
    Float3 minimum;
    Float3 maximum;
};
/// The world box of the models' mesh bounds, each corner carried by the model's transform;
/// nothing without a model taken.
std::optional<Bounds3> modelBounds(const std::vector<scans::LoadedScanModel>& models, bool visibleOnly);

/// Fits the camera from the view's direction: target at the centre, distance max(2.4 L, 80),
/// scale max(1.25 max(L, W / aspect), 10), W the width the camera sees. `aspect` <= 0 skips
/// the aspect correction (the view has no size yet). Nothing without bounds.
std::optional<ScanCamera> fitStandardView(scans::ScanStandardView view, const std::vector<scans::LoadedScanModel>& models,
                                          double aspect);

/// The section plane (a point and the unit normal of the kept side) over the visible models;
/// nothing when clipping is off or nothing is visible.
std::optional<std::pair<Float3, Float3>> clipPlaneInWorld(const ScanSceneController& controller,
                                                          const std::vector<scans::LoadedScanModel>& models);

/// Radians the camera turns per point dragged.
inline constexpr float orbitRadiansPerPoint = 0.012f;

/// Turns the camera about its target for a drag of (`dx`, `dy`) points (y grows downwards):
/// -0.012 rad per point about the camera's up axis for `dx`, about its right axis for `dy`.
ScanCamera orbitCamera(const ScanCamera& camera, float dx, float dy);

/// Moves camera and target together for a scroll of (`dx`, `dy`) points, orthoScale / height
/// millimetres per point; nothing without a height.
std::optional<ScanCamera> panCamera(const ScanCamera& camera, float dx, float dy, double viewHeight);

/// Divides the scale by 1 + `delta` (that factor kept within 0.2 to 10, the scale within 1 to
/// 10000) and shifts toward the pointer at (`x`, `y`), view coordinates with y up. Nothing
/// when the scale stays (at a limit) or the view has no size.
std::optional<ScanCamera> zoomCamera(const ScanCamera& camera, float delta, double x, double y, double width,
                                     double height);

/// The ray of a view point (`ndc` in -1..1, y up) for the camera and the view's aspect.
std::pair<Float3, Float3> viewRay(const ScanCamera& camera, double aspect, float ndcX, float ndcY);

/// Where a world point lands in normalised view coordinates (x right, y up).
std::pair<float, float> projectToView(const ScanCamera& camera, double aspect, Float3 point);

/// A point picked on a model: the model, its local point and the world point.
struct ScanPick {
    core::Uuid modelID;
    Float3 local;
    Float3 world;
};

using render::occlusionColor;

/// True when a pending point's model is gone or hidden, or the point lies on the cut-away side
/// of the section plane (point, unit normal); false for no points.
bool pendingPointsCut(const std::vector<scans::ScanMeasurementPoint>& points,
                      const std::vector<scans::LoadedScanModel>& models, const std::pair<Float3, Float3>& plane);

/// The 256 x 256 backdrop: a dark blue-grey gradient, lighter at the top, darkened corners.
const class QImage& scanSceneBackdropImage();

} // namespace quor::scanscene
