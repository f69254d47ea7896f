// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonMPRState.h"

#include "comparison/SuperimpositionTransform.h"
#include "comparisonview/ComparisonUndo.h"

#include <QCoreApplication>

#include <cmath>

namespace quor::comparisonview {

namespace {

// Holds one comparison side's observed state, loads its series and moves its crosshair. A load
// asks for the volume first and the texture second; each callback checks the generation, and
// applyLoadedStudy publishes the pair together. A different series also resets navigation and
// restores stored rulers, while a reload of the shown one keeps both. Setters store a value and
// then emit its signal, so listeners read the new state. Crosshair steps, animated or direct, all
// go through setCrosshair, which ends in onViewChanged.
constexpr double kAnimationSeconds = 0.18;
constexpr int kAnimationFrameMS = 16;
constexpr int kMeasurementSaveDelayMS = 600;

} // namespace

ComparisonMPRState::ComparisonMPRState(QObject* parent)
    : QObject(parent), m_store(&comparison::ComparisonMeasurementsStore::shared())
{
    m_animation.setInterval(kAnimationFrameMS);
    connect(&m_animation, &QTimer::timeout, this, &ComparisonMPRState::animationStep);
    // Single shot, so one start gives at most one delayed write instead of a flush every 600 ms.
    m_measurementSaveTimer.setSingleShot(true);
    m_measurementSaveTimer.setInterval(kMeasurementSaveDelayMS);
    connect(&m_measurementSaveTimer, &QTimer::timeout, this, &ComparisonMPRState::flushMeasurementSave);
    // A program can quit while this object is still alive, so the destructor's flush alone would
    // not cover a pending write. The check allows construction without an application object.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ComparisonMPRState::flushMeasurementSave);
}

ComparisonMPRState::~ComparisonMPRState()
{
    // Rulers changed in the last 0.6 s are not lost with the screen.
    flushMeasurementSave();
}

// ---- observed setters ------------------------------------------------------------------

void ComparisonMPRState::setSeriesID(std::optional<std::string> value)
{
    if (value == m_seriesID)
        return;
    m_seriesID = std::move(value);
    emit seriesIDChanged();
}

void ComparisonMPRState::setVolume(VolumePtr value)
{
    // There is no equality check here, so a forced reload notifies listeners even when the same
    // pointer comes back.
    m_volume = std::move(value);
    emit volumeChanged();
}

void ComparisonMPRState::setTexture(TexturePtr value)
{
    m_texture = std::move(value);
    emit textureChanged();
}

void ComparisonMPRState::setSuggestedWindow(std::optional<volume::SliceRenderer::Window> value)
{
    // Presence is compared first. Once both sides agree on it, a present value guarantees that
    // m_suggestedWindow can be dereferenced, and two empty ones count as equal.
    const bool same = value.has_value() == m_suggestedWindow.has_value() &&
                      (!value || (value->center == m_suggestedWindow->center && value->width == m_suggestedWindow->width));
    if (same)
        return;
    m_suggestedWindow = value;
    emit suggestedWindowChanged();
}

void ComparisonMPRState::setError(std::optional<std::string> value)
{
    if (value == m_error)
        return;
    m_error = std::move(value);
    emit errorChanged();
}

void ComparisonMPRState::setLoading(bool value)
{
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    emit isLoadingChanged(value);
}

void ComparisonMPRState::setLargePlaneValue(DentalPlane value)
{
    if (value == m_largePlane)
        return;
    m_largePlane = value;
    emit largePlaneChanged();
}

void ComparisonMPRState::setCrosshairMM(const core::Vec3& value)
{
    if (value == m_crosshairMM)
        return;
    m_crosshairMM = value;
    emit crosshairMMChanged();
}

void ComparisonMPRState::setMeasurements(std::vector<ComparisonMeasurement> value)
{
    // The comparison must come before the move, which replaces the old rulers. The signal depends
    // on it, but the bookkeeping below runs even for an equal list.
    const bool changed = value != m_measurements;
    m_measurements = std::move(value);
    if (changed)
        emit measurementsChanged();
    measurementsDidChange();
}

void ComparisonMPRState::setDraftPoint(std::optional<ComparisonDraftPoint> value)
{
    m_draftPoint = value;
    emit draftPointChanged();
}

void ComparisonMPRState::setPaneCenters(PlaneMap value)
{
    if (value == m_paneCenters)
        return;
    m_paneCenters = std::move(value);
    emit paneCentersChanged();
}

void ComparisonMPRState::setPaneSizes(std::map<DentalPlane, PaneSize> value)
{
    if (value == m_paneSizes)
        return;
    m_paneSizes = std::move(value);
    emit paneSizesChanged();
}

void ComparisonMPRState::setPaneZooms(std::map<DentalPlane, double> value)
{
    if (value == m_paneZooms)
        return;
    m_paneZooms = std::move(value);
    emit paneZoomsChanged();
}

void ComparisonMPRState::setRotationMatrix(const volume::Mat3& value)
{
    if (value == m_rotationMatrix)
        return;
    m_rotationMatrix = value;
    emit rotationMatrixChanged();
}

void ComparisonMPRState::setLinkedBaseRotation(std::optional<volume::Mat3> value)
{
    if (value == m_linkedBaseRotation)
        return;
    m_linkedBaseRotation = value;
    emit linkedBaseRotationChanged();
}

void ComparisonMPRState::setNextMeasurementNumber(int value)
{
    if (value == m_nextMeasurementNumber)
        return;
    m_nextMeasurementNumber = value;
    emit nextMeasurementNumberChanged(value);
}

void ComparisonMPRState::viewChanged()
{
    if (onViewChanged)
        onViewChanged();
}

// ---- loading ---------------------------------------------------------------------------

void ComparisonMPRState::loadSeries(const std::optional<std::string>& seriesID, const ComparisonVolumeSource& source,
                                    bool force)
{
    // The test uses the requested series, not the shown one. With A shown and B still loading,
    // asking for A again passes and supersedes B. After a failure on a side without a volume, the
    // same request also runs again.
    if (!force && m_requestedSeriesID == seriesID && (m_volume || m_isLoading))
        return;
    // Renewed before the branch below, so emptying the side also invalidates callbacks still on
    // their way.
    m_generation = core::Uuid::random();
    m_requestedSeriesID = seriesID;
    setError(std::nullopt);
    if (!seriesID) {
        // The pending ruler record is written while the side still has its series and rulers; the
        // steps below clear both.
        flushMeasurementSave();
        cancelCrosshairAnimation();
        setSeriesID(std::nullopt);
        setVolume(nullptr);
        setTexture(nullptr);
        setSuggestedWindow(std::nullopt);
        setLoading(false);
        resetForNewStudy(volume::Mat3::identity(), {});
        return;
    }
    setLoading(true);
    const core::Uuid generation = m_generation;
    const std::string id = *seriesID;
    // The callbacks may outlive this call and even this object. QPointer turns null on
    // destruction, and id, generation and source are captured by value so that no reference to the
    // arguments is left behind.
    QPointer<ComparisonMPRState> self(this);
    source.volume(id, [self, generation, id, source](std::expected<VolumePtr, std::string> built) {
        // A superseded request changes nothing, not even the loading flag of the newer one.
        if (!self || self->m_generation != generation)
            return;
        // Both an error and a null volume end the load; only the first brings its own text. The
        // previously shown series, volume and texture stay in place.
        if (!built || !*built) {
            self->setError(built ? std::string(kTextureFailed) : built.error());
            self->setLoading(false);
            return;
        }
        VolumePtr volume = *built;
        source.texture(id, [self, generation, id, volume](TexturePtr texture) {
            // Checked again because another request may have started between the volume's arrival
            // and the texture's.
            if (!self || self->m_generation != generation)
                return;
            if (!texture) {
                self->setError(std::string(kTextureFailed));
                self->setLoading(false);
                return;
            }
            self->applyLoadedStudy(id, volume, texture);
        });
    });
}

void ComparisonMPRState::applyLoadedStudy(const std::string& seriesID, VolumePtr loaded, TexturePtr texture)
{
    // Must be taken before setSeriesID, after which the two IDs would always match and no study
    // would count as new.
    const bool same = m_seriesID == seriesID;
    if (!same)
        flushMeasurementSave();
    setSeriesID(seriesID);
    setVolume(loaded);
    setTexture(std::move(texture));
    const volume::SliceRenderer::Window suggested = loaded->suggestedWindow;
    // A suggested width of zero or less cannot be used for display, so a fixed window takes its
    // place.
    setSuggestedWindow(suggested.width > 0.0 ? suggested : volume::SliceRenderer::Window{400.0, 1500.0});
    if (!same) {
        resetForNewStudy(planning::straightOrientation(loaded->voxelToLPS, loaded->hasOrientation),
                         comparison::halfExtent(*loaded));
        removeComparisonUndoSteps(m_undoStack, this);
        // Has to follow the reset, which empties the rulers and sets the next number back to 1.
        // The callback below therefore finds navigation and rulers ready, though isLoading() is
        // still true.
        loadStoredMeasurements(*loaded);
        if (onStudyLoaded)
            onStudyLoaded();
    }
    setLoading(false);
}

void ComparisonMPRState::resetForNewStudy(const volume::Mat3& rotation, const core::Vec3& crosshair)
{
    // Stopped first, or the next tick would move the new study's crosshair towards a target in the
    // old volume.
    cancelCrosshairAnimation();
    setLinkedBaseRotation(std::nullopt);
    setLargePlaneValue(DentalPlane::sagittal);
    setCrosshairMM(crosshair);
    // Raised only around this assignment, so the bookkeeping that setMeasurements runs can tell a
    // reset from an edit of the rulers.
    m_isRestoringMeasurements = true;
    setMeasurements({});
    m_isRestoringMeasurements = false;
    setDraftPoint(std::nullopt);
    setPaneCenters({});
    setPaneSizes({});
    setPaneZooms({});
    setRotationMatrix(rotation);
    setNextMeasurementNumber(1);
}

bool ComparisonMPRState::hasLoaded(const std::optional<std::string>& seriesID) const
{
    // The leading check makes an empty request false; without it, an empty ID would equal the
    // empty ID of a side that shows nothing.
    return seriesID && seriesID == m_seriesID && m_volume && m_texture && !m_isLoading;
}

// ---- crosshair -------------------------------------------------------------------------

void ComparisonMPRState::setCrosshair(const volume::Volume& v, const core::Vec3& point)
{
    const core::Vec3 e = comparison::extent(v);
    const core::Vec3 clamped = planning::clampToExtent(point, e);
    // Measured from the clamped point, so a target outside the volume shifts the panes no further
    // than the crosshair itself moves.
    const core::Vec3 delta = clamped - m_crosshairMM;
    PlaneMap centres = m_paneCenters;
    for (const DentalPlane plane : planning::kDentalPlanes) {
        const core::Vec3 n = paneBasis(plane).n;
        // Only the part of the move along the pane's normal shifts its centre, which keeps the
        // user's pan within the plane. With normal (0,0,1) and delta (2,0,5), k is 5 and a centre
        // (20,30,10) becomes (20,30,15) before clamping.
        const double k = n.dot(delta);
        if (std::abs(k) <= 1e-12)
            continue;
        const auto found = centres.find(plane);
        // A pane without an entry is centred on the middle of the volume. One that is not shifted
        // stays without an entry.
        const core::Vec3 centre = found == centres.end() ? e / 2.0 : found->second;
        centres[plane] = planning::clampToExtentInPlane(centre + n * k, n, e);
    }
    setCrosshairMM(clamped);
    setPaneCenters(std::move(centres));
    viewChanged();
}

void ComparisonMPRState::animateCrosshair(VolumePtr v, const core::Vec3& target)
{
    cancelCrosshairAnimation();
    if (!v)
        return;
    m_animationVolume = std::move(v);
    // Starts from the current position, so a new target given in mid-flight continues from the
    // point reached, without a jump.
    m_animationFrom = m_crosshairMM;
    m_animationTarget = target;
    m_animationClock.start();
    m_animation.start();
    animationStep();
}

void ComparisonMPRState::cancelCrosshairAnimation()
{
    m_animation.stop();
    m_animationVolume.reset();
}

void ComparisonMPRState::animationStep()
{
    if (!m_animationVolume)
        return;
    // The local copy keeps the volume alive: cancelling resets the member before setCrosshair uses
    // the volume, and a callback may cancel too.
    const VolumePtr v = m_animationVolume;
    // Progress follows elapsed time, not the number of ticks, so late ticks make larger steps and
    // the duration holds.
    const double s = static_cast<double>(m_animationClock.nsecsElapsed()) / 1e9 / kAnimationSeconds;
    if (s >= 1.0) {
        // Cancelled before the final move, so onViewChanged sees no running animation and may
        // start a new one that is not stopped here.
        cancelCrosshairAnimation();
        setCrosshair(*v, m_animationTarget); // always ends exactly on the target
        return;
    }
    // At 90 ms, s is 0.5 and eased is 1 - 0.125 = 0.875, so most of the way is covered in the
    // first half.
    const double eased = 1.0 - std::pow(1.0 - s, 3.0);
    setCrosshair(*v, m_animationFrom + (m_animationTarget - m_animationFrom) * eased);
}

} // namespace quor::comparisonview
