// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/SuperimpositionState.h"

#include "comparison/PointPairFit.h"
#include "desktop/BackgroundTask.h"
#include "comparisonview/ComparisonUndo.h"
#include "planning/StoredSeriesMeasurements.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>

namespace quor::comparisonview {

namespace autoreg = comparison::SuperimpositionAutoRegistration;

namespace {

// Holds how one study is laid over another and keeps that in step with listeners, the undo stack
// and the store. Most setters go through assign, which signals only real changes, while
// setTransform also withdraws the user's confirmation. A background search reports through
// finishAutoRegistration, and its undo step swaps whole snapshots. Saved records are built from
// the live fields at the moment of writing, so showPair has to flush a waiting save before it
// loads or clears the fields for another pair.
constexpr int kSaveDelayMS = 600;
const QString kAutoUndoName = QStringLiteral("Автосовмещение");

core::Vec3 vec(const std::vector<double>& values)
{
    // A stored vector of the wrong length becomes the default vector instead of being read out of
    // range.
    return values.size() == 3 ? core::Vec3{values[0], values[1], values[2]} : core::Vec3{};
}

// Stores a changed value and announces it; an equal value is left without a signal.
template <typename T, typename Signal>
void assign(T& field, T value, Signal signal)
{
    if (field == value)
        return;
    // The field is written before the signal, so a slot that reads the state back sees the new
    // value.
    field = std::move(value);
    signal();
}

double now2001() { return planning::secondsSince2001(std::chrono::system_clock::now()); }

} // namespace

SuperimpositionState::SuperimpositionState(QObject* parent)
    : QObject(parent), m_store(&comparison::SuperimpositionStore::shared())
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMS);
    connect(&m_saveTimer, &QTimer::timeout, this, &SuperimpositionState::flushPendingSave);
    // Writes a waiting save at quit, when the event loop may end before the timer fires.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SuperimpositionState::flushPendingSave);
}

SuperimpositionState::~SuperimpositionState()
{
    // A search still running has nobody to report to.
    if (m_autoToken)
        m_autoToken->store(true);
    // The timer goes away with the object, so an edit still waiting for it would otherwise be
    // lost.
    flushPendingSave();
}

void SuperimpositionState::setEnabled(bool value)
{
    assign(m_isEnabled, value, [&] { emit isEnabledChanged(value); });
}

void SuperimpositionState::setOpacity(double value)
{
    assign(m_opacity, value, [&] { emit opacityChanged(value); });
}

// Any real change of the transform withdraws the confirmation, since the user confirmed a
// different alignment. Code that wants a confirmed result must therefore call setConfirmed after
// this, as applySnapshot and restore do. During transformChanged the old confirmation is still
// readable.
void SuperimpositionState::setTransform(const Transform& value)
{
    if (value == m_transform)
        return;
    m_transform = value;
    emit transformChanged();
    setConfirmed(false);
}

void SuperimpositionState::setConfirmed(bool value)
{
    assign(m_isConfirmed, value, [&] { emit isConfirmedChanged(value); });
}

void SuperimpositionState::setPlacingPoints(bool value)
{
    assign(m_isPlacingPoints, value, [&] { emit isPlacingPointsChanged(value); });
}

void SuperimpositionState::setPairs(std::vector<comparison::SuperimpositionPointPair> value)
{
    // The value is moved into assign, so the signal carries no argument and listeners read the
    // pairs back from the state.
    assign(m_pairs, std::move(value), [&] { emit pairsChanged(); });
}

void SuperimpositionState::setPendingBaseMM(std::optional<core::Vec3> value)
{
    assign(m_pendingBaseMM, value, [&] { emit pendingBaseMMChanged(); });
}

void SuperimpositionState::setFit(std::optional<comparison::SuperimpositionFit> value)
{
    assign(m_fit, value, [&] { emit fitChanged(); });
}

void SuperimpositionState::setSolveFailure(std::optional<std::string> value)
{
    assign(m_solveFailure, std::move(value), [&] { emit solveFailureChanged(); });
}

void SuperimpositionState::setDisplay(Display value)
{
    assign(m_display, value, [&] { emit displayChanged(); });
}

void SuperimpositionState::setShows3D(bool value)
{
    assign(m_shows3D, value, [&] { emit shows3DChanged(value); });
}

void SuperimpositionState::setAutoRegionSizeMM(double value)
{
    assign(m_autoRegionSizeMM, value, [&] { emit autoRegionSizeMMChanged(value); });
}

void SuperimpositionState::setAutoRegistering(bool value)
{
    assign(m_isAutoRegistering, value, [&] { emit isAutoRegisteringChanged(value); });
}

void SuperimpositionState::setAutoScore(std::optional<double> value)
{
    assign(m_autoScore, value, [&] { emit autoScoreChanged(); });
}

void SuperimpositionState::setAutoInitialScore(std::optional<double> value)
{
    assign(m_autoInitialScore, value, [&] { emit autoInitialScoreChanged(); });
}

void SuperimpositionState::setAutoFailure(std::optional<std::string> value)
{
    assign(m_autoFailure, std::move(value), [&] { emit autoFailureChanged(); });
}

SuperimpositionState::Display SuperimpositionState::effectiveDisplay() const
{
    // While points are being placed the chosen display is overridden: the base alone for the first
    // click, then the overlay alone for its partner. m_display is left untouched, so the user's
    // choice returns when placing ends.
    if (m_isPlacingPoints)
        return m_pendingBaseMM ? Display::overlayOnly : Display::baseOnly;
    return m_display;
}

core::Float4x4 SuperimpositionState::overlayTextureTransform(const volume::Volume& base,
                                                             const volume::Volume& overlay) const
{
    return comparison::overlayTextureTransform(m_transform, base, overlay);
}

std::optional<render::MprOverlayParams> SuperimpositionState::mprOverlay(const volume::Volume& base,
                                                                         const volume::Volume& overlay,
                                                                         double windowCenter,
                                                                         double windowWidth) const
{
    const Display shown = effectiveDisplay();
    // No parameters means no overlay is drawn, either because superimposition is off or because
    // only the base is shown.
    if (!m_isEnabled || shown == Display::baseOnly)
        return std::nullopt;
    render::MprOverlayParams params;
    const core::Float4x4 m = overlayTextureTransform(base, overlay);
    // Flattens column by column: column c fills elements 4c to 4c + 3, so the fourth column ends
    // up in 12 to 15.
    for (std::size_t c = 0; c < 4; ++c) {
        params.matrix[c * 4 + 0] = m.columns[c].x;
        params.matrix[c * 4 + 1] = m.columns[c].y;
        params.matrix[c * 4 + 2] = m.columns[c].z;
        params.matrix[c * 4 + 3] = m.columns[c].w;
    }
    params.tint = kOverlayTint;
    // With the overlay shown alone the opacity slider is ignored; otherwise a low setting would
    // leave the pane nearly empty.
    params.opacity = shown == Display::overlayOnly ? 1.0f : static_cast<float>(m_opacity);
    params.windowCenter = windowCenter;
    params.windowWidth = windowWidth;
    // The rescale values come from the overlay, because its stored values may use another scale
    // than the base.
    params.rescaleSlope = static_cast<float>(overlay.rescaleSlope);
    params.rescaleIntercept = static_cast<float>(overlay.rescaleIntercept);
    params.isMonochrome1 = overlay.isMonochrome1;
    params.solo = shown == Display::overlayOnly;
    params.densityMap = render::kIdentityDensityMap;
    return params;
}

std::optional<render::Volume3DOverlayParams> SuperimpositionState::volumeOverlay(const volume::Volume& base,
                                                                                 const volume::Volume& overlay) const
{
    const Display shown = effectiveDisplay();
    // The same condition as in mprOverlay, so slices and the 3D view show or hide the overlay
    // together.
    if (!m_isEnabled || shown == Display::baseOnly)
        return std::nullopt;
    render::Volume3DOverlayParams params;
    params.matrix = overlayTextureTransform(base, overlay);
    params.tint = {kOverlayTint[0], kOverlayTint[1], kOverlayTint[2]};
    params.mix = shown == Display::overlayOnly ? 1.0f : static_cast<float>(m_opacity);
    params.rescaleSlope = static_cast<float>(overlay.rescaleSlope);
    params.rescaleIntercept = static_cast<float>(overlay.rescaleIntercept);
    params.densityMap = render::kIdentityDensityMap;
    return params;
}

void SuperimpositionState::setRotationAboutPivot(const core::Vec3& rotationDeg, const core::Vec3& pivot)
{
    if (rotationDeg == m_transform.rotationDeg)
        return;
    // The overlay point now shown at the pivot stays there under the new angles.
    const volume::Mat3 oldRotation = comparison::rotationMatrixFromDegrees(m_transform.rotationDeg);
    // Inverts p = R * x + t; for a rotation the transpose is the inverse. Example: with no
    // rotation, t = (10, 0, 0) and pivot (30, 0, 0), the point is (20, 0, 0). A half turn about z
    // takes it to (-20, 0, 0), so the new translation is (50, 0, 0) and the point is again shown
    // at 30.
    const core::Vec3 shown = oldRotation.transposed() * (pivot - m_transform.translationMM);
    const volume::Mat3 newRotation = comparison::rotationMatrixFromDegrees(rotationDeg);
    // Angles and translation are set in one call, so listeners never see the new rotation with the
    // old translation.
    setTransform({pivot - newRotation * shown, rotationDeg});
}

void SuperimpositionState::reset()
{
    setTranslationMM({});
    setRotationDeg({});
    // Needed even after the two calls above: if the transform was already zero, nothing changed
    // and the confirmation would survive. The point pairs are kept.
    setConfirmed(false);
    setFit(std::nullopt);
    setAutoScore(std::nullopt);
    setAutoInitialScore(std::nullopt);
}

bool SuperimpositionState::isEmpty() const
{
    // Lengths are compared with a small tolerance, so rounding left over from rotating about a
    // pivot does not count as an alignment. Fit, scores and a pending point are not considered.
    return m_transform.translationMM.length() <= 1e-6 && m_transform.rotationDeg.length() <= 1e-6 &&
           m_pairs.empty() && !m_isConfirmed;
}

SuperimpositionState::Snapshot SuperimpositionState::makeSnapshot() const
{
    // Display, opacity and the pending point are left out, so undo does not bring them back.
    return {m_transform, m_isConfirmed, m_pairs, m_fit, m_autoScore, m_autoInitialScore};
}

void SuperimpositionState::applySnapshot(const Snapshot& snapshot)
{
    setTransform(snapshot.transform);
    // Must follow setTransform, which clears the confirmation whenever the transform changes; the
    // other way round, undoing to a confirmed alignment would lose it.
    setConfirmed(snapshot.isConfirmed);
    setPairs(snapshot.pairs);
    setFit(snapshot.fit);
    setAutoScore(snapshot.autoScore);
    setAutoInitialScore(snapshot.autoInitialScore);
    // The pending point and the failure messages are not part of a snapshot and belong to the
    // situation being left, so they are dropped.
    setPendingBaseMM(std::nullopt);
    setSolveFailure(std::nullopt);
    setAutoFailure(std::nullopt);
}

// The caller takes `before`, makes its edits and then calls this, which reads the result from the
// live fields. An edit that ends where it began adds no step.
void SuperimpositionState::registerSnapshotUndo(const Snapshot& before, const QString& name)
{
    Snapshot after = makeSnapshot();
    if (after == before)
        return;
    QPointer<SuperimpositionState> self(this);
    pushComparisonUndo(
        m_undoStack, this, name, [self, before] { self->applySnapshot(before); },
        [self, after = std::move(after)] { self->applySnapshot(after); });
}

void SuperimpositionState::completePair(const volume::Volume& base, const volume::Volume& overlay,
                                        const core::Vec3& clickedMM)
{
    const auto toOverlay = m_transform.matrix(base, overlay);
    // Without a first point, or with a transform that yields no matrix, the click is ignored and a
    // pending point keeps waiting.
    if (!m_pendingBaseMM || !toOverlay)
        return;
    // The click arrives in base millimetres, but the partner is stored in the overlay's own
    // millimetres. It thus stays on the same spot of the overlay when the alignment changes later.
    const core::Vec3 overlayPoint = toOverlay->transformPoint(clickedMM);
    std::vector<comparison::SuperimpositionPointPair> pairs = m_pairs;
    pairs.push_back({core::Uuid::random(), *m_pendingBaseMM, overlayPoint});
    setPairs(std::move(pairs));
    setPendingBaseMM(std::nullopt);
}

void SuperimpositionState::removePair(const core::Uuid& id)
{
    std::vector<comparison::SuperimpositionPointPair> pairs = m_pairs;
    std::erase_if(pairs, [&](const comparison::SuperimpositionPointPair& p) { return p.id == id; });
    setPairs(std::move(pairs));
    // The fit figures were computed with the removed pair included, so they no longer apply. The
    // transform itself stays.
    setFit(std::nullopt);
}

void SuperimpositionState::clearPairs()
{
    setPairs({});
    setPendingBaseMM(std::nullopt);
    setFit(std::nullopt);
    setSolveFailure(std::nullopt);
}

bool SuperimpositionState::solveFromPairs(const volume::Volume& base, const volume::Volume& overlay)
{
    const auto solution = comparison::solvePointPairs(base, overlay, m_pairs);
    // On failure nothing is touched, not even m_solveFailure; the caller learns of it only from
    // the return value.
    if (!solution)
        return false;
    setRotationDeg(solution->transform.rotationDeg);
    setTranslationMM(solution->transform.translationMM);
    setFit(solution->fit);
    return true;
}

std::vector<double> SuperimpositionState::pairResiduals(const volume::Volume& base,
                                                        const volume::Volume& overlay) const
{
    // Measured under the current transform, not the solved one, so the residuals change as soon as
    // the alignment is moved by hand.
    return comparison::pairResiduals(m_transform, base, overlay, m_pairs);
}

void SuperimpositionState::startAutoRegistration(VolumePtr base, VolumePtr overlay, const core::Vec3& centreMM,
                                                 std::optional<PairKey> saveKey)
{
    if (!base || !overlay)
        return;
    // Stops an earlier search first, so at most one run is able to deliver a result.
    cancelAutoRegistration();
    setAutoFailure(std::nullopt);
    setAutoRegistering(true);
    // Each run gets its own flag, so cancelling an old run cannot stop a new one. Shared ownership
    // keeps the flag valid for the worker after m_autoToken is reset.
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_autoToken = token;
    // Copied here so that the worker reads no members while the user goes on editing. The task
    // also captures the volume pointers and the centre by value.
    const Transform start = m_transform;
    const double size = m_autoRegionSizeMM;
    using Outcome = std::expected<autoreg::Result, autoreg::Failure>;
    desktop::runInBackground(
        "automatic alignment", this,
        [=] { return autoreg::run(*base, *overlay, start, centreMM, size, *token); },
        [this, token, saveKey](desktop::BackgroundResult<Outcome> outcome) {
            // A cancelled run changes nothing.
            if (token->load())
                return;
            // There are two levels of failure: here the task itself failed and brings a message,
            // whereas a search that ran but found no alignment is reported inside the outcome.
            if (!outcome) {
                setAutoRegistering(false);
                setAutoFailure(outcome.error().message());
                return;
            }
            finishAutoRegistration(*outcome, saveKey);
        });
}

void SuperimpositionState::cancelAutoRegistration()
{
    // Only raises the flag and does not wait for the worker, so the state is free for a new run at
    // once.
    if (m_autoToken)
        m_autoToken->store(true);
    m_autoToken.reset();
    setAutoRegistering(false);
}

void SuperimpositionState::finishAutoRegistration(const std::expected<autoreg::Result, autoreg::Failure>& outcome,
                                                  const std::optional<PairKey>& saveKey)
{
    setAutoRegistering(false);
    if (!outcome) {
        // The transform, the scores and the confirmation stay as they were before the search.
        setAutoFailure(outcome.error() == autoreg::Failure::notEnoughOverlap ? kAutoNotEnoughOverlap : kAutoFailed);
        return;
    }
    const Snapshot before = makeSnapshot();
    setTransform(outcome->transform);
    setAutoScore(outcome->score);
    setAutoInitialScore(outcome->initialScore);
    // A search may return the transform it started from, in which case setTransform does nothing;
    // a new result still has to be confirmed anew.
    setConfirmed(false);
    // Comes after all the fields above, so that one step covers them together. The display change
    // below stays outside and is not undone.
    registerSnapshotUndo(before, kAutoUndoName);
    setDisplay(Display::both);
    // The key was fixed when the search started. The result is written at once, without the delay
    // of scheduleSave.
    if (saveKey)
        saveNow(saveKey->first, saveKey->second);
}

comparison::StoredSuperimposition SuperimpositionState::storedRecord(const std::string& base,
                                                                     const std::string& overlay) const
{
    return comparison::superimpositionRecord(base, overlay, now2001(), makeSnapshot());
}

comparison::StoredSuperimposition SuperimpositionState::swappedRecord(const std::string& base,
                                                                      const std::string& overlay) const
{
    return comparison::swappedSuperimpositionRecord(base, overlay, now2001(), makeSnapshot());
}

void SuperimpositionState::restore(const comparison::StoredSuperimposition& record)
{
    setTransform({vec(record.translationMM), vec(record.rotationDeg)});
    // Set after the transform, which would otherwise clear the stored confirmation.
    setConfirmed(record.isConfirmed);
    std::vector<comparison::SuperimpositionPointPair> pairs;
    for (const auto& stored : record.pairs)
        if (stored.base.size() == 3 && stored.overlay.size() == 3)
            pairs.push_back({core::Uuid::random(), vec(stored.base), vec(stored.overlay)});
    setPairs(std::move(pairs));
    // The fit is restored only when all three figures are present; a partial one counts as none.
    if (record.fitRMSMM && record.fitMaxErrorMM && record.fitPairCount)
        setFit(comparison::SuperimpositionFit{*record.fitRMSMM, *record.fitMaxErrorMM,
                                              static_cast<int>(*record.fitPairCount)});
    else
        setFit(std::nullopt);
    setAutoScore(record.autoScore);
    setAutoInitialScore(record.autoInitialScore);
    setPendingBaseMM(std::nullopt);
    setSolveFailure(std::nullopt);
    setAutoFailure(std::nullopt);
}

void SuperimpositionState::scheduleSave(const std::string& base, const std::string& overlay)
{
    m_pendingSaveKey = PairKey{base, overlay};
    // Starting a running timer begins the wait again, so a burst of edits leads to one write:
    // edits at 0 and 400 ms are saved at about 1000 ms. Only the latest key is kept, and the
    // record is built when the timer fires.
    m_saveTimer.start();
}

void SuperimpositionState::saveNow(const std::string& base, const std::string& overlay)
{
    // Timer and key are cleared before writing, so a waiting save does not write a second time.
    m_saveTimer.stop();
    m_pendingSaveKey.reset();
    writeRecord(storedRecord(base, overlay));
}

void SuperimpositionState::flushPendingSave()
{
    // The key has to be a copy. saveNow resets m_pendingSaveKey before it uses its string
    // references, which would dangle if they pointed into that member.
    if (const auto key = m_pendingSaveKey)
        saveNow(key->first, key->second);
}

void SuperimpositionState::writeRecord(const comparison::StoredSuperimposition& record)
{
    // Without a store the state works normally and nothing is saved.
    if (m_store)
        m_store->save(record);
}

void SuperimpositionState::clearForNewPair()
{
    setTransform({});
    setPairs({});
    setPendingBaseMM(std::nullopt);
    setFit(std::nullopt);
    setAutoScore(std::nullopt);
    setAutoInitialScore(std::nullopt);
    // Needed when the transform was already the default, since setTransform then leaves the
    // confirmation standing. Opacity, display and region size carry over to the next pair.
    setConfirmed(false);
    setSolveFailure(std::nullopt);
    setAutoFailure(std::nullopt);
}

void SuperimpositionState::showPair(const std::optional<std::string>& base, const std::optional<std::string>& overlay)
{
    // A late result would otherwise be applied to the pair shown next.
    cancelAutoRegistration();
    // Must come before restore or clearForNewPair: the record is built from the live fields, so a
    // later flush would store the new pair's alignment under the old key.
    flushPendingSave();
    // The steps hold snapshots of the previous pair; undoing one now would put its alignment on
    // the new studies.
    removeComparisonUndoSteps(m_undoStack, this);
    setPlacingPoints(false);
    if (base && overlay && m_store) {
        if (const auto record = m_store->load(*base, *overlay)) {
            restore(*record);
            return;
        }
    }
    // Reached when an id is missing, there is no store or no record exists for the pair.
    clearForNewPair();
}

} // namespace quor::comparisonview
