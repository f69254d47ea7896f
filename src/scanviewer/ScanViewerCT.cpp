// SPDX-License-Identifier: LicenseRef-Quor
// The CT shown with the scan, the point-pair registration onto the CT surface, the two
// apply-or-keep answers and the articulator's closing.
#include "scanviewer/ScanViewerView.h"

#include "anatomy/MarchingCubes.h"
#include "library/LibraryStore.h"
#include "render/VolumeTexture.h"
#include "scanlibrary/IOSContourStore.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scans/ScanArticulatorEngine.h"
#include "scanviewer/ScanRegistrationJob.h"
#include "scanviewer/ScanViewerScene.h"
#include "ui/Glass.h"
#include "ui/QuorToolButton.h"
#include "volume/Volume.h"
#include "volume/VolumeWorkCancellation.h"

#include <QtCore/QThreadPool>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>

#include <set>

namespace quor::scanviewer {

using scans::Float4x4;
using scans::ScanModelRole;

namespace {

/// The link of the record to the series that holds a registration, if any.
const scans::ScanAttachment* registeredLink(const scans::ScanRecord& record, const std::string& seriesID)
{
    // The first attachment that names the series and is registered wins; one that merely names it
    // is passed over. The pointer refers into the record's own list, so it must not be held across
    // a change to the attachments.
    for (const auto& attachment : record.attachments)
        if (attachment.seriesUID == seriesID && attachment.registered())
            return &attachment;
    return nullptr;
}

// Roles other than the two jaws share the link's general transform, and that includes cbct.
// Callers that must not move the CT surface therefore test for cbct themselves.
std::optional<scans::TransformArray> linkTransformFor(const scans::ScanAttachment& link, ScanModelRole role)
{
    if (role == ScanModelRole::upper)
        return link.upperTransform;
    if (role == ScanModelRole::lower)
        return link.lowerTransform;
    return link.transform;
}

} // namespace

// Builds the per-model matrices that ctPlacement puts in front of a model's transform. An empty
// map is a valid answer: with no session or no registered link, models are drawn at their own
// transforms.
std::map<core::Uuid, Float4x4> ScanViewerView::ctFrameFor(const std::string& seriesID) const
{
    // A model whose role has a stored registration to the series is drawn in the CT at
    // link x import placement, which for the model as opened is link x S x T^-1 x T.
    std::map<core::Uuid, Float4x4> frame;
    const auto* s = session();
    if (!s)
        return frame;
    const scans::ScanAttachment* link = registeredLink(s->record(), seriesID);
    if (!link)
        return frame;
    for (const auto& model : s->models()) {
        const auto stored = linkTransformFor(*link, model.record.role);
        if (!stored || model.record.role == ScanModelRole::cbct)
            continue;
        // A transform that can't be inverted yields no frame, so that model falls back to its own
        // placement instead of getting a broken matrix.
        const auto inverse = model.transform.inverted();
        if (!inverse)
            continue;
        // With pure shifts along one axis, link 10, import placement 2 and current transform 2
        // give a frame of 10 + 2 - 2 = 10, so the model is drawn at 12. If the model later moves
        // to 5, the same frame draws it at 15: edits made after the frame was taken stay visible
        // in the CT. The frame fits the transform it was computed from, so taking it again after a
        // move pins the model back to 12.
        frame[model.id] = scans::multiply(scans::multiply(scans::matrixOf(*stored), scans::matrixOf(model.record.sourceTransform)),
                                          *inverse);
    }
    return frame;
}

// The one place that turns a model's transform into CT coordinates. Drawing, the refinement input
// and the stored link all go through it, so they agree on where a jaw lies. A model without a
// frame entry is treated as already lying in CT coordinates.
Float4x4 ScanViewerView::ctPlacement(const scans::LoadedScanModel& model) const
{
    const auto it = m_state.ctFrame.find(model.id);
    return it == m_state.ctFrame.end() ? model.transform : scans::multiply(it->second, model.transform);
}

// Hidden models and the CT surface itself are left out, and the rest are handed over already
// placed in the CT frame.
std::vector<scans::IOSContourModel> ScanViewerView::ctScanModels() const
{
    std::vector<scans::IOSContourModel> out;
    if (const auto* s = session())
        for (const auto& model : s->models())
            if (model.isVisible && model.record.role != ScanModelRole::cbct)
                out.push_back({model.id, model.mesh, ctPlacement(model), model.textureURL, model.color});
    return out;
}

// Narrows the outlines to the jaw being registered. Until a role is chosen the list is empty.
std::vector<scans::IOSContourModel> ScanViewerView::ctRegistrationModels() const
{
    std::vector<scans::IOSContourModel> out;
    const auto role = m_controller.registrationRole();
    if (const auto* s = session(); s && role)
        for (const auto& model : s->models())
            if (model.isVisible && model.record.role == *role)
                out.push_back({model.id, model.mesh, ctPlacement(model), model.textureURL, model.color});
    return out;
}

// Point i of either list gets the number i + 1, so source-0 and target-0 both read 1 and show as a
// pair. The last field tells the CT side from the jaw side, and the prefixes keep the ids
// distinct. While a pair is half placed, the source list is one longer.
std::vector<view3d::Volume3DRegistrationMarker> ScanViewerView::ctRegistrationMarkers() const
{
    std::vector<view3d::Volume3DRegistrationMarker> out;
    const auto& source = m_controller.registrationSource();
    const auto& target = m_controller.registrationTarget();
    for (std::size_t i = 0; i < source.size(); ++i)
        out.push_back({"source-" + std::to_string(i), source[i], static_cast<int>(i + 1), false});
    for (std::size_t i = 0; i < target.size(); ++i)
        out.push_back({"target-" + std::to_string(i), target[i], static_cast<int>(i + 1), true});
    return out;
}

void ScanViewerView::setRegistrationWindow(volume::SliceRenderer::Window window)
{
    m_state.registrationWindow = window;
    scheduleRefresh();
}

void ScanViewerView::setRegistrationSelectedImplant(std::optional<core::Uuid> id)
{
    m_state.registrationSelectedImplantID = id;
    scheduleRefresh();
}

// Gives the transform a link stores: the movement from the import placement to the current place
// in the CT. With an import placement of 2 and a CT placement of 13, pure shifts, the result is
// 11, and ctFrameFor later multiplies the import placement back in. The first model of the role
// decides; no such model, or an import matrix that can't be inverted, gives nullopt.
std::optional<Float4x4> ScanViewerView::roleTransformFromImport(ScanModelRole role) const
{
    const auto* s = session();
    if (!s)
        return std::nullopt;
    for (const auto& model : s->models()) {
        if (model.record.role != role)
            continue;
        const auto inverse = scans::matrixOf(model.record.sourceTransform).inverted();
        if (!inverse)
            return std::nullopt;
        // The placement in the CT frame, relative to the import placement.
        return scans::multiply(ctPlacement(model), *inverse);
    }
    return std::nullopt;
}

// Shows the selected series behind the scan when the open record is registered to it, and takes
// the CT away when it isn't. Volume and texture arrive through nested callbacks, so the conditions
// are tested again before anything is shown.
void ScanViewerView::showRegisteredCT()
{
    // An active registration owns the displayed CT and the frames, so neither is replaced under
    // it.
    if (m_controller.registrationActive())
        return;
    const dicom::DicomSeriesPtr series = m_store.selectedSeries();
    auto* s = session();
    if (!series || !s)
        return;
    // Frames belong to the CT on display, so both are dropped together; a leftover frame would
    // keep shifting models in ctPlacement.
    if (!registeredLink(s->record(), series->id())) {
        m_state.displayedCT.reset();
        m_state.ctFrame.clear();
        scheduleRefresh();
        return;
    }
    // The series is already on display, so a repeated call neither loads it again nor rebuilds the
    // frames.
    if (const auto shown = visibleDisplayedCT(); shown && shown->seriesID == series->id())
        return;
    // A QPointer turns null when the session is destroyed, so the later comparison can't match a
    // session that is gone.
    QPointer<scanlibrary::ScanSession> sessionAtStart(s);
    const std::string seriesID = series->id();
    const std::optional<core::Uuid> recordAtStart = m_handledRecordID;
    m_store.volume(series, library::LibraryStore::requestFrom(this), [this, series, sessionAtStart, seriesID,
                                                                     recordAtStart](library::LibraryStore::VolumeResult volume) {
        // The handled record is compared at both stages, so a change of record stops the chain
        // before the texture is requested.
        if (!volume || m_handledRecordID != recordAtStart)
            return;
        m_store.volumeTexture(series, library::LibraryStore::requestFrom(this),
                              [this, volume = *volume, sessionAtStart, seriesID,
                               recordAtStart](library::LibraryStore::TexturePtr texture) {
                                  if (!texture || m_handledRecordID != recordAtStart)
                                      return;
                                  auto* open = session();
                                  const auto selected = m_store.selectedSeries();
                                  // The user may have closed the scan, picked another series or
                                  // begun a registration while the data loaded. A preparation
                                  // under way or a preview awaiting its answer also blocks the
                                  // result, since both rely on the CT state that would be
                                  // overwritten here.
                                  if (!open || open != sessionAtStart || !selected || selected->id() != seriesID
                                      || m_state.cbctPreparationTask || m_controller.registrationActive()
                                      || m_state.pendingRegistration)
                                      return;
                                  m_state.ctCameraRequest.reset();
                                  // Taken now rather than at the request, so the frames match the
                                  // model transforms as they stand when the CT appears.
                                  m_state.ctFrame = ctFrameFor(seriesID);
                                  m_state.displayedCT = ScanDisplayedCT{core::Uuid::random(), open->record().id, seriesID,
                                                                        volume, texture};
                                  m_state.registrationWindow = texture->suggestedWindow;
                                  ++m_state.registrationIOSRevision;
                                  scheduleRefresh();
                              });
    });
}

// Prepares a registration in three asynchronous steps: volume, texture, then the surface mesh in
// the background. The viewer state changes after all three have succeeded; until then a failure
// leaves the displayed CT as it was and just sets a message.
void ScanViewerView::startCTRegistration()
{
    const dicom::DicomSeriesPtr series = m_store.selectedSeries();
    auto* s = session();
    if (!series || !s)
        return;
    m_controller.setRegistrationMessage("Подготовка объёмного КТ…");
    // The link to the series is made before the preparation starts, because
    // applyPendingRegistration later writes its transform to the attachment of that series. It
    // isn't undone here when the preparation fails.
    m_library.attachToSeries(series->id(), m_store.patientShortName(series->id()));
    // A second start replaces the first: the old token is raised, the generation changes and the
    // old volume work is told to cancel. Callbacks of the earlier run then fail the test in
    // current().
    if (m_state.cbctPreparationTask)
        m_state.cbctPreparationTask->store(true);
    const core::Uuid generation = core::Uuid::random();
    m_state.cbctPreparationGeneration = generation;
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_state.cbctPreparationTask = token;
    if (m_cbctCancellation)
        m_cbctCancellation->cancel();
    auto cancellation = std::make_shared<volume::VolumeWorkCancellation>();
    m_cbctCancellation = cancellation;
    QPointer<scanlibrary::ScanSession> sessionAtStart(s);
    const core::Uuid scanID = s->record().id;
    const std::string seriesID = series->id();
    // True while this run is the latest one and its token hasn't been raised. It is tested after
    // each wait, before a message or state is written.
    auto current = [this, generation, token] {
        return !token->load() && m_state.cbctPreparationGeneration == generation;
    };
    // Each way out of the callbacks ends here. The generation test keeps an outdated run from
    // clearing the task of the run that replaced it, which would make a preparation still under
    // way look finished.
    auto finish = [this, generation] {
        if (m_state.cbctPreparationGeneration == generation)
            m_state.cbctPreparationTask.reset();
        scheduleRefresh();
    };
    // The leading session() test matters: when the session is gone both sides of the comparison
    // are null and would count as equal.
    auto sameScanAndSeries = [this, sessionAtStart, seriesID] {
        const auto selected = m_store.selectedSeries();
        return session() && session() == sessionAtStart && selected && selected->id() == seriesID;
    };
    scheduleRefresh();
    m_store.volume(series, library::LibraryStore::requestFrom(this), [=, this](library::LibraryStore::VolumeResult volume) {
        if (!volume) {
            // An outdated run stays silent, so its failure can't overwrite the message of the
            // newer one.
            if (current())
                m_controller.setRegistrationMessage("Не удалось подготовить объёмное КТ");
            finish();
            return;
        }
        if (!current() || !sameScanAndSeries()) {
            finish();
            return;
        }
        m_store.volumeTexture(series, library::LibraryStore::requestFrom(this), [=, this, volume = *volume](
                                                                                   library::LibraryStore::TexturePtr texture) {
            if (!texture) {
                if (current())
                    m_controller.setRegistrationMessage("Не удалось подготовить объёмный череп");
                finish();
                return;
            }
            if (!current()) {
                finish();
                return;
            }
            // The lambda holds its own references to the volume and the cancellation object, so
            // both outlive a restart that replaces m_cbctCancellation. Results are handled in the
            // second callback, where the viewer state is changed.
            inBackground<std::optional<scans::ScanMesh>>(
                this, [volume, cancellation] { return extractCTSurface(*volume, cancellation.get()); },
                [=, this](desktop::BackgroundResult<std::optional<scans::ScanMesh>> extracted) {
                    // The extraction can take long enough for the scan or the series to change, so
                    // both are compared again before the first state change.
                    if (!current() || !sameScanAndSeries()) {
                        finish();
                        return;
                    }
                    // Two outcomes are kept apart: an error of the background work carries its own
                    // message, while an empty mesh further down means the work ran but found no
                    // usable surface.
                    if (!extracted) {
                        m_controller.setRegistrationMessage(extracted.error().message());
                        finish();
                        return;
                    }
                    std::optional<scans::ScanMesh>& mesh = *extracted;
                    if (!mesh) {
                        m_controller.setRegistrationMessage("Коронки КТ не удалось выделить. Используйте другое КТ.");
                        finish();
                        return;
                    }
                    if (m_state.showOrthodonticAnalysis)
                        closeOrthodonticAnalysis();
                    m_state.scanOnlySessionID.reset();
                    m_state.ctCameraRequest.reset();
                    // An earlier registration to this series becomes the starting placement, so
                    // the jaw is refined from where it was last stored. Without one the map is
                    // empty and models start at their own transforms.
                    m_state.ctFrame = ctFrameFor(seriesID);
                    m_state.displayedCT = ScanDisplayedCT{core::Uuid::random(), scanID, seriesID, volume, texture};
                    m_state.registrationWindow = texture->suggestedWindow;
                    ++m_state.registrationIOSRevision;
                    // The CT surface is wrapped as a scan model with the cbct role so that the
                    // refinement can take it in the same list as the jaws. Its import placement is
                    // the identity, and the role keeps it apart from the jaws.
                    scans::LoadedScanModel surface;
                    surface.id = core::Uuid::random();
                    surface.record.id = surface.id;
                    surface.record.role = ScanModelRole::cbct;
                    surface.record.sourceTransform = scans::transformArray(Float4x4::identity());
                    surface.mesh = std::make_shared<const scans::ScanMesh>(std::move(*mesh));
                    surface.color = {1.0f, 0.95f, 0.85f, 1.0f};
                    surface.opacity = 0.68f;
                    m_state.registrationSurface = std::move(surface);
                    // Remembers where the scans stood before the preview moves them;
                    // keepOriginalRegistration restores from this map by model id. Entries of an
                    // earlier run are cleared first so they can't be restored by mistake.
                    m_state.registrationOriginalTransforms.clear();
                    if (auto* open = session())
                        for (const auto& model : open->models())
                            if (model.record.role != ScanModelRole::cbct)
                                m_state.registrationOriginalTransforms[model.id] = model.transform;
                    m_state.registrationSeriesUID = seriesID;
                    // The hook must be in place before a registration can finish, since it is what
                    // records the pending result that apply and keep act on.
                    installRegistrationHook();
                    m_controller.startRegistration();
                    finish();
                });
        });
    });
}

void ScanViewerView::installRegistrationHook()
{
    // A finished registration becomes the preview that waits for apply or keep.
    m_controller.registrationCompleted = [this](const ScanRegistrationResult& result) {
        m_state.pendingRegistration = result;
        m_state.pendingRegistrationRole = m_controller.registrationRole();
    };
}

// Leaves the points and the chosen role alone. While the navigation tool is set,
// handleRegistrationPick ignores clicks, so the model can be turned without placing a point.
void ScanViewerView::returnToNavigation()
{
    m_controller.setTool(ScanTool::navigate);
    const auto role = m_controller.registrationRole();
    m_controller.setRegistrationMessage(
        role ? "Навигация: " + roleDisplayName(*role) + ". Выберите ракурс и нажмите «Поставить точку»"
             : "Выберите верхнюю или нижнюю челюсть для сопоставления");
}

// Clears what a registration holds, but doesn't stop a running refinement: callers raise the
// worker's token first. With withCT the displayed CT and its frames go too. Anything still needed
// from the pending state must be copied or used before this call.
void ScanViewerView::dropRegistration(bool withCT)
{
    m_state.pendingRegistration.reset();
    m_state.pendingRegistrationRole.reset();
    m_state.registrationSeriesUID.reset();
    m_state.registrationSurface.reset();
    m_state.registrationOriginalTransforms.clear();
    if (withCT) {
        m_state.displayedCT.reset();
        m_state.ctFrame.clear();
    }
    m_controller.cancelRegistration();
}

void ScanViewerView::closeRegistration()
{
    if (m_state.registrationWorker)
        m_state.registrationWorker->store(true);
    m_state.registrationWorker.reset();
    // Raising the token asks the worker to stop, but a result may already be on its way. The new
    // generation makes completeRegistration and the error branch discard it.
    m_state.registrationGeneration = core::Uuid::random();
    dropRegistration(true);
    scheduleRefresh();
}

// Collects points in strict alternation, jaw first and then CT, and starts the refinement once a
// fourth pair is complete. Picks made outside an active registration or without a role have no
// effect.
void ScanViewerView::handleRegistrationPick(scans::Float3 point, bool onCTSurface)
{
    auto* s = session();
    const auto role = m_controller.registrationRole();
    if (!m_controller.registrationActive() || m_controller.tool() != ScanTool::registration || !role || !s)
        return;
    const std::size_t sources = m_controller.registrationSource().size();
    const std::size_t targets = m_controller.registrationTarget().size();
    // The counts alone decide whose turn it is. With 2 sources and 1 target the CT point of pair 2
    // is due; with 2 and 2 the next pick must be on the jaw. A pick on the wrong surface is
    // answered with a hint and adds nothing, so the lists never differ by more than one here.
    const bool expectCT = targets < sources;
    if (expectCT && !onCTSurface) {
        m_controller.setRegistrationMessage("Выберите соответствующую точку на поверхности КТ");
        return;
    }
    if (!expectCT && onCTSurface) {
        m_controller.setRegistrationMessage("Выберите точку на модели «" + roleDisplayName(*role) + "»");
        return;
    }
    if (!onCTSurface) {
        m_controller.appendRegistrationSource(point);
        m_controller.setRegistrationMessage("Теперь выберите соответствующую точку на поверхности КТ");
        return;
    }
    m_controller.appendRegistrationTarget(point);
    const std::size_t pairs = m_controller.registrationTarget().size();
    // Pairs 1 to 3 switch back to navigation so the view can be turned before the next point. Pair
    // 4 falls through to the fit, and so does a pair 5 added after a failed attempt, using all the
    // points placed so far.
    if (pairs <= 3) {
        m_controller.setTool(ScanTool::navigate);
        m_controller.setRegistrationMessage("Пара " + std::to_string(pairs)
                                            + " добавлена. Вращайте модель, затем снова нажмите «Поставить точку»");
        return;
    }
    const auto fit = core::fitRigidTransform(m_controller.registrationSource(), m_controller.registrationTarget());
    // The points stay in place after a failed fit; the reset button removes them.
    if (!fit) {
        m_controller.setRegistrationMessage("Точки не образуют устойчивого совмещения. Расставьте их заново.");
        return;
    }
    if (!m_state.registrationSurface)
        return;
    // The refinement sees every model where the CT view draws it.
    std::vector<scans::LoadedScanModel> models{*m_state.registrationSurface};
    // The CT surface comes first, followed by all session models, hidden ones included. They are
    // copies whose transform is replaced by the CT placement, because the picked points and the
    // fit are in CT coordinates too.
    for (const auto& model : s->models()) {
        models.push_back(model);
        models.back().transform = ctPlacement(model);
    }
    m_controller.setRegistrationMessage("Проверка поверхности…");
    // A refinement still running from earlier points is asked to stop, and the new generation
    // below makes its late answer stale.
    if (m_state.registrationWorker)
        m_state.registrationWorker->store(true);
    const core::Uuid generation = core::Uuid::random();
    m_state.registrationGeneration = generation;
    const core::Uuid recordID = s->record().id;
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_state.registrationWorker = token;
    const ScanModelRole jaw = *role;
    // The worker gets copies of the fit and the models, so it doesn't read the session while the
    // user goes on working. The generation and the record id travel with the callback to prove
    // that the answer still belongs to the open scan.
    inBackground<ScanRegistrationResult>(
        this, [fit = *fit, models = std::move(models), jaw, token] { return refineScanRegistration(fit, models, jaw, *token); },
        [this, generation, recordID, jaw](desktop::BackgroundResult<ScanRegistrationResult> result) {
            // A success is passed on without a check here, since completeRegistration makes the
            // same generation and record test itself.
            if (result) {
                completeRegistration(*result, generation, recordID, jaw);
                return;
            }
            // A check that failed leaves the points for another try.
            const auto* open = session();
            if (m_state.registrationGeneration != generation || !open || open->record().id != recordID)
                return;
            m_state.registrationWorker.reset();
            m_controller.setRegistrationMessage(result.error().message());
            scheduleRefresh();
        });
    scheduleRefresh();
}

void ScanViewerView::handleRegistrationMiss()
{
    if (session())
        m_controller.registrationPickMissed();
}

void ScanViewerView::completeRegistration(const ScanRegistrationResult& result, const core::Uuid& generation,
                                          const core::Uuid& recordID, ScanModelRole role)
{
    auto* s = session();
    if (m_state.registrationGeneration != generation || !s || s->record().id != recordID)
        return;
    m_state.registrationWorker.reset();
    // The result moves the jaw in the CT frame: C x T' = R x C x T, so T' = C^-1 x R x C x T.
    for (auto& model : s->mutableModels()) {
        if (model.record.role != role)
            continue;
        // With pure shifts, a frame of 10, a transform of 2 and a result of 1 place the jaw at 13.
        // Taking the frame out again gives 13 - 10 = 3, and ctPlacement then returns 10 + 3 = 13.
        // Without a frame the placed matrix is the new transform as it is.
        const Float4x4 placed = scans::multiply(result.transform, ctPlacement(model));
        const auto frame = m_state.ctFrame.find(model.id);
        if (frame == m_state.ctFrame.end()) {
            model.transform = placed;
        } else if (const auto inverse = frame->second.inverted()) {
            model.transform = scans::multiply(*inverse, placed);
        }
    }
    // The jaw's points were picked in the CT frame, where the result moves the jaw.
    m_controller.moveRegistrationSource(result.transform);
    s->modelsEdited();
    ++m_state.registrationIOSRevision;
    m_controller.setRegistrationMessage("Предпросмотр. " + registrationQualitySummary(result));
    // The hook reads the role from the controller, so it is called while the registration is still
    // active, before the controller leaves it below.
    if (m_controller.registrationCompleted)
        m_controller.registrationCompleted(result);
    m_controller.leaveRegistrationKeepingPoints();
    if (auto* view = sceneView())
        view->refreshModelNodes();
    scheduleRefresh();
}

// Makes the preview permanent by writing the jaw's CT placement to the link. The model transforms
// were already changed by completeRegistration and aren't touched here.
void ScanViewerView::applyPendingRegistration()
{
    if (m_state.registrationWorker)
        m_state.registrationWorker->store(true);
    m_state.registrationWorker.reset();
    if (!m_state.pendingRegistration || !m_state.pendingRegistrationRole || !m_state.registrationSeriesUID)
        return;
    // Copies are taken because dropRegistration resets all three optionals, while the message
    // after it still needs the role and the result.
    const ScanRegistrationResult result = *m_state.pendingRegistration;
    const ScanModelRole role = *m_state.pendingRegistrationRole;
    const std::string series = *m_state.registrationSeriesUID;
    // The stored matrix is the whole path from the import placement, not just the last correction,
    // so a repeated registration doesn't lose the earlier one. The bare result stands in when no
    // such placement can be computed.
    const Float4x4 stored = roleTransformFromImport(role).value_or(result.transform);
    // The link is the registration's only record: say so when it could not be written
    // rather than rate a result that is not kept.
    const bool saved = m_library.updateAttachmentTransform(series, role, scans::transformArray(stored));
    // The outlines are updated after a successful save, so they don't show a placement that the
    // link doesn't hold. The link is looked up afresh to decide which roles have a stored
    // transform.
    if (auto* s = session(); saved && s) {
        if (const scans::ScanAttachment* link = registeredLink(s->record(), series)) {
            std::vector<scans::LoadedScanModel> outlined;
            for (const auto& model : s->models()) {
                const bool hasStored = model.record.role != ScanModelRole::cbct
                    && linkTransformFor(*link, model.record.role).has_value();
                if (!hasStored)
                    continue;
                outlined.push_back(model);
                outlined.back().transform = ctPlacement(model);
            }
            scanlibrary::IOSContourStore::shared().updateFromScan(series, outlined);
        }
    }
    // The CT and its frames stay on display. They still fit: the stored matrix times the import
    // placement equals the jaw's present CT placement, so ctFrameFor would give the same frame
    // again.
    dropRegistration(false);
    m_controller.setRegistrationMessage(saved ? roleDisplayName(role) + ". " + registrationQualitySummary(result)
                                              : std::string("Не удалось сохранить совмещение с КТ"));
    scheduleRefresh();
}

// Undoes the preview. Transforms are restored before dropRegistration, which clears the map they
// come from; models without an entry keep their transform. The CT and its frames are then removed
// as well.
void ScanViewerView::keepOriginalRegistration()
{
    if (m_state.registrationWorker)
        m_state.registrationWorker->store(true);
    m_state.registrationWorker.reset();
    if (auto* s = session()) {
        for (auto& model : s->mutableModels()) {
            if (auto it = m_state.registrationOriginalTransforms.find(model.id);
                it != m_state.registrationOriginalTransforms.end())
                model.transform = it->second;
        }
        s->modelsEdited();
        if (auto* view = sceneView())
            view->refreshModelNodes();
    }
    dropRegistration(true);
    m_controller.setRegistrationMessage("Совмещение не применено");
    scheduleRefresh();
}

// Accepts the bite preview by saving the moved models. Only their ids are passed to the library,
// and no transform is written here, so the models must already stand in the proposed position.
void ScanViewerView::applyPendingBiteAlignment()
{
    auto* s = session();
    if (!s || !m_state.pendingBiteAlignment)
        return;
    const ScanAlignmentProposal proposal = *m_state.pendingBiteAlignment;
    std::set<core::Uuid> moved;
    for (const auto& [id, transform] : proposal.transforms)
        moved.insert(id);
    // When saving fails the preview is rolled back, so the screen doesn't show a position that
    // wasn't kept. The failure status is set after the rollback because that sets a status of its
    // own.
    if (!m_library.saveModelTransforms(moved)) {
        keepOriginalBitePosition();
        setStatus("Не удалось сохранить положение прикусных сканов");
        return;
    }
    for (auto& model : s->mutableModels())
        if (model.record.role == ScanModelRole::buccalLeft || model.record.role == ScanModelRole::buccalRight)
            model.isVisible = false;
    s->modelsEdited();
    // The coverage is a fraction shown as a percentage: 0.83 reads as 83%.
    setStatus("Новое положение применено · RMS " + fixed(proposal.assessment.rms, 2) + " мм · покрытие "
              + fixed(static_cast<double>(proposal.assessment.coverage) * 100.0, 0) + "%");
    m_state.pendingBiteAlignment.reset();
    m_state.biteOriginalTransforms.clear();
    scheduleRefresh();
}

// Serves both the user's refusal and a failed save. The transforms are put back before the map is
// cleared, and the proposal is dropped even when no session is open.
void ScanViewerView::keepOriginalBitePosition()
{
    if (auto* s = session()) {
        for (auto& model : s->mutableModels())
            if (auto it = m_state.biteOriginalTransforms.find(model.id); it != m_state.biteOriginalTransforms.end())
                model.transform = it->second;
        s->modelsEdited();
        setStatus("Оставлено исходное положение");
        if (auto* view = sceneView())
            view->refreshModelNodes();
    }
    m_state.pendingBiteAlignment.reset();
    m_state.biteOriginalTransforms.clear();
    scheduleRefresh();
}

void ScanViewerView::closeArticulator(bool closeFirst)
{
    // Closing the jaws needs the setup, so it must happen before the reset below; afterwards
    // applyArticulatorOpening would return at once. Without closeFirst the models keep the
    // transforms they have.
    if (closeFirst)
        applyArticulatorOpening(0.0f);
    m_state.articulatorOpening = 0.0;
    m_state.articulatorActive = false;
    m_state.articulatorSetup.reset();
    if (auto* s = session()) {
        s->setArticulatorActive(false);
        s->setArticulatorOpening(0.0f);
        s->setArticulatorSetup(std::nullopt);
        s->setStatusMessage(std::nullopt);
    }
    scheduleRefresh();
}

void ScanViewerView::applyArticulatorOpening(float opening)
{
    auto* s = session();
    if (!s || !m_state.articulatorSetup)
        return;
    // The transforms come from the setup and the opening, not from the models' current position,
    // and they replace the old ones. Going from 5 to 2 therefore gives the same pose as going
    // straight to 2, with no drift as the value changes.
    const auto transforms = scans::ScanArticulatorEngine::openedTransforms(*m_state.articulatorSetup, opening);
    s->setArticulatorOpening(opening);
    for (auto& model : s->mutableModels())
        if (auto it = transforms.find(model.id); it != transforms.end())
            model.transform = it->second;
    s->modelsEdited();
    if (auto* view = sceneView()) {
        view->refreshModelNodes();
        // The maps are hidden once the jaws are visibly apart; the small threshold keeps them
        // shown at an opening of 0 or a tiny remainder near it.
        view->setOcclusionMapsHidden(opening > 0.01f);
    }
    setStatus(articulatorStatus(opening));
}

// Button states are worked out once, from the session and the controller as they are during this
// call, so a change of role or tool shows after the bar is built again.
QWidget* ScanViewerView::buildRegistrationBar()
{
    auto* bar = new ui::QuorGlassBar(14, 10, 100, this);
    bar->setObjectName(QStringLiteral("registrationBar"));
    bar->row()->setSpacing(4);
    auto* s = session();
    // The session pointer is used while the bar is being built and isn't captured by the button
    // actions, which go through this instead. With no session both jaw buttons are disabled.
    auto hasModel = [s](ScanModelRole role) {
        return s && std::ranges::any_of(s->models(), [role](const auto& m) { return m.record.role == role; });
    };
    const auto role = m_controller.registrationRole();
    auto add = [this, bar](const char* icon, const char* label, const char* help, bool active, bool enabled,
                           std::function<void()> action, double iconSize = 14) {
        auto* button = addBarButton(bar, icon, label, help, iconSize, std::move(action));
        button->setActive(active);
        button->setEnabled(enabled);
    };
    // The role is optional, and an empty one equals neither jaw, so no jaw button is lit before a
    // choice is made.
    add("arrow.up", "Верхняя", "Сопоставить верхнюю челюсть", role == ScanModelRole::upper,
        hasModel(ScanModelRole::upper), [this] { m_controller.selectRegistrationRole(ScanModelRole::upper); });
    add("arrow.down", "Нижняя", "Сопоставить нижнюю челюсть", role == ScanModelRole::lower,
        hasModel(ScanModelRole::lower), [this] { m_controller.selectRegistrationRole(ScanModelRole::lower); });
    add("hand.draw", "Навигация", "Вращение и перемещение модели", m_controller.tool() == ScanTool::navigate, true,
        [this] { returnToNavigation(); });
    // Placing points needs a chosen jaw, because handleRegistrationPick drops picks without a
    // role.
    add("mappin.and.ellipse", "Поставить точку", "Выбрать пару точек: сначала выбранная челюсть, затем КТ",
        m_controller.tool() == ScanTool::registration, role.has_value(), [this] { m_controller.beginPointPlacement(); });
    add("arrow.counterclockwise", "Сброс", "Удалить поставленные точки", false, true,
        [this] { m_controller.resetRegistrationPoints(); });
    add("xmark", "", "Закрыть сопоставление", false, true, [this] { closeRegistration(); }, 13);
    bar->adjustSize();
    return bar;
}

} // namespace quor::scanviewer
