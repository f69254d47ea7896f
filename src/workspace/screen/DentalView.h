// SPDX-License-Identifier: LicenseRef-Quor
// The dental workspace screen: one CBCT series as slice panes under the workspace toolbar.
#pragma once

#include "workspace/model/DentalTypes.h"
#include "workspace/actions/MprSheetExport.h"
#include "workspace/model/PanoramaArch.h"

#include "anatomy/AirwayAnalysis.h"
#include "core/Uuid.h"
#include "core/Vec2.h"
#include "core/Vec3.h"
#include "dicom/DicomSeries.h"
#include "library/LibraryStore.h"
#include "teeth/ImplantNeighbourAxis.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "planning/OrthodonticMiniscrew.h"
#include "planning/RefusedSaveRetry.h"
#include "planning/StoredSeriesMeasurements.h"
#include "report/ReportData.h"
#include "render/MprRequest.h"
#include "teeth/ModelToothNumbering.h"
#include "teeth/ToothLabel.h"
#include "teeth/ToothNote.h"
#include "teeth/ToothSection.h"
#include "volume/Mat3.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtGui/QUndoStack>
#include <QtWidgets/QWidget>

#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QTimer;
class QUndoStack;

namespace quor::shell {
struct ModeScreenContext;
}
namespace quor::anatomy {
struct SegmentationResult;
}
namespace quor::planning {
struct ImplantPlanEvaluation;
struct ToothRootMap;
}
namespace quor::teeth {
class ToothNotesDocument;
struct ReportTeeth;
}
namespace quor::report {
class ToothReportCancel;
class ToothReportSheet;
struct ToothReportData;
struct ToothReportRequest;
}
namespace quor::volume {
struct Volume;
}
namespace quor::render {
class VolumeTexture;
}
namespace quor::desktop {
class UserDefaults;
}
namespace quor::ui {
class CoachmarkOverlay;
}

namespace quor::workspace {

class DentalBuildPlaceholder;
class TeethSheet;
class ToolbarHost;
struct ToolbarAction;
struct ToolbarState;
class DentalViewModel;
class DentalVolumeLoad;
class MarkupUndo;
struct MarkupContext;
struct MPRViewState;

/// The screen of the dental ("MPR") viewer mode for one series.
///
/// Owns one `DentalViewModel` (`vm()`), the state every other workspace piece reads and
/// changes, plus the screen's own view state (display window, slab, selection, tooth
/// labels, airway, dock and coach flags) and its stored settings. Each view-state
/// property has a getter, a setter that emits `<name>Changed` only on a real change,
/// and the stored settings are written through at once.
///
/// The screen loads its series' volume through the `LibraryStore` (preview image and
/// progress card meanwhile, a failure note when the build fails), restores the series'
/// markup and tooth findings, and carries out the workspace's actions: keys, toolbar
/// commands, crosshair navigation, implants, measurements, numbering, airway, reports.
///
/// One screen shows one series for its whole life: another series gets a screen of its
/// own. Results still running when the screen goes are dropped when they arrive, and
/// nothing is saved under a series before its own markup was read.
///
/// Geometry is in volume millimetres (voxel axes times spacing, origin at the volume's
/// first corner). Main thread only.
class DentalView : public QWidget {
    Q_OBJECT
public:
    /// `modeUndoStack` is the dental mode's own undo history; may be null, and then
    /// markup changes are made but not undoable.
    /// `defaults` holds the stored settings (the application's when none is given).
    DentalView(dicom::DicomSeriesPtr series, library::LibraryStore& store, QUndoStack* modeUndoStack,
               desktop::UserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~DentalView() override;

    /// The screen of the dental viewer mode for the shell's screen table.
    static QWidget* makeModeScreen(const shell::ModeScreenContext& context);

    /// Whether the dental mode is the one on display (a kept-alive screen in the
    /// background is not): the 3-D view renders and takes input only while it is.
    bool rendererActive() const { return m_rendererActive; }
    void setRendererActive(bool active);
    /// Where the shell's patient pill ends, in points from the leading edge (0 without
    /// one): the toolbar keeps clear of it when the screen is wide enough.
    void setPillTrailing(double trailing);
    /// The toolbar's left edge for a screen `width` wide, a toolbar `toolbarWidth` wide
    /// and the pill ending at `pillTrailing`: centred, moved right of the pill when
    /// centring would cover it and the trailing corner controls still stay clear.
    static int toolbarLeft(int width, int toolbarWidth, double pillTrailing);
    /// The toolbar's top edge for the same inputs: 10 points down where the row holds the
    /// pill, the toolbar and the trailing corner controls side by side, under that row
    /// where it does not.
    static int toolbarTop(int width, int toolbarWidth, double pillTrailing);
    /// Makes the pane grid shown once a volume is there (the panes' wiring installs it);
    /// without one the volume area stays empty.
    static void setPaneGridMaker(std::function<QWidget*(DentalView&)> maker);

    // ---- identity and model ----------------------------------------------------------
    const dicom::DicomSeriesPtr& series() const { return m_series; }
    /// The series UID that keys every per-series file.
    std::string seriesID() const;
    library::LibraryStore& store() const { return m_store; }
    /// The series' model, made with the screen.
    DentalViewModel& vm() const { return *m_vm; }
    MarkupUndo& markupUndo() const { return *m_undo; }
    QUndoStack* undoStack() const { return m_undoStack; }

    // ---- view state --------------------------------------------------------------------
    volume::SliceRenderer::Window window() const { return m_window; }
    void setWindow(volume::SliceRenderer::Window window);
    double slabMM() const { return m_slabMM; }
    void setSlabMM(double value);
    render::MprSlabMode slabMode() const { return m_slabMode; }
    void setSlabMode(render::MprSlabMode mode);
    planning::NerveCanal::Side nerveSide() const { return m_nerveSide; }
    void setNerveSide(planning::NerveCanal::Side side);
    const std::optional<core::Uuid>& selectedImplantID() const { return m_selectedImplantID; }
    void setSelectedImplantID(std::optional<core::Uuid> id);
    bool panoFocusThin() const { return m_panoFocusThin; }
    void setPanoFocusThin(bool value);
    bool notesMode() const { return m_notesMode; }
    void setNotesMode(bool value);
    bool notesCollapsed() const { return m_notesCollapsed; }
    void setNotesCollapsed(bool value);
    const std::optional<core::Uuid>& toolbarNoteEditorID() const { return m_toolbarNoteEditorID; }
    void setToolbarNoteEditorID(std::optional<core::Uuid> id);
    const core::Uuid& noteFocusRequest() const { return m_noteFocusRequest; }
    /// Asks the note editor to take the keyboard focus (a fresh request id).
    void requestNoteFocus();
    const std::vector<teeth::ToothLabel>& toothLabels() const { return *m_toothLabels; }
    /// The labels as one immutable shared value: a setter replaces it, never edits it, so
    /// panes keep a handle instead of a copy of what can be many teeth.
    const std::shared_ptr<const std::vector<teeth::ToothLabel>>& sharedToothLabels() const { return m_toothLabels; }
    void setToothLabels(std::vector<teeth::ToothLabel> labels);
    const teeth::ToothSections& toothSections() const { return *m_toothSections; }
    /// The tooth sections (with their surface points) as one immutable shared value.
    const std::shared_ptr<const teeth::ToothSections>& sharedToothSections() const { return m_toothSections; }
    void setToothSections(teeth::ToothSections sections);
    bool showToothNumbers() const { return m_showToothNumbers; }
    void setShowToothNumbers(bool value);
    bool teethNumbering() const { return m_teethNumbering; }
    /// The last airway outcome, shared: its voxel mask is large, and the panes and the
    /// toolbar read it on every refresh.
    const std::shared_ptr<const anatomy::AirwayAnalysis::Outcome>& airway() const { return m_airway; }
    void setAirway(std::shared_ptr<const anatomy::AirwayAnalysis::Outcome> outcome);
    bool airwayRunning() const { return m_airwayRunning; }
    bool airwayShown() const { return m_airwayShown; }
    void setAirwayShown(bool value);
    bool reportPreparing() const { return m_reportPreparing; }
    /// The prepared study report while its sheet is open.
    const std::optional<report::ReportData>& reportData() const { return m_reportData; }
    /// Closing the study report sheet clears its data.
    void clearReportData();
    bool showTeethSheet() const { return m_showTeethSheet; }
    void setShowTeethSheet(bool value);
    bool coachActive() const { return m_coachActive; }
    int coachStep() const { return m_coachStep; }
    void setCoachStep(int step);
    bool dockWL() const { return m_dockWL; }
    void setDockWL(bool value);
    bool dockSlab() const { return m_dockSlab; }
    void setDockSlab(bool value);
    bool dockProj() const { return m_dockProj; }
    void setDockProj(bool value);
    bool dockTeeth() const { return m_dockTeeth; }
    void setDockTeeth(bool value);
    bool dockTeethRun() const { return m_dockTeethRun; }
    void setDockTeethRun(bool value);
    /// Frames of toolbar pieces in the screen's coordinates, by piece key (0: the
    /// show-toolbar bar); the panes take no pointer input there.
    const std::map<int, QRectF>& mprToolbarFrames() const { return m_mprToolbarFrames; }
    /// Stores a piece's frame; an empty frame removes the piece's entry.
    void setMprToolbarFrame(int key, const QRectF& frame);
    bool panesRevealed() const { return m_panesRevealed; }
    void setPanesRevealed(bool value);
    bool mprToolbarHidden() const { return m_mprToolbarHidden; }
    double mprToolbarRowWidth() const { return m_mprToolbarRowWidth; }
    void setMprToolbarRowWidth(double width);
    bool hideCrosshair() const { return m_hideCrosshair; }
    void setHideCrosshair(bool value);
    bool showToothReport() const { return m_showToothReport; }
    void setShowToothReport(bool value);
    bool showDeleteAllImplantsConfirm() const { return m_showDeleteAllImplantsConfirm; }
    void setShowDeleteAllImplantsConfirm(bool value);
    bool showDeleteAllMarkupConfirm() const { return m_showDeleteAllMarkupConfirm; }
    void setShowDeleteAllMarkupConfirm(bool value);

    // ---- stored settings (read at construction, written through) ---------------------------
    FourthPane fourthPane() const;
    void setFourthPane(FourthPane pane);
    /// A 3-D view of the screen is shown and needs the volume texture: on a software GL,
    /// where the slice panes draw on the CPU, the upload waits for this call.
    void volume3DAsksForTexture();
    /// Whether the texture upload waits for a 3-D view (a software GL, no 3-D view shown yet).
    bool textureWaitsFor3D() const { return static_cast<bool>(m_textureFor3D); }
    bool disable3D() const;
    double nerveTubeRadius() const;
    double nerveSafetyMargin() const;
    bool didCoach() const;
    void setDidCoach(bool value);
    double implantDiameter() const;
    double implantLength() const;
    bool huProbeEnabled() const;
    void setHuProbeEnabled(bool value);
    int mprFilterMode() const;
    void setMprFilterMode(int mode);
    double mprFilterStrength() const;
    void setMprFilterStrength(double strength);
    /// The nerve canal bar's diameter: reads 2 x tube radius; writing sets every canal's
    /// radius and saves unless a slider drag is in progress.
    double tubeDiameter() const { return 2.0 * nerveTubeRadius(); }
    void setTubeDiameter(double diameterMM);
    void setSafetyMargin(double marginMM);

    // ---- helpers other pieces call --------------------------------------------------------
    /// Right (u), up (v) and normal (n) of a pane for the current rotation, in volume mm,
    /// with the volume centre as origin.
    planning::PlaneAxes planeAxes(DentalPlane plane) const;
    /// The volume's anatomical frame: transposed `voxelToLPS` when oriented, else identity.
    volume::Mat3 anatomicalFrame() const;
    /// The airway profile to draw: only while shown and measured. Shares the outcome.
    std::shared_ptr<const anatomy::AirwayAnalysis::Profile> shownAirwayProfile() const;
    /// Position of a pane's plane along its normal, tenths of a millimetre from the centre.
    int sliceIndex(DentalPlane plane) const;
    /// Where the other two planes cut a pane, with their colours.
    std::vector<DentalLine> crosshairLines(DentalPlane plane) const;

    // ---- view-model setters (compare first where redraws would be needless) -----------------
    void setRotationMatrix(const volume::Mat3& rotation);
    void setTool(planning::MeasurementTool tool);
    void setInProgressMeasurement(std::optional<planning::Measurement> measurement);
    void setMeasurements(std::map<DentalPlane, std::vector<planning::Measurement>> measurements);
    void setFocusPaneSize(QSizeF size);
    void setBuildProgress(double progress);

    // ---- markup undo and saving ----------------------------------------------------------
    /// Runs `edit` (which saves) as one undo step named `actionName`.
    void performUndoableMarkupChange(const QString& actionName, const std::function<void()>& edit);
    void beginDragUndo();
    void registerDragUndo(const QString& actionName);
    /// Gives measurements without 3-D points their points from the current plane axes.
    void fillMissingWorldPoints();
    /// `fillMissingWorldPoints` then the model's save (the markup save rule).
    void saveMarkup();
    void loadSavedMarkup();
    void loadToothFindings();
    void saveToothFindings();
    /// Writes once more what a refused save (a full or read-only disk) left only on this
    /// screen: the markup and the tooth numbers. Nothing when the last saves went through.
    void saveRefusedChanges();

    // ---- lifecycle -------------------------------------------------------------------------
    void startVolumeLoad();
    /// Asks the scan library for scans registered onto the series and hands them to
    /// the contour store, which the slice panes draw from.
    void requestScanContours();
    void stopWorkspaceTasks();

    // ---- keys and commands ---------------------------------------------------------------------
    bool handleEscape();
    bool handleDelete();
    bool handleZeroKey();
    bool handleSpace();
    void toggleToolbar();
    void setToolbarHidden(bool hidden);
    void refreshStoredPanoramaCurve();
    void resetPlaneTilt();
    void resetView();
    void deleteAllMarkup();
    void deleteImplant(const core::Uuid& id);
    void deleteLastMeasurement();
    void deleteLastCanalPoint();
    /// The model with the screen's side of a markup edit (canal side, tube settings,
    /// status line, world-point fill) for the model's markup actions.
    MarkupContext markupContext();
    /// Removes every canal of the side as one undo step ("Удалить канал").
    void deleteCanal(planning::NerveCanal::Side side);
    /// Traces both mandibular canals from the series' segmentation in the background.
    void startAutoCanalTrace();
    /// Aligns the panes on the first labelled tooth with that FDI number; nothing without one.
    void selectToothByFDI(int fdi);

    // ---- exports ------------------------------------------------------------------------------
    /// Where exported pictures go: a save panel for an image under a suggested name, and
    /// the window snapshot that stands in when the sheet cannot be rendered.
    struct ImageSavers {
        std::function<void(const QImage& image, const QString& suggestedName)> saveImage;
        std::function<void(const QString& suggestedName)> saveWindowSnapshot;
    };
    /// Replaces the save panels (tests); the screen starts with the program's own.
    void setImageSavers(ImageSavers savers) { m_imageSavers = std::move(savers); }
    /// The 2 x 2 sheet of the three slice panes and the panorama ("MPR_..." name).
    void exportMPRImage();
    /// The same sheet under the implant plan's name ("implants_...").
    void exportImplantsPNG();
    /// The full-resolution panorama along the arch, computed in the background.
    void exportPanoramaImage();
    /// One tile of the export sheet at `pixels` (two pixels per point): the slice pane of
    /// the plane or the panorama pane, drawn for export. Nothing without a volume or a
    /// pane grid.
    /// The export sheet for `purpose`, saved through the screen's save panels; nothing
    /// without a volume.
    void exportSheet(MprSheetExport::Purpose purpose);
    std::optional<QImage> exportTile(MprSheetExport::Tile tile, QSize pixels);
    void finishCoachTour();

    // ---- status line, numbering, reports, airway -----------------------------------------------
    /// Shows a one-sentence status over the workspace for 4 seconds.
    void showTransientMessage(const QString& text);
    void startTeethNumbering();
    void prepareReport();
    void toggleAirway();
    void moveAirwayBoundary(bool upper, const core::Vec3& pointMM);
    /// The teeth (centres and full frames) of the series for the reports and the
    /// implant tilt: from the labels' sections, else numbered from the segmentation
    /// for this answer only; empty without either. `done` runs on the main thread.
    void reportTeeth(std::shared_ptr<const volume::Volume> volume, std::function<void(teeth::ReportTeeth)> done);
    /// The study report's content from the screen's state: identification, scan,
    /// measurements, implants (site and nerve lines, arch position among `teeth`),
    /// canals, teeth, three slice snapshots and the panorama, warnings and the shown
    /// airway. Reads only; main thread.
    report::ReportData makeReportData(const volume::Volume& volume, const teeth::ReportTeeth& studyTeeth,
                                      std::shared_ptr<const planning::ToothRootMap> rootMap, bool rootsByModel,
                                      std::shared_ptr<const anatomy::SegmentationResult> segmentation) const;
    /// Where the study report sheet is shown once its data is ready (the program's own
    /// sheet unless replaced, as tests do); it calls `clearReportData` when it closes.
    void setReportPresenter(std::function<void(DentalView&)> presenter) { m_reportPresenter = std::move(presenter); }
    /// The program's presenter: the window-modal `report::ReportSheet` over the screen.
    static void presentReportSheet(DentalView& view);
    /// The tooth report sheet's teeth: none without a volume, else `reportTeeth`.
    void loadToothReportTeeth(std::function<void(teeth::ReportTeeth)> done);
    /// The tooth report sheet's build: an empty report at once without a volume, else
    /// `buildToothReportData`.
    void buildToothReport(const report::ToothReportRequest& request,
                          std::shared_ptr<const report::ToothReportCancel> cancel,
                          std::function<void(report::ToothReportData)> done);
    /// Renders the tooth report of `request` from `volume` with the screen's planes,
    /// window, slab mode and filter: one slice per turn of the event loop, on the GPU
    /// when the volume's texture is up, else on the CPU. Stops without an answer once
    /// `cancel` is set, the screen is gone or its series changed.
    void buildToothReportData(const report::ToothReportRequest& request, std::shared_ptr<const volume::Volume> volume,
                              std::shared_ptr<const report::ToothReportCancel> cancel,
                              std::function<void(report::ToothReportData)> done);
    /// The tooth report sheet while `showToothReport` is on.
    report::ToothReportSheet* toothReportSheet() const;

    // ---- implants ---------------------------------------------------------------------------
    /// Places an implant at a clicked point (volume mm); `axis` is the caller's default.
    bool placeImplant(const core::Vec3& center, const core::Vec3& axis);
    void flipImplant(const core::Uuid& id);
    void setImplantDiameter(double mm);
    void setImplantLength(double mm);
    void removeImplant(const core::Uuid& id);
    void removeAllImplants();
    void moveImplant(const core::Uuid& id, const core::Vec3& delta);
    void rotateImplant(const core::Uuid& id, bool isApex, DentalPlane plane, const core::Vec3& pointMM);
    void scheduleImplantSafetyCheck();
    /// Ends a pending miniscrew placement or re-aim.
    void cancelMiniscrewPlacement();
    /// The selected miniscrew, if it still exists.
    std::optional<planning::OrthodonticMiniscrew> selectedMiniscrew() const;
    /// The fit of the panorama arch through the segmented teeth (the tooth numbering's
    /// teeth unless another is given, as tests do).
    void setArchFitter(ArchFitter fitter) { m_archFitter = std::move(fitter); }
    /// Applies a trajectory edited in the review sheet (`edited`) over the one opened
    /// (`opened`) as one undo step; nothing when unchanged or when the screw is gone.
    void applyReviewedMiniscrew(const planning::OrthodonticMiniscrew& edited,
                                const planning::OrthodonticMiniscrew& opened);
    /// Removes a miniscrew as one undo step.
    void deleteMiniscrew(const core::Uuid& id);

    // ---- miniscrews (DentalViewMiniscrews.cpp) ----------------------------------------------
    /// Ends a pending placement, selects the screw and clears the implant selection.
    void selectMiniscrew(const core::Uuid& id);
    /// Clears the selection and a pending placement: the next click starts a new screw.
    void startNewMiniscrew();
    /// Starts re-aiming the screw: its entry is pending and the next valid click gives it
    /// a new direction. The selection stays.
    void retargetMiniscrew(const planning::OrthodonticMiniscrew& screw);
    /// The new size of the selected screw (one undo step when it differs), else of the
    /// screws to come (no undo step, nothing saved); closes the size editor either way.
    void resizeMiniscrew(double diameter, double length);
    /// Asks for the trajectory review of the screw; the screen presents the sheet.
    void openMiniscrewReview(const planning::OrthodonticMiniscrew& screw);
    /// A click of the miniscrew tool on a pane at a point of its plane (volume mm).
    void handleMiniscrewClick(const core::Vec3& point);
    /// The miniscrew panel of the dock (shown while the tool is the miniscrew).
    QWidget* miniscrewDockPanel(QWidget* parent);
    /// The open trajectory review sheet, if any.
    QWidget* miniscrewReviewSheet() const { return m_miniscrewReviewSheet; }

    // ---- measurements ------------------------------------------------------------------------
    void removeMeasurement(DentalPlane plane, const core::Uuid& id);
    void resetMeasurementLabel(DentalPlane plane, const core::Uuid& id);
    /// x, y: pointer fractions along the pane's right and up; w, h: visible size in mm;
    /// offset: the pane centre in the plane's 2-D coordinates.
    void dragMeasurementPoint(DentalPlane plane, const core::Uuid& id, int pointIndex, double x, double y,
                              double w, double h, core::Vec2 offset);
    void dragMeasurementLabel(DentalPlane plane, const core::Uuid& id, double x, double y, double w, double h,
                              core::Vec2 offset);

    // ---- navigation ----------------------------------------------------------------------------
    void scrollPane(DentalPlane plane, double dx, double dy, bool pan);
    void stepSlices(DentalPlane plane, int count);
    void clickCrosshair(DentalPlane plane, double x, double y, double w, double h);
    void moveCrosshair(const core::Vec3& point);
    void animateCrosshair(const core::Vec3& target);
    void setCrosshair(const core::Vec3& point);
    void animateView(const MPRViewState& target, double durationSeconds);

    // ---- toolbar ---------------------------------------------------------------------------
    /// The meeting point with the toolbar: the state it shows, the requests it makes.
    ToolbarHost& toolbarHost() const { return *m_toolbarHost; }
    ToolbarState toolbarState() const;
    void performToolbarAction(const ToolbarAction& action);
    /// Where toolbar requests that other pieces carry out (tooth navigation, canal
    /// tracing, exports) go.
    void setExtraToolbarHandler(std::function<void(const ToolbarAction&)> handler)
    {
        m_extraToolbarHandler = std::move(handler);
    }
    const std::shared_ptr<teeth::ToothNotesDocument>& notesDocument() const { return m_notesDocument; }

    // ---- tooth navigation and notes (DentalViewTeeth.cpp) ----------------------------------
    /// Opens the series' shared notes document and re-links its notes to the tooth labels;
    /// none when it cannot be read (the notes panel then offers a retry).
    void openNotesDocument();
    /// Flips notes mode; switching on takes the pan tool, drops a half-made measurement,
    /// expands the panel, opens the notes and starts a numbering when there are no labels.
    void toggleNotesMode();
    /// The first note of the document linked to the selected tooth's label.
    std::optional<teeth::ToothNote> selectedToothNote() const;
    /// The label ids the notes refer to (for the panes' note marks).
    std::set<core::Uuid, teeth::UuidLess> notedToothIDs() const;
    /// Moves the MPR to the tooth: to the pinned view when it fits `volume`, else the
    /// tooth-aligned view centred on it (with a message when a pin did not fit).
    void goToTooth(const teeth::ToothLabel& label, const volume::Volume& volume,
                   const std::optional<teeth::ToothNoteSlice>& slice);
    /// The current view (or the one an animation is moving to) as a pin on `volume`.
    teeth::ToothNoteSlice captureNoteSlice(const volume::Volume& volume) const;
    /// Aligns the MPR on the tooth of the label (the usual tooth selection).
    void selectTooth(const core::Uuid& labelID);
    /// A tooth badge picked on a pane: in notes mode goes to the tooth, else selects it.
    void pickTooth(const core::Uuid& labelID);
    /// A number picked in the tooth navigator: the first label with it, as `pickTooth`.
    void pickToothNumber(int fdi);
    /// What the dock shows in notes mode for `volume`: the notes panel, or the row that
    /// offers to read the notes again.
    QWidget* notesPanel(std::shared_ptr<const volume::Volume> volume, QWidget* parent);
    /// The teeth sheet while `showTeethSheet` is on.
    TeethSheet* teethSheet() const;

signals:
    void rendererActiveChanged(bool active);
    void windowChanged(quor::volume::SliceRenderer::Window value);
    void slabMMChanged(double value);
    void slabModeChanged(quor::render::MprSlabMode value);
    void nerveSideChanged(quor::planning::NerveCanal::Side value);
    void selectedImplantIDChanged(const std::optional<quor::core::Uuid>& value);
    void panoFocusThinChanged(bool value);
    void notesModeChanged(bool value);
    void notesCollapsedChanged(bool value);
    void toolbarNoteEditorIDChanged(const std::optional<quor::core::Uuid>& value);
    void noteFocusRequestChanged(const quor::core::Uuid& value);
    void toothLabelsChanged();
    void toothSectionsChanged();
    void showToothNumbersChanged(bool value);
    void teethNumberingChanged(bool value);
    void airwayChanged();
    void airwayRunningChanged(bool value);
    void airwayShownChanged(bool value);
    void reportPreparingChanged(bool value);
    void reportDataChanged();
    void showTeethSheetChanged(bool value);
    void coachActiveChanged(bool value);
    void coachStepChanged(int value);
    void dockWLChanged(bool value);
    void dockSlabChanged(bool value);
    void dockProjChanged(bool value);
    void dockTeethChanged(bool value);
    void dockTeethRunChanged(bool value);
    void mprToolbarFramesChanged();
    void panesRevealedChanged(bool value);
    void mprToolbarHiddenChanged(bool value);
    void mprToolbarRowWidthChanged(double value);
    void hideCrosshairChanged(bool value);
    /// The notes document was opened or replaced, or its notes or save state changed.
    void notesDocumentChanged();
    void showToothReportChanged(bool value);
    void showDeleteAllImplantsConfirmChanged(bool value);
    void showDeleteAllMarkupConfirmChanged(bool value);
    void settingsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    void makeModel();
    void connectModel();
    void refreshContent();
    void layoutOverlays();
    void markupRestored();
    void toolChanged(planning::MeasurementTool tool);
    void volumeReadyCoach(bool hasVolume);
    void applyLoadedVolume(std::shared_ptr<const volume::Volume> volume,
                           std::shared_ptr<const render::VolumeTexture> texture);
    /// Runs `work` once a slice pane of the content has painted its slice (queued after
    /// that paint), after `kFirstSliceWaitMS` at the latest, or at once when the screen
    /// is hidden or shows no pane.
    void afterFirstSlice(std::function<void()> work);
    static constexpr int kFirstSliceWaitMS = 500;
    /// Whether a background result started under `generation` still belongs to this series.
    bool isCurrent(std::uint64_t generation) const { return generation == m_generation; }
    /// Opens the tooth report sheet while `showToothReport` is on, closes it when off.
    void syncToothReportSheet();
    std::shared_ptr<const volume::Volume> volumePtr() const;
    core::Vec3 volumeExtent() const;
    void writeDefault(const char* key, const QVariant& value);
    QWidget* makePaneGrid();
    void refreshToolbarArea();
    void refreshToolbarState();
    /// One toolbar update after the current event, however many values changed.
    void scheduleToolbarRefresh();
    void installTeethPieces();
    void closeNotesDocument();
    void fillToothNoteState(ToolbarState& state) const;
    std::optional<teeth::ToothLabel> toolbarNoteLabel() const;
    void syncTeethSheet();
    /// Fits the panorama arch through the teeth of `task`'s segmentation once it is there,
    /// at most once per series (`PanoramaArch::start`).
    void startPanoramaArchFit(const std::shared_ptr<library::LibraryStore::SegmentationTask>& task);
    std::optional<QImage> previewImage() const;
    void restoreMiniscrewPlan(const std::optional<planning::StoredMiniscrewPlan>& plan, const volume::Volume& volume);
    void installMiniscrewPieces();
    /// Opens or closes the review sheet to match the model's review request.
    void syncMiniscrewReview();
    void awaitImplantJaw();
    void tiltImplantToNeighbours(const core::Uuid& id, const core::Vec3& center);
    void buildToothRootMapIfNeeded();
    void evaluateImplantSafety();
    void applyImplantEvaluation(const planning::ImplantPlanEvaluation& evaluation);
    void applyTeethNumbering(std::optional<teeth::ModelToothNumbering::Result> result);
    /// The series' tooth root map: at once when built, else after the one build that
    /// all callers share.
    void ensureToothRootMap(std::shared_ptr<const volume::Volume> volume,
                            std::function<void(std::shared_ptr<const planning::ToothRootMap>)> done,
                            int priority = QThread::HighPriority);
    core::Vec3 superiorDirection() const;
    core::Vec3 leftDirection() const;
    void writeCrosshair(const core::Vec3& crosshair, const std::vector<DentalPlane>& followers);
    std::vector<DentalPlane> planesCutBy(const core::Vec3& delta) const;
    void stopAnimation();
    void runFrames(double durationS, std::function<void(double)> frame, std::function<void()> finish);

    desktop::UserDefaults& m_defaults;
    std::uint64_t m_generation = 0;
    std::vector<std::function<void(std::shared_ptr<const planning::ToothRootMap>)>> m_rootMapWaiters;
    std::uint64_t m_rootMapBuildGeneration = 0;
    std::unique_ptr<DentalVolumeLoad> m_load;
    /// The texture request held back until a 3-D view asks (none: not held back).
    std::function<void()> m_textureFor3D;
    QWidget* m_content = nullptr;
    DentalBuildPlaceholder* m_placeholder = nullptr;
    QWidget* m_toolbarArea = nullptr;
    ui::CoachmarkOverlay* m_coach = nullptr;
    ToolbarHost* m_toolbarHost = nullptr;
    std::function<void(const ToolbarAction&)> m_extraToolbarHandler;
    ImageSavers m_imageSavers;
    std::function<void(DentalView&)> m_reportPresenter;
    bool m_toolbarRefreshPending = false;
    ArchFitter m_archFitter = PanoramaArch::fitThroughTeeth;
    QTimer* m_animation = nullptr;
    std::shared_ptr<teeth::ToothNotesDocument> m_notesDocument;
    int m_notesObserver = 0;
    QPointer<QWidget> m_teethSheetHost;
    QPointer<QWidget> m_miniscrewReviewSheet;
    QPointer<QWidget> m_toothReportSheet;
    bool m_jawWaitStarted = false;
    /// The screen has been shown (its load started) at least once.
    bool m_started = false;

    dicom::DicomSeriesPtr m_series;
    library::LibraryStore& m_store;
    QPointer<QUndoStack> m_undoStack;
    std::unique_ptr<DentalViewModel> m_vm;
    std::unique_ptr<MarkupUndo> m_undo;

    volume::SliceRenderer::Window m_window{400.0, 1500.0};
    double m_slabMM = 0.0;
    render::MprSlabMode m_slabMode = render::MprSlabMode::mip;
    planning::NerveCanal::Side m_nerveSide = planning::NerveCanal::Side::right;
    std::optional<core::Uuid> m_selectedImplantID;
    bool m_panoFocusThin = false;
    bool m_notesMode = false;
    bool m_notesCollapsed = false;
    std::optional<core::Uuid> m_toolbarNoteEditorID;
    core::Uuid m_noteFocusRequest;
    std::shared_ptr<const std::vector<teeth::ToothLabel>> m_toothLabels =
        std::make_shared<const std::vector<teeth::ToothLabel>>();
    std::shared_ptr<const teeth::ToothSections> m_toothSections = std::make_shared<const teeth::ToothSections>();
    bool m_showToothNumbers = false;
    bool m_teethNumbering = false;
    std::shared_ptr<const anatomy::AirwayAnalysis::Outcome> m_airway;
    bool m_airwayRunning = false;
    bool m_airwayShown = false;
    bool m_reportPreparing = false;
    std::optional<report::ReportData> m_reportData;
    bool m_showTeethSheet = false;
    bool m_coachActive = false;
    bool m_rendererActive = true;
    double m_pillTrailing = 0.0;
    int m_coachStep = 0;
    bool m_dockWL = false;
    bool m_dockSlab = false;
    bool m_dockProj = false;
    bool m_dockTeeth = false;
    bool m_dockTeethRun = false;
    std::map<int, QRectF> m_mprToolbarFrames;
    bool m_panesRevealed = false;
    bool m_mprToolbarHidden = false;
    double m_mprToolbarRowWidth = 0.0;
    bool m_hideCrosshair = false;
    /// The last tooth-numbering save was refused.
    bool m_toothFindingsUnsaved = false;
    /// Writes the refused saves again at the close and at the quit question.
    planning::RefusedSaveRetry m_refusedSaves{[this] { saveRefusedChanges(); }};
    bool m_showToothReport = false;
    bool m_showDeleteAllImplantsConfirm = false;
    bool m_showDeleteAllMarkupConfirm = false;
};

} // namespace quor::workspace
