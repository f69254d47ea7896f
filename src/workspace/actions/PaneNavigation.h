// SPDX-License-Identifier: LicenseRef-Quor
// Window/level by dragging, turning the MPR planes, zoom about a point, pan and pane reset.
#pragma once

#include "volume/SliceRenderer.h"
#include "workspace/model/DentalTypes.h"

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

class DentalViewModel;

/// The navigation actions of the slice panes. They change the model's pane geometry
/// (and the view's window, which the caller stores); the markup is never touched. Each
/// ends a running view animation first, except the window drag. Main thread only.
namespace PaneNavigation {

/// Zoom limits of a slice pane.
inline constexpr double kMinZoom = 0.2;
inline constexpr double kMaxZoom = 20.0;

/// The box the crosshair, the pane centres and the planning objects stay in (mm): cols x
/// spacing x, rows x spacing y, slices x spacing z, but 0 along an axis of a single voxel
/// (a lone radiograph, one slice). Voxel centres sit at index x spacing, so a box one voxel
/// deep would put its middle, where the panes start, half a voxel past the only slice,
/// outside the data, and the panes would show nothing; scrolling there would lose it again.
core::Vec3 extentOf(const volume::Volume& volume);
/// Millimetres per point at zoom 1 so that the whole volume fits a w x h pane (a side
/// below 1 point counts as 1), using the plane's axes without the view rotation.
double fitScale(const volume::Volume& volume, DentalPlane plane, double width, double height);
/// The pane axes of `plane` under the model's rotation and the volume's straight orientation.
planning::DentalPlaneAxes planeAxes(const DentalViewModel& model, DentalPlane plane);

/// The window after an Option-drag of (dx, dy) points: the width grows by
/// dx x max(W / 100, 2) (at least 1), the centre moves by dy x max(W / 200, 1).
volume::SliceRenderer::Window dragWindow(const volume::SliceRenderer::Window& window, double dx, double dy);
/// Turns the MPR frame by `angle` radians about the normal of `plane`; every pane centre
/// is moved along its new normal onto the plane through the crosshair.
void rotateAboutPane(DentalViewModel& model, DentalPlane plane, double angle);
/// Zooms a w x h pane by (1 + m), within 0.2...20, keeping the plane point under the anchor
/// (fractions fx, fy of the pane) in place; the centre stays in the volume box in-plane.
void magnifyPane(DentalViewModel& model, DentalPlane plane, const volume::Volume& volume, double m, double fx,
                 double fy, double width, double height);
/// Pans a w x h pane by (dx, dy) points so that the content follows the pointer.
void panPane(DentalViewModel& model, DentalPlane plane, const volume::Volume& volume, double dx, double dy,
             double width, double height);
/// Zoom 1 and the centre on the crosshair.
void resetPaneZoom(DentalViewModel& model, DentalPlane plane);

} // namespace PaneNavigation

} // namespace quor::workspace
