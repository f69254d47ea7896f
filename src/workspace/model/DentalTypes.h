// SPDX-License-Identifier: LicenseRef-Quor
// Small value types shared by the dental workspace: planes, the fourth pane's choice,
// pane cross lines and the tooth the MPR is aligned on.
#pragma once

#include "core/Uuid.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalPlaneGeometry.h"

#include <QColor>

#include <map>
#include <optional>
#include <string_view>

namespace quor::workspace {

/// The three MPR panes (axial, sagittal, coronal, in this order everywhere).
using DentalPlane = planning::DentalPlane;
using planning::dentalPlaneFromName;
using planning::dentalPlaneName;
using planning::kDentalPlanes;

/// A value per MPR pane; a pane without an entry takes the caller's default.
template <typename T>
using PlaneMap = std::map<DentalPlane, T>;

/// The colour that marks a plane: its pane's heading and its line across the other panes.
QColor planeColor(DentalPlane plane);

/// What the fourth pane shows; the text values are stored in the "dentalFourthPane" setting.
enum class FourthPane { panorama, volume3D, implantAxis };

/// "panorama", "volume3D", "implantAxis".
std::string_view fourthPaneName(FourthPane pane);
/// The pane of a stored text value; nothing for any other text.
std::optional<FourthPane> fourthPaneFromName(std::string_view name);

/// The trace of the plane `other` across a slice pane: a unit direction in pane
/// coordinates (x right, y down) drawn in that plane's colour.
struct DentalLine {
    DentalPlane other = DentalPlane::axial;
    core::Vec2 direction;
    QColor color;

    bool operator==(const DentalLine&) const = default;
};

namespace MPRToothView {

/// How the MPR is turned onto a selected tooth: along its long axis and the arch,
/// its long axis only, the arch only, or not at all (the straight view).
enum class Alignment { tooth, tilt, arch, none };

} // namespace MPRToothView

/// The tooth the MPR is aligned on and how far the alignment succeeded.
struct MPRSelectedTooth {
    core::Uuid labelID;
    int fdi = 0;
    MPRToothView::Alignment alignment = MPRToothView::Alignment::none;

    bool operator==(const MPRSelectedTooth&) const = default;
};

} // namespace quor::workspace
