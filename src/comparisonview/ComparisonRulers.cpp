// SPDX-License-Identifier: LicenseRef-Quor
// The rulers of a comparison side: placing, dragging, deleting, undo and their file.
#include "comparisonview/ComparisonMPRState.h"

#include "comparison/SuperimpositionTransform.h"
#include "comparisonview/ComparisonUndo.h"
#include "planning/PersistenceNotices.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <cmath>

namespace quor::comparisonview {

namespace {

// Keeps the distance rulers of one comparison side as pairs of points in the volume and projects
// them onto a pane only for drawing. Edits replace the whole list through setMeasurements, and
// one-shot edits then register an undo step holding the list from before. measurementsDidChange
// turns the list into a record, written at once or, while a drag is open, after a pause. A drag
// has to be closed by endMeasurementDrag, which writes the waiting record and makes the whole drag
// one undo step. Loading fills the same list without writing it back.
constexpr double kOnSliceMM = 0.05;
const QString kAddName = QStringLiteral("Измерение");
const QString kMoveName = QStringLiteral("Перемещение измерения");
const QString kDeleteName = QStringLiteral("Удаление измерения");
const QString kClearName = QStringLiteral("Удаление всех измерений");

// Order x, y, z; loadStoredMeasurements reads the numbers back by index.
std::vector<double> list(const core::Vec3& v) { return {v.x, v.y, v.z}; }

} // namespace

// Signed distance of the slice from the volume's centre along the pane normal, in tenths of a
// millimetre. A pane centre 3.26 mm along the normal gives 32.6, so key 33; the same distance the
// other way gives -33. The key only labels a ruler: onSlice decides whether it is drawn.
long long ComparisonMPRState::sliceKey(DentalPlane plane) const
{
    if (!m_volume)
        return 0;
    const double distance = paneBasis(plane).n.dot(paneCenter(plane) - extent() / 2.0);
    const double tenths = std::round(distance * 10.0); // halves away from zero
    // Converting NaN or infinity to an integer is undefined behaviour, so such a distance becomes
    // key 0.
    return std::isfinite(tenths) ? static_cast<long long>(tenths) : 0;
}

bool ComparisonMPRState::onSlice(DentalPlane plane, const core::Vec3& point) const
{
    // Only the distance along the normal counts, taken from where the pane stands now. The
    // tolerance is half of one sliceKey step: a point 0.04 mm off the slice is on it, one 0.06 mm
    // off is not.
    return std::abs(paneBasis(plane).n.dot(point - paneCenter(plane))) <= kOnSliceMM;
}

core::Vec2 ComparisonMPRState::paneCoordinates(DentalPlane plane, const core::Vec3& point) const
{
    // Measured from the volume's centre, not the pane's, so a ruler keeps its coordinates when the
    // pane centre moves.
    const planning::DentalPlaneAxes b = paneBasis(plane);
    const core::Vec3 d = point - extent() / 2.0;
    return {b.u.dot(d), b.v.dot(d)};
}

// The first click leaves a draft point; a second one in the same plane and on the same slice
// completes the ruler. A click in another plane or on another slice replaces the draft instead of
// joining two slices.
void ComparisonMPRState::addMeasurementPoint(DentalPlane plane, double fx, double fy, PaneSize size)
{
    // A length in millimetres means nothing without reliable spacing in both directions, so not
    // even a draft is started.
    if (!m_volume || !m_volume->hasReliablePixelSpacing || !m_volume->hasReliableSliceGeometry)
        return;
    const auto p = pointInPane(plane, fx, fy, size);
    if (!p)
        return;
    const long long key = sliceKey(plane);
    if (m_draftPoint && m_draftPoint->plane == plane && onSlice(plane, m_draftPoint->point)) {
        const std::vector<ComparisonMeasurement> before = m_measurements;
        const int beforeNext = m_nextMeasurementNumber;
        std::vector<ComparisonMeasurement> rulers = m_measurements;
        rulers.push_back({core::Uuid::random(), m_nextMeasurementNumber, plane, key, m_draftPoint->point, *p, {}});
        // The counter has to advance before the undo step is registered, because that step
        // captures the current value for redo.
        setNextMeasurementNumber(m_nextMeasurementNumber + 1);
        setDraftPoint(std::nullopt);
        setMeasurements(std::move(rulers));
        registerMeasurementUndo(before, beforeNext, kAddName);
        return;
    }
    setDraftPoint(ComparisonDraftPoint{plane, key, *p});
}

void ComparisonMPRState::beginMeasurementDrag()
{
    // Only the first move of a drag takes the snapshot. Replacing it on later moves would make
    // undo go back one mouse step instead of the whole drag.
    if (!m_dragSnapshot)
        m_dragSnapshot = std::pair{m_measurements, m_nextMeasurementNumber};
}

void ComparisonMPRState::moveMeasurementPoint(const core::Uuid& id, int endIndex, DentalPlane plane, double fx,
                                              double fy, PaneSize size)
{
    const auto p = pointInPane(plane, fx, fy, size);
    if (!p)
        return;
    std::vector<ComparisonMeasurement> rulers = m_measurements;
    const auto ruler = std::ranges::find(rulers, id, &ComparisonMeasurement::id);
    if (ruler == rulers.end())
        return;
    // Has to run before setMeasurements, while m_measurements still holds the positions from
    // before the move; the edit itself is made on the copy.
    beginMeasurementDrag();
    if (endIndex == 0)
        ruler->a = *p;
    else if (endIndex == 1)
        ruler->b = *p;
    else
        return;
    setMeasurements(std::move(rulers));
}

void ComparisonMPRState::moveMeasurementLabel(const core::Uuid& id, DentalPlane plane, double fx, double fy,
                                              PaneSize size)
{
    if (!m_volume)
        return;
    std::vector<ComparisonMeasurement> rulers = m_measurements;
    const auto ruler = std::ranges::find(rulers, id, &ComparisonMeasurement::id);
    // The label offset is expressed in the axes of the ruler's own plane, so a move coming from
    // another pane is ignored.
    if (ruler == rulers.end() || ruler->plane != plane)
        return;
    beginMeasurementDrag();
    const double s = millimetresPerPoint(*m_volume, plane, size);
    // Turns the pointer's fraction of the pane into millimetres from its middle. In a pane 400
    // points wide at 0.5 mm per point, fx 0.75 gives 0.25 * 400 * 0.5 = 50 mm along the horizontal
    // axis.
    const core::Vec2 location =
        paneCoordinates(plane, paneCenter(plane)) + core::Vec2{(fx - 0.5) * size.width * s, (fy - 0.5) * size.height * s};
    const core::Vec2 middle = (paneCoordinates(plane, ruler->a) + paneCoordinates(plane, ruler->b)) * 0.5;
    // Stored relative to the ruler's middle, so the label follows when an end is dragged, and a
    // zero offset means the default place.
    ruler->labelOffsetMM = location - middle;
    setMeasurements(std::move(rulers));
}

void ComparisonMPRState::endMeasurementDrag()
{
    if (!m_dragSnapshot)
        return;
    // Copied out, because the next line destroys the snapshot.
    const auto [before, beforeNext] = *m_dragSnapshot;
    m_dragSnapshot.reset();
    // Writes the last position now instead of waiting for the timer. If the drag ended where it
    // began, the undo registration below adds no step.
    flushMeasurementSave();
    registerMeasurementUndo(before, beforeNext, kMoveName);
}

void ComparisonMPRState::deleteMeasurement(const core::Uuid& id)
{
    const std::vector<ComparisonMeasurement> before = m_measurements;
    std::vector<ComparisonMeasurement> rulers = m_measurements;
    // An unknown id removes nothing, the lists stay equal and no undo step appears. Remaining
    // rulers keep their numbers: deleting 2 of 1, 2, 3 leaves 1 and 3, and the next one is 4.
    std::erase_if(rulers, [&](const ComparisonMeasurement& m) { return m.id == id; });
    setMeasurements(std::move(rulers));
    registerMeasurementUndo(before, m_nextMeasurementNumber, kDeleteName);
}

void ComparisonMPRState::resetMeasurementLabel(const core::Uuid& id)
{
    const std::vector<ComparisonMeasurement> before = m_measurements;
    std::vector<ComparisonMeasurement> rulers = m_measurements;
    const auto ruler = std::ranges::find(rulers, id, &ComparisonMeasurement::id);
    // A label already at its default place needs neither a save nor an undo step.
    if (ruler == rulers.end() || ruler->labelOffsetMM == core::Vec2{})
        return;
    ruler->labelOffsetMM = {};
    setMeasurements(std::move(rulers));
    registerMeasurementUndo(before, m_nextMeasurementNumber, kMoveName);
}

void ComparisonMPRState::clearMeasurements()
{
    const std::vector<ComparisonMeasurement> before = m_measurements;
    const int beforeNext = m_nextMeasurementNumber;
    setDraftPoint(std::nullopt);
    // Numbering starts again at 1 only here, when the whole list goes; undo brings back the old
    // counter together with the rulers.
    setNextMeasurementNumber(1);
    setMeasurements({});
    registerMeasurementUndo(before, beforeNext, kClearName);
}

std::vector<planning::Measurement> ComparisonMPRState::paneMeasurements(DentalPlane plane) const
{
    std::vector<planning::Measurement> out;
    if (!m_volume)
        return out;
    for (const ComparisonMeasurement& m : m_measurements) {
        // Both ends have to lie on the slice now shown; a ruler with one end off it is left out
        // entirely.
        if (m.plane != plane || !onSlice(plane, m.a) || !onSlice(plane, m.b))
            continue;
        planning::Measurement drawn;
        drawn.id = m.id;
        drawn.tool = planning::MeasurementTool::distance;
        drawn.sliceIndex = static_cast<int>(m.sliceKey);
        drawn.points = {paneCoordinates(plane, m.a), paneCoordinates(plane, m.b)};
        drawn.worldPoints = std::vector<core::Vec3>{m.a, m.b};
        drawn.labelOffsetMM = m.labelOffsetMM;
        drawn.displayNumber = m.number;
        out.push_back(std::move(drawn));
    }
    return out;
}

std::optional<planning::Measurement> ComparisonMPRState::draftMeasurement(DentalPlane plane) const
{
    if (!m_volume || !m_draftPoint || m_draftPoint->plane != plane || !onSlice(plane, m_draftPoint->point))
        return std::nullopt;
    planning::Measurement draft;
    // The id is new on each call, so a draft cannot be recognised by id from one call to the next.
    // Its display number is the one the finished ruler will get.
    draft.id = core::Uuid::random();
    draft.tool = planning::MeasurementTool::distance;
    draft.sliceIndex = static_cast<int>(m_draftPoint->sliceKey);
    draft.points = {paneCoordinates(plane, m_draftPoint->point)};
    draft.worldPoints = std::vector<core::Vec3>{m_draftPoint->point};
    draft.displayNumber = m_nextMeasurementNumber;
    return draft;
}

// Has to be called after the change: undo restores the list and counter passed in, redo the ones
// held at this moment. Both carry the series id, so restoreMeasurements can tell whether the step
// still applies. An unchanged list registers nothing.
void ComparisonMPRState::registerMeasurementUndo(const std::vector<ComparisonMeasurement>& before, int beforeNext,
                                                 const QString& name)
{
    if (!m_undoStack || before == m_measurements)
        return;
    QPointer<ComparisonMPRState> self(this);
    pushComparisonUndo(
        m_undoStack, this, name,
        [self, series = m_seriesID, before, beforeNext] { self->restoreMeasurements(series, before, beforeNext); },
        [self, series = m_seriesID, after = m_measurements, next = m_nextMeasurementNumber] {
            self->restoreMeasurements(series, after, next);
        });
}

void ComparisonMPRState::restoreMeasurements(const std::optional<std::string>& seriesID,
                                             const std::vector<ComparisonMeasurement>& rulers, int next)
{
    // A step of a series no longer shown does nothing.
    if (seriesID != m_seriesID)
        return;
    // The restoring flag stays off here, unlike in loadStoredMeasurements, so an undone or redone
    // list is stored like any edit.
    setNextMeasurementNumber(next);
    setDraftPoint(std::nullopt);
    setMeasurements(rulers);
}

void ComparisonMPRState::measurementsDidChange()
{
    if (m_isRestoringMeasurements || !m_seriesID || !m_volume)
        return;
    comparison::StoredComparisonMeasurements record;
    record.seriesUID = *m_seriesID;
    record.savedAt = planning::secondsSince2001(std::chrono::system_clock::now());
    record.volumeGeometry = planning::VolumeGeometryFingerprint::of(*m_volume);
    for (const ComparisonMeasurement& m : m_measurements)
        record.measurements.push_back({m.id.toString(), m.number, std::string(planning::dentalPlaneName(m.plane)),
                                       m.sliceKey, list(m.a), list(m.b),
                                       std::vector<double>{m.labelOffsetMM.x, m.labelOffsetMM.y}});
    // Each record holds the full list, so a newer one simply replaces one still waiting to be
    // written.
    m_pendingMeasurementRecord = std::move(record);
    if (!m_dragSnapshot)
        flushMeasurementSave();
    else
        m_measurementSaveTimer.start(); // each change of a drag restarts the 0.6 s
}

void ComparisonMPRState::flushMeasurementSave()
{
    m_measurementSaveTimer.stop();
    if (!m_pendingMeasurementRecord)
        return;
    const comparison::StoredComparisonMeasurements record = std::move(*m_pendingMeasurementRecord);
    // A moved-from optional still counts as filled; without the reset the next flush would save an
    // emptied record over the good one.
    m_pendingMeasurementRecord.reset();
    if (m_store)
        m_store->save(record);
}

void ComparisonMPRState::loadStoredMeasurements(const volume::Volume& v)
{
    if (!m_seriesID || !m_store)
        return;
    const auto record = m_store->load(*m_seriesID);
    if (!record)
        return;
    std::vector<ComparisonMeasurement> rulers;
    int largest = 0;
    for (const auto& item : record->measurements) {
        const auto plane = planning::dentalPlaneFromName(item.plane);
        // An entry with an unknown plane or an incomplete point is skipped alone; the others still
        // load.
        if (!plane || item.a.size() != 3 || item.b.size() != 3)
            continue;
        ComparisonMeasurement m;
        // An unreadable id gets a fresh one, so the ruler can still be found for moving and
        // deleting.
        m.id = core::Uuid::parse(item.id).value_or(core::Uuid::random());
        // A number from the file never makes the next number overflow.
        m.number = static_cast<int>(std::clamp<long long>(item.number, std::numeric_limits<int>::min(),
                                                          std::numeric_limits<int>::max() - 1));
        m.plane = *plane;
        m.sliceKey = item.sliceKey;
        m.a = {item.a[0], item.a[1], item.a[2]};
        m.b = {item.b[0], item.b[1], item.b[2]};
        if (item.labelOffset.size() == 2)
            m.labelOffsetMM = {item.labelOffset[0], item.labelOffset[1]};
        largest = std::max(largest, m.number);
        rulers.push_back(m);
    }
    // Keeps measurementsDidChange from writing the list just read straight back to the store.
    m_isRestoringMeasurements = true;
    setMeasurements(rulers);
    m_isRestoringMeasurements = false;
    // One above the largest number kept: 2 and 5 give 6. An empty list gives 1.
    setNextMeasurementNumber(largest + 1);
    const auto current = planning::VolumeGeometryFingerprint::of(v);
    // Only a notice: the rulers stay loaded at their stored points. A record without a stored
    // geometry cannot be compared and raises none.
    if (!rulers.empty() && record->volumeGeometry &&
        !planning::VolumeGeometryFingerprint::matches(*record->volumeGeometry, current))
        planning::postPersistenceFailure("Линейки «Сравнения» этого исследования создавались на объёме другого размера "
                                         "(было " +
                                         record->volumeGeometry->sizeText() + ", сейчас " + current.sizeText() +
                                         ") — проверьте их положение.");
}

} // namespace quor::comparisonview
