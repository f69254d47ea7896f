// SPDX-License-Identifier: LicenseRef-Quor
// The orthodontic markup in the scan viewer: the panel's callbacks, the routing of picked
// points to the element being marked, the refusals and the saving after every change.
#include "scanviewer/ScanViewerView.h"

#include "ortho/OrthodonticMarkupEditing.h"
#include "ortho/OrthodonticMeasurements.h"
#include "orthoview/OrthodonticPanelRules.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "scanlibrary/ScanSession.h"
#include "scanviewer/ScanViewerScene.h"

#include <chrono>

namespace quor::scanviewer {

using ortho::ArchLandmarkTarget;
using ortho::SpacePathTarget;
using ortho::ToothTarget;
using scans::OrthodonticArchLandmarkKind;
using scans::OrthodonticJaw;
namespace edits = ortho::OrthodonticMarkupEditing;

namespace {

// Turns panel commands and picked points into changes of the session's orthodontic analysis.
// Opening the panel installs a pick callback on the controller; from then on a picked point goes
// to the controller's active target, and the matching place method checks it before storing it.
// Each change is made on a copy of the analysis in editAnalysis, which hands it back to the
// session; saveAnalysisAndRedraw then has the library save it. Pointers and copies taken from the
// analysis before an edit are stale afterwards, so the methods read it again.
std::string jawName(OrthodonticJaw jaw)
{
    return orthoview::OrthodonticPanelRules::jawTitle(jaw);
}

scans::ScanModelRole roleOf(OrthodonticJaw jaw)
{
    return jaw == OrthodonticJaw::upper ? scans::ScanModelRole::upper : scans::ScanModelRole::lower;
}

std::string landmarkName(OrthodonticArchLandmarkKind kind)
{
    return orthoview::OrthodonticPanelRules::landmarkLabel(kind);
}

// placeArchLandmark walks this order twice, to find the model the landmarks already lie on and to
// choose the next missing one. Reordering it changes the sequence the user is led through.
constexpr OrthodonticArchLandmarkKind kindOrder[] = {
    OrthodonticArchLandmarkKind::rightCanine, OrthodonticArchLandmarkKind::leftCanine,
    OrthodonticArchLandmarkKind::rightFirstMolar, OrthodonticArchLandmarkKind::leftFirstMolar,
    OrthodonticArchLandmarkKind::incisorMidpoint};

// Null means that the jaw has no measurement yet. The pointer leads into the analysis passed in,
// so do not use it after editAnalysis.
const scans::OrthodonticArchMeasurement* archOf(const scans::OrthodonticModelAnalysis& a, OrthodonticJaw jaw)
{
    const auto& arch = jaw == OrthodonticJaw::upper ? a.upperArch : a.lowerArch;
    return arch ? &*arch : nullptr;
}

// The model's ID travels with the local coordinates; the same-model checks in the place methods
// compare it.
scans::OrthodonticLandmark landmarkOf(const scans::ScanMeasurementPoint& p)
{
    return {p.modelID, p.localPosition.x, p.localPosition.y, p.localPosition.z};
}

std::string number(std::int64_t n)
{
    return std::to_string(n);
}

auto now()
{
    return std::chrono::system_clock::now();
}

} // namespace

bool ScanViewerView::jawHasModel(OrthodonticJaw jaw) const
{
    const auto* s = session();
    return s && std::ranges::any_of(s->models(), [jaw](const auto& m) { return m.record.role == roleOf(jaw); });
}

// Null means no session or no model with this ID; the place methods then drop the point without a
// message.
const scans::LoadedScanModel* ScanViewerView::modelByID(const core::Uuid& id) const
{
    if (const auto* s = session())
        for (const auto& model : s->models())
            if (model.id == id)
                return &model;
    return nullptr;
}

// Runs the edit on a copy and gives the session the finished result in one call, so it never
// receives a half-edited analysis. Saving and redrawing are left to the caller.
void ScanViewerView::editAnalysis(const std::function<void(scans::OrthodonticModelAnalysis&)>& edit)
{
    auto* s = session();
    if (!s)
        return;
    scans::OrthodonticModelAnalysis analysis = s->orthodonticAnalysis();
    edit(analysis);
    s->setOrthodonticAnalysis(analysis);
}

// The library is passed no analysis here, so the edit has to be in the session before this call.
// With redraw false the markers are left alone, as for the reviewed mark, but the refresh is still
// scheduled.
void ScanViewerView::saveAnalysisAndRedraw(bool redraw)
{
    m_library.saveOrthodonticAnalysis();
    if (redraw)
        if (auto* view = sceneView())
            view->rebuildOrthodonticMarkers();
    scheduleRefresh();
}

// Moves the tool, the selected tooth and the controller's target together. A space line, an arch
// landmark or no target clears the selected tooth, so no tooth stays selected while picks go
// elsewhere.
void ScanViewerView::activateTarget(std::optional<ortho::OrthodonticAnnotationTarget> target)
{
    m_controller.setTool(ScanTool::orthodontic);
    if (target && std::holds_alternative<ToothTarget>(*target))
        m_state.selectedOrthodonticTooth = std::get<ToothTarget>(*target).fdi;
    else
        m_state.selectedOrthodonticTooth.reset();
    m_controller.setOrthodonticActiveTarget(std::move(target));
    if (auto* view = sceneView())
        view->rebuildOrthodonticMarkers();
    scheduleRefresh();
}

// Closes the panel if it is open. Otherwise it hides the object panel, drops pending points and
// starts routing picks to handleOrthodonticPick until closeOrthodonticAnalysis removes the
// callback.
void ScanViewerView::toggleOrthodonticAnalysis()
{
    if (m_state.showOrthodonticAnalysis) {
        closeOrthodonticAnalysis();
        return;
    }
    m_state.showObjectPanel = false;
    m_state.showOrthodonticAnalysis = true;
    m_controller.setTool(ScanTool::orthodontic);
    m_controller.setPendingPoints({});
    m_controller.orthodonticPointPicked = [this](const scans::ScanMeasurementPoint& p) { handleOrthodonticPick(p); };
    if (!m_state.selectedOrthodonticTooth) {
        if (session())
            setStatus("Выберите в панели: зуб, линию доступного места или ориентир дуги");
    } else {
        // Closing dropped the active target but kept the selected tooth, so the target is set
        // again from it.
        selectOrthodonticTooth(*m_state.selectedOrthodonticTooth);
    }
    if (auto* view = sceneView())
        view->rebuildOrthodonticMarkers();
    scheduleRefresh();
}

// Keeps the selected tooth, with which the next opening resumes. The object panel hidden on
// opening is not shown again.
void ScanViewerView::closeOrthodonticAnalysis()
{
    m_state.showOrthodonticAnalysis = false;
    m_controller.setTool(ScanTool::navigate);
    m_controller.orthodonticPointPicked = nullptr;
    m_controller.setOrthodonticActiveTarget(std::nullopt);
    if (auto* view = sceneView())
        view->rebuildOrthodonticMarkers();
    if (session())
        setStatus(std::nullopt);
    scheduleRefresh();
}

// Activates the target before checking, so the tooth is selected even when its jaw has no model or
// it is already measured; the status then says what to do first. A number for which jawOfTooth
// finds no jaw is ignored.
void ScanViewerView::selectOrthodonticTooth(std::int64_t fdi)
{
    const auto* s = session();
    const std::optional<OrthodonticJaw> jaw = ortho::jawOfTooth(fdi);
    if (!s || !jaw)
        return;
    activateTarget(ToothTarget{fdi});
    if (!jawHasModel(*jaw)) {
        setStatus("Для зуба " + number(fdi) + " сначала назначьте модели роль «" + jawName(*jaw) + "»");
        return;
    }
    const auto& analysis = s->orthodonticAnalysis();
    const scans::OrthodonticToothMeasurement tooth = analysis.measurement(fdi);
    // Past the missing and complete cases the tooth is still in progress: the prompt asks for the
    // mesial point until one is stored, then for the distal.
    if (tooth.state == scans::OrthodonticToothState::missing)
        setStatus("Зуб " + number(fdi)
                  + " отмечен как отсутствующий. Нажмите «Разметить заново», чтобы поставить точки.");
    else if (tooth.isComplete())
        setStatus("Зуб " + number(fdi) + " уже измерен. Для исправления нажмите «Разметить заново».");
    else
        setStatus("Зуб " + number(fdi) + ": поставьте " + (analysis.hasMesialPoint(fdi) ? "дистальную" : "мезиальную")
                  + " точку");
}

// Clearing comes first because placeToothPoint refuses a tooth that is missing or complete. The
// cleared tooth is saved at once, before any new point is placed.
void ScanViewerView::remarkOrthodonticTooth(std::int64_t fdi)
{
    if (!session())
        return;
    editAnalysis([fdi](auto& a) { edits::clearTooth(a, fdi, now()); });
    activateTarget(ToothTarget{fdi});
    setStatus("Зуб " + number(fdi) + ": поставьте мезиальную точку");
    saveAnalysisAndRedraw(true);
}

// The tooth stays the active target, but placeToothPoint takes points only in the measuring state,
// so picks are refused until the tooth is marked anew.
void ScanViewerView::markOrthodonticToothMissing(std::int64_t fdi)
{
    if (!session())
        return;
    editAnalysis([fdi](auto& a) { edits::markToothMissing(a, fdi, now()); });
    activateTarget(ToothTarget{fdi});
    setStatus("Зуб " + number(fdi) + " отмечен как отсутствующий");
    saveAnalysisAndRedraw(true);
}

// Unlike selectOrthodonticTooth, this checks before activating: without a model for the jaw, or
// with a finished line, the previous target stays. An unfinished line is continued, not restarted.
void ScanViewerView::beginSpacePath(OrthodonticJaw jaw)
{
    const auto* s = session();
    if (!s)
        return;
    if (!jawHasModel(jaw)) {
        setStatus("Сначала назначьте модели роль «" + jawName(jaw) + "»");
        return;
    }
    const auto* arch = archOf(s->orthodonticAnalysis(), jaw);
    if (arch && arch->isSpacePathComplete) {
        setStatus(jawName(jaw) + ": линия уже завершена. Для новой разметки сначала нажмите «Очистить».");
        return;
    }
    activateTarget(SpacePathTarget{jaw});
    if (arch && !arch->spacePath.empty())
        setStatus(jawName(jaw) + ": продолжайте линию по центру зубной дуги");
    else
        setStatus(jawName(jaw) + ": поставьте первую точку у мезиальной поверхности первого моляра");
}

// Also makes this line the active target, so the next pick extends it even if another element was
// being marked.
void ScanViewerView::undoSpacePoint(OrthodonticJaw jaw)
{
    auto* s = session();
    if (!s)
        return;
    editAnalysis([jaw](auto& a) { edits::undoSpacePoint(a, jaw, now()); });
    activateTarget(SpacePathTarget{jaw});
    const auto* arch = archOf(s->orthodonticAnalysis(), jaw);
    const std::size_t left = arch ? arch->spacePath.size() : 0;
    setStatus(left > 0 ? jawName(jaw) + ": осталось точек — " + std::to_string(left) : jawName(jaw) + ": линия очищена");
    saveAnalysisAndRedraw(true);
}

// With fewer than three points the line stays open and nothing is saved. Finishing also ends the
// marking: with no target left, the next pick only brings the request to choose an element.
void ScanViewerView::finishSpacePath(OrthodonticJaw jaw)
{
    auto* s = session();
    if (!s)
        return;
    const auto* arch = archOf(s->orthodonticAnalysis(), jaw);
    if (!arch || arch->spacePath.size() < 3) {
        setStatus("Для линии доступного места нужно не менее трёх точек");
        return;
    }
    editAnalysis([jaw](auto& a) { edits::finishSpacePath(a, jaw, now()); });
    m_controller.setOrthodonticActiveTarget(std::nullopt);
    m_state.selectedOrthodonticTooth.reset();
    const auto result = ortho::OrthodonticMeasurements::spaceAnalysis(s->orthodonticAnalysis(), jaw, s->models());
    // When the analysis gives no available length, the earlier status text stays.
    if (result.availableMM)
        setStatus(jawName(jaw) + ": доступное место " + fixed(*result.availableMM, 2) + " мм");
    saveAnalysisAndRedraw(true);
}

void ScanViewerView::clearSpacePath(OrthodonticJaw jaw)
{
    if (!session())
        return;
    editAnalysis([jaw](auto& a) { edits::clearSpacePath(a, jaw, now()); });
    // Only this jaw's line is dropped as the target; marking of a tooth or of the other jaw's line
    // goes on.
    if (m_controller.orthodonticActiveTarget() == ortho::OrthodonticAnnotationTarget(SpacePathTarget{jaw}))
        m_controller.setOrthodonticActiveTarget(std::nullopt);
    setStatus(jawName(jaw) + ": линия доступного места очищена");
    saveAnalysisAndRedraw(true);
}

// Without a model in the jaw's role the previous target stays. A landmark that is already set can
// be chosen too, and the next accepted pick then replaces it.
void ScanViewerView::selectArchLandmark(OrthodonticJaw jaw, OrthodonticArchLandmarkKind kind)
{
    if (!session())
        return;
    if (!jawHasModel(jaw)) {
        setStatus("Сначала назначьте модели роль «" + jawName(jaw) + "»");
        return;
    }
    activateTarget(ArchLandmarkTarget{jaw, kind});
    setStatus(jawName(jaw) + ": укажите " + ortho::landmarkPrompt(kind, jaw));
}

void ScanViewerView::clearArchLandmarks(OrthodonticJaw jaw)
{
    if (!session())
        return;
    editAnalysis([jaw](auto& a) { edits::clearArchLandmarks(a, jaw, now()); });
    const auto& target = m_controller.orthodonticActiveTarget();
    // Only the jaw is compared, since the landmarks are cleared whichever kind was being asked
    // for.
    if (target && std::holds_alternative<ArchLandmarkTarget>(*target)
        && std::get<ArchLandmarkTarget>(*target).jaw == jaw)
        m_controller.setOrthodonticActiveTarget(std::nullopt);
    setStatus(jawName(jaw) + ": ориентиры дуги очищены");
    saveAnalysisAndRedraw(true);
}

void ScanViewerView::toggleOrthodonticReviewed()
{
    auto* s = session();
    if (!s)
        return;
    // Read before the edit, because the message depends on the state the toggle is about to
    // change.
    const bool wasReviewed = s->orthodonticAnalysis().reviewedAt.has_value();
    editAnalysis([](auto& a) { edits::toggleReviewed(a, now()); });
    setStatus(wasReviewed ? "Отметка о проверке снята" : "Разметка отмечена как проверенная");
    saveAnalysisAndRedraw(false);
}

void ScanViewerView::handleOrthodonticPick(const scans::ScanMeasurementPoint& point)
{
    if (!session())
        return;
    const auto& target = m_controller.orthodonticActiveTarget();
    if (!target) {
        setStatus("Сначала выберите элемент разметки в правой панели");
        return;
    }
    // Visits a copy of the target, because placeArchLandmark changes the controller's target while
    // the visit is still running.
    std::visit(
        [this, &point](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, ToothTarget>)
                placeToothPoint(point, t.fdi);
            else if constexpr (std::is_same_v<T, SpacePathTarget>)
                placeSpacePathPoint(point, t.jaw);
            else
                placeArchLandmark(point, t.jaw, t.kind);
        },
        ortho::OrthodonticAnnotationTarget(*target));
}

// Accepts a point only on a model with the role of the tooth's jaw, only while the tooth is being
// measured, and only on the model of a point it already has. Tooth 16 is an upper one, so a point
// on a lower model is turned away. Refusals come before the edit and leave the analysis unchanged.
void ScanViewerView::placeToothPoint(const scans::ScanMeasurementPoint& p, std::int64_t fdi)
{
    auto* s = session();
    const std::optional<OrthodonticJaw> jaw = ortho::jawOfTooth(fdi);
    if (!s || !jaw)
        return;
    const scans::LoadedScanModel* model = modelByID(p.modelID);
    if (!model)
        return;
    if (model->record.role != roleOf(*jaw)) {
        setStatus("Зуб " + number(fdi) + " относится к «" + jawName(*jaw)
                  + "». Выберите точку на соответствующей модели.");
        return;
    }
    const scans::OrthodonticToothMeasurement tooth = s->orthodonticAnalysis().measurement(fdi);
    if (tooth.state != scans::OrthodonticToothState::measuring || tooth.isComplete()) {
        setStatus("Зуб " + number(fdi) + " уже измерен. Нажмите «Разметить заново», чтобы изменить точки.");
        return;
    }
    // The mesial point if there is one, otherwise the distal; the new point has to lie on its
    // model.
    const auto& existing = tooth.mesial ? tooth.mesial : tooth.distal;
    if (existing && existing->modelID != p.modelID) {
        setStatus("Обе точки зуба " + number(fdi) + " должны находиться на одной и той же модели.");
        return;
    }
    // Decided before the edit: without a mesial point this one becomes mesial, otherwise distal.
    const bool distal = s->orthodonticAnalysis().hasMesialPoint(fdi);
    editAnalysis([&](auto& a) { edits::setToothPoint(a, landmarkOf(p), distal, fdi, now()); });
    saveAnalysisAndRedraw(true);
    // The earlier copy still holds the values from before the edit. A width is asked for only once
    // both points are set.
    const scans::OrthodonticToothMeasurement after = s->orthodonticAnalysis().measurement(fdi);
    const std::optional<double> width
        = after.isComplete() ? ortho::OrthodonticMeasurements::widthMM(after, s->models()) : std::nullopt;
    if (width)
        setStatus("Зуб " + number(fdi) + ": " + fixed(*width, 2) + " мм. Выберите следующий зуб.");
    else
        setStatus("Зуб " + number(fdi) + ": поставьте "
                  + (s->orthodonticAnalysis().hasMesialPoint(fdi) ? "дистальную" : "мезиальную") + " точку");
}

void ScanViewerView::placeSpacePathPoint(const scans::ScanMeasurementPoint& p, OrthodonticJaw jaw)
{
    auto* s = session();
    const scans::LoadedScanModel* model = modelByID(p.modelID);
    if (!s || !model)
        return;
    if (model->record.role != roleOf(jaw)) {
        setStatus("Линию «" + jawName(jaw) + "» нужно размечать на соответствующей модели");
        return;
    }
    const auto* arch = archOf(s->orthodonticAnalysis(), jaw);
    if (arch && arch->isSpacePathComplete) {
        setStatus("Линия уже завершена. Очистите её, если хотите выполнить разметку заново.");
        return;
    }
    // Comparing with the first point is enough, since each later point added here had to pass the
    // same check.
    if (arch && !arch->spacePath.empty() && arch->spacePath.front().modelID != p.modelID) {
        setStatus("Все точки линии должны находиться на одной и той же модели");
        return;
    }
    editAnalysis([&](auto& a) { edits::addSpacePoint(a, landmarkOf(p), jaw, now()); });
    const auto* after = archOf(s->orthodonticAnalysis(), jaw);
    const std::size_t count = after ? after->spacePath.size() : 0;
    setStatus(jawName(jaw) + ": точка " + std::to_string(count)
              + " добавлена. Продолжайте линию или нажмите «Завершить».");
    saveAnalysisAndRedraw(true);
}

// After storing the landmark it leads the user on: the first kind in kindOrder still missing
// becomes the target, and when none is missing the marking ends. With only the left canine set,
// the right canine is asked for next.
void ScanViewerView::placeArchLandmark(const scans::ScanMeasurementPoint& p, OrthodonticJaw jaw,
                                       OrthodonticArchLandmarkKind kind)
{
    auto* s = session();
    const scans::LoadedScanModel* model = modelByID(p.modelID);
    if (!s || !model)
        return;
    if (model->record.role != roleOf(jaw)) {
        setStatus("Ориентир «" + landmarkName(kind) + "» нужно поставить на модели «" + jawName(jaw) + "»");
        return;
    }
    if (const auto* arch = archOf(s->orthodonticAnalysis(), jaw)) {
        // The first landmark present in kind order decides the model (the one replaced counts).
        for (auto k : kindOrder) {
            if (const auto& present = arch->landmark(k)) {
                // As the landmark being replaced counts too, even a lone landmark cannot move to
                // another model until the jaw's landmarks are cleared.
                if (present->modelID != p.modelID) {
                    setStatus("Все ориентиры дуги должны находиться на одной и той же модели");
                    return;
                }
                break;
            }
        }
    }
    editAnalysis([&](auto& a) { edits::setArchLandmark(a, landmarkOf(p), kind, jaw, now()); });
    std::optional<OrthodonticArchLandmarkKind> missing;
    if (const auto* arch = archOf(s->orthodonticAnalysis(), jaw))
        for (auto k : kindOrder)
            if (!arch->landmark(k)) {
                missing = k;
                break;
            }
    if (missing) {
        activateTarget(ArchLandmarkTarget{jaw, *missing});
        setStatus(landmarkName(kind) + " сохранён. Теперь укажите " + ortho::landmarkPrompt(*missing, jaw));
    } else {
        m_controller.setOrthodonticActiveTarget(std::nullopt);
        m_state.selectedOrthodonticTooth.reset();
        setStatus(jawName(jaw) + ": все ориентиры дуги поставлены");
    }
    saveAnalysisAndRedraw(true);
}

} // namespace quor::scanviewer
