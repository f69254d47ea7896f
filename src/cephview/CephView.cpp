// SPDX-License-Identifier: LicenseRef-Quor
#include "cephview/CephView.h"

#include "ceph/CephLengthSegments.h"
#include "cephview/CephViewLibrary.h"
#include "cephview/OrtoCephUndoHistory.h"
#include "core/Uuid.h"
#include "desktop/QtText.h"

#include <QtGui/QUndoStack>

#include <algorithm>
#include <cmath>

namespace quor::cephview {

namespace {

using volume::Volume;
using desktop::qText;

/// Every live screen, so a change of the placement mode reaches the others.
std::vector<QPointer<CephView>>& liveViews()
{
    // Built at first use. A QPointer turns null when its screen is destroyed, so readers must test
    // each entry.
    static std::vector<QPointer<CephView>> views;
    return views;
}

// `sameContext` compares these words exactly: a context holding another spelling would no longer
// match its projection.
std::string axisText(Volume::CephAxis axis)
{
    return axis == Volume::CephAxis::frontal ? "frontal" : "lateral";
}

// The limit is strict: 12.0 and 12.004 count as equal, 12.0 and 12.02 do not. NaN is near nothing.
bool near(double a, double b)
{
    return std::abs(a - b) < 0.01;
}

bool sameContext(const ceph::CephProjectionContext& a, const ceph::CephProjectionContext& b)
{
    return a.axis == b.axis && near(a.yawDeg, b.yawDeg) && near(a.rollDeg, b.rollDeg) && near(a.slabMM, b.slabMM);
}

} // namespace

// Reads the stored settings, follows the library and joins the list of live screens. The random
// owner string tells this screen's library claims from those of other screens. The live token
// starts at 0, as `genToken` does.
CephView::CephView(dicom::DicomSeriesPtr series, CephViewServices services, QUndoStack* undoStack,
                   std::function<void()> onClose, QObject* parent)
    : QObject(parent), m_series(std::move(series)), m_services(std::move(services)), m_undoStack(undoStack),
      m_onClose(std::move(onClose)), m_owner(core::Uuid::random().toString()),
      m_liveToken(std::make_shared<std::atomic<std::int64_t>>(0))
{
    if (m_services.readSetting) {
        const QString mode = m_services.readSetting(QString::fromLatin1(kPlacementModeKey));
        const std::string raw = mode.toStdString();
        // A null string means no stored value and becomes nullopt, while an empty one is passed on
        // as a value. `raw` is a named variable because the string_view points into it.
        m_state.placementMode = ceph::placementModeFromSetting(mode.isNull() ? std::nullopt
                                                                              : std::optional<std::string_view>(raw));
        const QString method = m_services.readSetting(QString::fromLatin1(kMethodKey));
        // An empty setting leaves the default method in place.
        if (!method.isEmpty())
            m_state.lastMethod = method.toStdString();
    }
    if (m_services.library)
        connect(m_services.library, &CephViewLibrary::entriesChanged, this, &CephView::onLibraryEntriesChanged);
    m_history = new OrtoCephUndoHistory(this);
    m_history->setUndoStack(undoStack);
    // The key is worked out at each call, since it changes with the picture on show.
    m_history->setApply([this] { return markupKey(); },
                        [this](const CephViewSnapshot& snapshot) { restoreSnapshot(snapshot, markupKey()); });
    liveViews().emplace_back(this);
}

CephView::~CephView()
{
    // A write the disk refused left the points, lengths or teeth only here: closing the
    // screen writes them once more rather than let them go with it.
    m_refusedSave.close();
    // The QPointer to this screen is cleared only later, in the QObject destructor, so it has to
    // be found by comparison. Dead entries go at the same time.
    std::erase_if(liveViews(), [this](const QPointer<CephView>& view) { return !view || view == this; });
    // `disappear()` releases the claims too; this covers a screen destroyed without it.
    if (m_services.library)
        m_services.library->releaseClaims(m_owner);
}

void CephView::markChanged()
{
    emit changed();
}

// ---------------------------------------------------------------- derived values

std::string CephView::studyKey() const
{
    // An open library entry wins over the series, and the fixed standalone key serves a screen
    // with neither.
    if (m_state.libraryID)
        return *m_state.libraryID;
    if (m_series)
        return m_series->id();
    return kStandaloneKey;
}

std::string CephView::markupKey() const
{
    // The source record derives its own key from the study's, so the markup key can change while
    // the study key stays. Undo and refused writes go by this key.
    const std::string key = studyKey();
    return m_state.sourceRecord ? m_state.sourceRecord->markupKey(key) : key;
}

bool CephView::imageStillListed() const
{
    // A picture that is not from the library cannot be removed from it, so it counts as listed. A
    // library ID without a library does not.
    if (!m_state.libraryID)
        return true;
    if (!m_services.library)
        return false;
    const auto ids = m_services.library->entryIDs();
    return std::find(ids.begin(), ids.end(), *m_state.libraryID) != ids.end();
}

bool CephView::isImportedImage() const
{
    return m_state.sourceRecord && m_state.sourceRecord->kind == ceph::CephSourceKind::imported;
}

bool CephView::finalImageReady() const
{
    // Rendering follows the slice, so the image can still belong to an earlier one: an image of
    // 400 × 300 beside a slice of 800 × 600 is not final. Drafts and running builds are excluded
    // as well.
    return !m_state.sliceIsDraft && !m_state.building && !m_state.image.isNull() && m_state.slice &&
           m_state.image.width() == m_state.slice->width && m_state.image.height() == m_state.slice->height;
}

bool CephView::hasMillimetreScale() const
{
    return ceph::cephHasMillimetreScale(m_state.sourceRecord, m_state.volume.get());
}

ceph::CephProjectionContext CephView::currentProjectionContext() const
{
    // An imported picture has one fixed context, so yaw, roll and slab left over from a projection
    // cannot make its markup stop fitting.
    if (isImportedImage())
        return {"imported-lateral", 0.0, 0.0, 0.0};
    return {axisText(m_state.axis), m_state.yaw, m_state.roll, m_state.slabMM};
}

bool CephView::markupFitsImage() const
{
    // Markup belongs to the lateral view with a millimetre scale. Empty markup fits any such
    // picture; otherwise it needs a recorded context equal to the current one. Points placed at
    // yaw 0 therefore vanish at yaw 3 and return at yaw 0, without being deleted.
    if (m_state.axis != Volume::CephAxis::lateral || !hasMillimetreScale())
        return false;
    if (m_state.landmarks.empty() && m_state.lengths.empty())
        return true;
    return m_state.landmarkContext && isCurrentContext(*m_state.landmarkContext);
}

bool CephView::isCurrentContext(const ceph::CephProjectionContext& context) const
{
    return sameContext(context, currentProjectionContext());
}

ceph::CephNotes CephView::unavailableNotes() const
{
    return unavailableNotes(m_state.slabMM);
}

ceph::CephNotes CephView::unavailableNotes(double slabMM) const
{
    // Availability depends on the volume's extents, so it has no meaning for an imported picture
    // or before the volume is loaded.
    if (isImportedImage() || !m_state.volume)
        return {};
    const core::Vec3 extents = m_state.volume->patientExtentsMM();
    return ceph::cephLandmarkAvailabilityNotes(extents.x, extents.y, extents.z, slabMM);
}

ceph::CephNotes CephView::projectionNotes() const
{
    ceph::CephNotes notes = unavailableNotes();
    std::erase_if(notes, [this](const auto& entry) { return !analysisIncludes(entry.first); });
    return notes;
}

bool CephView::analysisIncludes(CephLandmark landmark) const
{
    return analysis().includes(landmark);
}

std::optional<CephLandmark> CephView::nextLandmark() const
{
    // Landmarks the projection cannot show are passed as a set to skip, so the user is not sent to
    // a point that cannot be placed.
    ceph::CephLandmarkSet unavailable;
    for (const auto& [landmark, note] : unavailableNotes())
        unavailable.insert(landmark);
    return analysis().nextLandmark(m_state.landmarks, unavailable, m_state.placementMode);
}

CephPoints CephView::displayLandmarks() const
{
    CephPoints shown;
    for (const auto& [landmark, point] : m_state.landmarks) {
        if (!analysisIncludes(landmark))
            continue;
        // Points are stored in fractions of the unflipped image. The mirror is applied to this
        // copy alone: x = 0.2 is shown at 0.8, y stays.
        shown[landmark] = m_state.flip ? core::Vec2{1.0 - point.x, point.y} : point;
    }
    return shown;
}

CephPoints CephView::visibleLandmarks() const
{
    if (!m_state.pointsVisible || !markupFitsImage())
        return {};
    CephPoints shown = displayLandmarks();
    for (const CephLandmark landmark : m_state.hidden)
        shown.erase(landmark);
    return shown;
}

std::vector<ceph::CephLengthSegment> CephView::displaySegments() const
{
    if (!markupFitsImage())
        return {};
    // Works on a copy, so the stored segments keep their image fractions whatever the flip.
    std::vector<ceph::CephLengthSegment> segments = m_state.lengths;
    if (m_state.flip)
        for (ceph::CephLengthSegment& segment : segments) {
            // Both ends are mirrored; moving only one would change the segment's length and slope.
            segment.a.x = 1.0 - segment.a.x;
            segment.b.x = 1.0 - segment.b.x;
        }
    return segments;
}

QString CephView::imageCaption() const
{
    if (isImportedImage())
        return QStringLiteral("ТРГ");
    if (m_state.axis == Volume::CephAxis::frontal)
        return QStringLiteral("Прямая");
    // Without orientation data the patient's side is unknown, so the caption names neither left
    // nor right.
    if (!m_state.volume || !m_state.volume->hasOrientation)
        return QStringLiteral("Боковая");
    return m_state.flip ? QStringLiteral("Вид справа") : QStringLiteral("Вид слева");
}

std::vector<CephLandmark> CephView::untouchedAILandmarks() const
{
    std::vector<CephLandmark> untouched;
    for (const CephLandmark landmark : analysisLandmarks())
        if (ceph::cephPointUnchanged(landmark, m_state.landmarks, m_state.aiProposals))
            untouched.push_back(landmark);
    return untouched;
}

bool CephView::hasAnalysisPoint() const
{
    return std::any_of(m_state.landmarks.begin(), m_state.landmarks.end(),
                       [this](const auto& entry) { return analysisIncludes(entry.first); });
}

std::optional<std::string> CephView::aiUntouchedNote() const
{
    std::vector<std::string> labels;
    for (const CephLandmark landmark : untouchedAILandmarks())
        labels.emplace_back(ceph::cephDisplayCode(landmark));
    return ceph::cephAIUntouchedNote(labels);
}

ceph::CephImageScale CephView::imageScale() const
{
    // One pixel instead of zero keeps a division by width or height defined, while the zero pixel
    // size carries no millimetre scale.
    if (!m_state.slice)
        return {1.0, 1.0, 0.0, 0.0};
    return {static_cast<double>(m_state.slice->width), static_cast<double>(m_state.slice->height),
            m_state.slice->pixelSize[0], m_state.slice->pixelSize[1]};
}

// ---------------------------------------------------------------- lifecycle

void CephView::appear()
{
    // Claims come before the restore. `disappear()` gave them up, so a library picture must be
    // claimed again on each return.
    m_state.mounted = true;
    if (m_state.libraryID && m_services.library) {
        if (auto claimed = m_services.library->claimEntry(*m_state.libraryID, m_owner); !claimed) {
            // The picture is closed first and the error set afterwards, so nothing that closing
            // resets can wipe the message.
            closeImage();
            m_state.sourceError = qText(claimed.error());
        }
    }
    if (!m_restoreStarted) {
        // Set before the call, so the restore starts once per screen and a later return keeps the
        // current picture.
        m_restoreStarted = true;
        restoreSource();
    }
    markChanged();
}

// Leaving gives up the library claims and this screen's undo steps; the picture and markup stay in
// the state for the next `appear()`.
void CephView::disappear()
{
    m_state.mounted = false;
    m_state.aiBusy = false;
    releaseClaims();
    removeUndoSteps();
    markChanged();
}

void CephView::releaseClaims()
{
    if (m_services.library)
        m_services.library->releaseClaims(m_owner);
}

void CephView::removeUndoSteps()
{
    m_history->removeAllSteps();
}

void CephView::onLibraryEntriesChanged()
{
    // The signal also comes for changes to other entries; only the loss of the open one closes the
    // picture.
    if (m_state.libraryID && !imageStillListed()) {
        closeImage();
        markChanged();
    }
}

// ---------------------------------------------------------------- toolbar

void CephView::setAxis(Volume::CephAxis axis)
{
    // An imported picture has no other axis to project, and choosing the current axis again would
    // repeat the work for nothing.
    if (isImportedImage() || axis == m_state.axis)
        return;
    m_state.axis = axis;
    // Markup never fits a frontal picture (see `markupFitsImage`), so the points tool is switched
    // off.
    if (axis == Volume::CephAxis::frontal)
        m_state.pointsMode = false;
    startProjection();
    markChanged();
}

// The slice and the stored points stay as they are: the image is rendered again mirrored, and the
// display functions mirror the markup.
void CephView::toggleFlip()
{
    m_state.flip = !m_state.flip;
    renderImage();
    markChanged();
}

// Points, length and tooth tools exclude each other: switching one on switches the other two off,
// switching it off touches neither. A landmark already active is kept; otherwise the next one is
// picked.
void CephView::togglePointsMode()
{
    m_state.pointsMode = !m_state.pointsMode;
    if (m_state.pointsMode) {
        if (!m_state.activeLandmark)
            m_state.activeLandmark = nextLandmark();
        m_state.lengthMode = false;
        m_state.toothMode = false;
    }
    markChanged();
}

void CephView::toggleLengthMode()
{
    m_state.lengthMode = !m_state.lengthMode;
    if (m_state.lengthMode) {
        m_state.pointsMode = false;
        m_state.toothMode = false;
    }
    markChanged();
}

void CephView::toggleToothMode()
{
    m_state.toothMode = !m_state.toothMode;
    if (m_state.toothMode) {
        m_state.pointsMode = false;
        m_state.lengthMode = false;
    }
    markChanged();
}

void CephView::toggleMetrics()
{
    m_state.showMetrics = !m_state.showMetrics;
    markChanged();
}

void CephView::toggleConstructions()
{
    m_state.showConstructions = !m_state.showConstructions;
    markChanged();
}

void CephView::togglePointsVisible()
{
    m_state.pointsVisible = !m_state.pointsVisible;
    markChanged();
}

void CephView::adjustLoupe(double delta)
{
    // std::clamp would let NaN through, and the diameter could then never recover.
    if (!std::isfinite(delta))
        return;
    // From 160, a delta of 50 gives 160 + 0.8 × 50 = 200; a delta of 300 gives 400, held at 360.
    m_state.loupeDiameter = std::clamp(m_state.loupeDiameter + 0.8 * delta, 80.0, 360.0);
    markChanged();
}

// Drops earlier points, lengths and errors and switches every editing tool off, so a new
// calibration starts empty and clicks on the picture are not shared with a tool.
void CephView::beginRecalibration()
{
    m_state.calibrationPoints.clear();
    m_state.calibrationLengthText.clear();
    m_state.calibrationSecondLengthText.clear();
    m_state.calibrationError.reset();
    m_state.pointsMode = false;
    m_state.lengthMode = false;
    m_state.toothMode = false;
    m_state.activeLandmark.reset();
    m_state.recalibrating = true;
    markChanged();
}

void CephView::clearLengths()
{
    // The snapshot must be taken before the clear and the commit made after it: the pair is what
    // undo goes back and forth between.
    m_history->begin(currentSnapshot());
    m_state.lengths.clear();
    saveMarkup();
    commitEdit(QStringLiteral("Убрать все отрезки"));
    markChanged();
}

// ---------------------------------------------------------------- display settings

void CephView::selectStyle(int index)
{
    // Checked here because the index picks an entry from the fixed style array.
    if (index < 0 || index >= static_cast<int>(cephStyles().size()))
        return;
    m_state.styleIndex = index;
    startProjection();
    markChanged();
}

void CephView::selectSlab(double mm)
{
    // The slab is stored first because `nextLandmark()` reads it from the state. If the new slab
    // makes the active landmark unavailable, the next one takes its place.
    m_state.slabMM = mm;
    if (m_state.activeLandmark && !isImportedImage() && m_state.volume &&
        unavailableNotes(mm).contains(*m_state.activeLandmark))
        m_state.activeLandmark = nextLandmark();
    startProjection();
    markChanged();
}

// Brightness and contrast act only on the grey range of the render, so the existing slice is
// reused without a new projection.
void CephView::setBrightness(double value)
{
    m_state.brightness = value;
    renderImage();
    markChanged();
}

void CephView::setContrast(double value)
{
    m_state.contrast = value;
    renderImage();
    markChanged();
}

void CephView::setYaw(double degrees, bool ended)
{
    // The angle follows each step of the drag, but the costly projection waits for its end.
    // Meanwhile the current context already has the new angle, so placed markup stops fitting
    // during the drag.
    m_state.yaw = degrees;
    if (ended)
        startProjection();
    markChanged();
}

void CephView::setRoll(double degrees, bool ended)
{
    m_state.roll = degrees;
    if (ended)
        startProjection();
    markChanged();
}

void CephView::resetToneAndTilt()
{
    // 0 and 1 are the neutral tone: the window's centre is not moved and its width is divided by
    // 1.
    m_state.brightness = 0.0;
    m_state.contrast = 1.0;
    // An imported picture cannot be projected, so rendering it again is enough; a CBCT picture
    // also loses its turn and tilt.
    if (isImportedImage()) {
        renderImage();
    } else {
        m_state.yaw = 0.0;
        m_state.roll = 0.0;
        startProjection();
    }
    markChanged();
}

// Stores the mode, then updates each live screen that has another one, this screen included.
void CephView::setPlacementMode(ceph::OrtoCephPlacementMode mode)
{
    if (m_services.writeSetting)
        m_services.writeSetting(QString::fromLatin1(kPlacementModeKey),
                                qText(std::string(ceph::placementModeRawValue(mode))));
    // Every ceph screen follows the shared setting.
    for (const QPointer<CephView>& view : std::vector<QPointer<CephView>>(liveViews())) {
        if (!view || view->m_state.placementMode == mode)
            continue;
        view->m_state.placementMode = mode;
        // Set after the mode, because `nextLandmark()` depends on it. With the points tool off, no
        // landmark stays active.
        view->m_state.activeLandmark = view->m_state.pointsMode ? view->nextLandmark() : std::nullopt;
        view->markChanged();
    }
}

} // namespace quor::cephview
