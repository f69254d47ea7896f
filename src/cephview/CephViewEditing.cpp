// SPDX-License-Identifier: LicenseRef-Quor
// The ceph screen's edits of the tracing: landmarks, tooth silhouettes and length segments,
// taken in display fractions (mirrored while the image is) and stored in image fractions.
#include "cephview/CephView.h"

#include "ceph/CephLengthSegments.h"
#include "cephview/OrtoCephUndoHistory.h"
#include "desktop/QtText.h"

#include <QtGui/QUndoStack>

#include <algorithm>
#include <numbers>

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

} // namespace

// Changes only the live state: no undo step is opened and nothing is saved here, so placeLandmark
// wraps the call with both.
void CephView::moveLandmark(CephLandmark landmark, core::Vec2 displayPoint)
{
    // Mirroring is its own inverse, so one formula converts either way: a click at x = 0.3 on a
    // flipped picture is stored as 0.7, and y is never mirrored.
    m_state.landmarks[landmark] = {m_state.flip ? 1.0 - displayPoint.x : displayPoint.x, displayPoint.y};
    m_state.landmarkContext = currentProjectionContext();
    // A hidden landmark comes back into view once it is moved; otherwise the result of the edit
    // would stay invisible.
    m_state.hidden.erase(landmark);
    markChanged();
}

void CephView::placeLandmark(CephLandmark landmark, core::Vec2 displayPoint)
{
    // The snapshot must be taken before the point changes, because it is what undo goes back to.
    m_history->begin(currentSnapshot());
    moveLandmark(landmark, displayPoint);
    // Erasing first keeps each landmark in the order once, at its latest placement: placing A
    // again in [A, B, C] gives [B, C, A].
    std::erase(m_state.placedOrder, landmark);
    m_state.placedOrder.push_back(landmark);
    // Chosen after the new point is stored, so the choice is made from the updated state.
    m_state.activeLandmark = nextLandmark();
    saveMarkup();
    commitEdit(QStringLiteral("Изменить точку"));
    markChanged();
}

void CephView::selectLandmark(CephLandmark landmark)
{
    m_state.activeLandmark = landmark;
    markChanged();
}

void CephView::toggleLandmarkVisibility(CephLandmark landmark, bool keepOnlyThis)
{
    std::set<CephLandmark>& hidden = m_state.hidden;
    if (!keepOnlyThis) {
        // `erase` returns the number removed, so zero means the landmark was visible and has to be
        // hidden now.
        if (!hidden.erase(landmark))
            hidden.insert(landmark);
        markChanged();
        return;
    }
    // Isolation works against the placed landmarks other than this one. With A, B and C placed and
    // none hidden, isolating A hides B and C; isolating A again finds both hidden already and
    // shows everything.
    std::set<CephLandmark> others;
    for (const auto& [placed, point] : m_state.landmarks)
        if (placed != landmark)
            others.insert(placed);
    // A hidden landmark is always brought into view instead of ending the isolation. When it is
    // the only one placed, `others` is empty and nothing stays hidden. The `std::includes` test
    // below needs sorted ranges, which `std::set` provides.
    if (hidden.contains(landmark) || others.empty())
        hidden = others;
    else if (std::includes(hidden.begin(), hidden.end(), others.begin(), others.end()))
        hidden.clear();
    else
        hidden = others;
    markChanged();
}

void CephView::showAllLandmarks()
{
    m_state.hidden.clear();
    markChanged();
}

void CephView::clearAnalysisPoints()
{
    // Leaving before the history is opened avoids an undo step that changes nothing.
    if (!hasAnalysisPoint())
        return;
    m_history->begin(currentSnapshot());
    std::erase_if(m_state.landmarks, [this](const auto& entry) { return analysisIncludes(entry.first); });
    std::erase_if(m_state.aiProposals, [this](const auto& entry) { return analysisIncludes(entry.first); });
    std::erase_if(m_state.placedOrder, [this](CephLandmark landmark) { return analysisIncludes(landmark); });
    m_state.aiNote.reset();
    // Runs after the landmarks are erased, since it looks at what is left: a tooth keeps its
    // adjustment while at least one of its own landmarks remains, for example one outside the
    // current analysis.
    std::erase_if(m_state.teeth, [&](const auto& entry) {
        const auto& own = ceph::OrtoCephToothEditing::toothLandmarks(entry.first);
        return std::none_of(own.begin(), own.end(), [this](CephLandmark l) { return m_state.landmarks.contains(l); });
    });
    m_state.landmarkContext = currentProjectionContext();
    m_state.activeLandmark = nextLandmark();
    saveMarkup();
    commitEdit(QStringLiteral("Убрать точки анализа"));
    markChanged();
}

void CephView::openFirstMissingLandmark(const ceph::CephMetric& metric)
{
    // A blocked metric, or one that needs no points, has no landmark to offer, so the current mode
    // stays as it is.
    if (metric.blockedReason || metric.needs.empty())
        return;
    // The three modes are switched together so that points mode does not stay on beside the length
    // or tooth mode.
    m_state.pointsMode = true;
    m_state.activeLandmark = metric.needs.front();
    m_state.lengthMode = false;
    m_state.toothMode = false;
    markChanged();
}

namespace {

/// The silhouettes' angles as the display shows them: mirrored about the vertical.
ToothAdjustments mirroredAdjustments(ToothAdjustments teeth, bool flip)
{
    // Works on a by-value copy, so the stored angles stay in image terms. Taking the angle from π
    // reverses its horizontal direction and keeps the vertical one: π/3 becomes 2π/3, and a second
    // pass gives π/3 back.
    if (flip)
        for (auto& [tooth, adjustment] : teeth)
            if (adjustment.distalAngle)
                adjustment.distalAngle = std::numbers::pi - *adjustment.distalAngle;
    return teeth;
}

} // namespace

std::vector<ceph::OrtoCephToothContours::Contour> CephView::toothContours() const
{
    if (!m_state.slice)
        return {};
    const volume::Slice2D& slice = *m_state.slice;
    return ceph::OrtoCephToothContours::contours(visibleLandmarks(), mirroredAdjustments(m_state.teeth, m_state.flip),
                                                 slice.width, slice.height, slice.pixelSize[0], slice.pixelSize[1]);
}

// Recomputes the whole drag from the snapshot at its start, so repeated calls do not add up:
// dragging from 0.2 to 0.3 and then to 0.4 applies a shift of 0.2, not 0.3. An edit must already
// be open in the history, else nothing happens; closing it is left to the caller.
void CephView::dragSilhouette(const ceph::OrtoCephToothEditing::Target& target, core::Vec2 start, core::Vec2 current)
{
    const auto& editStart = m_history->editStart();
    if (!editStart || !m_state.slice)
        return;
    const volume::Slice2D& slice = *m_state.slice;
    // A copy is mirrored, because the snapshot has to stay unchanged for the next call and for
    // undo.
    CephPoints startPoints = editStart->points;
    if (m_state.flip)
        for (auto& [landmark, point] : startPoints)
            point.x = 1.0 - point.x;
    const ToothAdjustments startTeeth = mirroredAdjustments(editStart->teeth, m_state.flip);
    const auto result = ceph::OrtoCephToothEditing::applyDrag(target, start, current, startPoints, startTeeth,
                                                              slice.width, slice.height, slice.pixelSize[0],
                                                              slice.pixelSize[1]);
    if (!result)
        return;
    // The result is in display fractions, so it is held inside the picture and then mirrored back
    // for storage: a displayed 1.2 is cut to 1.0 and stored as 0.0 on a flipped picture.
    for (const auto& [landmark, point] : result->landmarks) {
        const double x = std::clamp(point.x, 0.0, 1.0);
        m_state.landmarks[landmark] = {m_state.flip ? 1.0 - x : x, std::clamp(point.y, 0.0, 1.0)};
    }
    // Without an adjustment in the result the tooth's stored one stays untouched.
    if (result->adjustment) {
        ceph::OrtoCephToothContours::Adjustment adjustment = *result->adjustment;
        if (m_state.flip && adjustment.distalAngle)
            adjustment.distalAngle = std::numbers::pi - *adjustment.distalAngle;
        m_state.teeth[target.tooth] = adjustment;
    }
    m_state.landmarkContext = currentProjectionContext();
    markChanged();
}

void CephView::undoLastChange()
{
    if (m_undoStack && m_undoStack->canUndo())
        m_undoStack->undo();
}

namespace {

ceph::CephLengthSegment unmirrored(ceph::CephLengthSegment segment, bool flip)
{
    if (flip) {
        segment.a.x = 1.0 - segment.a.x;
        segment.b.x = 1.0 - segment.b.x;
    }
    return segment;
}

} // namespace

void CephView::addLength(const ceph::CephLengthSegment& segment)
{
    m_state.lengths.push_back(unmirrored(segment, m_state.flip));
    m_state.pointsVisible = true;
    markChanged();
}

void CephView::moveLength(std::size_t index, const ceph::CephLengthSegment& segment)
{
    if (index >= m_state.lengths.size())
        return;
    m_state.lengths[index] = unmirrored(segment, m_state.flip);
    markChanged();
}

void CephView::removeLength(std::size_t index)
{
    // An index past the end is ignored before the history is opened, so it leaves no empty undo
    // step.
    if (index >= m_state.lengths.size())
        return;
    m_history->begin(currentSnapshot());
    // Later segments move down by one, so an index held from before the removal may point to a
    // different segment or past the end.
    m_state.lengths.erase(m_state.lengths.begin() + static_cast<std::ptrdiff_t>(index));
    saveMarkup();
    commitEdit(QStringLiteral("Убрать отрезок"));
    markChanged();
}

// The stored segments are measured without mirroring them for display: a flip changes only the
// sign of the horizontal difference, not the length. Without a slice there is no pixel size to
// measure with, and the list is empty.
std::vector<QString> CephView::lengthLabels() const
{
    std::vector<QString> labels;
    if (!m_state.slice)
        return labels;
    const volume::Slice2D& slice = *m_state.slice;
    for (const std::string& label : ceph::cephLengthLabels(m_state.lengths, slice.width, slice.height,
                                                           slice.pixelSize[0], slice.pixelSize[1]))
        labels.push_back(qText(label));
    return labels;
}

} // namespace quor::cephview
