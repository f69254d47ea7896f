// SPDX-License-Identifier: LicenseRef-Quor
// Everything one slice pane shows and the callbacks through which it reports input.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Uuid.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantClosestApproach.h"
#include "planning/Measurement.h"
#include "planning/MiniscrewAxisGuide.h"
#include "planning/NerveCanal.h"
#include "render/MprLiveParams.h"
#include "scans/IOSContourModel.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothSection.h"
#include "workspace/model/DentalTypes.h"
#include "workspace/model/ImplantRotation.h"
#include "workspace/overlays/MeasurementOverlay.h"
#include "workspace/panes/PaneSliceSource.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quor::render {
class VolumeTexture;
}

namespace quor::workspace {

/// The value record of one MPR slice pane, rebuilt by the workspace on every change.
/// Points handed to callbacks are normalised image points (0...1, y down) unless said
/// otherwise; millimetres are the volume's own box. The pane never changes the workspace
/// itself: it draws these values and reports input through the callbacks.
struct OrthoPaneInputs {
    // Heading and focus control.
    std::string title;
    QColor titleColor;
    bool isFocused = false;

    // Slice image.
    /// The still image for a pane size (points) and pixels per point; none leaves black.
    std::function<std::optional<QImage>(QSizeF size, double scale)> renderImage;
    /// Starts `renderImage`'s image for the same size and scale off the main thread, so that
    /// the call finds it drawn (or under way); absent when it is drawn on the spot.
    std::function<void(QSizeF size, double scale)> prefetchImage;
    /// What `renderImage` draws from, where the caller knows it: new inputs with an equal
    /// source draw the very still the pane shows at its size, so the pane keeps that still
    /// and repaints only what changed over it. None: every new input redraws the still.
    std::optional<PaneSliceSource> stillSource;
    std::shared_ptr<const render::VolumeTexture> liveVolume;
    std::shared_ptr<const render::VolumeTexture> liveOverlayVolume;
    std::function<render::MprLiveParams(QSizeF size)> liveParams;
    bool liveActive = true;
    bool forExport = false;
    /// Registered scans cut by the pane's plane and drawn as lines; none draws nothing.
    std::shared_ptr<const std::vector<scans::IOSContourModel>> contourModels;
    double contourOpacity = 0.9;
    /// Frames of controls floating over the panes, in the workspace's coordinates.
    std::vector<QRectF> toolbarFramesInRoot;
    double pixelMMperPt = 1.0;
    std::function<void(QSizeF size)> onPaneSize;

    // Crosshair and navigation.
    QPointF crosshair{0.5, 0.5};
    bool showCrosshair = true;
    std::string sliceLabel;
    planning::MeasurementTool tool = planning::MeasurementTool::pan;
    std::vector<planning::Measurement> measurements;
    std::optional<planning::Measurement> inProgress;
    std::vector<DentalLine> lines;
    std::function<void()> onToggleFocus;
    bool focusControlEnabled = true;
    std::optional<std::string> focusControlHelp;
    std::function<void(double dx, double dy, bool option)> onScroll;
    std::function<void(int steps)> onSliceStep;
    std::function<void(QPointF point)> onCrosshair;
    std::function<void(QPointF point)> onTapMeasurement;
    std::function<void(double dx, double dy)> onWindowDrag;
    std::function<void(double radians)> onHandleRotate;
    /// Zoom by `factor` about `anchor`, normalised to the pane.
    std::function<void(double factor, QPointF anchor)> onMagnify;
    std::function<void(double dx, double dy)> onPanDrag;
    std::function<void()> onResetZoom;
    std::function<void()> onFirstPress;
    /// The pane left the screen while a button was down: that gesture never ends.
    std::function<void()> onPressAbandoned;

    // Nerve canals and plane frame.
    std::vector<planning::NerveCanal> nerveCanals;
    std::optional<core::Vec3> nerveProbeMM;
    core::Vec3 planeCenter3D;
    core::Vec3 planeU3D{1, 0, 0};
    core::Vec3 planeV3D{0, 1, 0};
    core::Vec3 planeN3D{0, 0, 1};
    core::Vec2 paneOffsetMM;
    std::function<void(const core::Uuid& canal, int index, QPointF point)> onNervePointDrag;
    std::function<void()> onNervePointDragEnd;
    std::function<void(const core::Uuid& canal, int index)> onNervePointDelete;
    std::function<void()> onNerveFinalize;

    // Density probe.
    std::function<std::optional<int>(QPointF point)> huForPoint;
    bool huProbeEnabled = false;

    // Implants and miniscrews (screws given as implant values with `isMiniscrew`).
    std::vector<planning::DentalImplant> implants;
    std::optional<core::Uuid> selectedImplantID;
    std::vector<planning::DentalImplant> miniscrews;
    std::optional<core::Uuid> selectedMiniscrewID;
    std::optional<core::Vec3> miniscrewEntryMM;
    std::optional<planning::MiniscrewAxisGuide> miniscrewAxisSection;
    std::map<core::Uuid, planning::ImplantClosestApproach, teeth::UuidLess> closestApproach;
    std::optional<ImplantRotation> implantRotation;

    // Airway and editing callbacks.
    /// Shared with the screen's outcome: the voxel mask is not copied per pane.
    std::shared_ptr<const anatomy::AirwayAnalysis::Profile> airway;
    std::function<void(bool upper, const core::Vec3& pointMM)> onAirwayBoundaryDrag;
    std::function<void(QPointF point)> onImplantCreate;
    std::function<void(const core::Uuid& id)> onImplantSelect;
    std::function<void(const core::Uuid& id, double dx, double dy)> onImplantBodyDrag;
    std::function<void(const core::Uuid& id, bool isApex, QPointF point)> onImplantHandleDrag;
    std::function<void()> onImplantDragEnd;
    std::function<void(const core::Uuid& id)> onImplantDelete;
    std::function<void(const core::Uuid& id)> onMeasDelete;
    std::function<void(const core::Uuid& id)> onMeasResetLabel;
    std::function<void(const core::Uuid& id, int index, QPointF point)> onMeasPointDrag;
    std::function<void(const core::Uuid& id, QPointF point)> onMeasLabelDrag;
    std::function<void()> onMeasDragEnd;

    // Orientation, teeth and scan contours.
    std::string anatomyRight;
    std::string anatomyLeft;
    std::string anatomyTop;
    std::string anatomyBottom;
    bool hasOrientation = true;
    /// Shared with the workspace, never copied per refresh; none reads as no labels.
    std::shared_ptr<const std::vector<teeth::ToothLabel>> toothLabels;
    std::shared_ptr<const teeth::ToothSections> toothSections;
    bool showToothLabels = false;
    std::set<core::Uuid, teeth::UuidLess> notedToothIDs;
    std::optional<core::Uuid> alignedToothID;
    std::function<void(const core::Uuid& labelID)> onToothPick;
};

/// The slice readout of a pane: signed millimetres with one decimal, "%.1f мм". An offset
/// that rounds to zero reads "0.0 мм", never "-0.0 мм".
std::string sliceOffsetLabel(double millimetres);

/// The inputs of a pane drawn off screen into an exported picture: `in` without what only
/// the screen shows or does (live drawing, toolbar frames, the screw being placed or
/// selected and its axis guide, the aligned and noted teeth, tooth picks, the tooth
/// badges that only notes mode shows); the markup itself (measurements, implants, screws,
/// canals, airway) stays. `showToothNumbers` is the workspace's own badge switch: the
/// picture carries the badges only when the user turned tooth numbers on.
OrthoPaneInputs exportPaneInputs(OrthoPaneInputs in, bool showToothNumbers);

} // namespace quor::workspace
