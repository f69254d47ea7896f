// SPDX-License-Identifier: LicenseRef-Quor
// One side of the comparison: its study, MPR navigation and rulers.
#pragma once

#include "comparison/StoredComparisonMeasurements.h"
#include "comparisonview/ComparisonTypes.h"
#include "core/Mat4.h"
#include "core/Uuid.h"
#include "core/Vec2.h"
#include "planning/DentalPlaneGeometry.h"
#include "planning/Measurement.h"
#include "volume/SliceRenderer.h"
#include "workspace/model/DentalTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quor::comparisonview {

using planning::DentalPlane;

/// A straight ruler of one side, its ends in the side volume's millimetres. Plain value.
struct ComparisonMeasurement {
    core::Uuid id;
    int number = 1;                    ///< display number; never reused or renumbered
    DentalPlane plane = DentalPlane::axial;
    long long sliceKey = 0;            ///< the slice of that pane at creation
    core::Vec3 a;
    core::Vec3 b;
    core::Vec2 labelOffsetMM;          ///< from the ruler's midpoint, pane millimetres
    bool operator==(const ComparisonMeasurement&) const = default;
};

/// The first point of a ruler being placed.
struct ComparisonDraftPoint {
    DentalPlane plane = DentalPlane::axial;
    long long sliceKey = 0;
    core::Vec3 point;
    bool operator==(const ComparisonDraftPoint&) const = default;
};

/// A pane's size in points.
struct PaneSize {
    double width = 1.0;
    double height = 1.0;
    bool operator==(const PaneSize&) const = default;
};

/// One comparison side: which series it shows, the loaded volume and texture, its MPR
/// navigation (crosshair, plane rotation, per-pane centre, size and zoom, the enlarged pane)
/// and its rulers, kept in the series' comparison ruler file. Loads are tagged with a
/// generation so a superseded result is dropped. View changes made by the user end with
/// `onViewChanged`, through which the workspace carries them to the other side. Ruler changes
/// go to the mode's undo stack; a pending delayed ruler write is made when the side goes
/// away or the program quits. Positions are volume millimetres (origin at the volume's first
/// corner, axes of the volume). Main thread only.
class ComparisonMPRState : public QObject {
    Q_OBJECT
public:
    using PlaneMap = std::map<DentalPlane, core::Vec3>;

    explicit ComparisonMPRState(QObject* parent = nullptr);
    ~ComparisonMPRState() override;

    const std::optional<std::string>& seriesID() const { return m_seriesID; }
    const VolumePtr& volume() const { return m_volume; }
    const TexturePtr& texture() const { return m_texture; }
    const std::optional<volume::SliceRenderer::Window>& suggestedWindow() const { return m_suggestedWindow; }
    const std::optional<std::string>& error() const { return m_error; }
    bool isLoading() const { return m_isLoading; }
    DentalPlane largePlane() const { return m_largePlane; }
    const core::Vec3& crosshairMM() const { return m_crosshairMM; }
    const std::vector<ComparisonMeasurement>& measurements() const { return m_measurements; }
    /// Every set runs the ruler bookkeeping (record, delayed or immediate write).
    void setMeasurements(std::vector<ComparisonMeasurement> value);
    const std::optional<ComparisonDraftPoint>& draftPoint() const { return m_draftPoint; }
    const PlaneMap& paneCenters() const { return m_paneCenters; }
    const std::map<DentalPlane, PaneSize>& paneSizes() const { return m_paneSizes; }
    const std::map<DentalPlane, double>& paneZooms() const { return m_paneZooms; }
    const volume::Mat3& rotationMatrix() const { return m_rotationMatrix; }
    const std::optional<volume::Mat3>& linkedBaseRotation() const { return m_linkedBaseRotation; }
    int nextMeasurementNumber() const { return m_nextMeasurementNumber; }
    const core::Uuid& generation() const { return m_generation; }
    const std::optional<std::string>& requestedSeriesID() const { return m_requestedSeriesID; }

    QUndoStack* undoStack() const { return m_undoStack.data(); }
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }
    void setMeasurementStore(comparison::ComparisonMeasurementsStore* store) { m_store = store; }

    std::function<void()> onViewChanged;   ///< the user changed this side's view
    std::function<void()> onStudyLoaded;   ///< another study was loaded into the side
    std::function<void()> onLayoutChanged; ///< a pane reported a new size

    // Loading.
    /// Starts loading the series (or empties the side for none). Without `force` a request that
    /// repeats the latest one is ignored while the side has a volume or is loading.
    void loadSeries(const std::optional<std::string>& seriesID, const ComparisonVolumeSource& source, bool force);
    /// Navigation and rulers of a newly shown study (or an empty side); no callback.
    void resetForNewStudy(const volume::Mat3& rotation, const core::Vec3& crosshair);
    bool hasLoaded(const std::optional<std::string>& seriesID) const;

    // Crosshair.
    void setCrosshair(const volume::Volume& volume, const core::Vec3& point);
    /// Moves the crosshair to `target` in 0.18 s (cubic ease-out, a step every 16 ms).
    void animateCrosshair(VolumePtr volume, const core::Vec3& target);
    void cancelCrosshairAnimation();
    bool isAnimatingCrosshair() const { return m_animation.isActive(); }

    // Plane geometry.
    /// `linkedBaseRotation`, else the volume's straight orientation, else the identity.
    volume::Mat3 planeRotation() const;
    planning::DentalPlaneAxes paneBasis(DentalPlane plane) const;
    core::Vec3 paneCenter(DentalPlane plane) const;
    double millimetresPerPoint(const volume::Volume& volume, DentalPlane plane, PaneSize size) const;
    std::optional<core::Vec3> pointInPane(DentalPlane plane, double fx, double fy, PaneSize size) const;
    std::vector<workspace::DentalLine> crosshairLines(DentalPlane plane) const;

    // Pane input (each ends with `onViewChanged` unless said otherwise).
    void clickCrosshair(DentalPlane plane, double fx, double fy, PaneSize size);
    void panPane(DentalPlane plane, double dx, double dy);
    void zoomPane(DentalPlane plane, double magnification, double fx, double fy, PaneSize size);
    void scrollPane(DentalPlane plane, bool option, double dx, double dy);
    void stepSlice(DentalPlane plane, int steps);
    void rotatePlane(DentalPlane plane, double angleRad);
    void resetPaneView(DentalPlane plane);
    void setLargePlane(DentalPlane plane);
    /// Ends with `onLayoutChanged` when the size is new.
    void setPaneSize(DentalPlane plane, PaneSize size);

    // Linked navigation (the workspace's).
    /// Takes over the source side's view through `transform` (source mm to this side's mm);
    /// calls no callback.
    void followNavigation(const ComparisonMPRState& source, const core::Mat4& transform,
                          const std::optional<volume::Mat3>& linkedBase);
    /// Crosshair to the centre, default panes and rotation, then `onViewChanged`.
    void resetView();
    void setLinkedBaseRotation(std::optional<volume::Mat3> value);
    void setRotationMatrix(const volume::Mat3& value);

    // Rulers.
    long long sliceKey(DentalPlane plane) const;
    void addMeasurementPoint(DentalPlane plane, double fx, double fy, PaneSize size);
    void moveMeasurementPoint(const core::Uuid& id, int endIndex, DentalPlane plane, double fx, double fy,
                              PaneSize size);
    void moveMeasurementLabel(const core::Uuid& id, DentalPlane plane, double fx, double fy, PaneSize size);
    void beginMeasurementDrag();
    void endMeasurementDrag();
    void deleteMeasurement(const core::Uuid& id);
    /// Puts the ruler's label back beside its middle, one undo step; the ruler stays.
    void resetMeasurementLabel(const core::Uuid& id);
    void clearMeasurements();
    std::vector<planning::Measurement> paneMeasurements(DentalPlane plane) const;
    std::optional<planning::Measurement> draftMeasurement(DentalPlane plane) const;
    /// Writes the pending ruler record now.
    void flushMeasurementSave();
    /// Restores the stored rulers of the shown series after a load.
    void loadStoredMeasurements(const volume::Volume& volume);

signals:
    void seriesIDChanged();
    void volumeChanged();
    void textureChanged();
    void suggestedWindowChanged();
    void errorChanged();
    void isLoadingChanged(bool value);
    void largePlaneChanged();
    void crosshairMMChanged();
    void measurementsChanged();
    void draftPointChanged();
    void paneCentersChanged();
    void paneSizesChanged();
    void paneZoomsChanged();
    void rotationMatrixChanged();
    void linkedBaseRotationChanged();
    void nextMeasurementNumberChanged(int value);

private:
    void setSeriesID(std::optional<std::string> value);
    void setVolume(VolumePtr value);
    void setTexture(TexturePtr value);
    void setSuggestedWindow(std::optional<volume::SliceRenderer::Window> value);
    void setError(std::optional<std::string> value);
    void setLoading(bool value);
    void setLargePlaneValue(DentalPlane value);
    void setCrosshairMM(const core::Vec3& value);
    void setDraftPoint(std::optional<ComparisonDraftPoint> value);
    void setPaneCenters(PlaneMap value);
    void setPaneSizes(std::map<DentalPlane, PaneSize> value);
    void setPaneZooms(std::map<DentalPlane, double> value);
    void setNextMeasurementNumber(int value);
    void viewChanged();
    void applyLoadedStudy(const std::string& seriesID, VolumePtr volume, TexturePtr texture);
    void animationStep();
    void measurementsDidChange();
    void registerMeasurementUndo(const std::vector<ComparisonMeasurement>& before, int beforeNext,
                                 const QString& name);
    void restoreMeasurements(const std::optional<std::string>& seriesID,
                             const std::vector<ComparisonMeasurement>& rulers, int next);
    core::Vec3 extent() const;
    /// Pane millimetres of a volume point: (u . (p - E/2), v . (p - E/2)).
    core::Vec2 paneCoordinates(DentalPlane plane, const core::Vec3& point) const;
    bool onSlice(DentalPlane plane, const core::Vec3& point) const;
    double fitMillimetresPerPoint(const volume::Volume& volume, DentalPlane plane, PaneSize size) const;

    std::optional<std::string> m_seriesID;
    VolumePtr m_volume;
    TexturePtr m_texture;
    std::optional<volume::SliceRenderer::Window> m_suggestedWindow;
    std::optional<std::string> m_error;
    bool m_isLoading = false;
    DentalPlane m_largePlane = DentalPlane::sagittal;
    core::Vec3 m_crosshairMM;
    std::vector<ComparisonMeasurement> m_measurements;
    std::optional<ComparisonDraftPoint> m_draftPoint;
    PlaneMap m_paneCenters;
    std::map<DentalPlane, PaneSize> m_paneSizes;
    std::map<DentalPlane, double> m_paneZooms;
    volume::Mat3 m_rotationMatrix = volume::Mat3::identity();
    std::optional<volume::Mat3> m_linkedBaseRotation;
    int m_nextMeasurementNumber = 1;
    core::Uuid m_generation = core::Uuid::random();
    std::optional<std::string> m_requestedSeriesID;

    QTimer m_animation;
    QElapsedTimer m_animationClock;
    VolumePtr m_animationVolume;
    core::Vec3 m_animationFrom;
    core::Vec3 m_animationTarget;

    QPointer<QUndoStack> m_undoStack;
    std::optional<std::pair<std::vector<ComparisonMeasurement>, int>> m_dragSnapshot;
    bool m_isRestoringMeasurements = false;
    std::optional<comparison::StoredComparisonMeasurements> m_pendingMeasurementRecord;
    QTimer m_measurementSaveTimer;
    comparison::ComparisonMeasurementsStore* m_store = nullptr;
};

/// The sentence of a side whose study could not be put on the GPU.
inline constexpr char kTextureFailed[] = "Не удалось подготовить изображение исследования.";

} // namespace quor::comparisonview
