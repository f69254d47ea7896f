// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MPRToolbarRules.h"

#include "workspace/bars/ImplantRemarks.h"
#include "workspace/actions/MPRToothView.h"

namespace quor::workspace {

using planning::MeasurementTool;

namespace {

// Derives what the toolbar draws from a ToolbarState passed in by const reference and keeps
// nothing between calls. One path goes from the chosen tool through shownTool and toolButton to
// the look of a button. The other picks the kind of second row in secondRow and its pieces in
// secondRowContent, with ImplantRemarks supplying the distance remarks. Nerve, implant and
// miniscrew count as planning tools, and choosing one of them is enough to open the second row.
bool isPlanningTool(MeasurementTool tool)
{
    return tool == MeasurementTool::nerve || tool == MeasurementTool::implant || tool == MeasurementTool::miniscrew;
}

} // namespace

QString MPRToolbarRules::unavailableText()
{
    return QStringLiteral("Недоступно: DICOM не содержит достоверной геометрии для измерений");
}

QString MPRToolbarRules::toolTitle(MeasurementTool tool)
{
    switch (tool) {
    case MeasurementTool::pan: return QStringLiteral("Перемещение — или удерживайте Shift при любом инструменте");
    case MeasurementTool::distance: return QStringLiteral("Линейка");
    case MeasurementTool::angle: return QStringLiteral("Угол");
    case MeasurementTool::nerve: return QStringLiteral("Канал");
    case MeasurementTool::implant: return QStringLiteral("Имплант");
    // These two have no entry in kTools and get an empty title. They are listed instead of covered
    // by a default label, so a compiler with switch warnings can point out an enumerator added
    // later.
    case MeasurementTool::nerveProbe:
    case MeasurementTool::miniscrew: break;
    }
    return {};
}

bool MPRToolbarRules::measuringAvailable(const ToolbarState& state)
{
    return state.hasVolume && state.reliablePixelSpacing && state.reliableSliceGeometry;
}

MeasurementTool MPRToolbarRules::shownTool(const ToolbarState& state)
{
    // The hold wins over the chosen tool but leaves state.tool alone. With implant chosen and the
    // hold on, pan is lit while secondRow still answers toolOptions for the implant.
    if (state.navigationHold)
        return MeasurementTool::pan;
    return state.tool == MeasurementTool::miniscrew ? MeasurementTool::implant : state.tool;
}

ToolButtonFace MPRToolbarRules::toolButton(const ToolbarState& state, MeasurementTool tool)
{
    ToolButtonFace face;
    // Pan measures nothing, so it stays enabled without a volume. With reliablePixelSpacing false,
    // the distance button is disabled and its tooltip gives the reason instead of the title. The
    // active flag is worked out separately, so a disabled button can still be lit.
    face.enabled = tool == MeasurementTool::pan || measuringAvailable(state);
    face.active = shownTool(state) == tool;
    face.tooltip = face.enabled ? toolTitle(tool) : unavailableText();
    return face;
}

bool MPRToolbarRules::showsSpacingWarning(const ToolbarState& state)
{
    return state.spacingWarning.has_value() && !state.spacingWarningDismissed;
}

bool MPRToolbarRules::hasSecondRow(const ToolbarState& state)
{
    if (isPlanningTool(state.tool) || state.airwayShown)
        return true;
    if (ImplantRemarks::closestCanalImplant(state) || ImplantRemarks::worstSiteImplant(state))
        return true;
    // An open note editor suppresses just these last two reasons; a planning tool, the airway or
    // an implant remark has already returned true above.
    return !state.noteEditorShown && (state.toothAxesLabel.has_value() || state.selectedToothHasNote);
}

SecondRowKind MPRToolbarRules::secondRow(const ToolbarState& state)
{
    if (state.notesMode)
        return SecondRowKind::toothNotes;
    // hasSecondRow is also true for planning tools, so this test must come before it, or their row
    // would be reported as remarks.
    if (isPlanningTool(state.tool))
        return SecondRowKind::toolOptions;
    return hasSecondRow(state) ? SecondRowKind::remarks : SecondRowKind::none;
}

ToolbarSecondRowContent MPRToolbarRules::secondRowContent(const ToolbarState& state)
{
    ToolbarSecondRowContent content;
    content.planningSwitch = state.tool == MeasurementTool::implant || state.tool == MeasurementTool::miniscrew;
    // The miniscrew panel takes the row for itself: the early return leaves the remarks, tooth
    // badges and airway panel false, even when airwayShown is set.
    if (state.tool == MeasurementTool::miniscrew) {
        content.miniscrewPanel = true;
        return content;
    }
    content.nerveCanalBar = state.tool == MeasurementTool::nerve;
    content.implantBar = state.tool == MeasurementTool::implant;
    content.canalDistanceRemark = ImplantRemarks::canalDistanceRemark(state).has_value();
    content.surroundingsRemark = ImplantRemarks::surroundingsRemark(state).has_value();
    if (!state.noteEditorShown) {
        content.toothAxes = state.toothAxesLabel.has_value();
        content.noteChip = state.noteChipShown;
    }
    content.airwayPanel = state.airwayShown;
    return content;
}

std::optional<std::string> MPRToolbarRules::toothAxesLabel(int fdi, MPRToothView::Alignment alignment)
{
    // The badge's own title: a tooth without a number is named as such, not "0".
    const auto title = MPRToothView::badgeTitle(fdi, alignment);
    return title ? std::optional<std::string>(title->toStdString()) : std::nullopt;
}

std::optional<std::string> MPRToolbarRules::toothAxesHelp(int fdi, MPRToothView::Alignment alignment)
{
    if (alignment == MPRToothView::Alignment::none)
        return std::nullopt;
    return MPRToothView::badgeHelp(fdi, alignment).toStdString();
}

bool MPRToolbarRules::planningSwitchActive(const ToolbarState& state)
{
    return state.tool == MeasurementTool::miniscrew;
}

QString MPRToolbarRules::planningSwitchTooltip(const ToolbarState& state)
{
    return planningSwitchActive(state) ? QStringLiteral("Вернуться к имплантам")
                                       : QStringLiteral("Планирование минивинта");
}

MeasurementTool MPRToolbarRules::planningSwitchTarget(const ToolbarState& state)
{
    // Every tool except miniscrew leads to miniscrew, so two presses starting from implant come
    // back to implant.
    return planningSwitchActive(state) ? MeasurementTool::implant : MeasurementTool::miniscrew;
}

} // namespace quor::workspace
