// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneGpuView.h"

#include "scanlibrary/ScanSession.h"
#include "scans/ScanMeasurementEngine.h"
#include "scans/ScanRegistrationRefinement.h"
#include "scans/ScanRegistrationSummary.h"
#include "scans/ScanSurfacePath.h"
#include "scanscene/BackgroundJob.h"
#include "scanscene/ScanSceneController.h"
#include "ui/PinchCatcher.h"
#include "ui/QuorImageViewportEvents.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QWheelEvent>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGL/QOpenGLVersionFunctionsFactory>

#include <cmath>
#include <ranges>

namespace quor::scanscene {

namespace {

// Rows are the camera's axes, and the last column is minus the camera position measured along each
// axis; the bottom row stays 0 0 0 1 from the identity that QMatrix4x4 starts as. With back = (0,
// 0, 1) and position (0, 0, 10) the world origin lands at z = -10, in front of a camera that looks
// along -z. This is the inverse of the camera's placement only while the three axes are unit
// length and at right angles.
QMatrix4x4 viewMatrix(const ScanCamera& camera)
{
    QMatrix4x4 view;
    const Float3 axes[3] = {camera.right, camera.up, camera.back};
    for (int r = 0; r < 3; ++r) {
        view(r, 0) = axes[r].x;
        view(r, 1) = axes[r].y;
        view(r, 2) = axes[r].z;
        view(r, 3) = -axes[r].dot(camera.position);
    }
    return view;
}

} // namespace

ScanSceneGpuView::ScanSceneGpuView(QWidget* parent) : QOpenGLWidget(parent)
{
    // The format has to be set before the widget creates its context, so it belongs in the
    // constructor. Whether a 4.5 core context really came is found out in initializeGL.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    // The previous frame's pixels need not survive, because paintGL draws the whole view each
    // time.
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    // Without tracking, move events arrive only while a button is held, which is all that
    // mouseMoveEvent uses.
    setMouseTracking(false);
    // No size until the window lays the view out.
    resize(0, 0);
    // A background job keeps the generation it was started with and compares it when it finishes;
    // a fresh random value makes each earlier job outdated.
    m_registrationGeneration = core::Uuid::random();
    m_measurementGeneration = core::Uuid::random();
    // Every frame reads the session at its drawing: the first one presented after a new
    // session came shows it.
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        // Remembering the session that was shown makes the signal go out once for it and not again
        // with each later frame.
        if (m_session && m_session != m_shownSession) {
            m_shownSession = m_session;
            emit sessionShown();
        }
    });
}

void ScanSceneGpuView::setController(ScanSceneController* controller)
{
    // Returning here for the same controller also keeps `changed` from being connected a second
    // time.
    if (controller == m_controller)
        return;
    // Only the connections from the old controller to this view are cut; other listeners of the
    // controller keep theirs.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &ScanSceneController::changed, this, qOverload<>(&QWidget::update));
    update();
}

void ScanSceneGpuView::setSession(scanlibrary::ScanSession* session)
{
    if (session == m_session)
        return;
    // The old session must stop repainting this view. Jobs still running for it compare their
    // session with m_session at the end and drop their result.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    // Everything the frame shows is read from the session when it is drawn.
    if (session)
        for (auto signal : {&scanlibrary::ScanSession::modelsChanged, &scanlibrary::ScanSession::measurementsChanged,
                            &scanlibrary::ScanSession::orthodonticAnalysisChanged,
                            &scanlibrary::ScanSession::showOcclusionMapChanged})
            connect(session, signal, this, qOverload<>(&QWidget::update));
    update();
}

std::optional<std::pair<Float3, Float3>> ScanSceneGpuView::clipPlaneInWorld() const
{
    if (!m_controller || !m_session)
        return std::nullopt;
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    return scanscene::clipPlaneInWorld(*m_controller, m_session->models());
}

ScanSceneGpuView::~ScanSceneGpuView()
{
    // Work still running is dropped with the view. The window's controller may be gone
    // already when the window itself goes.
    resetWorkers();
    // The base class can destroy the context after this body has run, when m_renderer no longer
    // exists; the handler connected in initializeGL must not fire then.
    disconnect(m_contextGoingAway);
    if (m_renderer && context()) {
        makeCurrent();
        releaseGpu();
        doneCurrent();
    }
}

// Needs the view's context to be current, which both callers arrange, since the renderer gives its
// GPU objects back here. A second call finds no renderer and does nothing.
void ScanSceneGpuView::releaseGpu()
{
    if (m_renderer)
        m_renderer->release();
    m_renderer.reset();
}

void ScanSceneGpuView::rebuildScene(bool fitCamera)
{
    // Without a controller the view takes 4 samples, the same as full quality.
    setSamples(m_controller ? qualitySamples(m_controller->quality()) : 4);
    // The contact maps show only with the bite closed, for whichever scan is shown now.
    m_occlusionHidden = m_session && m_session->articulatorOpening() > 0.01f;
    if (fitCamera)
        showStandardView(scans::ScanStandardView::anterior, false);
    update();
}

// Holds until the next call or the next rebuildScene, which works the flag out again from the
// articulator opening.
void ScanSceneGpuView::setOcclusionMapsHidden(bool hidden)
{
    m_occlusionHidden = hidden;
    update();
}

// Width over height, so 800 by 400 gives 2.0; a view without height gives 0.0 instead of dividing
// by zero.
double ScanSceneGpuView::aspect() const
{
    return height() > 0 ? static_cast<double>(width()) / height() : 0.0;
}

void ScanSceneGpuView::showStandardView(scans::ScanStandardView view, bool animated)
{
    const bool sized = width() > 0 && height() > 0;
    // A request made before the layout is remembered for resizeEvent, and one made with a size
    // clears any that was waiting. Without a size the camera is still set below, with aspect 0.0,
    // and fitted again once the real shape is known.
    m_pendingFit = sized ? std::nullopt : std::optional(view);
    if (!m_session)
        return;
    const auto camera = fitStandardView(view, m_session->models(), sized ? aspect() : 0.0);
    if (!camera)
        return;
    // A half turn has no way in between: it is shown at once.
    if (!animated || !sized || camera->back.dot(m_camera.back) < -0.99f) {
        setCamera(*camera);
        return;
    }
    // Both ends are copied because every step overwrites m_camera; blending from the member would
    // start again from a moved camera each time.
    const ScanCamera from = m_camera;
    const ScanCamera to = *camera;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(350);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& value) {
        const auto t = static_cast<float>(value.toDouble());
        auto mix = [t](Float3 a, Float3 b) { return a + (b - a) * t; };
        ScanCamera step;
        step.target = mix(from.target, to.target);
        step.position = mix(from.position, to.position);
        step.orthoScale = from.orthoScale + (to.orthoScale - from.orthoScale) * t;
        // Blended axes are neither unit length nor at right angles. Back is normalized first,
        // right loses its part along back, and up follows from the cross product, so that
        // viewMatrix gets a proper rotation at every step. The order back × right gives up: z × x
        // = y.
        step.back = mix(from.back, to.back).normalized();
        const Float3 right = mix(from.right, to.right);
        step.right = (right - step.back * right.dot(step.back)).normalized();
        step.up = step.back.cross(step.right).normalized();
        setCamera(step);
    });
    // Two running animations would set the camera in turn, so the earlier one stops before the new
    // one starts.
    if (m_cameraAnimation)
        m_cameraAnimation->stop();
    m_cameraAnimation = animation;
    // The animation deletes itself both when it runs out and when a press or a newer view stops
    // it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScanSceneGpuView::setCamera(const ScanCamera& camera)
{
    m_camera = camera;
    update();
}

// Can be called before there is a renderer: the number is kept in m_samples and handed over by
// initializeGL and paintGL.
void ScanSceneGpuView::setSamples(int samples)
{
    if (samples == m_samples)
        return;
    m_samples = samples;
    if (m_renderer)
        m_renderer->setSamples(samples);
    update();
}

QImage ScanSceneGpuView::snapshot()
{
    // Draws a frame through paintGL and reads it back, so the image holds the overlays too and is
    // costly for frequent calls.
    return grabFramebuffer();
}

// Qt calls this again when the widget gets a new context, for instance after it moves to another
// window, so everything tied to the former context is set up anew.
void ScanSceneGpuView::initializeGL()
{
    // Gives null when the context can't offer the 4.5 core functions. Then no renderer is made and
    // paintGL falls back to clearing the view.
    m_gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(context());
    if (m_gl && !m_gl->initializeOpenGLFunctions())
        m_gl = nullptr;
    m_renderer.reset();
    if (m_gl) {
        auto renderer = std::make_unique<render::ScanSceneRenderer>();
        // The renderer becomes a member only after it has initialized in full; one that failed
        // halfway releases what it had created while the context is still current. So a non-null
        // m_renderer is ready to draw.
        if (renderer->initialize(*m_gl)) {
            renderer->setSamples(m_samples);
            m_renderer = std::move(renderer);
        } else {
            renderer->release();
        }
    }
    // Drops the connection to an earlier context, so that one handler at a time is attached, to
    // the context now in use.
    disconnect(m_contextGoingAway);
    m_contextGoingAway = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGpu();
        doneCurrent();
    });
}

void ScanSceneGpuView::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    // A view asked for before the layout gave a size is shown now.
    if (m_pendingFit && width() > 0 && height() > 0)
        showStandardView(*m_pendingFit, false);
}

// The plane as (normal, d), where normal · point + d is the signed distance of a camera-space
// point. With (0, 0, 0, 1) that sum is 1 everywhere, so no point lies on or behind a plane; this
// stands for no clipping.
core::Float4 ScanSceneGpuView::clipPlaneUniform() const
{
    if (!m_session)
        return {0, 0, 0, 1};
    const auto plane = clipPlaneInWorld();
    if (!plane)
        return {0, 0, 0, 1};
    // Into camera space, where the shader meets its fragments; it moves with every camera move.
    const QMatrix4x4 view = viewMatrix(m_camera);
    const QVector3D p = view.map(QVector3D(plane->first.x, plane->first.y, plane->first.z));
    // A normal is a direction, so it goes through mapVector, which leaves the translation out. The
    // rotation alone is enough because the view matrix doesn't scale.
    const QVector3D n = view.mapVector(QVector3D(plane->second.x, plane->second.y, plane->second.z)).normalized();
    // d is chosen so that the plane's own point gives 0. For n = (0, 0, 1) and p = (0, 0, -10), d
    // is 10: a point at z = -10 gives 0 and one at z = -5 gives 5.
    return {n.x(), n.y(), n.z(), -QVector3D::dotProduct(n, p)};
}

// The frame holds plain pointers to meshes and contact distances owned by the session's models, so
// it must be used up before the models change. paintGL builds it and renders it in one go.
render::ScanSceneFrame ScanSceneGpuView::sceneFrame() const
{
    render::ScanSceneFrame frame;
    frame.view = viewMatrix(m_camera);
    frame.orthoScale = m_camera.orthoScale;
    frame.backdrop = &scanSceneBackdropImage();
    if (!m_session)
        return frame;
    frame.clipPlane = clipPlaneUniform();
    if (m_controller)
        frame.occlusionThreshold = m_controller->occlusionThreshold();
    // Two switches must agree: the session asks for the map, and the view doesn't hide it because
    // of an open bite. A model without computed distances is drawn without them.
    const bool contacts = m_session->showOcclusionMap() && !m_occlusionHidden;
    for (const auto& model : m_session->models()) {
        render::ScanSceneModel draw;
        draw.id = model.id;
        draw.mesh = model.mesh.get();
        draw.textureURL = model.textureURL;
        draw.ctSurface = model.record.role == scans::ScanModelRole::cbct;
        draw.color = model.color;
        draw.opacity = model.opacity;
        draw.visible = model.isVisible;
        draw.transform = model.transform;
        if (contacts && model.occlusionDistances)
            draw.occlusionDistances = &*model.occlusionDistances;
        frame.models.push_back(std::move(draw));
    }
    // Only the drawable part of each node goes into the frame; the rest serves hit testing.
    for (auto& node : overlayNodes())
        frame.overlays.push_back(std::move(node.overlay));
    return frame;
}

// Built afresh at every call, for drawing and for hit testing alike, so a click is tested against
// the same markers that a frame would show now. Without a controller only the session's finished
// measurements remain.
std::vector<ScanSceneNode> ScanSceneGpuView::overlayNodes() const
{
    if (!m_session)
        return {};
    const auto& models = m_session->models();
    std::vector<ScanSceneNode> nodes = measurementNodes(m_session->measurements(), models);
    if (!m_controller)
        return nodes;
    // The points picked so far for the measurement in progress.
    for (const auto& point : m_controller->pendingPoints()) {
        const auto model = std::ranges::find(models, point.modelID, &scans::LoadedScanModel::id);
        if (model == models.end() || !model->isVisible)
            continue;
        // Pending points are stored in the model's own coordinates, so the marker follows the
        // model when its transform changes.
        ScanSceneNode dot = makeMarkerSphere(ScanColor::yellow, scans::transformPoint(point.localPosition, model->transform), 0.35f);
        // No category bit is set, so the dot shares none with ScanCategory::measurement, which
        // measurementAt looks for.
        dot.categoryMask = 0;
        dot.overlay.renderingOrder = 100;
        nodes.push_back(std::move(dot));
    }
    if (m_controller->tool() == ScanTool::orthodontic)
        for (auto& node : orthodonticNodes(m_session->orthodonticAnalysis(), m_controller->orthodonticActiveTarget(), models))
            nodes.push_back(std::move(node));
    const auto& source = m_controller->registrationSource();
    const auto& target = m_controller->registrationTarget();
    // Numbers count from 1 in both lists, so source[0] and target[0] are both marked 1 and can be
    // matched by eye. While a pair is half done, the last source marker has no partner.
    for (std::size_t i = 0; i < source.size(); ++i)
        for (auto& node : registrationMarker(static_cast<int>(i + 1), false, source[i]))
            nodes.push_back(std::move(node));
    for (std::size_t i = 0; i < target.size(); ++i)
        for (auto& node : registrationMarker(static_cast<int>(i + 1), true, target[i]))
            nodes.push_back(std::move(node));
    return nodes;
}

void ScanSceneGpuView::paintGL()
{
    // OpenGL works in device pixels while the widget counts in logical ones: a width of 333 at a
    // ratio of 1.5 is 499.5 and rounds to 500.
    const int pw = static_cast<int>(std::lround(width() * devicePixelRatioF()));
    const int ph = static_cast<int>(std::lround(height() * devicePixelRatioF()));
    if (pw <= 0 || ph <= 0)
        return;
    if (!m_renderer) {
        // No 4.5 core profile here: black rather than stale pixels.
        context()->functions()->glClearColor(0, 0, 0, 1);
        context()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    m_renderer->setSamples(m_samples);
    // QOpenGLWidget draws into a framebuffer of its own, not number 0, so its id has to be passed
    // on.
    m_renderer->render(sceneFrame(), QSize(pw, ph), defaultFramebufferObject());
}

// Turns a position with y down into normalized coordinates with y up: in an 800 by 600 view, (600,
// 150) becomes (0.5, 0.5). It divides by width and height, so callers first make sure that both
// are above zero.
std::pair<Float3, Float3> ScanSceneGpuView::rayAt(QPointF at) const
{
    const float ndcX = static_cast<float>(at.x() / width() * 2.0 - 1.0);
    const float ndcY = static_cast<float>(1.0 - at.y() / height() * 2.0);
    return viewRay(m_camera, aspect(), ndcX, ndcY);
}

std::optional<ScanHit> ScanSceneGpuView::hitTestModels(QPointF at)
{
    if (!m_session || width() <= 0 || height() <= 0)
        return std::nullopt;
    const auto [origin, direction] = rayAt(at);
    // The clip plane and the overlay nodes come from the same functions that sceneFrame uses, so
    // the pick works with the state on display.
    return scanscene::hitTestModels(m_session->models(), overlayNodes(), origin, direction,
                                    clipPlaneInWorld(), m_camera, m_indices);
}

std::optional<core::Uuid> ScanSceneGpuView::measurementAt(QPointF at) const
{
    if (!m_session || width() <= 0 || height() <= 0)
        return std::nullopt;
    const auto [origin, direction] = rayAt(at);
    const auto group = hitTestNodes(overlayNodes(), ScanCategory::measurement, origin, direction, m_camera);
    constexpr std::string_view prefix = "measurement:";
    // A measurement's nodes carry the group name "measurement:" followed by its id. The view into
    // the string is only valid while `group` lives, so it is parsed before returning.
    if (!group || !group->starts_with(prefix))
        return std::nullopt;
    return core::Uuid::parse(std::string_view(*group).substr(prefix.size()));
}

bool ScanSceneGpuView::deleteMeasurementAt(QPointF at)
{
    // Finding nothing returns false, and mousePressEvent then treats the Ctrl+click as an ordinary
    // press.
    const auto id = measurementAt(at);
    if (!id)
        return false;
    if (m_session) {
        auto all = m_session->measurements();
        std::erase_if(all, [&id](const scans::ScanMeasurement& m) { return m.id == *id; });
        m_session->setMeasurements(std::move(all));
    }
    update();
    return true;
}

void ScanSceneGpuView::mousePressEvent(QMouseEvent* event)
{
    // The scene acts on the primary button; the others, and any press while no controller
    // is attached, are left to the widgets around it.
    if (event->button() != Qt::LeftButton || !m_controller) {
        event->ignore();
        return;
    }
    // A running animation would keep overwriting the camera that the user is about to turn.
    if (m_cameraAnimation)
        m_cameraAnimation->stop();
    m_pressed = true;
    // The first move measures its distance from here; a stale position would make the camera jump.
    m_lastMove = event->position();
    const QPointF at = event->position();
    // Ctrl+click on a measurement deletes it; elsewhere it is an ordinary press.
    if ((event->modifiers() & Qt::ControlModifier) && deleteMeasurementAt(at)) {
        event->accept();
        return;
    }
    event->accept();
    pressAt(at);
}

// Relies on the caller having checked m_controller. The `model` found below stays null when the
// press hit no model or the session no longer has it.
void ScanSceneGpuView::pressAt(QPointF at)
{
    const ScanTool tool = m_controller->tool();
    const auto hit = hitTestModels(at);
    const scans::LoadedScanModel* model = nullptr;
    if (hit && hit->modelID && m_session) {
        const auto& models = m_session->models();
        const auto found = std::ranges::find(models, *hit->modelID, &scans::LoadedScanModel::id);
        if (found != models.end())
            model = &*found;
    }
    // The controller and the session each keep a selection, and both are set so that they agree.
    auto select = [this](const core::Uuid& id) {
        m_controller->setSelectedModelID(id);
        if (m_session)
            m_session->setSelectedModelID(id);
    };
    switch (tool) {
    case ScanTool::orthodontic:
        // Kept until the release; a drag on the way drops it.
        m_didDragSinceMouseDown = false;
        m_pendingOrthodonticPick.reset();
        if (model) {
            select(model->id);
            m_pendingOrthodonticPick = scans::ScanMeasurementPoint{model->id, hit->local};
        }
        return;
    case ScanTool::navigate:
    case ScanTool::clip:
        // A press beside the models changes nothing, so the selection survives turning the view
        // from an empty spot.
        if (hit && hit->modelID)
            select(*hit->modelID);
        return;
    case ScanTool::registration:
        if (model) {
            select(model->id);
            // Registration points are taken in world space, unlike measurement points, which are
            // local to their model. That is why completeRegistration has to move them along with
            // the jaw.
            addRegistrationPoint(model->id, hit->world);
        }
        return;
    case ScanTool::ruler:
    case ScanTool::surface:
    case ScanTool::angle:
    case ScanTool::interSurface: {
        if (!model)
            return;
        select(model->id);
        auto points = m_controller->pendingPoints();
        // Points hidden or cut away since they were picked start a fresh set.
        if (const auto plane = clipPlaneInWorld())
            if (pendingPointsCut(points, m_session->models(), *plane))
                points.clear();
        points.push_back({model->id, hit->local});
        const std::size_t needed = tool == ScanTool::angle ? 3 : 2;
        if (points.size() < needed) {
            m_controller->setPendingPoints(std::move(points));
            return;
        }
        // Only the newest points count: if three are pending and the ruler needs two, the second
        // and third are used. They are copied out, so clearing the pending list next doesn't
        // affect them.
        const std::vector last(points.end() - static_cast<std::ptrdiff_t>(needed), points.end());
        m_controller->setPendingPoints({});
        completeMeasurement(tool, last);
        return;
    }
    }
}

void ScanSceneGpuView::addRegistrationPoint(const core::Uuid& modelID, Float3 world)
{
    if (!m_session)
        return;
    const auto& models = m_session->models();
    const auto model = std::ranges::find(models, modelID, &scans::LoadedScanModel::id);
    if (model == models.end() || !m_controller)
        return;
    ScanSceneController& c = *m_controller;
    const auto role = c.registrationRole();
    if (!role) {
        c.setRegistrationMessage("Сначала выберите верхнюю или нижнюю челюсть");
        return;
    }
    // Each pair is a point on the chosen jaw, then its counterpart on the CT surface.
    if (c.registrationSource().size() == c.registrationTarget().size()) {
        if (model->record.role != *role) {
            c.setRegistrationMessage("Выберите точку на модели «" + roleDisplayName(*role) + "»");
            return;
        }
        c.appendRegistrationSource(world);
        c.setRegistrationMessage("Теперь выберите соответствующую точку на поверхности КТ");
        return;
    }
    if (model->record.role != scans::ScanModelRole::cbct) {
        c.setRegistrationMessage("Нужна соответствующая точка на поверхности КТ");
        return;
    }
    c.appendRegistrationTarget(world);
    const std::size_t pairs = c.registrationTarget().size();
    if (pairs < 4) {
        // The registration tool holds the camera still, so the view goes back to navigation to let
        // the user turn the models before the next pair.
        c.setTool(ScanTool::navigate);
        c.setRegistrationMessage("Пара " + std::to_string(pairs)
                                 + " добавлена. Вращайте модель, затем снова нажмите «Поставить точку»");
        return;
    }
    // From the fourth pair on every pair fits again; the tool stays for further pairs.
    const auto fit = core::fitRigidTransform(c.registrationSource(), c.registrationTarget());
    if (!fit) {
        c.setRegistrationMessage("Точки не образуют устойчивого совмещения. Расставьте их заново.");
        return;
    }
    c.setRegistrationMessage("Проверка поверхности…");
    startRegistrationWorker(*fit, m_session->models(), *role);
}

// The models are taken by value, so the worker has its own list while the session's may be edited.
// The token asks an older job to stop early; the generation rejects a result that was already
// finished when a newer job began. Both are needed.
void ScanSceneGpuView::startRegistrationWorker(const core::ScanRegistrationResult& fit,
                                            std::vector<scans::LoadedScanModel> models, scans::ScanModelRole role)
{
    if (m_registrationToken)
        m_registrationToken->store(true);
    // Shared between the view and the job: the flag must outlive the view's hold on it, because
    // the job reads it until it ends.
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_registrationToken = token;
    const core::Uuid generation = core::Uuid::random();
    m_registrationGeneration = generation;
    QPointer<scanlibrary::ScanSession> session = m_session;
    inBackground<core::ScanRegistrationResult>(
        this,
        [fit, models = std::move(models), role, token] { return scans::refineScanRegistration(fit, models, role, *token); },
        [this, generation, session, role](desktop::BackgroundResult<core::ScanRegistrationResult> result) {
            // A newer pair, a reset or another scan: the result is dropped.
            if (generation != m_registrationGeneration || !session || session != m_session)
                return;
            // Past the check above, the stored token is this job's own, so dropping it can't
            // detach a newer job.
            m_registrationToken.reset();
            if (!result) {
                // The points stay: the user may try again.
                if (m_controller)
                    m_controller->setRegistrationMessage(result.error().message());
                return;
            }
            completeRegistration(*result, role);
        });
}

void ScanSceneGpuView::completeRegistration(const core::ScanRegistrationResult& result, scans::ScanModelRole role)
{
    if (!m_session || !m_controller)
        return;
    // Applied after each model's own placement; keeping or reverting it is the viewer's choice.
    for (auto& model : m_session->mutableModels())
        if (model.record.role == role)
            model.transform = scans::multiply(result.transform, model.transform);
    // The markers were picked on the jaw before it moved and take the same transform; without this
    // they would hang where the jaw used to be.
    m_controller->moveRegistrationSource(result.transform);
    m_session->modelsEdited();
    refreshModelNodes();
    m_controller->setRegistrationMessage("Предпросмотр. " + scans::registrationQualitySummary(result));
    // The receiver is called after the models and points have moved, but before the registration
    // is left.
    if (m_controller->registrationCompleted)
        m_controller->registrationCompleted(result);
    m_controller->leaveRegistrationKeepingPoints();
}

// Sets the stop flags, then changes the generations, so that a result already on its way no longer
// matches and is dropped.
void ScanSceneGpuView::resetWorkers()
{
    for (auto* token : {&m_registrationToken, &m_measurementToken}) {
        if (*token)
            (*token)->store(true);
        token->reset();
    }
    m_registrationGeneration = core::Uuid::random();
    m_measurementGeneration = core::Uuid::random();
    // The completion that would normally clear this flag returns early for a dropped job, so it is
    // cleared here.
    if (m_controller)
        m_controller->setCalculatingMeasurement(false);
}

void ScanSceneGpuView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double-click lands where the first one put its point (the
    // double-click distance is a few points): taken as a press it put a second point on
    // it, a measurement of 0,00 мм or a tooth as wide as nothing. It presses without picking.
    if (event->button() != Qt::LeftButton || !m_controller) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_lastMove = event->position();
    m_didDragSinceMouseDown = false;
    // The release that follows finds no pick and reports no second point, while m_pressed still
    // lets a drag turn the view.
    m_pendingOrthodonticPick.reset();
    event->accept();
}

void ScanSceneGpuView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !m_controller)
        return;
    const QPointF delta = event->position() - m_lastMove;
    m_lastMove = event->position();
    const ScanTool tool = m_controller->tool();
    // The measuring and registration tools keep the view still while the pointer moves.
    if (tool != ScanTool::navigate && tool != ScanTool::clip && tool != ScanTool::orthodontic)
        return;
    // Tiny jitter of the hand must not lose the pick: a move of (0.1, 0.05) sums to 0.15 and keeps
    // it, one of (1, 0) drops it. The camera turns in both cases.
    if (tool == ScanTool::orthodontic && std::abs(delta.x()) + std::abs(delta.y()) > 0.2) {
        m_didDragSinceMouseDown = true;
        m_pendingOrthodonticPick.reset();
    }
    setCamera(orbitCamera(m_camera, static_cast<float>(delta.x()), static_cast<float>(delta.y())));
}

void ScanSceneGpuView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Only the orthodontic tool tells a click from a drag: its point goes at the release.
    if (m_pressed && m_controller && m_controller->tool() == ScanTool::orthodontic && !m_didDragSinceMouseDown
        && m_pendingOrthodonticPick && m_controller->orthodonticPointPicked)
        m_controller->orthodonticPointPicked(*m_pendingOrthodonticPick);
    // Cleared whether or not a point was reported, so that nothing carries over into the next
    // press.
    m_pressed = false;
    m_pendingOrthodonticPick.reset();
    m_didDragSinceMouseDown = false;
}

// Points arrive in model coordinates and are brought to world space first, so that points on
// different models can be compared. If one of the models is gone, nothing is measured. Ruler and
// angle finish at once; the two surface tools search in the background.
void ScanSceneGpuView::completeMeasurement(ScanTool tool, const std::vector<scans::ScanMeasurementPoint>& points)
{
    if (!m_session || points.empty())
        return;
    const auto& models = m_session->models();
    std::vector<const scans::LoadedScanModel*> owners;
    std::vector<Float3> world;
    for (const auto& p : points) {
        const auto model = std::ranges::find(models, p.modelID, &scans::LoadedScanModel::id);
        if (model == models.end())
            return;
        owners.push_back(&*model);
        world.push_back(scans::transformPoint(p.localPosition, model->transform));
    }
    scans::ScanMeasurement measurement;
    measurement.id = core::Uuid::random();
    measurement.modelID = points.front().modelID;
    switch (tool) {
    case ScanTool::ruler:
        measurement.kind = scans::ScanMeasurementKind::linear;
        measurement.points = points;
        // The straight distance between the two points: (0, 0, 0) and (3, 4, 0) give 5.
        measurement.value = static_cast<double>((world[1] - world[0]).length());
        measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
        appendMeasurement(std::move(measurement));
        return;
    case ScanTool::angle: {
        measurement.kind = scans::ScanMeasurementKind::angle;
        measurement.points = points;
        // The second point picked is the vertex. Points (1, 0, 0), (0, 0, 0), (0, 1, 0) give arms
        // with a dot product of 0, hence 90 degrees. Rounding can push the product of parallel
        // arms slightly past 1, where acos gives NaN, so it is clamped.
        const Float3 u = (world[0] - world[1]).normalized(), v = (world[2] - world[1]).normalized();
        measurement.value = static_cast<double>(std::acos(std::clamp(u.dot(v), -1.0f, 1.0f)) * 180.0f / 3.1415925f);
        measurement.label = scans::ScanMeasurementEngine::angleLabel(measurement.value);
        appendMeasurement(std::move(measurement));
        return;
    }
    case ScanTool::surface: {
        // A path can only run along one model's surface, so a pair on two models is dropped.
        if (points[0].modelID != points[1].modelID)
            return;
        // The model is captured by value, because a pointer into the session's list could dangle
        // by the time the work runs. `this` is used only in the returned closure.
        startBackgroundMeasurement([this, model = *owners[0], from = world[0], to = world[1],
                                    measurement](const std::atomic<bool>& cancelled) mutable -> std::function<void()> {
            auto path = scans::surfacePath(model, from, to, cancelled);
            return [this, model = std::move(model), path = std::move(path), measurement]() mutable {
                if (!path) {
                    m_session->setStatusMessage(
                        "Не удалось построить путь: выберите две точки на одном непрерывном участке скана");
                    return;
                }
                // The path was found in world space, while measurements are stored in model
                // coordinates. The transform is the one captured at the start, the same that the
                // path was computed with.
                const auto inverse = model.transform.inverted();
                if (!inverse)
                    return;
                measurement.kind = scans::ScanMeasurementKind::surface;
                for (const Float3& p : path->points)
                    measurement.points.push_back({model.id, scans::transformPoint(p, *inverse)});
                measurement.value = static_cast<double>(path->length);
                measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
                if (m_session->statusMessage())
                    m_session->setStatusMessage(std::nullopt);
                appendMeasurement(std::move(measurement));
            };
        });
        return;
    }
    case ScanTool::interSurface: {
        // The opposite rule to the surface path: the two points must lie on different models.
        if (points[0].modelID == points[1].modelID)
            return;
        // The second click only chooses the other model. The distance runs from the first point to
        // the nearest place on that surface, which may be far from where the second click landed.
        startBackgroundMeasurement([this, other = *owners[1], from = world[0], first = points[0],
                                    measurement](const std::atomic<bool>& cancelled) mutable -> std::function<void()> {
            const auto nearest = scans::ScanMeasurementEngine::closestSurfacePoint(other, from, cancelled);
            return [this, id = other.id, transform = other.transform, nearest, first, measurement]() mutable {
                const auto inverse = transform.inverted();
                if (!nearest || !inverse)
                    return;
                measurement.kind = scans::ScanMeasurementKind::interSurface;
                measurement.points = {first, {id, scans::transformPoint(nearest->point, *inverse)}};
                measurement.value = static_cast<double>(nearest->distance);
                measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
                appendMeasurement(std::move(measurement));
            };
        });
        return;
    }
    default:
        return;
    }
}

// Work comes in two stages: `work` computes on the job and returns a closure, and the completion
// runs that closure only after checking that the session is still the same. This is why the
// closures use m_session without testing it.
void ScanSceneGpuView::startBackgroundMeasurement(std::function<std::function<void()>(const std::atomic<bool>&)> work)
{
    if (!m_controller)
        return;
    m_controller->setCalculatingMeasurement(true);
    if (m_measurementToken)
        m_measurementToken->store(true);
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_measurementToken = token;
    const core::Uuid generation = core::Uuid::random();
    m_measurementGeneration = generation;
    QPointer<scanlibrary::ScanSession> session = m_session;
    using Finish = std::function<void()>;
    inBackground<Finish>(
        this, [work = std::move(work), token]() { return work(*token); },
        [this, token, generation, session](desktop::BackgroundResult<Finish> finish) {
            // A newer measurement, a cancelled one or another scan: the result is dropped.
            if (token->load() || generation != m_measurementGeneration || !session || session != m_session)
                return;
            m_measurementToken.reset();
            if (m_controller)
                m_controller->setCalculatingMeasurement(false);
            // Two things can be missing: the result, if the job failed, or the closure itself, if
            // the work returned an empty one.
            if (finish && *finish)
                (*finish)(); // a measurement that failed adds nothing
        });
}

// Expects a session to be set. The list is copied, extended and set as a whole, so the change
// passes through the session's setter.
void ScanSceneGpuView::appendMeasurement(scans::ScanMeasurement measurement)
{
    auto all = m_session->measurements();
    all.push_back(std::move(measurement));
    m_session->setMeasurements(std::move(all));
}

void ScanSceneGpuView::wheelEvent(QWheelEvent* event)
{
    // Accepted in every case, so that a scrolling widget around the view doesn't move as well.
    event->accept();
    const bool zoom = event->modifiers().testFlag(Qt::ControlModifier);
    // A touchpad gives its distance in points, taken as they come. A mouse wheel gives
    // notches of 120 eighths of a degree: a point or half a percent each would hardly move,
    // so a notch moves the content and zooms by the steps of the kit's canvases.
    if (!event->pixelDelta().isNull()) {
        const QPointF points(event->pixelDelta());
        // A vertical distance of 100 points gives a zoom delta of 0.5.
        if (zoom)
            zoomAt(static_cast<float>(points.y() / 200.0), event->position());
        else
            panBy(points);
        return;
    }
    // Fractions are kept: a finer wheel that reports 60 counts as half a notch.
    const QPointF notches = QPointF(event->angleDelta()) / 120.0;
    // Since panBy moves the content by half of what it is given, the factor of 2 makes one notch
    // move it by pointsPerLine.
    if (zoom)
        zoomAt(static_cast<float>(notches.y() * ui::PinchZoom::magnificationPerNotch), event->position());
    else // a scroll point pans the content by half a point (orthoScale is half the visible height)
        panBy(notches * (2.0 * ui::QuorImageViewportEvents::pointsPerLine));
}

void ScanSceneGpuView::panBy(QPointF points)
{
    // No camera comes back when the move can't be made, and the present one then stays.
    if (const auto next = panCamera(m_camera, static_cast<float>(points.x()), static_cast<float>(points.y()), height()))
        setCamera(*next);
}

// Flips y for the zoom: in a view 600 high, a pointer at y = 150 is passed as 450.
void ScanSceneGpuView::zoomAt(float delta, QPointF at)
{
    // View coordinates with y up, as the zoom takes them.
    if (const auto next = zoomCamera(m_camera, delta, at.x(), height() - at.y(), width(), height()))
        setCamera(*next);
}

// Touchpad pinches arrive as native gestures, for which there is no handler of their own to
// override. Only the zoom gesture is taken; everything else must reach the base class, which needs
// its events to paint and resize.
bool ScanSceneGpuView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomAt(static_cast<float>(gesture->value()), gesture->position());
            event->accept();
            return true;
        }
    }
    return QOpenGLWidget::event(event);
}

} // namespace quor::scanscene
