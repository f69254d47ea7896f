// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/actions/PaneNavigation.h"

#include "planning/DentalPlaneGeometry.h"
#include "volume/Volume.h"
#include "workspace/model/DentalViewModel.h"

#include <algorithm>
#include <cmath>

namespace quor::workspace::PaneNavigation {

using core::Vec3;

namespace {

// Turns drags, pinches and rotations into new pane centres, zooms and window values. Plane axes
// come from the model's rotation and the volume's straight orientation, and `fitScale` divided by
// the zoom gives millimetres per point, which converts pointer distances. The pane actions copy
// the model's maps, change entries and set the maps back whole, so untouched panes keep their
// values. Without a volume the straight orientation is the identity.
volume::Mat3 straightOf(const volume::Volume* volume)
{
    return volume ? planning::straightOrientation(volume->voxelToLPS, volume->hasOrientation)
                  : volume::Mat3::identity();
}

// Length of the box's projection on a unit axis: axis (0.6, 0.8, 0) and extent (100, 50, 80) give
// 60 + 40 = 100 mm.
double span(const Vec3& axis, const Vec3& extent)
{
    return std::abs(axis.x) * extent.x + std::abs(axis.y) * extent.y + std::abs(axis.z) * extent.z;
}

// A pane without an entry takes the caller's fallback: the crosshair when rotating, the middle of
// the box when zooming or panning.
Vec3 centreOf(const DentalViewModel& model, DentalPlane plane, const Vec3& fallback)
{
    const auto it = model.paneCenters().find(plane);
    return it == model.paneCenters().end() ? fallback : it->second;
}

double zoomOf(const DentalViewModel& model, DentalPlane plane)
{
    const auto it = model.paneZooms().find(plane);
    return it == model.paneZooms().end() ? 1.0 : it->second;
}

} // namespace

Vec3 extentOf(const volume::Volume& volume)
{
    const auto along = [](int count, double spacing) { return count == 1 ? 0.0 : count * spacing; };
    return {along(volume.cols, volume.voxelSpacing.x), along(volume.rows, volume.voxelSpacing.y),
            along(volume.slices, volume.voxelSpacing.z)};
}

double fitScale(const volume::Volume& volume, DentalPlane plane, double width, double height)
{
    const volume::Mat3 straight = straightOf(&volume);
    const planning::DentalPlaneAxes axes = planning::dentalPlaneBasis(plane, straight, straight);
    const Vec3 extent = extentOf(volume);
    // The tighter direction decides: 160 x 80 mm in a 400 x 400 pane gives max(0.4, 0.2) = 0.4 mm
    // per point.
    return std::max(span(axes.u, extent) / std::max(width, 1.0), span(axes.v, extent) / std::max(height, 1.0));
}

planning::DentalPlaneAxes planeAxes(const DentalViewModel& model, DentalPlane plane)
{
    return planning::dentalPlaneBasis(plane, model.rotationMatrix(), straightOf(model.volume().get()));
}

volume::SliceRenderer::Window dragWindow(const volume::SliceRenderer::Window& window, double dx, double dy)
{
    const double w = window.width;
    // At width 400 a drag of 10 points adds 10 x 4 = 40; at width 100 the floor of 2 applies and
    // it adds 20.
    const double width = std::max(w + dx * std::max(w / 100.0, 2.0), 1.0);
    const double center = window.center + dy * std::max(w / 200.0, 1.0);
    return {center, width};
}

void rotateAboutPane(DentalViewModel& model, DentalPlane plane, double angle)
{
    model.finishViewAnimation();
    const volume::Mat3 straight = straightOf(model.volume().get());
    const Vec3 n = planning::dentalPlaneBasis(plane, model.rotationMatrix(), straight).n;
    const volume::Mat3 rotated =
        planning::multiply(planning::rotationMatrixAboutAxis(n, angle), model.rotationMatrix());
    const Vec3 crosshair = model.crosshairMM();
    PlaneMap<Vec3> centres = model.paneCenters();
    for (const DentalPlane p : kDentalPlanes) {
        const Vec3 np = planning::dentalPlaneBasis(p, rotated, straight).n;
        const Vec3 c = centreOf(model, p, crosshair);
        // Removes only the offset along the normal, so the in-plane position stays: normal (0, 0,
        // 1), centre (10, 20, 35) and crosshair height 30 give (10, 20, 30).
        centres[p] = c - np * np.dot(c - crosshair);
    }
    model.setRotationMatrix(rotated);
    model.setPaneCenters(centres);
}

void magnifyPane(DentalViewModel& model, DentalPlane plane, const volume::Volume& volume, double m, double fx,
                 double fy, double width, double height)
{
    model.finishViewAnimation();
    PlaneMap<double> zooms = model.paneZooms();
    PlaneMap<Vec3> centres = model.paneCenters();
    const double z0 = zoomOf(model, plane);
    const double z1 = std::max(std::min((1.0 + m) * z0, kMaxZoom), kMinZoom);
    // At a zoom limit nothing changes, so further pinching does not move the centre.
    if (z1 != z0) {
        const double fit = fitScale(volume, plane, width, height);
        const double s0 = fit / z0;
        const double s1 = fit / z1;
        const Vec3 extent = extentOf(volume);
        const Vec3 c = centreOf(model, plane, extent / 2.0);
        const planning::DentalPlaneAxes axes = planeAxes(model, plane);
        const double px = (fx - 0.5) * width;
        const double py = (fy - 0.5) * height;
        // The anchor's point is centre + offset x scale before and after, so the centre moves by
        // offset x (s0 - s1). In a 400-point pane with fx = 0.75 the offset is 100; going from 0.5
        // to 0.25 mm per point moves it 25 mm along u.
        const Vec3 moved = c + (axes.u * px + axes.v * py) * (s0 - s1);
        // Near the edge of the box the clamp wins over keeping the anchor in place.
        centres[plane] = planning::clampToExtentInPlane(moved, axes.n, extent);
        zooms[plane] = z1;
    }
    model.setPaneZooms(zooms);
    model.setPaneCenters(centres);
}

void panPane(DentalViewModel& model, DentalPlane plane, const volume::Volume& volume, double dx, double dy,
             double width, double height)
{
    model.finishViewAnimation();
    const double s = fitScale(volume, plane, width, height) / zoomOf(model, plane);
    const Vec3 extent = extentOf(volume);
    const Vec3 c = centreOf(model, plane, extent / 2.0);
    const planning::DentalPlaneAxes axes = planeAxes(model, plane);
    PlaneMap<Vec3> centres = model.paneCenters();
    // The centre moves against the drag: 40 points at 0.25 mm per point shift it by -10 mm along
    // u.
    centres[plane] = planning::clampToExtentInPlane(c - (axes.u * dx + axes.v * dy) * s, axes.n, extent);
    model.setPaneCenters(centres);
}

void resetPaneZoom(DentalViewModel& model, DentalPlane plane)
{
    model.finishViewAnimation();
    PlaneMap<double> zooms = model.paneZooms();
    PlaneMap<Vec3> centres = model.paneCenters();
    zooms[plane] = 1.0;
    centres[plane] = model.crosshairMM();
    model.setPaneZooms(zooms);
    model.setPaneCenters(centres);
}

} // namespace quor::workspace::PaneNavigation
