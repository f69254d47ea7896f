// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's state and everything that changes it.
#pragma once

#include "ceph/CephAvailability.h"
#include "ceph/CephLandmarkDetector.h"
#include "ceph/CephPointsStore.h"
#include "ceph/CephSourceRecord.h"
#include "ceph/CephTracingRecords.h"
#include "ceph/OrtoCephAnalysis.h"
#include "ceph/OrtoCephLandmarkSnapshot.h"
#include "ceph/OrtoCephToothContours.h"
#include "cephview/CephImport.h"
#include "dicom/DicomSeries.h"
#include "planning/RefusedSaveRetry.h"
#include "volume/CephStyle.h"
#include "volume/Slice2D.h"
#include "volume/Volume.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtGui/QImage>

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <QtGui/QUndoStack>

namespace quor::desktop {
struct BackgroundFailure;
}

namespace quor::ceph {
class CephSourceStore;
}

namespace quor::cephview {

class CephViewLibrary;
class OrtoCephUndoHistory;

using CephPoints = ceph::CephPoints;
using CephLandmark = ceph::CephLandmark;
using ToothAdjustments = ceph::OrtoCephToothAdjustments;
using CephViewSnapshot = ceph::OrtoCephLandmarkSnapshot;

/// A slab choice of the projection-area menu.
struct CephSlabOption {
    const char* title;
    double mm;
};
const std::array<CephSlabOption, 5>& cephSlabOptions();
/// The four projection styles, in menu order.
const std::array<volume::CephStyle, 4>& cephStyles();

/// The grey range a render maps to black...white: the window's width divided by the
/// contrast (not below 0.1), its centre moved down by brightness × width.
struct CephRenderRange {
    double low = 0.0;
    double high = 0.0;
};
CephRenderRange cephRenderRange(const volume::SliceRenderer::Window& window, double brightness, double contrast);

/// The 8-bit grey picture of `values` (width × height, row-major) over `range` with
/// `gamma`, mirrored left-right with `flip`; rows run in parallel. A null image for
/// an empty size or too few values.
QImage renderCephImage(std::span<const std::int32_t> values, int width, int height, CephRenderRange range,
                       double gamma, bool flip);

/// A typed length: "," read as ".", blanks trimmed, the whole rest a finite number > 0.
std::optional<double> parseCephLength(const QString& text);

/// What the screen uses outside itself; tests pass their own.
struct CephViewServices {
    using VolumePtr = std::shared_ptr<const volume::Volume>;
    using VolumeDone = std::function<void(std::expected<VolumePtr, std::string>)>;
    /// The series' volume, shared with the app's store; `done` runs on the main thread
    /// (never after `requester` is gone).
    std::function<void(QObject* requester, VolumeDone done)> loadVolume;
    ceph::CephPointsStore* points = nullptr;
    ceph::CephSourceStore* sources = nullptr;
    CephViewLibrary* library = nullptr;
    /// The open panel "Открыть ТРГ"; none when cancelled.
    std::function<std::optional<std::filesystem::path>()> chooseCephFile;
    /// The stored settings: read once per key and written when changed.
    std::function<QString(const QString& key)> readSetting;
    std::function<void(const QString& key, const QString& value)> writeSetting;
    /// The landmark network on grey bytes (any thread).
    std::function<std::expected<ceph::CephLandmarkDetector::Result, ceph::CephLandmarkDetector::Failure>(
        std::span<const std::uint8_t> gray, int width, int height, std::optional<double> pixelSizeMM)>
        detect;
};

/// Everything the ceph screen shows, owned by `CephView`; read it through `CephView::state()`.
struct CephViewState {
    // Image.
    std::shared_ptr<const volume::Volume> volume;
    std::shared_ptr<const volume::Slice2D> slice; ///< shared with running renders, never changed in place
    QImage image; ///< rendered from `slice`; null while there is none
    bool building = false;
    QString status;
    std::optional<ceph::CephSourceRecord> sourceRecord;
    bool showSourceChooser = false;
    std::optional<QString> sourceError;

    // Calibration of an imported picture (display fractions, at most 4 points).
    std::vector<QPointF> calibrationPoints;
    QString calibrationLengthText;
    QString calibrationSecondLengthText;
    bool recalibrating = false;
    std::optional<QString> calibrationError;

    // Projection and display.
    volume::Volume::CephAxis axis = volume::Volume::CephAxis::lateral;
    int styleIndex = 0;
    double slabMM = 100.0;
    volume::SliceRenderer::Window window{400.0, 1500.0};
    double yaw = 0.0;
    double roll = 0.0;
    bool flip = false;
    std::int64_t genToken = 0;
    bool sliceIsDraft = false;
    std::int64_t renderGen = 0;
    double brightness = 0.0;
    double contrast = 1.0;
    double gamma = 0.65;

    // Markup and editing.
    CephPoints landmarks;
    std::optional<ceph::CephProjectionContext> landmarkContext;
    bool pointsMode = false;
    std::optional<CephLandmark> activeLandmark;
    std::vector<CephLandmark> placedOrder;
    double loupeDiameter = 160.0;
    ceph::OrtoCephPlacementMode placementMode = ceph::OrtoCephPlacementMode::sequential;
    bool pointsVisible = true;
    std::set<CephLandmark> hidden;
    std::vector<ceph::CephLengthSegment> lengths;
    bool lengthMode = false;
    ToothAdjustments teeth;
    bool toothMode = false;

    // Sources, library and analysis.
    std::optional<std::filesystem::path> pendingPDF;
    int pendingPDFPageCount = 0;
    std::optional<std::string> libraryID;
    bool showLibrary = false;
    bool importAfterLibrary = false;
    bool mounted = false;
    ceph::OrtoCephSelection analysis = ceph::OrtoCephMethod::steiner;
    bool analysisSaveFailed = false;
    /// The template sheet on show: true for "create", false for the list.
    std::optional<bool> templateSheet;
    /// A template chosen in the sheet with the markup key of the picture it was chosen for.
    std::optional<std::pair<ceph::OrtoCephTemplate, std::string>> pendingTemplate;
    std::string lastMethod = "steiner";

    // AI placement and display switches.
    CephPoints aiProposals;
    bool aiBusy = false;
    std::optional<QString> aiNote;
    bool showMetrics = false;
    bool showConstructions = true;
    std::optional<ceph::CephSex> patientSex;
};

/// The state holder of the ceph screen and the operations of its tools: projection
/// and rendering (background tasks whose results land only while their generation
/// is current), the source flows, the markup load/save with its undo steps, the
/// calibration of imported pictures and the display settings. The window reads the
/// state and calls the operations; tests drive it without a window. Main thread only.
/// Its operations live in files by room: CephView.cpp (derived values, lifecycle,
/// toolbar and display settings), CephViewProjection.cpp, CephViewSources.cpp,
/// CephViewMarkup.cpp, CephViewEditing.cpp, CephViewAIPlacement.cpp and
/// CephViewCalibration.cpp.
class CephView : public QObject {
    Q_OBJECT
public:
    using VolumePtr = std::shared_ptr<const volume::Volume>;
    static constexpr const char* kStandaloneKey = "standalone-cephalostat";
    static constexpr const char* kPlacementModeKey = "ortoCephPlacementMode";
    static constexpr const char* kMethodKey = "ortoCephMethod";

    /// `series` is none for the study-less screen; `undoStack` is the mode's own history,
    /// which holds this screen's steps only.
    CephView(dicom::DicomSeriesPtr series, CephViewServices services, QUndoStack* undoStack,
             std::function<void()> onClose, QObject* parent = nullptr);
    ~CephView() override;

    const CephViewState& state() const { return m_state; }
    const dicom::DicomSeriesPtr& series() const { return m_series; }
    QUndoStack* undoStack() const { return m_undoStack; }
    /// The history of this screen's tracing steps (`ortoHistory`).
    OrtoCephUndoHistory& history() const { return *m_history; }
    /// The chosen analysis as its protocol.
    ceph::OrtoCephAnalysis analysis() const { return ceph::OrtoCephAnalysis(m_state.analysis); }
    const std::string& editorOwner() const { return m_owner; }

    // Derived values.
    std::string studyKey() const;
    std::string markupKey() const;
    bool imageStillListed() const;
    bool isImportedImage() const;
    bool finalImageReady() const;
    bool hasMillimetreScale() const;
    ceph::CephProjectionContext currentProjectionContext() const;
    bool markupFitsImage() const;
    /// Landmarks the current projection cannot show (whole catalogue); none for an
    /// imported picture or without a volume.
    ceph::CephNotes unavailableNotes() const;
    /// `unavailableNotes` for another slab.
    ceph::CephNotes unavailableNotes(double slabMM) const;
    /// The unavailable notes of the chosen analysis's landmarks.
    ceph::CephNotes projectionNotes() const;
    std::optional<CephLandmark> nextLandmark() const;
    /// Points of the chosen analysis, x mirrored while the image is.
    CephPoints displayLandmarks() const;
    QString imageCaption() const;
    /// The points the canvas draws: the display landmarks without the hidden ones; none
    /// while points are hidden or the markup does not fit.
    CephPoints visibleLandmarks() const;
    /// The length segments in display fractions; none when the markup does not fit.
    std::vector<ceph::CephLengthSegment> displaySegments() const;
    std::vector<CephLandmark> analysisLandmarks() const { return analysis().landmarks(); }
    bool analysisIncludes(CephLandmark landmark) const;
    /// Landmarks of the analysis still exactly at their AI proposal.
    std::vector<CephLandmark> untouchedAILandmarks() const;
    /// Whether a placed landmark belongs to the chosen analysis.
    bool hasAnalysisPoint() const;
    /// The warning naming the analysis's points still exactly where the AI put them.
    std::optional<std::string> aiUntouchedNote() const;
    /// The picture the metrics are measured on: 1 × 1 pixels of size 0 without one.
    ceph::CephImageScale imageScale() const;

    // Lifecycle.
    /// The screen became visible / left the screen.
    void appear();
    void disappear();
    /// The first show: restores the picture stored for the study.
    void restoreSource();

    // Projection and rendering.
    void startProjection();
    void renderImage();
    void discardImage();

    // Toolbar.
    void setAxis(volume::Volume::CephAxis axis);
    void toggleFlip();
    void togglePointsMode();
    void toggleLengthMode();
    void toggleToothMode();
    void toggleMetrics();
    void toggleConstructions();
    void togglePointsVisible();
    void adjustLoupe(double delta);
    void beginRecalibration();
    void clearLengths();

    // Display settings.
    void selectStyle(int index);
    void selectSlab(double mm);
    void setBrightness(double value);
    void setContrast(double value);
    /// Turn and tilt follow the drag; `ended` projects.
    void setYaw(double degrees, bool ended);
    void setRoll(double degrees, bool ended);
    void resetToneAndTilt();

    // Sources.
    void openCephFile();
    void importCephFile(const std::filesystem::path& file, int pageIndex);
    void openPDFPage(int pageIndex);
    void cancelPDFPage();
    void openLibrary();
    void openLibraryEntry(const std::string& id);
    /// The library sheet asked to import a file after it closes.
    void requestImportFromLibrary();
    /// The library sheet's close (and the step before opening an entry from it).
    void hideLibrary();
    /// The library sheet went away.
    void libraryClosed();
    void createFromCBCT();
    void closeImage();
    void openStoredSource(const ceph::CephSourceRecord& record);
    void loadVolume();
    void showSourceChooser();
    /// The chooser's close button.
    void cancelSourceChooser();
    void dismissSourceError();
    void dismissAnalysisSaveFailed();

    // Markup.
    void reloadMarkup();
    void saveMarkup();
    void beginEdit();
    void commitEdit(const QString& actionName);
    CephViewSnapshot currentSnapshot() const;
    /// Puts a snapshot back (undo and redo); nothing for another image.
    void restoreSnapshot(const CephViewSnapshot& snapshot, const std::string& key);
    void applyAnalysis(const ceph::OrtoCephSelection& selection);
    void setPlacementMode(ceph::OrtoCephPlacementMode mode);
    /// The analysis menu's "Создать шаблон…" (true) and "Свои шаблоны…" (false).
    void requestTemplateSheet(bool create);
    /// The template sheet's apply: kept until the sheet closes.
    void chooseTemplate(const ceph::OrtoCephTemplate& chosen);
    /// The template sheet went away: a chosen template is applied to the picture it was
    /// chosen for, if that picture is still the one open.
    void templateSheetClosed();
    void setPatientSex(std::optional<ceph::CephSex> sex);

    // Landmarks (display fractions in, image fractions stored).
    void moveLandmark(CephLandmark landmark, core::Vec2 displayPoint);
    void placeLandmark(CephLandmark landmark, core::Vec2 displayPoint);
    void selectLandmark(CephLandmark landmark);
    /// The eye of one row; with `keepOnlyThis` (Alt held) only that point stays shown.
    void toggleLandmarkVisibility(CephLandmark landmark, bool keepOnlyThis);
    void showAllLandmarks();
    void clearAnalysisPoints();
    /// Asks the mode's history to undo.
    void undoLastChange();

    /// A metrics row's click: the points tool on at the first landmark the row lacks.
    void openFirstMissingLandmark(const ceph::CephMetric& metric);

    // Tooth silhouettes.
    /// The silhouettes over the visible landmarks; none without a picture.
    std::vector<ceph::OrtoCephToothContours::Contour> toothContours() const;
    /// A drag of a silhouette grip from `start` to `current` (display fractions), always
    /// worked out from the state at the edit's start.
    void dragSilhouette(const ceph::OrtoCephToothEditing::Target& target, core::Vec2 start, core::Vec2 current);

    // Length segments (display fractions).
    void addLength(const ceph::CephLengthSegment& segment);
    void moveLength(std::size_t index, const ceph::CephLengthSegment& segment);
    void removeLength(std::size_t index);
    /// "%.1f мм" per segment; none without a picture.
    std::vector<QString> lengthLabels() const;

    // AI placement.
    /// Runs the landmark network on the current picture (a fresh full-volume X-ray
    /// projection for a CBCT picture shown otherwise) and merges its points.
    void startAIPlacement();
    /// What a run found (none: the network failed), for the projection and image it
    /// was started on.
    void applyLandmarkNetworkResult(std::optional<CephPoints> found, const ceph::CephProjectionContext& context,
                                    const std::string& key);

    // Calibration.
    /// The end of a pointer gesture over the picture: `location` in the picture's
    /// rectangle of size `rectSize`, `translation` its movement since the press.
    void addCalibrationPoint(QPointF location, QPointF translation, QSizeF rectSize);
    void setCalibrationLengthText(const QString& text);
    void setCalibrationSecondLengthText(const QString& text);
    void saveCalibration(double widthPx, double heightPx);
    /// The picture's size for calibration: the stored size, else the shown one.
    QSizeF calibrationImageSize() const;
    void resetCalibration();
    void cancelRecalibration();

signals:
    /// Any state changed; the window re-reads what it shows.
    void changed();
    /// The rendered image changed (also to none).
    void imageChanged();

private:
    void markChanged();
    /// Whether `context` is the current projection, within a hundredth of a degree and millimetre.
    bool isCurrentContext(const ceph::CephProjectionContext& context) const;
    void removeUndoSteps();
    void writeMarkup(const CephViewSnapshot& values);
    /// Writes again the markups a full or read-only disk refused; those written are forgotten.
    void writeRefusedMarkupAgain();
    void releaseClaims();
    void applyProjection(std::int64_t token, volume::Slice2D slice, volume::SliceRenderer::Window window,
                         double gamma, bool draft);
    void failProjection(std::int64_t token, const desktop::BackgroundFailure& failure);
    void finishImport(std::expected<CephImportedImage, CephImageSourceError> result, std::string fileName);
    void onLibraryEntriesChanged();

    dicom::DicomSeriesPtr m_series;
    CephViewServices m_services;
    QPointer<QUndoStack> m_undoStack;
    std::function<void()> m_onClose;
    std::string m_owner;
    CephViewState m_state;
    /// A mirror of `genToken` the projection task reads between draft and final.
    std::shared_ptr<std::atomic<std::int64_t>> m_liveToken;
    OrtoCephUndoHistory* m_history = nullptr;
    bool m_restoreStarted = false;
    /// The last markup of each image whose write was refused, by markup key: switching
    /// images does not lose it.
    std::map<std::string, ceph::CephScreenMarkup> m_refusedWrites;
    /// Writes them again at the close and at the quit question.
    planning::RefusedSaveRetry m_refusedSave{[this] { writeRefusedMarkupAgain(); }};
};

} // namespace quor::cephview
