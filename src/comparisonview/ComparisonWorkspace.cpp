// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonWorkspace.h"

#include "comparison/ComparisonDensityMap.h"
#include "comparisonview/ComparisonPatientCheck.h"

#include <algorithm>

namespace quor::comparisonview {

// Holds the state two compared studies share and keeps the two views moving together. A view
// change on one side arrives through the callbacks set at construction, is mapped through the
// superimposition transform and applied to the other side, with a flag stopping the echo. Series
// ids decide which pair's superimposition is restored or saved, and a second flag suppresses
// saving while a pair is being shown. Setters emit their signal only on a real change. The two
// view states and the superimposition are child objects of the workspace, which therefore owns
// them.
ComparisonWorkspace::ComparisonWorkspace(QObject* parent)
    : QObject(parent), m_primaryMPR(new ComparisonMPRState(this)), m_secondaryMPR(new ComparisonMPRState(this)),
      m_superimposition(new SuperimpositionState(this))
{
    wire(*m_primaryMPR);
    wire(*m_secondaryMPR);
    // A changed superimposition moves the secondary side and is saved for the pair after a pause.
    // Only the user's changes are written: restoring or clearing the state of a newly shown
    // pair must not rewrite (or, for an unreadable file, overwrite) that pair's record.
    connect(m_superimposition, &SuperimpositionState::transformChanged, this, [this] {
        // Runs even while a stored pair is being restored, because the second side must still move
        // to the restored transform; only the save below is held back.
        syncNavigation(*m_primaryMPR);
        if (m_primarySeriesID && m_secondarySeriesID && !m_isShowingPair)
            m_superimposition->scheduleSave(*m_primarySeriesID, *m_secondarySeriesID);
    });
    // These two changes are written at once, without the pause used for the transform. The same
    // flag keeps a restore from writing back what it has just read.
    const auto saveNow = [this] {
        if (m_primarySeriesID && m_secondarySeriesID && !m_isShowingPair)
            m_superimposition->saveNow(*m_primarySeriesID, *m_secondarySeriesID);
    };
    connect(m_superimposition, &SuperimpositionState::pairsChanged, this, saveNow);
    connect(m_superimposition, &SuperimpositionState::isConfirmedChanged, this, saveNow);
}

void ComparisonWorkspace::showCurrentPair()
{
    // The earlier value is put back instead of plain false, so a nested call does not re-enable
    // saving while the outer one is still restoring.
    const bool was = m_isShowingPair;
    m_isShowingPair = true;
    m_superimposition->showPair(m_primarySeriesID, m_secondarySeriesID);
    m_isShowingPair = was;
}

void ComparisonWorkspace::wire(ComparisonMPRState& side)
{
    // Plain callbacks are not disconnected when an object dies as signal connections are, so the
    // guarded pointers are tested before use.
    QPointer<ComparisonWorkspace> self(this);
    QPointer<ComparisonMPRState> weakSide(&side);
    side.onViewChanged = [self, weakSide] {
        if (self && weakSide)
            self->syncNavigation(*weakSide);
    };
    // The first side is looked up when the callback runs, not captured here. After a swap, both
    // sides' callbacks therefore use the new first side as the source.
    const auto fromPrimary = [self] {
        if (self)
            self->syncNavigation(*self->m_primaryMPR);
    };
    side.onStudyLoaded = fromPrimary;
    side.onLayoutChanged = fromPrimary;
}

void ComparisonWorkspace::setPrimarySeries(std::optional<std::string> id)
{
    // Setting the same id again returns before the failure is cleared, so an existing failure
    // message of the first side stays.
    if (id == m_primarySeriesID)
        return;
    setRequestFailure(ComparisonSide::primary, std::nullopt);
    m_primarySeriesID = std::move(id);
    emit primarySeriesIDChanged();
}

void ComparisonWorkspace::setSecondarySeriesID(std::optional<std::string> id)
{
    if (id == m_secondarySeriesID)
        return;
    m_secondarySeriesID = std::move(id);
    emit secondarySeriesIDChanged();
}

void ComparisonWorkspace::setLoadingSide(std::optional<ComparisonSide> side)
{
    if (side == m_loadingSide)
        return;
    m_loadingSide = side;
    emit loadingSideChanged();
}

// An empty failure removes the side's entry. Removing a missing entry or storing an equal one
// emits nothing.
void ComparisonWorkspace::setRequestFailure(ComparisonSide side, std::optional<ComparisonRequestFailure> failure)
{
    const auto found = m_requestFailures.find(side);
    if (!failure) {
        if (found == m_requestFailures.end())
            return;
        m_requestFailures.erase(found);
    } else {
        if (found != m_requestFailures.end() && found->second == *failure)
            return;
        m_requestFailures[side] = std::move(*failure);
    }
    emit requestFailuresChanged();
}

void ComparisonWorkspace::setWindow(const volume::SliceRenderer::Window& window)
{
    if (window.center == m_window.center && window.width == m_window.width)
        return;
    m_window = window;
    emit windowChanged();
}

void ComparisonWorkspace::setTool(ComparisonTool tool)
{
    if (tool == m_tool)
        return;
    m_tool = tool;
    emit toolChanged();
}

void ComparisonWorkspace::setNavigationLinked(bool linked)
{
    if (linked == m_isNavigationLinked)
        return;
    m_isNavigationLinked = linked;
    emit isNavigationLinkedChanged(linked);
    // The flag must already be set, since syncNavigation returns early without it. Linking moves
    // the second side to the first, not the reverse.
    if (linked)
        syncNavigation(*m_primaryMPR);
}

void ComparisonWorkspace::shareUndoManager()
{
    // One stack for both sides and the superimposition puts their undo steps in a single order.
    m_primaryMPR->setUndoStack(m_undoStack);
    m_secondaryMPR->setUndoStack(m_undoStack);
    m_superimposition->setUndoStack(m_undoStack);
}

ComparisonMPRState& ComparisonWorkspace::mprState(ComparisonSide side) const
{
    return side == ComparisonSide::primary ? *m_primaryMPR : *m_secondaryMPR;
}

ComparisonMPRState& ComparisonWorkspace::otherMPR(const ComparisonMPRState& side) const
{
    return &side == m_primaryMPR ? *m_secondaryMPR : *m_primaryMPR;
}

// The matrix is built from the first side to the second, so a move starting on the second side
// needs the inverse. There is no transform while an id or a volume is missing, or when both sides
// show the same series.
std::optional<core::Mat4> ComparisonWorkspace::navigationTransform(const ComparisonMPRState& from) const
{
    if (!m_primarySeriesID || !m_secondarySeriesID || *m_primarySeriesID == *m_secondarySeriesID ||
        !m_primaryMPR->volume() || !m_secondaryMPR->volume())
        return std::nullopt;
    // A singular or non-finite matrix or inverse is no transform: never NaN in a crosshair.
    const auto m = m_superimposition->transform().matrix(*m_primaryMPR->volume(), *m_secondaryMPR->volume());
    if (!m)
        return std::nullopt;
    if (&from == m_primaryMPR)
        return m;
    return m->inverted();
}

void ComparisonWorkspace::syncNavigation(const ComparisonMPRState& source)
{
    if (!m_isNavigationLinked || m_isSyncingNavigation)
        return;
    const auto transform = navigationTransform(source);
    if (!transform)
        return;
    // If following makes the target report a view change, its callback comes back into this
    // method; the flag ends that call before it can move the source.
    m_isSyncingNavigation = true;
    ComparisonMPRState& target = otherMPR(source);
    std::optional<volume::Mat3> linkedBase;
    // Only the second side gets a base rotation, the transform's linear part times the first
    // side's plane rotation. With an identity linear part, the base equals the first side's
    // rotation. When the first side is the target, the base stays empty.
    if (&target == m_secondaryMPR)
        linkedBase = planning::multiply(comparison::linearPart(*transform), m_primaryMPR->planeRotation());
    target.followNavigation(source, *transform, linkedBase);
    m_isSyncingNavigation = false;
}

void ComparisonWorkspace::resetView(ComparisonSide side)
{
    // While linked, a reset requested from either side resets the first, and the second is left to
    // follow through the callbacks.
    if (m_isNavigationLinked && navigationTransform(*m_primaryMPR)) {
        m_primaryMPR->resetView();
        return;
    }
    ComparisonMPRState& state = mprState(side);
    state.setLinkedBaseRotation(std::nullopt);
    state.resetView();
}

void ComparisonWorkspace::applyWindow(const std::string& seriesID, const volume::SliceRenderer::Window& window)
{
    // A series' window is applied once, so a repeated call for the same series does not overwrite
    // the user's adjustments. A width that is not positive is replaced by centre 400, width 1500.
    if (m_windowSourceSeriesID == seriesID)
        return;
    setWindow(window.width > 0.0 ? window : volume::SliceRenderer::Window{400.0, 1500.0});
    m_windowSourceSeriesID = seriesID;
}

void ComparisonWorkspace::adjustWindow(double widthAmount, double centreAmount)
{
    const double w = m_window.width;
    const double c = m_window.center;
    // Steps grow with the width: at width 1500 and centre 400, amounts of 10 and 10 give width
    // 1650 and centre 475. At width 200 or less the steps stay at 2 and 1. The width never drops
    // below 1, so 50 with an amount of -30 becomes 1, not -10.
    setWindow({c + centreAmount * std::max(w / 200.0, 1.0), std::max(w + widthAmount * std::max(w / 100.0, 2.0), 1.0)});
}

std::optional<std::string> ComparisonWorkspace::swapSides()
{
    if (!m_secondarySeriesID)
        return std::nullopt;
    // The pointers are exchanged, not the contents, so each state object keeps its own volume and
    // view and only changes role.
    std::swap(m_primaryMPR, m_secondaryMPR);
    if (m_primaryMPR->linkedBaseRotation()) {
        m_primaryMPR->setLinkedBaseRotation(std::nullopt);
        m_primaryMPR->setRotationMatrix(m_primaryMPR->planeRotation());
    }
    std::swap(m_primarySeriesID, m_secondarySeriesID);
    // Marks the window as already taken from the new first study, so applyWindow for it returns
    // early and the current window survives the swap.
    m_windowSourceSeriesID = m_primarySeriesID;
    if (!m_requestFailures.empty()) {
        m_requestFailures.clear();
        emit requestFailuresChanged();
    }
    // Signals follow once both ids and both states are exchanged, so listeners do not see a
    // half-swapped pair.
    emit primarySeriesIDChanged();
    emit secondarySeriesIDChanged();
    emit sidesSwapped();
    return m_primarySeriesID;
}

std::vector<std::string> ComparisonWorkspace::notices(const std::vector<dicom::DicomPatientPtr>& patients,
                                                      bool superimpositionInUse) const
{
    std::vector<std::string> texts;
    // The same series on both sides gives its own notice and skips the patient check.
    if (m_primarySeriesID && m_secondarySeriesID) {
        if (*m_primarySeriesID == *m_secondarySeriesID)
            texts.emplace_back("Слева и справа одно и то же исследование.");
        else if (auto mismatch = patientMismatchMessage(m_primarySeriesID, m_secondarySeriesID, patients))
            texts.push_back(std::move(*mismatch));
    }
    if (auto unavailable = measurementUnavailableMessage()) {
        if (superimpositionInUse)
            *unavailable += " Совмещение и его погрешность в мм — приблизительные.";
        texts.push_back(std::move(*unavailable));
    }
    return texts;
}

std::optional<std::string> ComparisonWorkspace::measurementUnavailableMessage() const
{
    // A side without a volume does not count as unreliable, so nothing is reported before loading.
    const auto unreliable = [](const ComparisonMPRState& side) {
        const VolumePtr& v = side.volume();
        return v && (!v->hasReliablePixelSpacing || !v->hasReliableSliceGeometry);
    };
    std::vector<std::string> words;
    if (unreliable(*m_primaryMPR))
        words.emplace_back("в первом");
    if (unreliable(*m_secondaryMPR))
        words.emplace_back("во втором");
    if (words.empty())
        return std::nullopt;
    const std::string sides = words.size() == 2 ? words[0] + " и " + words[1] : words[0];
    return "Измерения недоступны: " + sides + " исследовании нет достоверных данных о масштабе или шаге срезов.";
}

std::optional<std::string> ComparisonWorkspace::alreadyOpenMessage(const std::string& seriesID,
                                                                   ComparisonSide side) const
{
    // Only the opposite side is checked, and the text names where the study is already shown: a
    // request for the first side answers "справа".
    const std::optional<std::string>& other = side == ComparisonSide::primary ? m_secondarySeriesID : m_primarySeriesID;
    if (!other || *other != seriesID)
        return std::nullopt;
    return side == ComparisonSide::primary ? "Это исследование уже открыто справа."
                                           : "Это исследование уже открыто слева.";
}

void ComparisonWorkspace::dropRulerIfUnavailable()
{
    // One unreliable side is enough to take the ruler away from both, as the tool is shared.
    if (m_tool == ComparisonTool::ruler && measurementUnavailableMessage())
        setTool(ComparisonTool::pan);
}

std::optional<std::array<float, 4>> ComparisonWorkspace::secondaryDensityMap() const
{
    // No map is made with both sides empty or with the same series on both. A side without a
    // texture passes an empty calibration on.
    if (!m_primarySeriesID && !m_secondarySeriesID)
        return std::nullopt;
    if (m_primarySeriesID && m_secondarySeriesID && *m_primarySeriesID == *m_secondarySeriesID)
        return std::nullopt;
    const auto density = [](const ComparisonMPRState& side) -> std::optional<volume::DensityCalibration> {
        return side.texture() ? side.texture()->measuredDensity : std::nullopt;
    };
    return comparison::comparisonDensityMap(density(*m_primaryMPR), density(*m_secondaryMPR));
}

} // namespace quor::comparisonview
