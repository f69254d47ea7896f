// SPDX-License-Identifier: LicenseRef-Quor
// The four tooth silhouettes drawn over a traced cephalogram.
#pragma once

#include "ceph/CephMetricEngine.h"
#include "ceph/OrtoCephLandmarkSnapshot.h"

#include <optional>
#include <vector>

namespace quor::ceph::OrtoCephToothContours {

/// One built silhouette, every point in unit image coordinates: the closed smooth
/// outline (first point not repeated), the point it turns and scales about, the two
/// grips, and the direction of the tooth's own x axis in millimetre space (incisor:
/// edge to apex; molar: distal).
struct Contour {
    Tooth tooth = Tooth::upperIncisor;
    std::vector<Vec2> outline;
    Vec2 pivot;
    Vec2 rotateHandle;
    Vec2 sizeHandle;
    double angle = 0.0;
    bool operator==(const Contour&) const = default;
};

/// A fixed incisor shape: x along the axis from the edge to the apex, y across it
/// towards the lips. Crown points in mm; root points with x as a fraction of the root.
struct IncisorTemplate {
    double crownLength = 0.0;
    std::vector<Vec2> crownLabial;
    std::vector<Vec2> rootLabial;
    std::vector<Vec2> rootLingual;
    std::vector<Vec2> crownLingual;

    static const IncisorTemplate& upper();
    static const IncisorTemplate& lower();
};

/// Molar outlines in mm: origin at the molar landmark, x distal, y towards the root tips.
const std::vector<Vec2>& upperMolarOutline();
const std::vector<Vec2>& lowerMolarOutline();

/// The scale used to build: clamped to 0.6…1.5, 1 when not finite or without adjustment.
double effectiveScale(const std::optional<Adjustment>& adjustment);

/// The silhouettes that can be built, upper incisor, lower incisor, upper molar, lower
/// molar, from landmark points and adjustments (display orientation: mirrored x and
/// θ → π − θ give the mirrored outlines) on an image of width × height pixels of the
/// given millimetres per pixel. Empty without a usable millimetre size or without a
/// forward direction (ANS–PNS, else S–N).
std::vector<Contour> contours(const CephPoints& points, const OrtoCephToothAdjustments& adjustments, double width,
                              double height, double pixelMMX, double pixelMMY);

/// Helpers of the construction, on millimetre points.
std::optional<Vec2> forwardDirection(const std::map<CephLandmark, Vec2>& mm);
std::optional<Vec2> meanOfPresent(const std::map<CephLandmark, Vec2>& mm, CephLandmark a, CephLandmark b);
std::optional<Vec2> occlusalDirection(const std::map<CephLandmark, Vec2>& mm, Vec2 forward);
Vec2 cranialNormal(const std::map<CephLandmark, Vec2>& mm, Vec2 direction);
/// Uniform Catmull–Rom through a closed polygon, 6 samples per span (≤ 2 points: as is).
std::vector<Vec2> smoothClosed(const std::vector<Vec2>& polygon);

} // namespace quor::ceph::OrtoCephToothContours

namespace quor::ceph::OrtoCephToothEditing {

enum class Grip { body, rotate, size };

/// What a press grabbed.
struct Target {
    OrtoCephToothContours::Tooth tooth = OrtoCephToothContours::Tooth::upperIncisor;
    Grip grip = Grip::body;
    bool operator==(const Target&) const = default;
};

/// Grip and grab radii in layer points.
inline constexpr double kGripRadius = 10.0;
inline constexpr double kHoverMargin = 12.0;

/// The landmarks of a tooth; an incisor's last one is its apex.
const std::vector<CephLandmark>& toothLandmarks(OrtoCephToothContours::Tooth tooth);

/// Grips of the hovered tooth first (size before rotate, within 10 points inclusive),
/// then bodies (the hovered tooth's contours first, then the others in list order;
/// outlines of at least 3 points, even-odd rule). `location` and `layerSize` in points.
std::optional<Target> hitTarget(const std::vector<OrtoCephToothContours::Contour>& contours,
                                std::optional<OrtoCephToothContours::Tooth> hovered, Vec2 location, Vec2 layerSize);
/// The box round outline and grips, grown by 12 points, contains `location`.
bool hoverRegionContains(const OrtoCephToothContours::Contour& contour, Vec2 location, Vec2 layerSize);
/// The tooth's present landmarks moved by (dx, dy), unclamped.
CephPoints translateLandmarks(OrtoCephToothContours::Tooth tooth, CephPoints points, double dx, double dy);

/// What a drag of `target` from `start` to `current` (unit display coordinates) does to
/// the state captured at its beginning (display orientation): body moves the tooth's
/// landmarks; rotate puts an incisor's apex at the pointer or turns a molar about its
/// pivot; size scales about the pivot (0.6…1.5). The tooth's landmarks come back
/// clamped to 0…1; the adjustment only when scale or angle changed.
struct DragResult {
    CephPoints landmarks;                                    ///< the tooth's landmarks only
    std::optional<OrtoCephToothContours::Adjustment> adjustment; ///< set when it changed
};
std::optional<DragResult> applyDrag(const Target& target, Vec2 start, Vec2 current, const CephPoints& startPoints,
                                    const OrtoCephToothAdjustments& startAdjustments, double width, double height,
                                    double pixelMMX, double pixelMMY);

} // namespace quor::ceph::OrtoCephToothEditing
