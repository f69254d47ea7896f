// SPDX-License-Identifier: LicenseRef-Quor
// What the top toolbar shows for a workspace state: tool buttons, second row, banners.
#pragma once

#include "workspace/model/DentalTypes.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <array>

namespace quor::workspace {

/// How one tool button of the main bar looks and what it says.
struct ToolButtonFace {
    bool enabled = true;
    bool active = false;
    QString tooltip;         ///< also the accessibility label
};

/// Which second row stands under the main bar (the first that applies).
enum class SecondRowKind { none, toothNotes, toolOptions, remarks };

/// The pieces of the second row's content, left to right.
struct ToolbarSecondRowContent {
    bool planningSwitch = false;
    bool miniscrewPanel = false;
    bool nerveCanalBar = false;
    bool implantBar = false;
    bool canalDistanceRemark = false;
    bool surroundingsRemark = false;
    bool toothAxes = false;
    bool noteChip = false;
    bool airwayPanel = false;
};

/// The toolbar's rules, without a window. The main bar's five tools are always
/// shown; measuring and planning need a volume whose pixel spacing and slice
/// geometry are both reliable, so that millimetres mean millimetres.
class MPRToolbarRules {
public:
    static constexpr std::array<planning::MeasurementTool, 5> kTools{
        planning::MeasurementTool::pan, planning::MeasurementTool::distance, planning::MeasurementTool::angle,
        planning::MeasurementTool::nerve, planning::MeasurementTool::implant};

    /// "Недоступно: DICOM не содержит достоверной геометрии для измерений".
    static QString unavailableText();
    /// The tool's own tooltip ("Линейка", ...).
    static QString toolTitle(planning::MeasurementTool tool);
    /// A volume is loaded and both of its geometry flags are reliable.
    static bool measuringAvailable(const ToolbarState& state);
    /// The tool drawn lit: pan while Shift is held, the implant tool for the miniscrew.
    static planning::MeasurementTool shownTool(const ToolbarState& state);
    static ToolButtonFace toolButton(const ToolbarState& state, planning::MeasurementTool tool);

    static bool deleteAllEnabled(const ToolbarState& state) { return !state.markupEmpty; }
    static bool filtersActive(const ToolbarState& state) { return state.slabMM > 0; }
    static bool scanButtonShown(const ToolbarState& state) { return state.scanAvailable; }
    static bool showsSpacingWarning(const ToolbarState& state);

    /// Whether the option row has anything to show outside notes mode.
    static bool hasSecondRow(const ToolbarState& state);
    static SecondRowKind secondRow(const ToolbarState& state);
    static ToolbarSecondRowContent secondRowContent(const ToolbarState& state);

    /// The label of the panes' alignment to a tooth: "Оси по зубу 36" along the tooth,
    /// "Оси по дуге у зуба 36" along the arch; nothing for the straight view.
    static std::optional<std::string> toothAxesLabel(int fdi, MPRToothView::Alignment alignment);
    /// The badge's tooltip: what the panes were turned by; nothing for the straight view.
    static std::optional<std::string> toothAxesHelp(int fdi, MPRToothView::Alignment alignment);

    // The implant/miniscrew planning switch.
    static bool planningSwitchActive(const ToolbarState& state);
    static QString planningSwitchTooltip(const ToolbarState& state);
    /// The tool a press selects, read at the moment of the press.
    static planning::MeasurementTool planningSwitchTarget(const ToolbarState& state);
};

} // namespace quor::workspace
