// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalView.h"

#include "workspace/screen/DentalBuildPlaceholder.h"
#include "workspace/screen/DentalCoachSteps.h"
#include "shell/DetailArea.h"
#include "shell/KeepAliveHost.h"
#include "workspace/model/DentalViewModel.h"
#include "workspace/model/MprFilterSetting.h"
#include "workspace/screen/DentalVolumeLoad.h"
#include "workspace/bars/MPRToolbar.h"
#include "workspace/model/MarkupUndo.h"
#include "workspace/actions/PaneNavigation.h"
#include "workspace/panes/PaneGrid.h"
#include "workspace/bars/ToolbarHost.h"

#include "desktop/UserDefaults.h"
#include "desktop/UserDefaultsNotifier.h"
#include "library/LibraryStore.h"
#include "planning/DentalImplant.h"
#include "planning/DentalPlaneGeometry.h"
#include "scanlibrary/IOSContourStore.h"
#include "shell/ModeScreens.h"
#include "teeth/SeriesFindings.h"
#include "teeth/ToothNotesDocument.h"
#include "ui/Accessibility.h"
#include "ui/CommandChord.h"
#include "ui/Glass.h"
#include "ui/ImageSavePanel.h"
#include "ui/QuorBanner.h"
#include "ui/QuorIconButton.h"
#include "volume/Volume.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QUndoStack>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quor::workspace {

namespace {

// Holds one series' dental workspace together: view state, the DentalViewModel and the widgets
// that show them. Setters store through assign and signal only real changes; many of these
// signals, and the model's, end in scheduleToolbarRefresh, which merges a burst into one update.
// Showing the screen starts the volume load, and the model's volume or error signal makes
// refreshContent swap the placeholder for the pane grid or a failure note. Stored settings are
// read from UserDefaults at each call, not cached in fields. The model must exist before
// refreshContent runs, since that asks it for the volume.
constexpr auto kFourthPaneKey = "dentalFourthPane";
constexpr auto kDisable3DKey = "quor.disable3D";
constexpr auto kTubeRadiusKey = "nerveTubeRadius";
constexpr auto kSafetyMarginKey = "nerveSafetyMargin";
constexpr auto kDidCoachKey = "quor.didCoach.v1";
constexpr auto kImplantDiameterKey = "implantDiameter";
constexpr auto kImplantLengthKey = "implantLength";
constexpr auto kHuProbeKey = "huProbeEnabled";
constexpr auto kFilterModeKey = "mprFilterMode";
constexpr auto kFilterStrengthKey = "mprFilterStrength";

QString keyText(const char* key)
{
    return QString::fromLatin1(key);
}

/// The stored settings this screen reads, with their defaults.
const QVariantMap& workspaceDefaults()
{
    // The map is also the list of keys whose change makes this screen emit settingsChanged. A new
    // stored setting left out of it gets no default here, and a change to it does not refresh the
    // toolbar.
    static const QVariantMap defaults{
        {keyText(kFourthPaneKey), QStringLiteral("volume3D")},
        {keyText(kDisable3DKey), false},
        {keyText(kTubeRadiusKey), 1.5},
        {keyText(kSafetyMarginKey), 2.0},
        {keyText(kDidCoachKey), false},
        {keyText(kImplantDiameterKey), 4.0},
        {keyText(kImplantLengthKey), 10.0},
        {keyText(kHuProbeKey), false},
        {keyText(kFilterModeKey), 0},
        {keyText(kFilterStrengthKey), 0.5},
    };
    return defaults;
}

/// Assigns and tells observers only when the value really changed.
template <typename T, typename Signal>
void assign(DentalView* view, T& field, T value, Signal signal)
{
    // Compared by value, so setting an empty optional again, or the same number, stays silent.
    // This also ends loops in which a slot sets back the value it was just told.
    if (field == value)
        return;
    // Stored before the signal goes out, so a slot that calls the getter already sees the new
    // value. The signal carries the field because `value` has been moved from.
    field = std::move(value);
    emit(view->*signal)(field);
}

} // namespace

// A null `defaults` selects the standard settings. The order in the body matters: defaults are
// registered before a setting is read, the toolbar host is made before refreshContent can build a
// toolbar on it, and makeModel comes before refreshContent, which reads the model.
DentalView::DentalView(dicom::DicomSeriesPtr series, library::LibraryStore& store, QUndoStack* modeUndoStack,
                       desktop::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), m_defaults(defaults ? *defaults : desktop::UserDefaults::standard()),
      m_series(std::move(series)), m_store(store), m_undoStack(modeUndoStack), m_noteFocusRequest(core::Uuid::random())
{
    m_defaults.registerDefaults(workspaceDefaults());
    // The savers are callbacks that may be copied and outlive the screen. The guarded pointer
    // turns null when the screen goes, and the panel then opens without a parent window instead of
    // reaching through a dangling one.
    QPointer<QWidget> owner(this);
    m_imageSavers.saveImage = [owner](const QImage& image, const QString& name) {
        ui::savePanoramaImage(image, name, owner ? owner->window() : nullptr);
    };
    m_imageSavers.saveWindowSnapshot = [owner](const QString& name) {
        ui::saveWindowSnapshot(name, owner ? owner->window() : nullptr);
    };
    m_reportPresenter = presentReportSheet;
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_toolbarHost = new ToolbarHost(this);
    m_toolbarHost->setHandler([this](const ToolbarAction& action) { performToolbarAction(action); });
    // The toolbar shows these values; one update per event loop turn covers a burst.
    const auto refresh = [this] { scheduleToolbarRefresh(); };
    connect(this, &DentalView::windowChanged, this, refresh);
    connect(this, &DentalView::slabMMChanged, this, refresh);
    connect(this, &DentalView::slabModeChanged, this, refresh);
    connect(this, &DentalView::nerveSideChanged, this, refresh);
    connect(this, &DentalView::selectedImplantIDChanged, this, refresh);
    connect(this, &DentalView::notesModeChanged, this, refresh);
    connect(this, &DentalView::toothLabelsChanged, this, refresh);
    connect(this, &DentalView::showToothNumbersChanged, this, refresh);
    connect(this, &DentalView::teethNumberingChanged, this, refresh);
    connect(this, &DentalView::airwayChanged, this, refresh);
    connect(this, &DentalView::airwayRunningChanged, this, refresh);
    connect(this, &DentalView::airwayShownChanged, this, refresh);
    connect(this, &DentalView::reportPreparingChanged, this, refresh);
    connect(this, &DentalView::dockWLChanged, this, refresh);
    connect(this, &DentalView::dockTeethChanged, this, refresh);
    connect(this, &DentalView::dockTeethRunChanged, this, refresh);
    connect(this, &DentalView::mprToolbarHiddenChanged, this, refresh);
    connect(this, &DentalView::showDeleteAllImplantsConfirmChanged, this, refresh);
    connect(this, &DentalView::showDeleteAllMarkupConfirmChanged, this, refresh);
    connect(this, &DentalView::settingsChanged, this, refresh);
    // Settings written elsewhere (the Settings window) take effect here at once.
    connect(&desktop::UserDefaultsNotifier::instance(), &desktop::UserDefaultsNotifier::changed, this,
            [this](const QString& key) {
                // The notifier reports keys of other screens too, which are ignored here. This
                // screen's own writes through writeDefault come back the same way, so the setters
                // of stored settings emit nothing themselves.
                if (workspaceDefaults().contains(key))
                    emit settingsChanged();
            });
    // The scan button is there while this series' scan is in the store, lit while shown.
    const auto* contours = &scanlibrary::IOSContourStore::shared();
    connect(contours, &scanlibrary::IOSContourStore::seriesUIDChanged, this, refresh);
    connect(contours, &scanlibrary::IOSContourStore::modelsChanged, this, refresh);
    connect(contours, &scanlibrary::IOSContourStore::isVisibleChanged, this, refresh);
    makeModel();
    installTeethPieces();
    installMiniscrewPieces();
    ui::onCommandChord(this, [this] { toggleToolbar(); });
    refreshContent();
}

DentalView::~DentalView()
{
    // A save the disk refused left the markup or the numbering only here: closing the
    // screen (its tab, the program) writes them once more rather than let them go with it.
    m_refusedSaves.close();
    stopWorkspaceTasks();
    closeNotesDocument();
    // The toolbar reports its pieces' frames as they hide; it must go while the
    // screen's state is still there, and without reporting into it.
    if (m_toolbarArea) {
        // Left to QWidget, the toolbar would be deleted as a child in the base class destructor,
        // after this class's members are gone. The disconnect comes first because the
        // framesChanged handler calls layoutOverlays and setMprToolbarFrame, which would work on a
        // toolbar that is half destroyed.
        QObject::disconnect(m_toolbarArea, nullptr, this, nullptr);
        delete m_toolbarArea;
        m_toolbarArea = nullptr;
    }
}

std::string DentalView::seriesID() const
{
    return m_series ? m_series->id() : std::string{};
}

// Replaces the model and the undo helper bound to it; MarkupUndo is built on this very model, so
// the two are renewed together. The series id and undo stack are set before connectModel, so
// signals sent while the model is being set up do not reach the screen.
void DentalView::makeModel()
{
    ++m_generation;
    m_vm = std::make_unique<DentalViewModel>();
    m_vm->setSeriesId(seriesID());
    m_vm->setUndoStack(m_undoStack.data());
    m_undo = std::make_unique<MarkupUndo>(*m_vm);
    connectModel();
}

// ---- view state ---------------------------------------------------------------------

void DentalView::setWindow(volume::SliceRenderer::Window window)
{
    assign(this, m_window, window, &DentalView::windowChanged);
}

void DentalView::setSlabMM(double value)
{
    assign(this, m_slabMM, value, &DentalView::slabMMChanged);
}

void DentalView::setSlabMode(render::MprSlabMode mode)
{
    assign(this, m_slabMode, mode, &DentalView::slabModeChanged);
}

void DentalView::setNerveSide(planning::NerveCanal::Side side)
{
    assign(this, m_nerveSide, side, &DentalView::nerveSideChanged);
}

void DentalView::setSelectedImplantID(std::optional<core::Uuid> id)
{
    assign(this, m_selectedImplantID, id, &DentalView::selectedImplantIDChanged);
}

void DentalView::setPanoFocusThin(bool value)
{
    assign(this, m_panoFocusThin, value, &DentalView::panoFocusThinChanged);
}

void DentalView::setNotesMode(bool value)
{
    assign(this, m_notesMode, value, &DentalView::notesModeChanged);
}

void DentalView::setNotesCollapsed(bool value)
{
    assign(this, m_notesCollapsed, value, &DentalView::notesCollapsedChanged);
}

void DentalView::setToolbarNoteEditorID(std::optional<core::Uuid> id)
{
    assign(this, m_toolbarNoteEditorID, id, &DentalView::toolbarNoteEditorIDChanged);
}

void DentalView::requestNoteFocus()
{
    // The id works as an event, not a state: a fresh random one differs from the last, so assign
    // emits even when focus is requested twice in a row.
    assign(this, m_noteFocusRequest, core::Uuid::random(), &DentalView::noteFocusRequestChanged);
}

void DentalView::setToothLabels(std::vector<teeth::ToothLabel> labels)
{
    // Compares contents, not pointers. The pointer is followed without a check, so m_toothLabels
    // must hold at least an empty list, never null.
    if (labels == *m_toothLabels)
        return;
    // A new immutable list is made instead of changing the old one, so whoever still holds the
    // previous pointer keeps a consistent set of labels.
    m_toothLabels = std::make_shared<const std::vector<teeth::ToothLabel>>(std::move(labels));
    emit toothLabelsChanged();
}

void DentalView::setToothSections(teeth::ToothSections sections)
{
    if (sections == *m_toothSections)
        return;
    m_toothSections = std::make_shared<const teeth::ToothSections>(std::move(sections));
    emit toothSectionsChanged();
}

void DentalView::setShowToothNumbers(bool value)
{
    assign(this, m_showToothNumbers, value, &DentalView::showToothNumbersChanged);
}

void DentalView::setAirway(std::shared_ptr<const anatomy::AirwayAnalysis::Outcome> outcome)
{
    // Taken without comparing, so the signal goes out even for the same outcome. Null is a valid
    // value and means no airway result; shownAirwayProfile checks for it.
    m_airway = std::move(outcome);
    emit airwayChanged();
}

void DentalView::setAirwayShown(bool value)
{
    assign(this, m_airwayShown, value, &DentalView::airwayShownChanged);
}

void DentalView::clearReportData()
{
    if (!m_reportData)
        return;
    m_reportData.reset();
    emit reportDataChanged();
}

void DentalView::setShowTeethSheet(bool value)
{
    assign(this, m_showTeethSheet, value, &DentalView::showTeethSheetChanged);
}

void DentalView::setCoachStep(int step)
{
    assign(this, m_coachStep, step, &DentalView::coachStepChanged);
}

void DentalView::setDockWL(bool value)
{
    assign(this, m_dockWL, value, &DentalView::dockWLChanged);
}

void DentalView::setDockSlab(bool value)
{
    assign(this, m_dockSlab, value, &DentalView::dockSlabChanged);
}

void DentalView::setDockProj(bool value)
{
    assign(this, m_dockProj, value, &DentalView::dockProjChanged);
}

void DentalView::setDockTeeth(bool value)
{
    assign(this, m_dockTeeth, value, &DentalView::dockTeethChanged);
}

void DentalView::setDockTeethRun(bool value)
{
    assign(this, m_dockTeethRun, value, &DentalView::dockTeethRunChanged);
}

// Keeps one frame per toolbar piece and only non-empty ones: an empty rectangle means the piece is
// gone and erases its entry. Clearing an absent key or repeating a known frame emits nothing,
// which matters because the framesChanged handler reports its whole range of keys each time,
// changed or not.
void DentalView::setMprToolbarFrame(int key, const QRectF& frame)
{
    const auto found = m_mprToolbarFrames.find(key);
    if (frame.isEmpty()) {
        if (found == m_mprToolbarFrames.end())
            return;
        m_mprToolbarFrames.erase(found);
        emit mprToolbarFramesChanged();
        return;
    }
    if (found != m_mprToolbarFrames.end() && found->second == frame)
        return;
    m_mprToolbarFrames[key] = frame;
    emit mprToolbarFramesChanged();
}

void DentalView::setPanesRevealed(bool value)
{
    assign(this, m_panesRevealed, value, &DentalView::panesRevealedChanged);
}

void DentalView::setMprToolbarRowWidth(double width)
{
    assign(this, m_mprToolbarRowWidth, width, &DentalView::mprToolbarRowWidthChanged);
}

void DentalView::setHideCrosshair(bool value)
{
    assign(this, m_hideCrosshair, value, &DentalView::hideCrosshairChanged);
}

void DentalView::setShowToothReport(bool value)
{
    assign(this, m_showToothReport, value, &DentalView::showToothReportChanged);
    // The early return in assign leaves only assign, so the sheet is brought in line even when the
    // flag already had this value.
    syncToothReportSheet();
}

void DentalView::setShowDeleteAllImplantsConfirm(bool value)
{
    assign(this, m_showDeleteAllImplantsConfirm, value, &DentalView::showDeleteAllImplantsConfirmChanged);
}

void DentalView::setShowDeleteAllMarkupConfirm(bool value)
{
    assign(this, m_showDeleteAllMarkupConfirm, value, &DentalView::showDeleteAllMarkupConfirmChanged);
}

// ---- stored settings --------------------------------------------------------------------

void DentalView::writeDefault(const char* key, const QVariant& value)
{
    // Checks for a stored value, not just an equal one, so a choice that matches the default is
    // still recorded. Setting a tube radius of 1.5 on fresh settings writes it once; a second 1.5
    // is skipped and announces nothing.
    if (m_defaults.hasStoredValue(keyText(key)) && m_defaults.value(keyText(key)) == value)
        return;
    m_defaults.setValue(keyText(key), value); // announced through the notifier
}

FourthPane DentalView::fourthPane() const
{
    const QString raw = m_defaults.stringValue(keyText(kFourthPaneKey));
    if (raw == QStringLiteral("panorama"))
        return FourthPane::panorama;
    if (raw == QStringLiteral("implantAxis"))
        return FourthPane::implantAxis;
    // Any other stored text, unknown words included, ends up here too, so a damaged setting opens
    // the 3D pane.
    return FourthPane::volume3D;
}

void DentalView::setFourthPane(FourthPane pane)
{
    // These words must match the ones fourthPane compares with; a word changed on one side only
    // would read back as the 3D pane.
    QString raw = QStringLiteral("volume3D");
    if (pane == FourthPane::panorama)
        raw = QStringLiteral("panorama");
    else if (pane == FourthPane::implantAxis)
        raw = QStringLiteral("implantAxis");
    writeDefault(kFourthPaneKey, raw);
}

bool DentalView::disable3D() const
{
    return m_defaults.boolValue(keyText(kDisable3DKey));
}

double DentalView::nerveTubeRadius() const
{
    return m_defaults.doubleValue(keyText(kTubeRadiusKey));
}

double DentalView::nerveSafetyMargin() const
{
    return m_defaults.doubleValue(keyText(kSafetyMarginKey));
}

bool DentalView::didCoach() const
{
    return m_defaults.boolValue(keyText(kDidCoachKey));
}

void DentalView::setDidCoach(bool value)
{
    writeDefault(kDidCoachKey, value);
}

// The settings file is outside input: a size the editor cannot make never reaches
// the implants or their meshes.
double DentalView::implantDiameter() const
{
    return planning::DentalImplant::clampedDiameter(m_defaults.doubleValue(keyText(kImplantDiameterKey)));
}

double DentalView::implantLength() const
{
    return planning::DentalImplant::clampedLength(m_defaults.doubleValue(keyText(kImplantLengthKey)));
}

bool DentalView::huProbeEnabled() const
{
    return m_defaults.boolValue(keyText(kHuProbeKey));
}

void DentalView::setHuProbeEnabled(bool value)
{
    writeDefault(kHuProbeKey, value);
}

int DentalView::mprFilterMode() const
{
    // Read whole: a stored number out of the filters' range (or beyond an int) reads as
    // no filter rather than as an unknown mode handed to the renderers.
    return storedFilterMode(m_defaults.value(keyText(kFilterModeKey)).toLongLong());
}

void DentalView::setMprFilterMode(int mode)
{
    writeDefault(kFilterModeKey, mode);
}

double DentalView::mprFilterStrength() const
{
    return m_defaults.doubleValue(keyText(kFilterStrengthKey));
}

void DentalView::setMprFilterStrength(double strength)
{
    writeDefault(kFilterStrengthKey, strength);
}

void DentalView::setTubeDiameter(double diameterMM)
{
    // The setting and the canals hold a radius while the caller gives a diameter: 3.0 mm is stored
    // as 1.5. The new radius goes to the existing canals as well as to the setting.
    const double radius = diameterMM * 0.5;
    writeDefault(kTubeRadiusKey, radius);
    std::vector<planning::NerveCanal> canals = vm().nerveCanals();
    for (planning::NerveCanal& canal : canals)
        canal.tubeRadiusMM = radius;
    // The changed copy goes back through the model's setter instead of being edited in place,
    // because the model's nerveCanalsChanged signal is what schedules the implant check and
    // refreshes the toolbar. While the slider is being dragged the markup is not saved here, so a
    // drag does not cause a save at every step.
    vm().setNerveCanals(std::move(canals));
    if (!vm().nerveSliderDragging)
        saveMarkup();
}

void DentalView::setSafetyMargin(double marginMM)
{
    // Stored as given, unlike the tube's diameter: a margin of 2.0 mm stays 2.0 in the setting and
    // in the canals.
    writeDefault(kSafetyMarginKey, marginMM);
    std::vector<planning::NerveCanal> canals = vm().nerveCanals();
    for (planning::NerveCanal& canal : canals)
        canal.safetyMarginMM = marginMM;
    vm().setNerveCanals(std::move(canals));
    if (!vm().nerveSliderDragging)
        saveMarkup();
}

// ---- geometry helpers -------------------------------------------------------------------

std::shared_ptr<const volume::Volume> DentalView::volumePtr() const
{
    return vm().volume();
}

core::Vec3 DentalView::volumeExtent() const
{
    const auto volume = volumePtr();
    // Without a volume the extent is a zero vector, so planeAxes still returns directions, with
    // its origin at zero.
    return volume ? PaneNavigation::extentOf(*volume) : core::Vec3{};
}

volume::Mat3 DentalView::anatomicalFrame() const
{
    const auto volume = volumePtr();
    return volume ? planning::straightOrientation(volume->voxelToLPS, volume->hasOrientation)
                  : volume::Mat3::identity();
}

planning::PlaneAxes DentalView::planeAxes(DentalPlane plane) const
{
    const planning::DentalPlaneAxes basis = planning::dentalPlaneBasis(plane, vm().rotationMatrix(), anatomicalFrame());
    // The origin is the middle of the volume, not a pane's current position: an extent of 160 by
    // 160 by 100 gives (80, 80, 50). Only the directions follow the model's rotation and the
    // anatomical frame.
    return planning::PlaneAxes{volumeExtent() / 2.0, basis.u, basis.v, basis.n};
}

std::shared_ptr<const anatomy::AirwayAnalysis::Profile> DentalView::shownAirwayProfile() const
{
    // Null unless the airway is switched on and a measured outcome with a profile is there. The
    // tests run from left to right, so the outcome is not read before it is known to exist.
    if (!m_airwayShown || !m_airway || m_airway->kind != anatomy::AirwayAnalysis::Outcome::Kind::measured ||
        !m_airway->profile)
        return nullptr;
    // Points into the shared outcome and keeps it alive: no copy of the mask.
    return {m_airway, &*m_airway->profile};
}

int DentalView::sliceIndex(DentalPlane plane) const
{
    // Needed before the arithmetic below: with no volume the extent is zero, and a pane centre
    // left in the model would give a meaningless distance.
    if (!volumePtr())
        return 0;
    const core::Vec3 centre = volumeExtent() / 2.0;
    const auto found = vm().paneCenters().find(plane);
    // A pane without a stored centre counts as standing in the middle of the volume, which makes
    // its distance 0.
    const core::Vec3 paneCentre = found != vm().paneCenters().end() ? found->second : centre;
    // The dot product keeps only the movement along the plane's normal, with its sign. With the
    // centre at (80, 80, 50), a pane centre at (90, 80, 57) and a normal of (0, 0, 1), the
    // distance is 7; the shift of 10 within the plane does not count.
    return planning::sliceIndexOfDistance(planeAxes(plane).n.dot(paneCentre - centre));
}

std::vector<DentalLine> DentalView::crosshairLines(DentalPlane plane) const
{
    std::vector<DentalLine> lines;
    // Each line stands for another plane crossing this one, so it takes that plane's colour, not
    // this pane's.
    for (const auto& [other, direction] : planning::crossPlaneDirections(plane, vm().rotationMatrix(), anatomicalFrame()))
        lines.push_back(DentalLine{other, direction, planeColor(other)});
    return lines;
}

// ---- view-model setters -------------------------------------------------------------------

void DentalView::setRotationMatrix(const volume::Mat3& rotation)
{
    vm().setRotationMatrix(rotation);
}

void DentalView::setTool(planning::MeasurementTool tool)
{
    // The screen keeps no copy of the tool. The model owns it, and its toolChanged signal, wired
    // in connectModel, brings the change back to this screen and its toolbar.
    vm().setTool(tool);
}

void DentalView::setInProgressMeasurement(std::optional<planning::Measurement> measurement)
{
    vm().setInProgress(std::move(measurement));
}

void DentalView::setMeasurements(std::map<DentalPlane, std::vector<planning::Measurement>> measurements)
{
    vm().setMeasurements(std::move(measurements));
}

void DentalView::setFocusPaneSize(QSizeF size)
{
    vm().setFocusPaneSize(size);
}

void DentalView::setBuildProgress(double progress)
{
    vm().setBuildProgress(progress);
}

// ---- composition --------------------------------------------------------------------------

void DentalView::connectModel()
{
    // The connections belong to this one model object, and Qt drops them when it is destroyed.
    // Each new model therefore has to pass through here, and the old one needs no disconnecting.
    DentalViewModel* model = m_vm.get();
    connect(model, &DentalViewModel::nerveCanalsChanged, this, [this] { scheduleImplantSafetyCheck(); });
    connect(model, &DentalViewModel::markupRestoreSignalChanged, this, [this] { markupRestored(); });
    connect(model, &DentalViewModel::toolChanged, this, [this](planning::MeasurementTool tool) { toolChanged(tool); });
    connect(model, &DentalViewModel::volumeChanged, this, [this] {
        // Runs first so that the panes exist before afterFirstSlice is asked to wait for them. The
        // callback then asks for the volume again instead of relying on the check made here,
        // because it runs later.
        refreshContent();
        // The tour is laid over the panes and is no part of their first slices: it is made
        // once they have painted.
        if (volumePtr())
            afterFirstSlice([this] { volumeReadyCoach(volumePtr() != nullptr); });
    });
    connect(model, &DentalViewModel::buildErrorChanged, this, [this] { refreshContent(); });
    const auto refresh = [this] { scheduleToolbarRefresh(); };
    connect(model, &DentalViewModel::toolChanged, this, refresh);
    connect(model, &DentalViewModel::measurementsChanged, this, refresh);
    connect(model, &DentalViewModel::nerveCanalsChanged, this, refresh);
    connect(model, &DentalViewModel::implantsChanged, this, refresh);
    connect(model, &DentalViewModel::miniscrewsChanged, this, refresh);
    connect(model, &DentalViewModel::miniscrewReviewChanged, this, [this] { syncMiniscrewReview(); });
    // A sheet of the previous series' model closes with it.
    syncMiniscrewReview();
    connect(model, &DentalViewModel::implantSiteAnalysisChanged, this, refresh);
    connect(model, &DentalViewModel::autoTraceMessageChanged, this, refresh);
    connect(model, &DentalViewModel::autoCanalRunningChanged, this, refresh);
    connect(model, &DentalViewModel::spacingWarningDismissedChanged, this, refresh);
    connect(model, &DentalViewModel::selectedToothChanged, this, refresh);
    connect(model, &DentalViewModel::openPreviewChanged, this, [this] {
        if (m_placeholder)
            m_placeholder->setPreview(previewImage());
    });
    connect(model, &DentalViewModel::buildProgressChanged, this, [this] {
        if (m_placeholder)
            m_placeholder->setProgress(vm().buildProgress());
    });
}

// Picks the central widget from the model's state, in order of precedence: a volume gives the pane
// grid even if an error is also set, an error gives the failure note, and otherwise the
// placeholder is shown. The widget is built anew on each call, so nothing kept only in the old one
// survives.
void DentalView::refreshContent()
{
    QWidget* next = nullptr;
    if (volumePtr()) {
        next = makePaneGrid();
    } else if (vm().buildError()) {
        next = new ui::QuorFailureNote(*vm().buildError(), this);
    } else {
        m_placeholder = new DentalBuildPlaceholder(this);
        // Filled from the model's current values, because preview and progress signals sent before
        // this widget existed will not be repeated.
        m_placeholder->setPreview(previewImage());
        m_placeholder->setProgress(vm().buildProgress());
        next = m_placeholder;
    }
    // In the first two branches m_placeholder may still point at the outgoing widget. Clearing it
    // keeps the preview and progress handlers, which test this pointer, away from a widget about
    // to be deleted.
    if (next != m_placeholder)
        m_placeholder = nullptr;
    if (m_content) {
        layout()->removeWidget(m_content);
        // Deleted from the event loop instead of at once, so a call still running in the old
        // widget can return before it goes.
        m_content->deleteLater();
    }
    m_content = next;
    layout()->addWidget(m_content);
    // A widget added to a shown screen's layout is shown on the next turn of the event loop
    // and sized after that, and the slice panes would take their inputs for their real size
    // only a turn later again. Shown and laid out here, the panes know their size now and
    // start drawing their first slices on the pool while the screen takes in the volume.
    if (auto* grid = qobject_cast<PaneGrid*>(m_content); grid && isVisible()) {
        grid->show();
        layout()->activate();
        grid->refresh();
    }
    // The widget just made is the newest child and lies on top of its siblings. These two calls
    // raise the toolbar, and the tour if it is active, above it again.
    refreshToolbarArea();
    layoutOverlays();
}

void DentalView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

// Starts the load when the screen is shown without a volume. The two tests keep a later show from
// starting a second one: while a load is held m_load is set, and once it has delivered, the volume
// is there.
void DentalView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The shell keeps the screen alive and only hides it on a mode switch, so hiding
    // stops nothing: the load goes on and the volume is there on return. The load stops
    // with the screen's end.
    if (!m_load && !volumePtr())
        startVolumeLoad();
}

void DentalView::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    switch (event->key()) {
    case Qt::Key_Escape:
        handled = handleEscape();
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        handled = handleDelete();
        break;
    case Qt::Key_0:
        handled = handleZeroKey();
        break;
    case Qt::Key_Space:
        handled = handleSpace();
        break;
    default:
        break;
    }
    // A handler that returns false had no use for the key. QWidget then ignores the event, which
    // lets it travel on to the parent widget; accepting it here regardless would swallow Escape
    // and Space for the surrounding window.
    if (handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// ---- markup undo ------------------------------------------------------------------------

void DentalView::performUndoableMarkupChange(const QString& actionName, const std::function<void()>& edit)
{
    markupUndo().performUndoableMarkupChange(actionName, edit);
}

void DentalView::beginDragUndo()
{
    markupUndo().beginDragUndo();
}

void DentalView::registerDragUndo(const QString& actionName)
{
    markupUndo().registerDragUndo(actionName);
}

std::optional<QImage> DentalView::previewImage() const
{
    // The placeholder takes any optional that holds an image as a preview, even a null image, and
    // fades its card in for it. An absent picture must therefore reach it as no value.
    if (vm().openPreview().isNull())
        return std::nullopt;
    return vm().openPreview();
}

void DentalView::startPanoramaArchFit(const std::shared_ptr<library::LibraryStore::SegmentationTask>& task)
{
    if (!task)
        return;
    // The fitter gets a function instead of the task: it calls that with its own callback, which
    // is then queued on the task with this screen as context. The lambda's copy of `task` keeps
    // the task alive for as long as the function is held.
    PanoramaArch::start(
        vm(),
        [this, task](std::function<void(library::LibraryStore::SegmentationPtr)> ready) {
            task->whenFinished(this, std::move(ready));
        },
        m_archFitter);
}

namespace {

std::function<QWidget*(DentalView&)>& paneGridMaker()
{
    // One maker shared by all dental screens, created on first use, so it can be set before any
    // screen exists and does not depend on the order in which static objects are initialised.
    static std::function<QWidget*(DentalView&)> maker;
    return maker;
}

} // namespace

void DentalView::setPaneGridMaker(std::function<QWidget*(DentalView&)> maker)
{
    paneGridMaker() = std::move(maker);
}

QWidget* DentalView::makePaneGrid()
{
    if (const auto& maker = paneGridMaker())
        if (QWidget* grid = maker(*this))
            return grid;
    // Reached when no maker is set or it returned null. refreshContent always gets a widget for
    // its layout, and since this one is not a PaneGrid, its early show and refresh are skipped.
    return new QWidget(this);
}

// Builds the screen for the shell and returns it without a parent, so the caller has to place or
// delete it. Null without a store or a series; the host and the detail area are optional, and
// without them the screen keeps its initial renderer state and pill position.
QWidget* DentalView::makeModeScreen(const shell::ModeScreenContext& context)
{
    if (!context.store || !context.series)
        return nullptr;
    auto* view = new DentalView(context.series, *context.store, context.undoStack);
    if (context.host) {
        // The current state is read before the signal is connected, because the signal reports
        // only later changes. The view is the connection's context, so the link ends with it even
        // though the host lives on.
        view->setRendererActive(context.host->rendererActive());
        QObject::connect(context.host, &shell::KeepAliveHost::rendererActiveChanged, view,
                         [view](bool active) { view->setRendererActive(active); });
    }
    // Back from another mode (Пано edits the same arch curve): the fourth pane and the
    // panorama export take the stored curve again.
    shell::onViewerActivation(context.host, view, [view] { view->refreshStoredPanoramaCurve(); });
    if (context.detail) {
        view->setPillTrailing(context.detail->pillTrailing());
        QObject::connect(context.detail, &shell::DetailArea::pillTrailingChanged, view,
                         [view](double trailing) { view->setPillTrailing(trailing); });
    }
    return view;
}

void DentalView::setPillTrailing(double trailing)
{
    if (trailing == m_pillTrailing)
        return;
    m_pillTrailing = trailing;
    layoutOverlays();
}

namespace {

constexpr int kToolbarPillGap = 12;
constexpr int kToolbarTrailingCorner = 150; // the mode menu and the app button
constexpr int kToolbarRowTop = 10;
// The shell's top row (the pill, the mode menu and the app button) ends 50 points down.
constexpr int kToolbarBelowTopRow = 58;

} // namespace

// Centres the toolbar, or moves it just right of the pill if centring would overlap it. At width
// 1200, toolbar 700 and pill end 300, centred is 250 but the pill needs 312; 312 + 700 = 1012
// stays within 1200 - 150 = 1050, so the result is 312. At width 1000 the limit is 850, so it
// stays centred at 150 and toolbarTop moves it down.
int DentalView::toolbarLeft(int width, int toolbarWidth, double pillTrailing)
{
    const int centred = (width - toolbarWidth) / 2;
    const int clear = static_cast<int>(std::ceil(pillTrailing)) + kToolbarPillGap;
    if (pillTrailing <= 0.0 || centred >= clear || clear + toolbarWidth > width - kToolbarTrailingCorner)
        return centred;
    return clear;
}

int DentalView::toolbarTop(int width, int toolbarWidth, double pillTrailing)
{
    // A narrow window (a small laptop screen, a large scale factor, a window made
    // small) has no room for the row: the pill and the mode menu would lie over the
    // tools, hide the chosen one and take its clicks. The toolbar then goes under them.
    const int left = toolbarLeft(width, toolbarWidth, pillTrailing);
    const int leadingClear = pillTrailing > 0.0 ? static_cast<int>(std::ceil(pillTrailing)) + kToolbarPillGap : 0;
    // Checks the position toolbarLeft chose against both ends. For width 1000, toolbar 700 and
    // pill end 300, left is 150 but must be at least 312, so the toolbar goes to 58. Without a
    // pill, width 900 still fails on the right: 100 + 700 = 800 is more than 750.
    const bool fits = left >= leadingClear && left + toolbarWidth <= width - kToolbarTrailingCorner;
    return fits ? kToolbarRowTop : kToolbarBelowTopRow;
}

void DentalView::setRendererActive(bool active)
{
    if (active == m_rendererActive)
        return;
    m_rendererActive = active;
    emit rendererActiveChanged(active);
}

// ---- toolbar area and overlays ------------------------------------------------------------

void DentalView::refreshToolbarArea()
{
    // Without a volume there is no toolbar (the failure note and the placeholder stand alone).
    if (!volumePtr()) {
        delete m_toolbarArea;
        m_toolbarArea = nullptr;
        layoutOverlays();
        return;
    }
    if (!m_toolbarArea) {
        auto* toolbar = new MPRToolbar(*m_toolbarHost, this);
        connect(toolbar, &MPRToolbar::framesChanged, this, [this, toolbar] {
            layoutOverlays();
            // A piece that left the screen drops its frame, so the panes take clicks
            // there again.
            const auto frames = toolbar->pieceFrames(this);
            // Goes through the whole range of keys and not just the frames found, since
            // setMprToolbarFrame erases an entry only when given an empty rectangle. A new piece's
            // key has to lie between these two ends to be reported at all.
            for (int key = MPRToolbar::collapsedBar; key <= MPRToolbar::noteEditor; ++key) {
                const auto found = frames.find(key);
                setMprToolbarFrame(key, found == frames.end() ? QRectF() : found->second);
            }
        });
        connect(toolbar, &MPRToolbar::rowWidthChanged, this, [this](double width) { setMprToolbarRowWidth(width); });
        m_toolbarArea = toolbar;
        m_toolbarArea->show();
    }
    m_toolbarArea->raise();
    refreshToolbarState();
    layoutOverlays();
}

void DentalView::scheduleToolbarRefresh()
{
    // Changing the window, slab and tool in one handler asks for three refreshes and gets one. It
    // runs on the next turn of the event loop, so code that needs the toolbar up to date at once
    // has to call refreshToolbarState itself.
    if (m_toolbarRefreshPending)
        return;
    m_toolbarRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change made during it schedules another pass instead of
        // being lost.
        m_toolbarRefreshPending = false;
        refreshToolbarState();
    });
}

void DentalView::layoutOverlays()
{
    if (m_toolbarArea) {
        const QSize hint = m_toolbarArea->sizeHint();
        // Never wider than the screen, and never negative: an invalid size hint of -1 becomes 0. A
        // hint of 900 on a screen 700 wide gives 700.
        const int w = std::min(width(), std::max(hint.width(), 0));
        m_toolbarArea->setGeometry(toolbarLeft(width(), w, m_pillTrailing), toolbarTop(width(), w, m_pillTrailing), w,
                                   hint.height());
    }
    if (m_coachActive && volumePtr()) {
        // The overlay is made on the first layout after the tour becomes active and reused by
        // later ones, which only resize and raise it.
        if (!m_coach) {
            m_coach = new ui::CoachmarkOverlay(dentalCoachSteps(), kDentalCoachBubbleWidth, this);
            connect(m_coach, &ui::CoachmarkOverlay::indexChanged, this, [this](int index) { setCoachStep(index); });
            connect(m_coach, &ui::CoachmarkOverlay::finished, this, [this] { finishCoachTour(); });
            // Resumes at the step kept in the screen. If the overlay signals this index back,
            // setCoachStep finds it unchanged and stays silent.
            m_coach->setIndex(m_coachStep);
            m_coach->show();
        }
        m_coach->setGeometry(rect());
        // Raised after the toolbar was placed, so the tour covers the tools it points at.
        m_coach->raise();
    } else if (m_coach) {
        // The overlay's own finished signal may still be on the call stack, so it is deleted
        // later. The pointer is cleared now, and a tour started again gets a new overlay.
        m_coach->deleteLater();
        m_coach = nullptr;
    }
}

} // namespace quor::workspace
