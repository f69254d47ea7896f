// SPDX-License-Identifier: LicenseRef-Quor
// Turning the MPR onto a picked tooth: its frame, the rotations, the target view and texts.
#pragma once

#include "core/Uuid.h"
#include "core/Vec3.h"
#include "teeth/ReportTeeth.h"
#include "teeth/ToothFrame.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"
#include "volume/Mat3.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/MPRViewState.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quor::volume {
struct Volume;
}

namespace quor::workspace {

class DentalViewModel;

namespace MPRToothView {

/// A frame shorter than this is not trusted for alignment.
inline constexpr double kMinFrameLengthMM = teeth::ReportTeeth::kMinLengthMM;

/// The frame of the labelled tooth from its section points, with the study's numbered
/// teeth (those whose own points give a usable frame) as its neighbours in the arch;
/// nothing without a section, with too few points or with a frame shorter than 8 mm.
std::optional<teeth::ToothFrame> toothFrame(const core::Uuid& labelID, const std::vector<teeth::ToothLabel>& labels,
                                            const teeth::ToothSections& sections, const core::Vec3& up,
                                            const core::Vec3& left);
/// The straight orientation `straight` turned as little as possible so that one pane axis
/// lies on the tooth's long axis.
volume::Mat3 tiltAlignedRotation(const volume::Mat3& straight, const core::Vec3& axis);
/// The signed assignment of long axis, arch direction and their cross product to the pane
/// axes that lies closest to the straight view, keeping its handedness.
volume::Mat3 toothAlignedRotation(const volume::Mat3& straight, const core::Vec3& axis,
                                  const core::Vec3& mesiodistal);
/// The target view: the centre clamped into the box as crosshair and all pane centres.
MPRViewState viewState(const volume::Mat3& rotation, const PlaneMap<double>& zooms, const core::Vec3& center,
                       const core::Vec3& extent);

QString toothGenitive(int fdi);
QString toothDative(int fdi);
/// The status line when the alignment fell short; nothing for `tooth` and `tilt`.
std::optional<QString> fallbackMessage(int fdi, Alignment alignment);
/// The toolbar badge's title; nothing for `none`.
std::optional<QString> badgeTitle(int fdi, Alignment alignment);
QString badgeHelp(int fdi, Alignment alignment);

/// What aligning needs from the screen: its tooth labels and sections, the status line
/// and the animated move to a view (applied at once when not given).
struct ToothSelection {
    const std::vector<teeth::ToothLabel>& labels;
    const teeth::ToothSections& sections;
    std::function<void(const QString&)> showTransientMessage;
    std::function<void(const MPRViewState& target, double seconds)> animateView;
};

/// Aligns the MPR on the labelled tooth: rotation by what its markup allows, panes zoomed
/// to about 60 mm across (never out, never beyond 20), centred on the tooth; records
/// `selectedTooth` before anything moves.
void selectTooth(DentalViewModel& model, const ToothSelection& selection, const core::Uuid& labelID);
/// The first label with that number, then `selectTooth`.
void selectToothByFDI(DentalViewModel& model, const ToothSelection& selection, int fdi);

} // namespace MPRToothView

} // namespace quor::workspace
