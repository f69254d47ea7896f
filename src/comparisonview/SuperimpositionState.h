// SPDX-License-Identifier: LicenseRef-Quor
// The observable superimposition of the secondary study onto the primary one.
#pragma once

#include "comparison/StoredSuperimposition.h"
#include "comparison/SuperimpositionAutoRegistration.h"
#include "comparison/SuperimpositionRecords.h"
#include "comparisonview/ComparisonTypes.h"
#include "core/Uuid.h"
#include "render/MprRequest.h"
#include "render/VolumeRenderParams.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quor::comparisonview {

/// The superimposition of one comparison workspace: the transform that carries the overlay
/// (secondary study) onto the base (primary study), display choices, landmark pairs with their
/// fit, the automatic registration's state and the file of the pair of series. Setters store an
/// equal value without a signal. Undoable changes go to the mode's undo stack as snapshot pairs.
/// A pending debounced save is written when the state goes away and when the program quits.
/// Main thread only; the automatic search runs on the thread pool with copies of the volumes.
class SuperimpositionState : public QObject {
    Q_OBJECT
public:
    using Transform = comparison::SuperimpositionTransform;
    using Display = comparison::SuperimpositionDisplay;
    using Snapshot = comparison::SuperimpositionSnapshot;
    using PairKey = std::pair<std::string, std::string>; ///< (base series, overlay series)

    /// The colour the overlay study is tinted with and its markers are drawn in.
    static constexpr std::array<float, 3> kOverlayTint{1.0f, 0.72f, 0.25f};

    explicit SuperimpositionState(QObject* parent = nullptr);
    ~SuperimpositionState() override;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool value);
    double opacity() const { return m_opacity; }
    void setOpacity(double value);
    const Transform& transform() const { return m_transform; }
    /// Every assignment runs the change rule: a different transform un-confirms.
    void setTransform(const Transform& value);
    void setTranslationMM(const core::Vec3& value) { setTransform({value, m_transform.rotationDeg}); }
    void setRotationDeg(const core::Vec3& value) { setTransform({m_transform.translationMM, value}); }
    bool isConfirmed() const { return m_isConfirmed; }
    void setConfirmed(bool value);
    bool isPlacingPoints() const { return m_isPlacingPoints; }
    void setPlacingPoints(bool value);
    const std::vector<comparison::SuperimpositionPointPair>& pairs() const { return m_pairs; }
    void setPairs(std::vector<comparison::SuperimpositionPointPair> value);
    const std::optional<core::Vec3>& pendingBaseMM() const { return m_pendingBaseMM; }
    void setPendingBaseMM(std::optional<core::Vec3> value);
    const std::optional<comparison::SuperimpositionFit>& fit() const { return m_fit; }
    void setFit(std::optional<comparison::SuperimpositionFit> value);
    const std::optional<std::string>& solveFailure() const { return m_solveFailure; }
    void setSolveFailure(std::optional<std::string> value);
    Display display() const { return m_display; }
    void setDisplay(Display value);
    bool shows3D() const { return m_shows3D; }
    void setShows3D(bool value);
    const core::Uuid& volumeViewSessionID() const { return m_volumeViewSessionID; }
    double autoRegionSizeMM() const { return m_autoRegionSizeMM; }
    void setAutoRegionSizeMM(double value);
    bool isAutoRegistering() const { return m_isAutoRegistering; }
    void setAutoRegistering(bool value);
    const std::optional<double>& autoScore() const { return m_autoScore; }
    void setAutoScore(std::optional<double> value);
    const std::optional<double>& autoInitialScore() const { return m_autoInitialScore; }
    void setAutoInitialScore(std::optional<double> value);
    const std::optional<std::string>& autoFailure() const { return m_autoFailure; }
    void setAutoFailure(std::optional<std::string> value);
    QUndoStack* undoStack() const { return m_undoStack.data(); }
    void setUndoStack(QUndoStack* stack) { m_undoStack = stack; }

    /// `baseOnly` while placing points without a pending base point, `overlayOnly` with one,
    /// otherwise `display`.
    Display effectiveDisplay() const;
    core::Float4x4 overlayTextureTransform(const volume::Volume& base, const volume::Volume& overlay) const;
    /// The MPR overlay record, or nothing while the overlay is off or not shown.
    std::optional<render::MprOverlayParams> mprOverlay(const volume::Volume& base, const volume::Volume& overlay,
                                                       double windowCenter, double windowWidth) const;
    /// The 3-D overlay record under the same rule.
    std::optional<render::Volume3DOverlayParams> volumeOverlay(const volume::Volume& base,
                                                               const volume::Volume& overlay) const;
    /// New angles with the translation recomputed so that `pivot` (base centred patient frame) stays.
    void setRotationAboutPivot(const core::Vec3& rotationDeg, const core::Vec3& pivot);
    /// Zero transform (translation first, then rotation), un-confirmed, no fit, no scores.
    void reset();
    /// Nothing but zero (within 1e-6), no pairs and not confirmed.
    bool isEmpty() const;

    Snapshot makeSnapshot() const;
    /// Applies a snapshot; the pending point and the failure texts are cleared.
    void applySnapshot(const Snapshot& snapshot);
    /// One undo step named `name` from `before` to the present state, when they differ.
    void registerSnapshotUndo(const Snapshot& before, const QString& name);

    // Point pairs.
    /// Second click of a pair: the clicked base point carried into the overlay completes the
    /// pending pair. Nothing without a pending point.
    void completePair(const volume::Volume& base, const volume::Volume& overlay, const core::Vec3& clickedMM);
    void removePair(const core::Uuid& id);
    void clearPairs();
    /// Solves the transform from three or more pairs that spread in two directions; false
    /// (nothing changed) otherwise.
    bool solveFromPairs(const volume::Volume& base, const volume::Volume& overlay);
    std::vector<double> pairResiduals(const volume::Volume& base, const volume::Volume& overlay) const;

    // Automatic registration.
    /// Cancels a running search and starts one from the current transform around `centreMM`
    /// (base volume mm) with the current region size; its outcome is applied on the main
    /// thread unless it was cancelled meanwhile, and saved under `saveKey` when given.
    void startAutoRegistration(VolumePtr base, VolumePtr overlay, const core::Vec3& centreMM,
                               std::optional<PairKey> saveKey);
    /// Sets the running search's cancellation flag and forgets it; `isAutoRegistering` false.
    void cancelAutoRegistration();
    /// Applies a search outcome (the second half of a run).
    void finishAutoRegistration(
        const std::expected<comparison::SuperimpositionAutoRegistration::Result,
                            comparison::SuperimpositionAutoRegistration::Failure>& outcome,
        const std::optional<PairKey>& saveKey);

    // The superimposition file.
    void setStore(comparison::SuperimpositionStore* store) { m_store = store; }
    comparison::SuperimpositionStore* store() const { return m_store; }
    comparison::StoredSuperimposition storedRecord(const std::string& base, const std::string& overlay) const;
    comparison::StoredSuperimposition swappedRecord(const std::string& base, const std::string& overlay) const;
    void restore(const comparison::StoredSuperimposition& record);
    /// Writes the state for (base, overlay) 0.6 s after the last request.
    void scheduleSave(const std::string& base, const std::string& overlay);
    /// Cancels a pending save and writes the state for (base, overlay) at once.
    void saveNow(const std::string& base, const std::string& overlay);
    /// Writes a pending debounced save now, under its own key.
    void flushPendingSave();
    const std::optional<PairKey>& pendingSaveKey() const { return m_pendingSaveKey; }
    /// A new pair of series is shown: the search is cancelled, a pending save written, the
    /// superimposition's undo steps dropped, placing ended; then the stored record of the pair
    /// is restored, or the state cleared.
    void showPair(const std::optional<std::string>& base, const std::optional<std::string>& overlay);

signals:
    void isEnabledChanged(bool value);
    void opacityChanged(double value);
    void transformChanged();
    void isConfirmedChanged(bool value);
    void isPlacingPointsChanged(bool value);
    void pairsChanged();
    void pendingBaseMMChanged();
    void fitChanged();
    void solveFailureChanged();
    void displayChanged();
    void shows3DChanged(bool value);
    void autoRegionSizeMMChanged(double value);
    void isAutoRegisteringChanged(bool value);
    void autoScoreChanged();
    void autoInitialScoreChanged();
    void autoFailureChanged();

private:
    void writeRecord(const comparison::StoredSuperimposition& record);
    void clearForNewPair();

    bool m_isEnabled = false;
    double m_opacity = 0.5;
    Transform m_transform;
    bool m_isConfirmed = false;
    bool m_isPlacingPoints = false;
    std::vector<comparison::SuperimpositionPointPair> m_pairs;
    std::optional<core::Vec3> m_pendingBaseMM;
    std::optional<comparison::SuperimpositionFit> m_fit;
    std::optional<std::string> m_solveFailure;
    Display m_display = Display::both;
    bool m_shows3D = false;
    core::Uuid m_volumeViewSessionID = core::Uuid::random();
    double m_autoRegionSizeMM = 60.0;
    bool m_isAutoRegistering = false;
    std::optional<double> m_autoScore;
    std::optional<double> m_autoInitialScore;
    std::optional<std::string> m_autoFailure;
    std::shared_ptr<std::atomic<bool>> m_autoToken;
    QTimer m_saveTimer;
    std::optional<PairKey> m_pendingSaveKey;
    QPointer<QUndoStack> m_undoStack;
    comparison::SuperimpositionStore* m_store = nullptr;
};

/// The sentences of the comparison's superimposition actions.
inline constexpr char kAutoNotEnoughOverlap[] =
    "В выбранной области мало общих данных. Сдвиньте перекрестие на область, попадающую в оба снимка, или "
    "увеличьте размер области.";
inline constexpr char kAutoFailed[] = "Не удалось выполнить автосовмещение.";

} // namespace quor::comparisonview
