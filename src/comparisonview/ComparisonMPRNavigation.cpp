// SPDX-License-Identifier: LicenseRef-Quor
// Pane geometry and pane input of a comparison side, and the linked navigation it follows.
#include "comparisonview/ComparisonMPRState.h"

#include "comparison/SuperimpositionTransform.h"

#include <algorithm>
#include <cmath>

namespace quor::comparisonview {

namespace {

// Zoom is a factor on the fitted scale: 1.0 shows the volume fitted to the pane, 2.0 halves the
// millimetres per point. A pane without an entry in `m_paneZooms` counts as 1.0.
constexpr double kMinimumZoom = 0.2;
constexpr double kMaximumZoom = 20.0;
constexpr double kAnimatedJumpMM = 5.0;

// Length that a box of size `e` covers along `axis`, whatever its tilt. Absolute components make
// opposite corners add up: axis (0.6, 0.8, 0) over a 100 x 50 mm face gives 60 + 40 = 100 mm.
double across(const core::Vec3& axis, const core::Vec3& e)
{
    return std::abs(axis.x) * e.x + std::abs(axis.y) * e.y + std::abs(axis.z) * e.z;
}

} // namespace

// Zero without a volume, so the navigation methods that move or scale by the extent check
// `m_volume` first.
core::Vec3 ComparisonMPRState::extent() const { return m_volume ? comparison::extent(*m_volume) : core::Vec3{}; }

// Base orientation the pane axes start from. A linked base set by `followNavigation` wins over the
// volume's own orientation, so it stays in force through later gestures and `resetView`.
volume::Mat3 ComparisonMPRState::planeRotation() const
{
    if (m_linkedBaseRotation)
        return *m_linkedBaseRotation;
    if (!m_volume)
        return volume::Mat3::identity();
    return planning::straightOrientation(m_volume->voxelToLPS, m_volume->hasOrientation);
}

planning::DentalPlaneAxes ComparisonMPRState::paneBasis(DentalPlane plane) const
{
    return planning::dentalPlaneBasis(plane, m_rotationMatrix, planeRotation());
}

// A pane with no stored centre looks at the middle of the volume; `resetView` relies on this when
// it empties the map.
core::Vec3 ComparisonMPRState::paneCenter(DentalPlane plane) const
{
    const auto found = m_paneCenters.find(plane);
    return found == m_paneCenters.end() ? extent() / 2.0 : found->second;
}

// Scale at which the volume fits the pane at zoom 1. The axes leave out `m_rotationMatrix`, so
// turning a plane does not change its scale. The larger ratio wins: 200 x 100 mm in a 400 x 100
// point pane gives max(0.5, 1.0) = 1.0 mm per point. Sides below one point count as one, which
// avoids dividing by zero.
double ComparisonMPRState::fitMillimetresPerPoint(const volume::Volume& v, DentalPlane plane, PaneSize size) const
{
    const volume::Mat3 base = planeRotation();
    const planning::DentalPlaneAxes unrotated = planning::dentalPlaneBasis(plane, base, base);
    const core::Vec3 e = comparison::extent(v);
    return std::max(across(unrotated.u, e) / std::max(size.width, 1.0), across(unrotated.v, e) / std::max(size.height, 1.0));
}

double ComparisonMPRState::millimetresPerPoint(const volume::Volume& v, DentalPlane plane, PaneSize size) const
{
    const auto zoom = m_paneZooms.find(plane);
    return fitMillimetresPerPoint(v, plane, size) / (zoom == m_paneZooms.end() ? 1.0 : zoom->second);
}

// `fx` and `fy` are fractions of the pane, with 0.5 at its centre. At 0.5 mm per point in a 400
// point wide pane, `fx` 0.75 lies 0.25 * 400 * 0.5 = 50 mm along `u`. Positions beyond the volume
// are clamped to its extent.
std::optional<core::Vec3> ComparisonMPRState::pointInPane(DentalPlane plane, double fx, double fy, PaneSize size) const
{
    if (!m_volume)
        return std::nullopt;
    const double s = millimetresPerPoint(*m_volume, plane, size);
    const planning::DentalPlaneAxes b = paneBasis(plane);
    const core::Vec3 p = paneCenter(plane) + b.u * ((fx - 0.5) * size.width * s) + b.v * ((fy - 0.5) * size.height * s);
    return planning::clampToExtent(p, extent());
}

std::vector<workspace::DentalLine> ComparisonMPRState::crosshairLines(DentalPlane plane) const
{
    std::vector<workspace::DentalLine> lines;
    for (const auto& [other, direction] : planning::crossPlaneDirections(plane, m_rotationMatrix, planeRotation()))
        lines.push_back({other, direction, workspace::planeColor(other)});
    return lines;
}

void ComparisonMPRState::clickCrosshair(DentalPlane plane, double fx, double fy, PaneSize size)
{
    const auto p = pointInPane(plane, fx, fy, size);
    if (!p)
        return;
    // `p` has a value only when there is a volume, so `m_volume` can be dereferenced below. Jumps
    // of 5 mm or less are applied at once.
    if ((*p - m_crosshairMM).length() > kAnimatedJumpMM)
        animateCrosshair(m_volume, *p);
    else
        setCrosshair(*m_volume, *p);
}

void ComparisonMPRState::panPane(DentalPlane plane, double dx, double dy)
{
    if (!m_volume)
        return;
    const auto sized = m_paneSizes.find(plane);
    const PaneSize size = sized == m_paneSizes.end() ? PaneSize{} : sized->second;
    const double s = millimetresPerPoint(*m_volume, plane, size);
    const planning::DentalPlaneAxes b = paneBasis(plane);
    PlaneMap centres = m_paneCenters;
    // The centre moves against the drag, so the image follows the pointer. Multiplying by `s`
    // turns points into millimetres at the current zoom.
    centres[plane] = planning::clampToExtentInPlane(paneCenter(plane) - b.u * (dx * s) - b.v * (dy * s), b.n, extent());
    setPaneCenters(std::move(centres));
    viewChanged();
}

void ComparisonMPRState::zoomPane(DentalPlane plane, double magnification, double fx, double fy, PaneSize size)
{
    if (!m_volume)
        return;
    // The size is stored before the zoom is worked out, so it is kept even when the zoom is
    // already at its limit.
    auto sizes = m_paneSizes;
    sizes[plane] = size;
    setPaneSizes(std::move(sizes));
    const auto found = m_paneZooms.find(plane);
    const double zoom = found == m_paneZooms.end() ? 1.0 : found->second;
    // Relative step: magnification 0.5 takes zoom 2 to 3. Values of -1 or less would give zero or
    // a negative zoom; the clamp turns them into the minimum.
    const double next = std::clamp(zoom * (1.0 + magnification), kMinimumZoom, kMaximumZoom);
    if (next == zoom) {
        viewChanged();
        return;
    }
    const double fit = fitMillimetresPerPoint(*m_volume, plane, size);
    const double s = fit / zoom, s2 = fit / next;
    const double x = (fx - 0.5) * size.width, y = (fy - 0.5) * size.height;
    const planning::DentalPlaneAxes b = paneBasis(plane);
    // The volume point under the anchor stays under it.
    const core::Vec3 anchor = paneCenter(plane) + b.u * (s * x) + b.v * (s * y);
    PlaneMap centres = m_paneCenters;
    // With a fit of 1 mm per point, zoom 1 to 2 and an anchor 100 points right of centre, the
    // anchor lies at 100 mm and the new centre at 100 - 50 = 50 mm along `u`. Near the border the
    // clamp may shift the anchor.
    centres[plane] = planning::clampToExtentInPlane(anchor - b.u * (s2 * x) - b.v * (s2 * y), b.n, extent());
    auto zooms = m_paneZooms;
    zooms[plane] = next;
    setPaneCenters(std::move(centres));
    setPaneZooms(std::move(zooms));
    viewChanged();
}

// With `option` the crosshair moves within the pane's plane; otherwise `dy` moves it along the
// normal, through the slices. A unit of scroll is at least 0.5 mm or 1 mm respectively, so fine
// voxels do not make it crawl: at 0.3 mm spacing, `dy` 2 moves -2 mm along the normal.
void ComparisonMPRState::scrollPane(DentalPlane plane, bool option, double dx, double dy)
{
    if (!m_volume)
        return;
    const core::Vec3 spacing = m_volume->voxelSpacing;
    const double smallest = std::min({spacing.x, spacing.y, spacing.z});
    const planning::DentalPlaneAxes b = paneBasis(plane);
    const core::Vec3 c = m_crosshairMM;
    const core::Vec3 e = extent();
    std::optional<core::Vec3> moved;
    if (option) {
        const double k = -std::max(smallest, 0.5);
        const core::Vec3 d = b.u * (dx * k) + b.v * (dy * k);
        if (d.length() > 0.0)
            moved = planning::clampToExtent(c + d, e);
    } else {
        const double k = -dy * std::max(smallest, 1.0);
        if (std::abs(k) > 1e-9)
            moved = planning::clampToExtent(c + b.n * k, e);
    }
    if (moved) {
        PlaneMap centres = m_paneCenters;
        for (const DentalPlane other : planning::kDentalPlanes) {
            if (option && other == plane)
                continue; // the scrolled pane's own slice stays
            const core::Vec3 n = paneBasis(other).n;
            // Only the part of the crosshair's move along this pane's normal is added, so the
            // slice follows the crosshair while its in-plane offset stays. Using `*moved - c`
            // counts the distance left after clamping, not the one requested.
            centres[other] = planning::clampToExtentInPlane(paneCenter(other) + n * n.dot(*moved - c), n, e);
        }
        setPaneCenters(std::move(centres));
        setCrosshairMM(*moved);
    }
    viewChanged();
}

void ComparisonMPRState::stepSlice(DentalPlane plane, int steps)
{
    if (!m_volume)
        return;
    const core::Vec3 n = paneBasis(plane).n;
    // Step length along the normal, which may be oblique to the voxel grid; a negative `steps`
    // goes the other way.
    const double t = planning::voxelStepAlong(n, m_volume->voxelSpacing);
    if (steps != 0 && t > 0.0) {
        const core::Vec3 c = m_crosshairMM;
        const core::Vec3 e = extent();
        const core::Vec3 moved = planning::clampToExtent(c + n * (steps * t), e);
        PlaneMap centres = m_paneCenters;
        for (const DentalPlane other : planning::kDentalPlanes) {
            const core::Vec3 normal = paneBasis(other).n;
            const double k = normal.dot(moved - c);
            // Panes whose normal is perpendicular to the move keep their centre, and no entry is
            // created for a pane that had none.
            if (std::abs(k) > 1e-12)
                centres[other] = planning::clampToExtentInPlane(paneCenter(other) + normal * k, normal, e);
        }
        setPaneCenters(std::move(centres));
        setCrosshairMM(moved);
    }
    viewChanged();
}

void ComparisonMPRState::rotatePlane(DentalPlane plane, double angleRad)
{
    // The normal is read before the matrix changes, and the turn is multiplied from the left, so
    // the rotation is about the pane's current normal.
    const core::Vec3 n = paneBasis(plane).n;
    setRotationMatrix(planning::multiply(planning::rotationMatrixAboutAxis(n, angleRad), m_rotationMatrix));
    PlaneMap centres = m_paneCenters;
    for (const DentalPlane other : planning::kDentalPlanes) {
        const core::Vec3 normal = paneBasis(other).n;
        const auto found = m_paneCenters.find(other);
        // A pane without a stored centre starts from the crosshair here, not from the middle of
        // the volume as in `paneCenter`.
        const core::Vec3 c = found == m_paneCenters.end() ? m_crosshairMM : found->second;
        // The slice moves along its new normal to pass through the crosshair.
        centres[other] = c - normal * normal.dot(c - m_crosshairMM);
    }
    setPaneCenters(std::move(centres));
    viewChanged();
}

// Only this pane's zoom and centre change; the crosshair, the rotation and the other panes stay.
void ComparisonMPRState::resetPaneView(DentalPlane plane)
{
    auto zooms = m_paneZooms;
    zooms[plane] = 1.0;
    PlaneMap centres = m_paneCenters;
    centres[plane] = m_crosshairMM;
    setPaneZooms(std::move(zooms));
    setPaneCenters(std::move(centres));
    viewChanged();
}

void ComparisonMPRState::setLargePlane(DentalPlane plane)
{
    if (plane == m_largePlane)
        return;
    setLargePlaneValue(plane);
    viewChanged();
}

void ComparisonMPRState::setPaneSize(DentalPlane plane, PaneSize size)
{
    const auto found = m_paneSizes.find(plane);
    // An unchanged size ends here, so repeated layouts do not call `onLayoutChanged` again.
    if (found != m_paneSizes.end() && found->second == size)
        return;
    auto sizes = m_paneSizes;
    sizes[plane] = size;
    setPaneSizes(std::move(sizes));
    if (onLayoutChanged)
        onLayoutChanged();
}

// Takes over the view of `source`, with `transform` carrying its millimetres into this side's.
// Without a volume on both sides nothing changes. Unlike the gesture methods, it does not end in
// `viewChanged`.
void ComparisonMPRState::followNavigation(const ComparisonMPRState& source, const core::Mat4& transform,
                                          const std::optional<volume::Mat3>& linkedBase)
{
    if (!m_volume || !source.m_volume)
        return;
    cancelCrosshairAnimation();
    // The linked base and the rotation must be set before the loops below, because `paneBasis` and
    // `planeRotation` read them.
    setLinkedBaseRotation(linkedBase);
    const volume::Mat3 turn = comparison::linearPart(transform);
    setRotationMatrix(planning::multiply(turn, source.m_rotationMatrix));
    const core::Vec3 e = extent();
    const core::Vec3 sourceCentre = source.extent() / 2.0;
    const core::Vec3 crosshair = planning::clampToExtent(transform.transformPoint(source.m_crosshairMM), e);

    PlaneMap centres;
    for (const DentalPlane plane : planning::kDentalPlanes) {
        const auto found = source.m_paneCenters.find(plane);
        const core::Vec3 c = transform.transformPoint(found == source.m_paneCenters.end() ? sourceCentre : found->second);
        const core::Vec3 n = paneBasis(plane).n;
        // The slice passes through the new crosshair and keeps the source's in-plane offset.
        centres[plane] = planning::clampToExtentInPlane(c - n * n.dot(c - crosshair), n, e);
    }
    setCrosshairMM(crosshair);

    auto zooms = m_paneZooms;
    const volume::Mat3 base = planeRotation();
    for (const DentalPlane plane : planning::kDentalPlanes) {
        const auto sourceSize = source.m_paneSizes.find(plane);
        // Without a size for the source pane its scale is unknown, so this pane keeps its zoom.
        if (sourceSize == source.m_paneSizes.end())
            continue;
        const double shown = source.millimetresPerPoint(*source.m_volume, plane, sourceSize->second);
        const auto ownSize = m_paneSizes.find(plane);
        const PaneSize size = ownSize == m_paneSizes.end() ? sourceSize->second : ownSize->second;
        const planning::DentalPlaneAxes unrotated = planning::dentalPlaneBasis(plane, base, base);
        const double fit = std::max(across(unrotated.u, e) / std::max(size.width, 1.0),
                                    across(unrotated.v, e) / std::max(size.height, 1.0));
        if (!(shown > 0.0) || !std::isfinite(fit))
            continue;
        // Matches millimetres per point, not the zoom factor: if the source shows 0.25 and this
        // volume fits at 0.5, the zoom becomes 2. At the zoom limits the two scales can differ.
        zooms[plane] = std::clamp(fit / shown, kMinimumZoom, kMaximumZoom);
    }
    setPaneCenters(std::move(centres));
    setPaneZooms(std::move(zooms));
    setLargePlaneValue(source.m_largePlane);
}

void ComparisonMPRState::resetView()
{
    if (!m_volume)
        return;
    cancelCrosshairAnimation();
    setCrosshairMM(extent() / 2.0);
    setLargePlaneValue(DentalPlane::sagittal);
    setDraftPoint(std::nullopt);
    // Empty maps mean the middle of the volume and zoom 1 for the panes.
    setPaneCenters({});
    setPaneZooms({});
    setRotationMatrix(planeRotation());
    viewChanged();
}

} // namespace quor::comparisonview
