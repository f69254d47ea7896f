// SPDX-License-Identifier: LicenseRef-Quor
// The workspace values the top toolbar, its option row and its panels show.
#pragma once

#include "anatomy/AirwayAnalysis.h"
#include "core/Uuid.h"
#include "planning/DentalImplant.h"
#include "planning/ImplantSiteAnalysis.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "render/MprRequest.h"
#include "teeth/ToothLabel.h"
#include "volume/SliceRenderer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quor::workspace {

/// One snapshot of everything the toolbar reads from the workspace view, its model and
/// the loaded volume. The toolbar keeps no state of its own: the workspace fills this
/// value on every change and the toolbar redraws from it. Plain value, main thread.
struct ToolbarState {
    using Window = volume::SliceRenderer::Window;

    // The loaded volume.
    bool hasVolume = false;
    bool reliablePixelSpacing = false;
    bool reliableSliceGeometry = false;
    std::optional<std::string> spacingWarning;
    Window suggestedWindow{400.0, 1500.0};
    std::optional<Window> fileWindow;

    // Tools and markup.
    planning::MeasurementTool tool = planning::MeasurementTool::pan;
    bool navigationHold = false; ///< temporary navigation (Shift held) is in force
    bool markupEmpty = true;     ///< the model's markup snapshot holds nothing

    // View flags.
    bool toolbarHidden = false; ///< the collapsed bar stands in for the toolbar
    bool notesMode = false;
    bool dockWL = false;
    bool dockTeeth = false;
    bool dockTeethRun = false;
    bool teethNumbering = false;
    bool showToothNumbers = false;
    bool reportPreparing = false;
    bool reportsAvailable = false;     ///< the study report can be built in this program
    bool toothReportAvailable = false; ///< the tooth report can be built in this program
    bool showDeleteAllMarkupConfirm = false;
    bool showDeleteAllImplantsConfirm = false;

    // Teeth and notes.
    std::vector<teeth::ToothLabel> toothLabels;
    std::optional<int> selectedToothFDI;
    std::optional<std::string> toothAxesLabel; ///< the alignment label; absent for no alignment
    std::optional<std::string> toothAxesHelp;
    bool selectedToothHasNote = false;
    bool noteChipShown = false;   ///< a notes document is open and the note's label resolves
    bool noteEditorShown = false; ///< the toolbar note editor of the selected tooth is open

    // Messages.
    std::optional<std::string> autoTraceMessage;
    bool spacingWarningDismissed = false;

    // Intra-oral scan contours of this series.
    bool scanAvailable = false; ///< the store belongs to this series and holds a model
    bool scanVisible = false;

    // Rendering.
    Window window{400.0, 1500.0};
    double slabMM = 0.0;
    render::MprSlabMode slabMode = render::MprSlabMode::mip;
    int filterMode = 0; ///< 0 off, 1 sharpening, 2 noise reduction
    double filterStrength = 0.5;

    // Airway.
    bool airwayShown = false;
    bool airwayRunning = false;
    std::shared_ptr<const anatomy::AirwayAnalysis::Outcome> airway;
    std::string airwayLegend; ///< the overlay's legend of a measured profile

    // Nerve canals.
    planning::NerveCanal::Side nerveSide = planning::NerveCanal::Side::right;
    std::vector<planning::NerveCanal> nerveCanals;
    double nerveTubeRadius = 1.5;
    double nerveSafetyMargin = 2.0;
    bool autoCanalRunning = false;

    // Implants.
    double implantDiameter = 4.0;
    double implantLength = 10.0;
    std::optional<core::Uuid> selectedImplantID;
    std::vector<planning::DentalImplant> implants;
    std::map<core::Uuid, planning::ImplantSiteAnalysis> implantSiteAnalysis;
};

} // namespace quor::workspace
