// SPDX-License-Identifier: LicenseRef-Quor
// The dental screen's side of the toolbar: the state it shows and the requests it makes.
#include "workspace/screen/DentalView.h"

#include "workspace/model/DentalViewModel.h"
#include "workspace/bars/MPRToolbarRules.h"
#include "workspace/bars/ToolbarHost.h"

#include "scanlibrary/IOSContourStore.h"
#include "volume/Volume.h"

namespace quor::workspace {

namespace {

// Carries state out to the toolbar and its commands back into the view. `toolbarState` gathers one
// snapshot from the view's own members, its view model, the loaded volume and the shared contour
// store, and `refreshToolbarState` hands that snapshot to the host. `performToolbarAction` goes
// the other way: it runs the view method that matches a command, then pushes a new snapshot, so
// the controls show what the view now holds rather than what was asked for. Arguments travel in a
// variant, and this helper reads one, giving the fallback when the variant holds another type.
template <typename T>
T argumentOr(const ToolbarAction& action, T fallback)
{
    if (const T* value = std::get_if<T>(&action.argument))
        return *value;
    return fallback;
}

} // namespace

// Builds the snapshot from nothing on each call, so no value survives from an earlier one. The
// parts that depend on a volume, a selected tooth or a trace message are filled only when those
// exist; otherwise they keep the defaults of `ToolbarState`.
ToolbarState DentalView::toolbarState() const
{
    ToolbarState state;
    if (const auto volume = volumePtr()) {
        state.hasVolume = true;
        state.reliablePixelSpacing = volume->hasReliablePixelSpacing;
        state.reliableSliceGeometry = volume->hasReliableSliceGeometry;
        state.spacingWarning = volume->spacingWarning;
        state.suggestedWindow = volume->suggestedWindow;
        state.fileWindow = volume->fileWindow;
    }
    state.tool = vm().tool();
    state.toolbarHidden = m_mprToolbarHidden;
    state.markupEmpty = vm().markupSnapshot().isEmpty();
    state.notesMode = m_notesMode;
    state.dockWL = m_dockWL;
    state.dockTeeth = m_dockTeeth;
    state.dockTeethRun = m_dockTeethRun;
    state.teethNumbering = m_teethNumbering;
    state.showToothNumbers = m_showToothNumbers;
    state.reportPreparing = m_reportPreparing;
    state.reportsAvailable = true;
    state.toothReportAvailable = true;
    state.showDeleteAllMarkupConfirm = m_showDeleteAllMarkupConfirm;
    state.showDeleteAllImplantsConfirm = m_showDeleteAllImplantsConfirm;
    state.toothLabels = toothLabels();
    fillToothNoteState(state);
    if (const auto& tooth = vm().selectedTooth()) {
        state.selectedToothFDI = tooth->fdi;
        state.toothAxesLabel = MPRToolbarRules::toothAxesLabel(tooth->fdi, tooth->alignment);
        state.toothAxesHelp = MPRToolbarRules::toothAxesHelp(tooth->fdi, tooth->alignment);
    }
    if (const auto& message = vm().autoTraceMessage())
        state.autoTraceMessage = message->toStdString();
    state.spacingWarningDismissed = vm().spacingWarningDismissed();
    const auto& contours = scanlibrary::IOSContourStore::shared();
    // Availability is asked for this series, but visibility is a single flag of the shared store,
    // so both are needed to know whether this series has a scan on show.
    state.scanAvailable = contours.holdsModelsFor(seriesID());
    state.scanVisible = contours.isVisible();
    state.window = m_window;
    state.slabMM = m_slabMM;
    state.slabMode = m_slabMode;
    state.filterMode = mprFilterMode();
    state.filterStrength = mprFilterStrength();
    state.airwayShown = m_airwayShown;
    state.airwayRunning = m_airwayRunning;
    state.airway = m_airway;
    state.nerveSide = m_nerveSide;
    state.nerveCanals = vm().nerveCanals();
    state.nerveTubeRadius = nerveTubeRadius();
    state.nerveSafetyMargin = nerveSafetyMargin();
    state.autoCanalRunning = vm().autoCanalRunning();
    state.implantDiameter = implantDiameter();
    state.implantLength = implantLength();
    state.selectedImplantID = m_selectedImplantID;
    state.implants = vm().implants();
    state.implantSiteAnalysis = vm().implantSiteAnalysis();
    return state;
}

// Does nothing until a toolbar host exists, so callers need not check for one.
void DentalView::refreshToolbarState()
{
    if (m_toolbarHost)
        m_toolbarHost->setState(toolbarState());
}

// The type of the fallback decides which type is looked up in the argument, and nothing is
// converted: `setFilterStrength` carrying an int 1 would not match the double 0.5, so 0.5 would be
// applied. Keep the fallback's type equal to the one the sender stores.
void DentalView::performToolbarAction(const ToolbarAction& action)
{
    switch (action.command) {
    case ToolbarCommand::selectTool:
        // Choosing a tool leaves notes mode and drops whatever was half drawn.
        setNotesMode(false);
        setTool(argumentOr(action, planning::MeasurementTool::pan));
        setInProgressMeasurement(std::nullopt);
        if (vm().inProgressPlane())
            vm().setInProgressPlane(std::nullopt);
        break;
    case ToolbarCommand::setToolbarHidden:
        // Here a missing bool means true, so a bare command hides the toolbar; the other bool
        // commands fall back to false.
        setToolbarHidden(argumentOr(action, true));
        break;
    case ToolbarCommand::resetToStraightAxes:
        resetPlaneTilt();
        break;
    case ToolbarCommand::resetView:
        resetView();
        break;
    case ToolbarCommand::setShowDeleteAllMarkupConfirm:
        setShowDeleteAllMarkupConfirm(argumentOr(action, false));
        break;
    case ToolbarCommand::deleteAllMarkup:
        deleteAllMarkup();
        break;
    case ToolbarCommand::setDockWL:
        setDockWL(argumentOr(action, false));
        break;
    case ToolbarCommand::setDockTeeth:
        setDockTeeth(argumentOr(action, false));
        break;
    case ToolbarCommand::setDockTeethRun:
        setDockTeethRun(argumentOr(action, false));
        break;
    case ToolbarCommand::toggleScanVisible: {
        // The scan's contours and meshes follow the store on every pane at once.
        auto& contours = scanlibrary::IOSContourStore::shared();
        // The toggle is ignored when the store holds no models for this series, which keeps the
        // shared flag unchanged.
        if (contours.holdsModelsFor(seriesID()))
            contours.setVisible(!contours.isVisible());
        break;
    }
    case ToolbarCommand::toggleNotesMode:
        toggleNotesMode();
        break;
    case ToolbarCommand::goToTooth:
        // No tooth number would do as a fallback, so an action without an int picks nothing.
        if (const int* fdi = std::get_if<int>(&action.argument))
            pickToothNumber(*fdi);
        break;
    case ToolbarCommand::dismissSpacingWarning:
        vm().setSpacingWarningDismissed(true);
        break;
    case ToolbarCommand::startTeethNumbering:
        startTeethNumbering();
        break;
    case ToolbarCommand::setShowToothNumbers:
        setShowToothNumbers(argumentOr(action, false));
        break;
    case ToolbarCommand::showTeethSheet:
        setShowTeethSheet(true);
        break;
    case ToolbarCommand::setWindow:
        // Falling back to the current value makes an action without a usable argument reapply what
        // is already set. The slab, nerve and implant settings below do the same.
        setWindow(argumentOr(action, m_window));
        break;
    case ToolbarCommand::setSlabMM:
        setSlabMM(argumentOr(action, m_slabMM));
        break;
    case ToolbarCommand::setSlabMode:
        setSlabMode(argumentOr(action, m_slabMode));
        break;
    case ToolbarCommand::setFilterMode:
        setMprFilterMode(argumentOr(action, 0));
        break;
    case ToolbarCommand::setFilterStrength:
        setMprFilterStrength(argumentOr(action, 0.5));
        break;
    case ToolbarCommand::toggleAirway:
        toggleAirway();
        break;
    case ToolbarCommand::setAirwayShown:
        setAirwayShown(argumentOr(action, false));
        break;
    case ToolbarCommand::prepareStudyReport:
        prepareReport();
        break;
    case ToolbarCommand::showToothReport:
        setShowToothReport(true);
        break;
    case ToolbarCommand::setNerveSide:
        setNerveSide(argumentOr(action, m_nerveSide));
        break;
    case ToolbarCommand::removeLastCanalPoint:
        deleteLastCanalPoint();
        break;
    case ToolbarCommand::setNerveTubeDiameter:
        // The command carries a diameter, while the snapshot reports the tube as a radius, so the
        // two numbers are not interchangeable.
        setTubeDiameter(argumentOr(action, tubeDiameter()));
        break;
    case ToolbarCommand::setNerveSafetyMargin:
        setSafetyMargin(argumentOr(action, nerveSafetyMargin()));
        break;
    case ToolbarCommand::nerveSliderEditingChanged: {
        const bool dragging = argumentOr(action, false);
        vm().nerveSliderDragging = dragging;
        // Markup is saved once, when the drag ends, and not for each step of the slider. An action
        // without a bool counts as the end of a drag and saves too.
        if (!dragging)
            saveMarkup();
        break;
    }
    case ToolbarCommand::setImplantDiameter:
        setImplantDiameter(argumentOr(action, implantDiameter()));
        break;
    case ToolbarCommand::setImplantLength:
        setImplantLength(argumentOr(action, implantLength()));
        break;
    case ToolbarCommand::flipImplant:
        if (const core::Uuid* id = std::get_if<core::Uuid>(&action.argument))
            flipImplant(*id);
        break;
    case ToolbarCommand::setShowDeleteAllImplantsConfirm:
        setShowDeleteAllImplantsConfirm(argumentOr(action, false));
        break;
    case ToolbarCommand::removeAllImplants:
        // Only the removal runs inside the undoable change. The selection is cleared after it,
        // since the selected ID could otherwise name an implant that is gone, and the safety check
        // is scheduled last, when the list is already empty.
        performUndoableMarkupChange(QStringLiteral("Удалить все импланты"), [this] { removeAllImplants(); });
        setSelectedImplantID(std::nullopt);
        scheduleImplantSafetyCheck();
        break;
    case ToolbarCommand::deleteCanal:
        // Without a side in the action, the canal of the side now selected is deleted.
        deleteCanal(argumentOr(action, m_nerveSide));
        break;
    case ToolbarCommand::startAutoCanalTrace:
        startAutoCanalTrace();
        break;
    case ToolbarCommand::selectToothByFDI:
        if (const int* fdi = std::get_if<int>(&action.argument))
            selectToothByFDI(*fdi);
        break;
    case ToolbarCommand::exportMPRImage:
        exportMPRImage();
        break;
    case ToolbarCommand::exportImplantsPNG:
        exportImplantsPNG();
        break;
    case ToolbarCommand::exportPanoramaImage:
        exportPanoramaImage();
        break;
    case ToolbarCommand::selectImplant:
        if (const core::Uuid* id = std::get_if<core::Uuid>(&action.argument))
            setSelectedImplantID(*id);
        break;
    default:
        // Tooth navigation and the notes are wired where those pieces live.
        if (m_extraToolbarHandler)
            m_extraToolbarHandler(action);
        break;
    }
    // Each case ends in a break rather than a return, so this runs after every command, including
    // ones that were ignored or passed to the extra handler. A new case should keep to that.
    refreshToolbarState();
}

} // namespace quor::workspace
