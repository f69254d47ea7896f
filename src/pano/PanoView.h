// SPDX-License-Identifier: LicenseRef-Quor
// The screen of the panoramic reconstruction mode: it builds the series' volume, places
// the arch curve and shows the axial overview, the panoramic image and the strip of
// cross-sections, or one cross-section enlarged.
#pragma once

#include "core/GrayImage.h"
#include "pano/PanoCrossSection.h"
#include "pano/PanoJobSlot.h"
#include "pano/PanoMarkup.h"
#include "planning/DentalImplant.h"
#include "planning/Measurement.h"
#include "planning/NerveCanal.h"
#include "planning/RefusedSaveRetry.h"
#include "planning/StoredSeriesMeasurements.h"
#include "render/GrayQImage.h"
#include "volume/PanoramaModelLayout.h"
#include "volume/Slice2D.h"
#include "volume/SliceRenderer.h"
#include "volume/Volume.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QUndoStack;
class QStackedLayout;
class QLabel;

namespace quor::pano {

class PanoMainLayout;
class ExpandedCrossSection;

/// What the pano view is built with; tests and the screens renderer pass their own.
struct PanoViewServices {
    using VolumePtr = std::shared_ptr<const volume::Volume>;
    std::string seriesID;
    /// Builds (or finds) the series' volume; `done` once on the main thread, `progress`
    /// (0...1) on the main thread meanwhile. Nothing is called once `context` is gone.
    std::function<void(QObject* context, std::function<void(std::expected<VolumePtr, std::string>)> done,
                       std::function<void(double)> progress)>
        loadVolume;
    /// The layout of the teeth the segmentation model finds; `done` on the main thread,
    /// with nothing when there is no segmentation. Empty: the model is never asked.
    std::function<void(QObject* context, VolumePtr volume,
                       std::function<void(std::optional<volume::PanoramaModelLayout>)> done)>
        modelLayout;
    /// The series' annotation record (an empty one when there is none).
    std::function<planning::StoredSeriesMeasurements(const std::string& seriesID)> loadRecord;
    /// Where the markup is written; the application's annotation store when empty.
    PanoMarkup::Writer writeMarkup;
    /// The mode's undo history (may be null: edits then have no undo step).
    QUndoStack* undoStack = nullptr;
    /// Asks where to save an exported image and writes it.
    std::function<void(const QImage& image, const QString& suggestedName)> saveImage;
};

using render::toQImage;

/// The pano mode screen. All state and operations live on the main thread; the image jobs
/// run on the thread pool and install their results only while still current.
class PanoView : public QWidget {
    Q_OBJECT
public:
    using VolumePtr = PanoViewServices::VolumePtr;
    using Window = volume::SliceRenderer::Window;

    explicit PanoView(PanoViewServices services, QWidget* parent = nullptr);
    ~PanoView() override;

    // State read by the panes.
    const VolumePtr& volume() const { return m_volume; }
    const std::optional<std::string>& buildError() const { return m_buildError; }
    double buildProgress() const { return m_buildProgress; }
    const std::optional<QString>& archStage() const { return m_archStage; }
    PanoMarkup& markup() { return *m_markup; }
    const Window& window() const { return m_window; }
    const std::optional<volume::Slice2D>& panoramaSlice() const { return m_panoramaSlice; }
    const std::optional<volume::PanoramicCurve>& panoramaSliceCurve() const { return m_panoramaSliceCurve; }
    const QImage& panoramaImage() const { return m_panoramaImage; }
    const QImage& axialImage() const { return m_axialImage; }
    const std::optional<volume::Slice2D>& axialMIP() const { return m_axialMIP; }
    const std::optional<volume::Slice2D>& scoutMIP() const { return m_scoutMIP; }
    const std::vector<PanoCrossSection>& crossSections() const { return m_crossSections; }
    const std::map<core::Uuid, QImage>& thumbnails() const { return m_thumbnails; }
    const std::optional<core::Uuid>& selectedSectionID() const { return m_selectedSectionID; }
    const std::optional<core::Uuid>& expandedSectionID() const { return m_expandedSectionID; }
    const std::optional<planning::Measurement>& csInProgress() const { return m_csInProgress; }
    planning::MeasurementTool csTool() const { return m_csTool; }
    const std::vector<planning::NerveCanal>& canals() const { return m_canals; }
    const std::vector<planning::DentalImplant>& implants() const { return m_implants; }
    bool showCurveEditor() const { return m_showCurveEditor; }
    bool autoCurveRunning() const { return m_autoCurveRunning; }
    bool crossFrameTouched() const { return m_crossFrameTouched; }
    std::uint64_t panoramaGeneration() const { return m_panoramaJob.generation(); }

    // Parameters (the toolbar and panes write them).
    double spacingMM = 4;
    double thicknessMM = 1;
    double widthMM = 30;
    double crossHeightMM = 75;
    double zOffsetMM = 0;
    double panoramaThicknessMM = 25;
    int panoFilterMode() const { return m_filterMode; }
    double panoFilterStrength() const { return m_filterStrength; }

    // Operations.
    void setWindow(const Window& window);
    void setFilterMode(int mode);
    /// Stores the strength; the image is re-tinted by `refreshPanoramaImage` on release.
    void setFilterStrength(double strength);
    void setShowCurveEditor(bool shown);
    void requestPanorama();
    void refreshPanoramaImage();
    void refreshAxialImage();
    void scheduleThumbnails();
    void scheduleCrossSections();
    void applyCrossSections(std::vector<PanoCrossSection> sections);
    void applyCrossFrame(double centerZ, double heightMM);
    void crossFrameEdited();
    /// A Z drag on the panorama: the offset for the pointer at fraction `t` of the image height.
    void dragZ(double t, bool ended);
    void selectOrExpandSection(const core::Uuid& id);
    void selectSectionTool(planning::MeasurementTool tool);
    void tapSection(const PanoCrossSection& section, double fx, double fy);
    void undoSectionStep(const PanoCrossSection& section);
    void closeExpandedSection();
    void cycleExpandedSection(int delta);
    void exportSection(const PanoCrossSection& section, int number);
    /// The export image of a section (the caption line under it, at twice the point size).
    std::optional<QImage> renderSectionExport(const PanoCrossSection& section, int number);
    void runAutoCurve();
    volume::PanoramicCurve fallbackCurve() const;
    void commitAutoCurve(const volume::PanoramicCurve& curve);
    /// The curve drag of the axial overview: a change, then the end.
    void curveDragChanged(std::size_t index, const core::Vec2& pointMM);
    void curveDragEnded();
    void reloadPlanningObjects();
    /// Cancels the image jobs (the view goes away); a result under way is dropped.
    void cancelWork();

    std::vector<planning::Measurement> sectionMeasurements(const PanoCrossSection& section) const;
    std::optional<planning::Measurement> inProgressOn(const PanoCrossSection& section) const;
    const PanoCrossSection* sectionWithID(const std::optional<core::Uuid>& id) const;
    int sectionNumber(const PanoCrossSection& section) const;
    bool lingualOnRight(const PanoCrossSection& section) const;
    std::map<core::Uuid, int> implantOrdinals() const;
    /// Whether the volume's slice axis runs other than foot to head.
    bool needsOrientationWarning() const;

signals:
    /// Any state the panes draw changed.
    void stateChanged();
    void selectionChanged();

private:
    void load();
    void volumeArrived(VolumePtr volume);
    void chooseCurve(const planning::StoredSeriesMeasurements& record);
    void finishLoading(const volume::PanoramicCurve& curve, std::optional<volume::PanoCrossFrame> frame,
                       std::optional<std::pair<double, double>> teethZ, bool startCrossFrameTask);
    void loadPlanningObjects(const planning::StoredSeriesMeasurements& record);
    void markupRestored(bool curveChanged);
    void startCrossFrameTask();
    void loadScoutMIP(std::pair<double, double> range);
    void addSectionMeasurement(const planning::Measurement& measurement, const PanoCrossSection& section);
    void showContent();
    void changed();

    PanoViewServices m_services;
    PanoMarkup* m_markup = nullptr;
    /// A write of the markup the disk refused is tried again at the close and at the quit question.
    planning::RefusedSaveRetry m_refusedSave{[this] { m_markup->saveIfRefused(); }};
    VolumePtr m_volume;
    VolumePtr m_loadingVolume;
    std::optional<std::string> m_buildError;
    double m_buildProgress = 0;
    std::optional<QString> m_archStage;
    bool m_autoCurveRunning = false;
    Window m_window{400, 1500};
    std::optional<volume::Slice2D> m_panoramaSlice;
    std::optional<volume::PanoramicCurve> m_panoramaSliceCurve;
    QImage m_panoramaImage;
    std::optional<volume::Slice2D> m_axialMIP;
    std::optional<volume::Slice2D> m_scoutMIP;
    QImage m_axialImage;
    std::map<core::Uuid, QImage> m_thumbnails;
    bool m_showCurveEditor = true;
    std::vector<PanoCrossSection> m_crossSections;
    bool m_crossFrameTouched = false;
    int m_filterMode = 0;
    double m_filterStrength = 0.5;
    std::optional<core::Uuid> m_selectedSectionID;
    std::optional<core::Uuid> m_expandedSectionID;
    std::optional<planning::Measurement> m_csInProgress;
    std::optional<PanoSectionPlane> m_csInProgressPlane;
    planning::MeasurementTool m_csTool = planning::MeasurementTool::pan;
    std::vector<planning::NerveCanal> m_canals;
    std::vector<planning::DentalImplant> m_implants;

    PanoJobSlot m_panoramaJob;
    PanoJobSlot m_tintJob;
    PanoJobSlot m_thumbJob;
    PanoJobSlot m_crossJob;
    PanoJobSlot m_crossFrameJob;
    PanoJobSlot m_scoutJob;
    PanoJobSlot m_axialJob;
    PanoJobSlot m_autoCurveJob;

    QStackedLayout* m_stack = nullptr;
    QWidget* m_building = nullptr;
    QLabel* m_buildLabel = nullptr;
    QWidget* m_main = nullptr;
    QPointer<ExpandedCrossSection> m_expanded;
};

} // namespace quor::pano
