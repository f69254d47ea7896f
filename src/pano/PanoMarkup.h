// SPDX-License-Identifier: LicenseRef-Quor
// The per-series curve and measured cross-sections of the panoramic view, undoable and
// saved into the series' annotation file on every committed edit.
#pragma once

#include "pano/PanoSectionPlane.h"
#include "planning/Measurement.h"
#include "planning/StoredSeriesMeasurements.h"
#include "volume/PanoramicCurve.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QUndoStack;

namespace quor::pano {

/// A cross-section that carries measurements: its plane (none when the stored entry had
/// none), its arc key (tenths of a millimetre along the arch) and the measurements.
struct PanoMeasuredSection {
    std::optional<PanoSectionPlane> plane;
    int arcKey = 0;
    std::vector<planning::Measurement> measurements;
};

/// The state one undo step brings back.
struct PanoMarkupSnapshot {
    std::vector<PanoMeasuredSection> sections;
    volume::PanoramicCurve curve;
};

/// The curve and measured sections of one series. Every committed edit is written at
/// once through the writer and, given an undo stack, pushed as one step; undo and redo
/// restore a whole snapshot, save it and report through `onRestored` whether the curve
/// changed. Stored entries this build cannot read (a tool name it does not know, a plane
/// it rejects) are kept aside and written back unchanged. Main thread only.
class PanoMarkup : public QObject {
    Q_OBJECT
public:
    /// Writes the cross-section entries and the curve points of a series; a curve of
    /// fewer than two points leaves the stored curve as it is. False when the file does
    /// not hold them (a full or read-only disk, the folder held by another copy).
    using Writer = std::function<bool(const std::string& seriesUID,
                                      std::vector<planning::StoredSeriesMeasurements::CrossSectionEntry> entries,
                                      const std::vector<std::vector<double>>& curve)>;

    /// A markup writing through the application's annotation store.
    explicit PanoMarkup(std::string seriesUID, QObject* parent = nullptr);
    PanoMarkup(std::string seriesUID, Writer writer, QObject* parent = nullptr);

    const std::string& seriesUID() const { return m_seriesUID; }
    const std::vector<PanoMeasuredSection>& sections() const { return m_sections; }
    const volume::PanoramicCurve& curve() const { return m_curve; }
    bool isDragging() const { return m_dragBefore.has_value(); }

    /// Replaces the sections by the record's readable cross-section entries. Nothing is saved.
    void loadSections(const planning::StoredSeriesMeasurements& record);

    /// Files a finished measurement on the first section whose plane carries `plane`
    /// (that section keeps its plane and key), else on a new section; saves; one step
    /// "Измерение на срезе".
    void addMeasurement(const planning::Measurement& measurement, const PanoSectionPlane& plane, int arcKey,
                        QUndoStack* undo, double toleranceMM);
    /// Removes the newest measurement of the last measured section on `plane` (a section
    /// left empty goes too); saves; one step "Удалить измерение". False when none matched.
    bool removeLastMeasurement(const PanoSectionPlane& plane, QUndoStack* undo, double toleranceMM);

    /// Sets the curve without saving or an undo step; unchanged points notify nothing.
    void setCurve(const volume::PanoramicCurve& curve);
    /// Replaces the curve as one saved, undoable step named `actionName`; nothing when equal.
    void replaceCurve(const volume::PanoramicCurve& curve, const QString& actionName, QUndoStack* undo);
    /// Opens a curve drag (the first call of a gesture keeps its snapshot).
    void beginCurveDrag();
    /// Closes the drag: when the curve moved, saves and pushes "Изменить кривую".
    void endCurveDrag(QUndoStack* undo);

    /// Replaces the sections as one observed change, without saving or an undo step.
    void replaceSectionsQuietly(std::vector<PanoMeasuredSection> sections);

    /// Writes the measured sections (sorted by arc key) and the curve.
    void save();
    /// Whether the last write was refused: the markup is then more than its file.
    bool unsaved() const { return m_unsaved; }
    /// Writes once more after a refused write; nothing when the last one went through.
    void saveIfRefused();
    /// Restores a snapshot: sets sections and curve, saves and calls `onRestored`.
    void applySnapshot(const PanoMarkupSnapshot& snapshot);

    PanoMarkupSnapshot snapshot() const { return {m_sections, m_curve}; }

    /// Called after an undo or redo with whether the curve changed.
    std::function<void(bool curveChanged)> onRestored;

signals:
    void sectionsChanged();
    void curveChanged();

private:
    void pushStep(PanoMarkupSnapshot before, const QString& actionName, QUndoStack* undo);

    std::string m_seriesUID;
    Writer m_writer;
    std::vector<PanoMeasuredSection> m_sections;
    volume::PanoramicCurve m_curve;
    std::optional<PanoMarkupSnapshot> m_dragBefore;
    std::vector<planning::StoredSeriesMeasurements::CrossSectionEntry> m_unreadable;
    bool m_unsaved = false;
};

} // namespace quor::pano
