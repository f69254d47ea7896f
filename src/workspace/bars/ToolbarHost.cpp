// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToolbarHost.h"

namespace quor::workspace {

namespace {

// Keeps the last toolbar state and tells listeners when a new one differs from it. An incoming
// state passes through setState, where sameState compares it field by field and leaves the airway
// outcome to sameOutcome; only a difference is stored and announced with changed. Requests travel
// the other way: both perform overloads end in the one handler, which runs before perform returns.
bool sameOutcome(const std::shared_ptr<const anatomy::AirwayAnalysis::Outcome>& a,
                 const std::shared_ptr<const anatomy::AirwayAnalysis::Outcome>& b)
{
    // Also covers two null pointers, so two states without an outcome count as equal.
    if (a == b)
        return true;
    // Exactly one pointer is null here, which is a difference. Past this line both can be
    // dereferenced.
    if (!a || !b)
        return false;
    // A profile is never changed in place; its id tells two measurements apart.
    const bool profileA = a->profile.has_value();
    const bool profileB = b->profile.has_value();
    // The presence flags are compared first, so b's profile is read only when both outcomes have
    // one. Two outcomes of one kind without profiles are equal; the same id with a moved top or
    // bottom is a change.
    return a->kind == b->kind && profileA == profileB && (!profileA || a->profile->id == b->profile->id) &&
           (!profileA || (a->profile->top == b->profile->top && a->profile->bottom == b->profile->bottom));
}

bool sameState(const ToolbarState& a, const ToolbarState& b)
{
    // A field added to ToolbarState must be added here too. If it were left out and changed alone,
    // setState would return early, so the new value would be neither stored nor announced. Numbers
    // are compared exactly: slabMM going from 0.0 to 0.1 is a change.
    return a.hasVolume == b.hasVolume && a.reliablePixelSpacing == b.reliablePixelSpacing &&
           a.reliableSliceGeometry == b.reliableSliceGeometry && a.spacingWarning == b.spacingWarning &&
           a.suggestedWindow == b.suggestedWindow && a.fileWindow == b.fileWindow && a.tool == b.tool &&
           a.navigationHold == b.navigationHold && a.markupEmpty == b.markupEmpty && a.toolbarHidden == b.toolbarHidden && a.notesMode == b.notesMode &&
           a.dockWL == b.dockWL && a.dockTeeth == b.dockTeeth && a.dockTeethRun == b.dockTeethRun &&
           a.teethNumbering == b.teethNumbering && a.showToothNumbers == b.showToothNumbers &&
           a.reportPreparing == b.reportPreparing && a.reportsAvailable == b.reportsAvailable && a.toothReportAvailable == b.toothReportAvailable && a.showDeleteAllMarkupConfirm == b.showDeleteAllMarkupConfirm &&
           a.showDeleteAllImplantsConfirm == b.showDeleteAllImplantsConfirm && a.toothLabels == b.toothLabels &&
           a.selectedToothFDI == b.selectedToothFDI && a.toothAxesLabel == b.toothAxesLabel &&
           a.toothAxesHelp == b.toothAxesHelp && a.selectedToothHasNote == b.selectedToothHasNote &&
           a.noteChipShown == b.noteChipShown && a.noteEditorShown == b.noteEditorShown &&
           a.autoTraceMessage == b.autoTraceMessage && a.spacingWarningDismissed == b.spacingWarningDismissed &&
           a.scanAvailable == b.scanAvailable && a.scanVisible == b.scanVisible && a.window == b.window &&
           a.slabMM == b.slabMM && a.slabMode == b.slabMode && a.filterMode == b.filterMode &&
           a.filterStrength == b.filterStrength && a.airwayShown == b.airwayShown &&
           a.airwayRunning == b.airwayRunning && sameOutcome(a.airway, b.airway) && a.airwayLegend == b.airwayLegend &&
           a.nerveSide == b.nerveSide && a.nerveCanals == b.nerveCanals && a.nerveTubeRadius == b.nerveTubeRadius &&
           a.nerveSafetyMargin == b.nerveSafetyMargin && a.autoCanalRunning == b.autoCanalRunning &&
           a.implantDiameter == b.implantDiameter && a.implantLength == b.implantLength &&
           a.selectedImplantID == b.selectedImplantID && a.implants == b.implants &&
           a.implantSiteAnalysis == b.implantSiteAnalysis;
}

} // namespace

ToolbarHost::ToolbarHost(QObject* parent) : QObject(parent) {}

void ToolbarHost::setState(ToolbarState state)
{
    if (sameState(m_state, state))
        return;
    // Stored before the signal, so a slot that calls state() already reads the new values.
    m_state = std::move(state);
    emit changed();
}

void ToolbarHost::perform(const ToolbarAction& action) const
{
    // Calling an empty std::function would throw, so a request without a handler is dropped here.
    if (m_handler)
        m_handler(action);
}

void ToolbarHost::perform(ToolbarCommand command, ToolbarAction::Argument argument) const
{
    // The argument is not checked against the command, so the caller must pass the type listed
    // beside it in ToolbarCommand. A literal 2 for setSlabMM would be held as an int, not as the
    // double listed there; 2.0 is needed.
    perform(ToolbarAction{command, std::move(argument)});
}

} // namespace quor::workspace
