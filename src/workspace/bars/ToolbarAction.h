// SPDX-License-Identifier: LicenseRef-Quor
// What the toolbar asks the workspace to do: one command with its argument.
#pragma once

#include "core/Uuid.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "render/MprRequest.h"
#include "volume/SliceRenderer.h"

#include <variant>

namespace quor::workspace {

/// The workspace actions and state writes the toolbar's controls start. The comment
/// names the argument the command carries (none when not given).
enum class ToolbarCommand {
    selectTool,                      ///< MeasurementTool
    setToolbarHidden,                ///< bool
    resetToStraightAxes,
    resetView,
    setShowDeleteAllMarkupConfirm,   ///< bool
    deleteAllMarkup,
    setDockWL,                       ///< bool
    setDockTeeth,                    ///< bool
    setDockTeethRun,                 ///< bool
    toggleScanVisible,
    toggleNotesMode,
    dismissSpacingWarning,
    startTeethNumbering,
    setShowToothNumbers,             ///< bool
    showTeethSheet,
    selectToothByFDI,                ///< int
    goToTooth,                       ///< int, the FDI number of the first label with it
    setWindow,                       ///< Window
    setSlabMM,                       ///< double
    setSlabMode,                     ///< MprSlabMode
    setFilterMode,                   ///< int
    setFilterStrength,               ///< double
    toggleAirway,
    setAirwayShown,                  ///< bool
    exportMPRImage,
    exportPanoramaImage,
    prepareStudyReport,
    showToothReport,
    setNerveSide,                    ///< Side
    removeLastCanalPoint,
    deleteCanal,                     ///< Side
    startAutoCanalTrace,
    setNerveTubeDiameter,            ///< double, mm
    setNerveSafetyMargin,            ///< double, mm
    nerveSliderEditingChanged,       ///< bool, a drag is under way
    setImplantDiameter,              ///< double, mm
    setImplantLength,                ///< double, mm
    flipImplant,                     ///< Uuid
    setShowDeleteAllImplantsConfirm, ///< bool
    removeAllImplants,
    exportImplantsPNG,
    selectImplant,                   ///< Uuid
};

/// One request of the toolbar to the workspace.
struct ToolbarAction {
    using Argument = std::variant<std::monostate, bool, int, double, planning::MeasurementTool,
                                  planning::NerveCanal::Side, volume::SliceRenderer::Window, render::MprSlabMode,
                                  core::Uuid>;
    ToolbarCommand command;
    Argument argument;

    bool operator==(const ToolbarAction&) const = default;
};

} // namespace quor::workspace
