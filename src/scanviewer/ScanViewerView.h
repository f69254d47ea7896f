// SPDX-License-Identifier: LicenseRef-Quor
// The scan viewer mode's screen: one intra-oral scan at a time, as its 3-D scene, as an
// exocad page, or as the CT it is registered to with the scan drawn in, with the toolbar,
// panels, bars, sheets and questions around it.
#pragma once

#include "core/Uuid.h"
#include "ortho/OrthodonticAnnotationTarget.h"
#include "scans/LoadedScanModel.h"
#include "scans/ScanArticulatorSetup.h"
#include "scanviewer/ScanViewerScene.h"
#include "scanviewer/ScanViewerTexts.h"
#include "scanlibrary/ScanSession.h"
#include "scans/IOSContourModel.h"
#include "scans/ScanBiteAlignment.h"
#include "scans/ScanOcclusionAnalyzer.h"
#include "scans/ScanStandardView.h"
#include "view3d/AnatomicalView.h"
#include "view3d/Volume3DModel.h"
#include "volume/SliceRenderer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QMessageBox;

namespace quor::library {
class LibraryStore;
}
namespace quor::render {
class VolumeTexture;
}
namespace quor::volume {
struct Volume;
class VolumeWorkCancellation;
}
namespace quor::ui {
class QuorGlassBar;
class QuorToolButton;
}
namespace quor::scanlibrary {
class ExocadHTMLController;
class ScanLibraryStore;
class ScanSession;
}

namespace quor::scanviewer {

class ScanViewerToolbar;

/// The cancellation flag of one background job; the job polls it.
using JobToken = std::shared_ptr<std::atomic<bool>>;

/// A CT prepared for showing with one scan record.
struct ScanDisplayedCT {
    core::Uuid id;
    core::Uuid scanID;
    std::string seriesID;
    std::shared_ptr<const volume::Volume> volume;
    std::shared_ptr<const render::VolumeTexture> texture;
};


using scans::ScanAlignmentAssessment;
using scans::ScanAlignmentProposal;

/// The window's view state (the fields other parts of the window read and write).
struct ScanViewerState {
    bool showObjectPanel = false;
    bool showOrthodonticAnalysis = false;
    std::optional<std::int64_t> selectedOrthodonticTooth;
    bool showScanLibrary = false;
    bool showAttach = false;
    bool showClearMeasurements = false;
    bool showClearOrthodonticAnalysis = false;
    bool showResetAlignment = false;
    std::optional<scans::ScanRecord> showDeleteRecord;
    bool isAnalysingOcclusion = false;
    JobToken occlusionWorker;
    core::Uuid occlusionGeneration = core::Uuid::random();
    JobToken registrationWorker;
    core::Uuid registrationGeneration = core::Uuid::random();
    JobToken biteAssessmentWorker;
    JobToken biteProposalWorker;
    core::Uuid biteGeneration = core::Uuid::random();
    JobToken cbctPreparationTask;
    core::Uuid cbctPreparationGeneration = core::Uuid::random();
    bool articulatorActive = false;
    double articulatorOpening = 0.0;
    std::optional<scans::ScanArticulatorEngine::Setup> articulatorSetup;
    std::optional<ScanRegistrationResult> pendingRegistration;
    std::optional<scans::ScanModelRole> pendingRegistrationRole;
    std::map<core::Uuid, scans::Float4x4> registrationOriginalTransforms;
    std::optional<std::string> registrationSeriesUID;
    std::optional<ScanDisplayedCT> displayedCT;
    std::optional<core::Uuid> scanOnlySessionID;
    std::optional<scans::LoadedScanModel> registrationSurface;
    std::optional<view3d::VolumeCameraViewRequest> ctCameraRequest;
    volume::SliceRenderer::Window registrationWindow{500.0, 3000.0};
    std::optional<core::Uuid> registrationSelectedImplantID;
    int registrationIOSRevision = 0;
    std::optional<ScanAlignmentProposal> pendingBiteAlignment;
    std::map<core::Uuid, scans::Float4x4> biteOriginalTransforms;
    bool isAligningBite = false;
    std::string scanSearch;
    std::optional<ScanUnitPrompt> unitPrompt;
    /// Per model, what carries its scene placement into the CT shown (a stored registration).
    std::map<core::Uuid, scans::Float4x4> ctFrame;
    /// Failures told in an alert after the question that caused them closed.
    std::optional<std::string> deleteFailure;
    std::optional<std::string> exportFailure;
};

/// Main thread. Built by the shell on entry into the mode and dropped on exit; dropping it
/// cancels every job and treats a pending preview as "Оставить исходное".
class ScanViewerView : public QWidget {
    Q_OBJECT
public:
    ScanViewerView(library::LibraryStore& store, scanlibrary::ScanLibraryStore& library, QWidget* parent = nullptr);
    ~ScanViewerView() override;

    library::LibraryStore& store() const { return m_store; }
    scanlibrary::ScanLibraryStore& library() const { return m_library; }
    ScanSceneController& sceneController() { return m_controller; }
    scanlibrary::ExocadHTMLController& htmlController() { return *m_html; }
    const ScanViewerState& state() const { return m_state; }
    scanlibrary::ScanSession* session() const;

    // Derived values.
    std::optional<ScanDisplayedCT> visibleDisplayedCT() const;
    bool showsCTWithScan() const;
    void setShowsCTWithScan(bool show);
    bool isIdle() const;
    bool isMeshScan() const;
    ScanCentre centre() const;

    // Toolbar actions.
    void selectTool(ScanTool tool);
    void toggleSectionPlane();
    void toggleObjectPanel();
    void flipObjectPanel();
    void showSceneView(scans::ScanStandardView view);
    void requestCTView(view3d::AnatomicalView view);
    void reloadExocadPage();
    void openScanPanel();
    void openLibrary();
    void openAttach();
    void askClearMeasurements();
    bool canAlignBite() const;
    bool hasUpperAndLowerJaw() const;

    // Import, library and the questions.
    void startScanImport(const std::filesystem::path& path);
    void openLibraryRecord(const scans::ScanRecord& record);
    void attachScanToSeries(const std::string& seriesID, const std::string& patientName);
    void askDeleteRecord(const scans::ScanRecord& record);
    void setScanSearch(const std::string& text);
    void checkModelUnits();
    void applyUnitScale(float factor);
    void clearOrthodonticAnalysis();
    void restoreImportPositions();
    void askResetAlignment();

    // Objects panel.
    void setModelVisible(const core::Uuid& id, bool visible);
    void showOnlyModel(const core::Uuid& id);
    void setModelOpacity(const core::Uuid& id, float opacity);
    void setModelRoleFromPanel(const core::Uuid& id, scans::ScanModelRole role);
    void flipSectionSide();

    // Orthodontic markup.
    void toggleOrthodonticAnalysis();
    void closeOrthodonticAnalysis();
    void selectOrthodonticTooth(std::int64_t fdi);
    void remarkOrthodonticTooth(std::int64_t fdi);
    void markOrthodonticToothMissing(std::int64_t fdi);
    void beginSpacePath(scans::OrthodonticJaw jaw);
    void undoSpacePoint(scans::OrthodonticJaw jaw);
    void finishSpacePath(scans::OrthodonticJaw jaw);
    void clearSpacePath(scans::OrthodonticJaw jaw);
    void selectArchLandmark(scans::OrthodonticJaw jaw, scans::OrthodonticArchLandmarkKind kind);
    void clearArchLandmarks(scans::OrthodonticJaw jaw);
    void toggleOrthodonticReviewed();
    void handleOrthodonticPick(const scans::ScanMeasurementPoint& point);

    // CT with the scan, registration and bite previews.
    void showRegisteredCT();
    void applyPendingRegistration();
    void keepOriginalRegistration();
    void applyPendingBiteAlignment();
    void keepOriginalBitePosition();
    void closeArticulator(bool closeFirst);
    void applyArticulatorOpening(float opening);
    void closeArticulatorBite();
    /// The slider's value: stored rounded to 0.5 mm, then the jaw follows.
    void setArticulatorOpening(double value);
    void analyseOcclusion();
    void toggleArticulator();
    void proposeBiteAlignment();
    void startCTRegistration();
    void returnToNavigation();
    void closeRegistration();
    void handleRegistrationPick(scans::Float3 point, bool onCTSurface);
    /// A registration click in the CT view that hit neither the jaw nor the CT surface.
    void handleRegistrationMiss();
    void setRegistrationWindow(volume::SliceRenderer::Window window);
    void setRegistrationSelectedImplant(std::optional<core::Uuid> id);
    /// The models the CT view draws, where it draws them.
    std::vector<scans::IOSContourModel> ctScanModels() const;
    std::vector<scans::IOSContourModel> ctRegistrationModels() const;
    std::vector<view3d::Volume3DRegistrationMarker> ctRegistrationMarkers() const;
    /// The first `role` model's CT placement relative to its import placement.
    std::optional<scans::Float4x4> roleTransformFromImport(scans::ScanModelRole role) const;
    scans::Float4x4 ctPlacement(const scans::LoadedScanModel& model) const;

    // Export.
    void exportPNG();
    void exportSTL();
    /// The picture with the information strip of the open scan and the caption, written as
    /// PNG to `path` atomically; false when nothing was written.
    bool saveSnapshot(const QImage& picture, const QString& path);
    QImage addInfoStrip(const QImage& picture) const;
    const scans::LoadedScanModel* exportModel() const;

    /// Cancels every background job (the window goes away).
    void cancelJobs();
    /// Makes the window re-apply its state now instead of on the next turn of the event loop.
    void refreshNow();

    /// The widgets of the layers, for tests and screens.
    QWidget* centreWidget() const { return m_centre; }
    ScanSceneGpuView* sceneView() const;
    QWidget* toolbarWidget() const;
    QWidget* objectsPanel() const { return m_objects; }
    QWidget* orthodonticPanel() const { return m_orthoPanel; }
    QWidget* messageLabel() const;
    /// The dialog on screen now (a sheet or a question), if any.
    QWidget* presentedDialog() const { return m_dialog; }
    /// The Russian text the message line shows now (the registration message, else the scan's status).
    std::optional<std::string> messageText() const;

    /// Test seam: how the open and save panels ask for a path (empty: cancelled).
    std::function<QString(const QString& title, const QString& suggested, const QString& filter, bool save)> askPath;

signals:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class ScanViewerToolbar;
    friend class ScanObjectsPanel;
    friend class ScanViewerTestAccess;
    CentreInputs centreInputs() const;
    void watchSession();
    std::map<core::Uuid, scans::Float4x4> ctFrameFor(const std::string& seriesID) const;
    /// Makes a finished registration the pending preview (the controller's completion hook).
    void installRegistrationHook();
    void completeRegistration(const ScanRegistrationResult& result, const core::Uuid& generation,
                              const core::Uuid& recordID, scans::ScanModelRole role);
    void checkBiteAlignment(std::function<void()> then);
    /// Runs `job` once the scene shows the open scan, at once when no scene is on screen.
    void afterSceneShown(std::function<void()> job);
    void runAfterSceneShown();
    void proposeBiteAlignment(std::function<void()> then);
    void completeOcclusion(std::optional<scans::ScanOcclusionAnalyzer::Result> result, const core::Uuid& generation,
                           const core::Uuid& recordID);
    void updateBars();
    QWidget* buildRegistrationBar();
    QWidget* buildArticulatorBar();
    ui::QuorToolButton* addBarButton(ui::QuorGlassBar* bar, const char* symbol, const char* label, const char* help,
                                     double iconSize, std::function<void()> action);
    /// Forgets the registration (pending result, surface, originals) and leaves its mode.
    void dropRegistration(bool withCT);
    void scheduleRefresh();
    void refresh();
    void rebuildCentre();
    void layoutLayers();
    /// Where the toolbar must end: before the window's corner controls (the mode menu and
    /// the app button) when they stand over this screen, else its right edge.
    int toolbarLimit();
    void updatePills();
    void updateMessage();
    void updatePanels();
    void presentDueDialog();
    QMessageBox* makeQuestion(const QString& title, const QString& text);
    void presentLibrarySheet();
    void presentAttachSheet();
    void handleSessionChange();
    void renewGenerations();
    void setStatus(std::optional<std::string> message);
    void saveAnalysisAndRedraw(bool redraw);
    void editAnalysis(const std::function<void(scans::OrthodonticModelAnalysis&)>& edit);
    void activateTarget(std::optional<ortho::OrthodonticAnnotationTarget> target);
    bool jawHasModel(scans::OrthodonticJaw jaw) const;
    const scans::LoadedScanModel* modelByID(const core::Uuid& id) const;
    void placeToothPoint(const scans::ScanMeasurementPoint& p, std::int64_t fdi);
    void placeSpacePathPoint(const scans::ScanMeasurementPoint& p, scans::OrthodonticJaw jaw);
    void placeArchLandmark(const scans::ScanMeasurementPoint& p, scans::OrthodonticJaw jaw,
                           scans::OrthodonticArchLandmarkKind kind);

    library::LibraryStore& m_store;
    scanlibrary::ScanLibraryStore& m_library;
    ScanSceneController m_controller;
    std::unique_ptr<scanlibrary::ExocadHTMLController> m_html;
    ScanViewerState m_state;
    std::optional<core::Uuid> m_handledRecordID;
    bool m_handledOnce = false;
    /// Work held back until the scene presents the open scan's first frame.
    std::function<void()> m_afterSceneShown;
    QPointer<scanlibrary::ScanSession> m_centreSession;
    QPointer<scanlibrary::ScanSession> m_watchedSession;
    QPointer<scanlibrary::ScanSession> m_orthoSession;
    QPointer<QWidget> m_registrationBar;
    QString m_registrationBarKey;
    std::shared_ptr<volume::VolumeWorkCancellation> m_cbctCancellation;
    QPointer<QWidget> m_articulatorBar;
    ScanCentre m_centreKind = ScanCentre::empty;
    std::optional<core::Uuid> m_centreCTID;
    QPointer<QWidget> m_centre;
    QWidget* m_loadingPill = nullptr;
    QWidget* m_measurePill = nullptr;
    QWidget* m_occlusionPill = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_libraryButton = nullptr;
    ScanViewerToolbar* m_toolbar = nullptr;
    QPointer<QWidget> m_objects;
    QPointer<QWidget> m_orthoPanel;
    QPointer<QWidget> m_dialog;
    /// The window's corner controls, watched so the toolbar follows them.
    QPointer<QWidget> m_corner;
    QString m_dialogKey;
    bool m_refreshQueued = false;
};

} // namespace quor::scanviewer
