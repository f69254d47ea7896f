// SPDX-License-Identifier: LicenseRef-Quor
#include "scanlibrary/ScanSession.h"
#include "scanscene/ScanSceneCamera.h"
#include "scanscene/ScanSceneController.h"
#include "scanscene/ScanSceneGpuView.h"
#include "scanscene/ScanSceneView.h"
#include "scans/ScanRegistrationSummary.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>
#include <QtGui/QMouseEvent>
#include <QtGui/QNativeGestureEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace quor::scanscene {
namespace {

using scans::Float3;

void expectNear(Float3 got, Float3 want, float tolerance = 1e-4f)
{
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(ScanSceneNavigation, OrbitTurnsAboutTheCamerasOwnAxesByTheDraggedPoints)
{
    // Seen from above (right -X, up -Y), a sideways drag turns about the camera's up axis,
    // the world's -Y, not about the world's vertical.
    ScanCamera top;
    top.target = {10, 20, 30};
    top.position = {10, 20, 130};
    top.right = {-1, 0, 0};
    top.up = {0, -1, 0};
    top.back = {0, 0, 1};
    const float angle = 0.012f * 50.0f;
    const ScanCamera yawed = orbitCamera(top, 50, 0);
    // Rotation about (0, -1, 0) by -angle carries the offset (0, 0, 100) towards +X.
    expectNear(yawed.position, {10 + 100 * std::sin(angle), 20, 30 + 100 * std::cos(angle)});
    expectNear(yawed.up, top.up);
    expectNear(yawed.back, {std::sin(angle), 0, std::cos(angle)});
    EXPECT_EQ(yawed.target, top.target);
    EXPECT_EQ(yawed.orthoScale, top.orthoScale);
    // A drag downwards turns about the right axis, (-1, 0, 0), by -0.3 rad.
    const ScanCamera pitched = orbitCamera(top, 0, 25);
    const float pitch = 0.012f * 25.0f;
    expectNear(pitched.right, top.right);
    expectNear(pitched.position, {10, 20 - 100 * std::sin(pitch), 30 + 100 * std::cos(pitch)});
    // Both at once: pitch first, then yaw about the up axis the camera had before the turn;
    // the axes stay orthonormal and the distance to the target stays.
    const ScanCamera both = orbitCamera(top, 30, -40);
    EXPECT_NEAR((both.position - both.target).length(), 100.0f, 1e-3f);
    EXPECT_NEAR(both.right.dot(both.up), 0.0f, 1e-5f);
    EXPECT_NEAR(both.back.dot(both.right), 0.0f, 1e-5f);
    expectNear(both.back.cross(both.right), both.up);
    expectNear((both.position - both.target).normalized(), both.back);
}

TEST(ScanSceneNavigation, PanAndZoomMoveByTheViewsScale)
{
    ScanCamera camera; // from the front: right +X, up +Z
    camera.orthoScale = 40.0f;
    // orthoScale / height millimetres per point, content following the fingers.
    const auto panned = panCamera(camera, 10, -5, 200);
    ASSERT_TRUE(panned);
    expectNear(panned->target, {-2, 0, -1});
    expectNear(panned->position - panned->target, camera.position - camera.target);
    EXPECT_FALSE(panCamera(camera, 10, 5, 0));

    struct Case {
        float delta;
        double x, y; ///< pointer, y up, on a view of 400 x 200
        float scale;
        Float3 shift;
    };
    const Case cases[] = {
        {1.0f, 200, 100, 20.0f, {0, 0, 0}},      // at the centre: no shift
        {1.0f, 400, 200, 20.0f, {20, 0, 10}},    // towards the top right corner
        {-0.5f, 0, 100, 80.0f, {40, 0, 0}},      // out, away from the left edge
        {20.0f, 200, 100, 4.0f, {0, 0, 0}},      // the factor is at most 10
        {-3.0f, 200, 100, 200.0f, {0, 0, 0}},    // and at least 0.2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        const auto zoomed = zoomCamera(camera, c.delta, c.x, c.y, 400, 200);
        ASSERT_TRUE(zoomed);
        EXPECT_FLOAT_EQ(zoomed->orthoScale, c.scale);
        expectNear(zoomed->target - camera.target, c.shift);
        expectNear(zoomed->position - camera.position, c.shift);
    }
    // At a limit nothing moves.
    camera.orthoScale = 1.0f;
    EXPECT_FALSE(zoomCamera(camera, 1.0f, 400, 200, 400, 200));
    EXPECT_FLOAT_EQ(zoomCamera(camera, -0.5f, 400, 200, 400, 200)->orthoScale, 2.0f);
    camera.orthoScale = 10000.0f;
    EXPECT_FALSE(zoomCamera(camera, -0.5f, 400, 200, 400, 200));
    EXPECT_FALSE(zoomCamera(camera, 1.0f, 0, 0, 0, 200));
}

/// A flat upper jaw facing up (z = 0), a lower one 10 mm below, both of 40 mm, and the CT's
/// surface of the upper jaw 100 mm beside it and 5 mm higher; shown from above.
class ScanSceneInput : public testing::Test {
protected:
    ScanSceneInput()
    {
        std::vector<scans::LoadedScanModel> models;
        const std::tuple<scans::ScanModelRole, float, float> placed[] = {
            {scans::ScanModelRole::upper, 0, 0}, {scans::ScanModelRole::lower, 0, -10}, {scans::ScanModelRole::cbct, 100, 5}};
        for (const auto& [role, x, z] : placed) {
            scans::LoadedScanModel model;
            model.id = core::Uuid::random();
            model.record.role = role;
            model.mesh = std::make_shared<const scans::ScanMesh>(*scans::ScanMesh::build(
                {{x, 0, z}, {x + 40, 0, z}, {x, 40, z}}, {}, std::nullopt, std::nullopt, {0, 1, 2}));
            models.push_back(std::move(model));
        }
        m_session = std::make_unique<scanlibrary::ScanSession>(scans::ScanRecord{}, std::move(models), std::nullopt,
                                                               scans::OrthodonticModelAnalysis{});
        m_view.reset(ScanSceneView{m_session.get(), &m_controller}.make(nullptr));
        m_view->resize(400, 300);
        m_view->show();
        QCoreApplication::processEvents();
        m_view->showStandardView(scans::ScanStandardView::top, false);
    }

    const core::Uuid& upper() const { return m_session->models()[0].id; }
    const core::Uuid& lower() const { return m_session->models()[1].id; }
    const core::Uuid& ctSurface() const { return m_session->models()[2].id; }
    /// Lets the refinements finish and their completions run.
    static void settleWorkers()
    {
        for (int i = 0; i < 3; ++i) {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    QPointF viewPoint(Float3 at) const
    {
        const auto [x, y] = projectToView(m_view->camera(), m_view->aspect(), at);
        return {(x + 1.0f) * 0.5 * m_view->width(), (1.0f - y) * 0.5 * m_view->height()};
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, m_view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }
    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(300, 75);
        QWheelEvent event(at, m_view->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }

    ScanSceneController m_controller;
    std::unique_ptr<scanlibrary::ScanSession> m_session;
    std::unique_ptr<ScanSceneGpuView> m_view;
};

TEST_F(ScanSceneInput, APressPicksAtOnceAndADragTurnsTheViewOnlyForTheNavigatingTools)
{
    const QPointF onUpper = viewPoint({10, 10, 0});
    // Navigation: the press alone selects; each drag step turns the camera by its points.
    mouse(QEvent::MouseButtonPress, onUpper);
    EXPECT_EQ(m_controller.selectedModelID(), upper());
    EXPECT_EQ(m_session->selectedModelID(), upper());
    const ScanCamera before = m_view->camera();
    mouse(QEvent::MouseMove, onUpper + QPointF(7, -3));
    mouse(QEvent::MouseMove, onUpper + QPointF(9, -3));
    EXPECT_EQ(m_view->camera(), orbitCamera(orbitCamera(before, 7, -3), 2, 0));
    mouse(QEvent::MouseButtonRelease, onUpper + QPointF(9, -3));
    // A press beside the models keeps the selection.
    m_view->showStandardView(scans::ScanStandardView::top, false);
    mouse(QEvent::MouseButtonPress, viewPoint({35, 35, 0}));
    mouse(QEvent::MouseButtonRelease, viewPoint({35, 35, 0}));
    EXPECT_EQ(m_controller.selectedModelID(), upper());

    // The ruler takes its point on the press and keeps the view still while dragging.
    m_controller.setTool(ScanTool::ruler);
    const ScanCamera still = m_view->camera();
    mouse(QEvent::MouseButtonPress, viewPoint({10, 10, 0}));
    ASSERT_EQ(m_controller.pendingPoints().size(), 1u);
    mouse(QEvent::MouseMove, viewPoint({10, 10, 0}) + QPointF(30, 30));
    mouse(QEvent::MouseButtonRelease, viewPoint({10, 10, 0}) + QPointF(30, 30));
    EXPECT_EQ(m_view->camera(), still);
    EXPECT_EQ(m_controller.pendingPoints().size(), 1u);
    // Another button neither picks nor turns.
    mouse(QEvent::MouseButtonPress, viewPoint({20, 10, 0}), Qt::RightButton);
    mouse(QEvent::MouseButtonRelease, viewPoint({20, 10, 0}), Qt::RightButton);
    EXPECT_EQ(m_controller.pendingPoints().size(), 1u);
    EXPECT_TRUE(m_session->measurements().empty());
}

TEST_F(ScanSceneInput, TheOrthodonticPickGoesAtTheReleaseUnlessADragStepMovedOverAFifthOfAPoint)
{
    std::vector<scans::ScanMeasurementPoint> delivered;
    m_controller.orthodonticPointPicked = [&delivered](const scans::ScanMeasurementPoint& p) { delivered.push_back(p); };
    m_controller.setTool(ScanTool::orthodontic);
    const QPointF at = viewPoint({10, 10, 0});
    mouse(QEvent::MouseButtonPress, at);
    EXPECT_EQ(m_controller.selectedModelID(), upper());
    EXPECT_TRUE(delivered.empty());
    mouse(QEvent::MouseMove, at + QPointF(0.1, 0.05));
    mouse(QEvent::MouseButtonRelease, at + QPointF(0.1, 0.05));
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].modelID, upper());
    EXPECT_NEAR((delivered[0].localPosition - Float3{10, 10, 0}).length(), 0.0f, 1e-3f);
    // One step of a point is a drag: the view turns and nothing is delivered.
    const ScanCamera before = m_view->camera();
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseMove, at + QPointF(1, 0));
    mouse(QEvent::MouseButtonRelease, at + QPointF(1, 0));
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_NE(m_view->camera(), before);
}

// A double-click by habit: its second press lands on the first one's point and must not be
// a second point (a ruler of 0,00 мм, a tooth of no width in the model analysis).
TEST_F(ScanSceneInput, ADoubleClickPlacesOnePoint)
{
    std::vector<scans::ScanMeasurementPoint> delivered;
    m_controller.orthodonticPointPicked = [&delivered](const scans::ScanMeasurementPoint& p) { delivered.push_back(p); };
    const QPointF at = viewPoint({10, 10, 0});
    const auto doubleClick = [this, at] {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at);
    };
    m_controller.setTool(ScanTool::orthodontic);
    doubleClick();
    EXPECT_EQ(delivered.size(), 1u);

    m_controller.setTool(ScanTool::ruler);
    doubleClick();
    EXPECT_EQ(m_controller.pendingPoints().size(), 1u);
    EXPECT_TRUE(m_session->measurements().empty());
    mouse(QEvent::MouseButtonPress, viewPoint({25, 10, 0}));
    mouse(QEvent::MouseButtonRelease, viewPoint({25, 10, 0}));
    settleWorkers();
    ASSERT_EQ(m_session->measurements().size(), 1u);
    EXPECT_NEAR(m_session->measurements()[0].value, 15.0, 1e-3);

    // A double-click's press still starts a drag that turns the view.
    m_controller.setTool(ScanTool::navigate);
    const ScanCamera before = m_view->camera();
    mouse(QEvent::MouseButtonPress, at);
    mouse(QEvent::MouseButtonRelease, at);
    mouse(QEvent::MouseButtonDblClick, at);
    mouse(QEvent::MouseMove, at + QPointF(6, 0));
    mouse(QEvent::MouseButtonRelease, at + QPointF(6, 0));
    EXPECT_EQ(m_view->camera(), orbitCamera(before, 6, 0));
}

TEST_F(ScanSceneInput, ScrollPansCtrlScrollAndPinchZoomAtThePointer)
{
    const ScanCamera start = m_view->camera();
    const float k = start.orthoScale / 300.0f;
    // A touchpad's points.
    wheel({12, -6}, {24, -12});
    expectNear(m_view->camera().target - start.target, start.right * (-12 * k) + start.up * (-6 * k));
    // A mouse wheel's notches (no pixels): the content moves 8 points each on screen, as on
    // the kit's canvases (a scroll point moves it half a point), also sideways and for a
    // fine-stepped wheel's half notch.
    struct Notches {
        QPoint angle;
        float right, up;
    };
    for (const Notches n : {Notches{{0, 240}, 0, 32}, Notches{{-120, 0}, 16, 0}, Notches{{0, -60}, 0, -8}}) {
        SCOPED_TRACE(n.angle.x() + n.angle.y());
        const ScanCamera before = m_view->camera();
        const Float3 anchor = m_view->camera().target + before.right * 7.0f;
        const auto [x0, y0] = projectToView(before, m_view->aspect(), anchor);
        wheel({}, n.angle);
        expectNear(m_view->camera().target - before.target, before.right * (n.right * k) + before.up * (n.up * k));
        EXPECT_EQ(m_view->camera().orthoScale, start.orthoScale);
        // On screen (400 x 300 points) a point of the scene moved by the notches' 8 points.
        const auto [x1, y1] = projectToView(m_view->camera(), m_view->aspect(), anchor);
        EXPECT_NEAR(std::hypot((x1 - x0) * 200.0f, (y1 - y0) * 150.0f), 8.0f * std::hypot(n.right, n.up) / 16.0f, 1e-3f);
    }

    // Ctrl+scroll on a touchpad: scroll / 200 at the pointer (300, 75), (300, 225) with y up.
    const ScanCamera beforeZoom = m_view->camera();
    wheel({0, 50}, {0, 100}, Qt::ControlModifier);
    EXPECT_EQ(m_view->camera(), *zoomCamera(beforeZoom, 0.25f, 300, 225, 400, 300));
    // Ctrl and a mouse wheel: a notch zooms like a pinch of 0.1, in and out.
    const ScanCamera beforeNotch = m_view->camera();
    wheel({}, {0, 120}, Qt::ControlModifier);
    EXPECT_EQ(m_view->camera(), *zoomCamera(beforeNotch, 0.1f, 300, 225, 400, 300));
    const ScanCamera beforeOut = m_view->camera();
    wheel({}, {0, -240}, Qt::ControlModifier);
    EXPECT_EQ(m_view->camera(), *zoomCamera(beforeOut, -0.2f, 300, 225, 400, 300));
    // A pinch's magnification at its point.
    const ScanCamera beforePinch = m_view->camera();
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(100, 200),
                              m_view->mapToGlobal(QPointF(100, 200)), m_view->mapToGlobal(QPointF(100, 200)), 0.5,
                              QPointF());
    QCoreApplication::sendEvent(m_view.get(), &pinch);
    EXPECT_EQ(m_view->camera(), *zoomCamera(beforePinch, 0.5f, 100, 100, 400, 300));
}

TEST_F(ScanSceneInput, RegistrationPicksPairAJawWithTheCTSurfaceAndPreviewTheRefinedFit)
{
    std::vector<core::ScanRegistrationResult> completed;
    m_controller.registrationCompleted = [&completed](const core::ScanRegistrationResult& r) { completed.push_back(r); };
    const Float3 offset{100, 0, 5};
    const Float3 jaw[] = {{10, 10, 0}, {30, 5, 0}, {5, 30, 0}, {15, 15, 0}};
    m_controller.startRegistration();
    m_view->addRegistrationPoint(upper(), jaw[0]);
    EXPECT_EQ(m_controller.registrationMessage(), "Сначала выберите верхнюю или нижнюю челюсть");
    m_controller.selectRegistrationRole(scans::ScanModelRole::upper);
    m_controller.beginPointPlacement();
    // The wrong model for the point expected: a sentence, no point.
    for (const core::Uuid& wrong : {lower(), ctSurface()}) {
        m_view->addRegistrationPoint(wrong, jaw[0]);
        EXPECT_EQ(m_controller.registrationMessage(), "Выберите точку на модели «Верхняя челюсть»");
    }
    m_view->addRegistrationPoint(core::Uuid::random(), jaw[0]); // not loaded: nothing at all
    EXPECT_EQ(m_controller.registrationMessage(), "Выберите точку на модели «Верхняя челюсть»");
    EXPECT_TRUE(m_controller.registrationSource().empty());
    // A press beside every model does nothing in the scene.
    const Float3 beside{35, 35, 0};
    mouse(QEvent::MouseButtonPress, viewPoint(beside));
    mouse(QEvent::MouseButtonRelease, viewPoint(beside));
    EXPECT_EQ(m_controller.registrationMessage(), "Выберите точку на модели «Верхняя челюсть»");
    EXPECT_TRUE(m_controller.registrationSource().empty());
    // The first pair through presses with the registration tool.
    mouse(QEvent::MouseButtonPress, viewPoint(jaw[0]));
    mouse(QEvent::MouseButtonRelease, viewPoint(jaw[0]));
    ASSERT_EQ(m_controller.registrationSource().size(), 1u);
    expectNear(m_controller.registrationSource()[0], jaw[0], 1e-3f);
    EXPECT_EQ(m_controller.registrationMessage(), "Теперь выберите соответствующую точку на поверхности КТ");
    m_view->addRegistrationPoint(upper(), jaw[1]);
    EXPECT_EQ(m_controller.registrationMessage(), "Нужна соответствующая точка на поверхности КТ");
    EXPECT_EQ(m_controller.registrationSource().size(), 1u);
    mouse(QEvent::MouseButtonPress, viewPoint(beside));
    mouse(QEvent::MouseButtonRelease, viewPoint(beside));
    EXPECT_EQ(m_controller.registrationMessage(), "Нужна соответствующая точка на поверхности КТ");
    EXPECT_EQ(m_controller.registrationSource().size(), 1u);
    EXPECT_TRUE(m_controller.registrationTarget().empty());
    mouse(QEvent::MouseButtonPress, viewPoint(jaw[0] + offset));
    mouse(QEvent::MouseButtonRelease, viewPoint(jaw[0] + offset));
    ASSERT_EQ(m_controller.registrationTarget().size(), 1u);
    expectNear(m_controller.registrationTarget()[0], jaw[0] + offset, 1e-3f);
    EXPECT_EQ(m_controller.tool(), ScanTool::navigate);
    EXPECT_EQ(m_controller.registrationMessage(), "Пара 1 добавлена. Вращайте модель, затем снова нажмите «Поставить точку»");
    for (int i = 1; i < 4; ++i) {
        m_controller.beginPointPlacement();
        m_view->addRegistrationPoint(upper(), jaw[i]);
        m_view->addRegistrationPoint(ctSurface(), jaw[i] + offset);
    }
    // The fourth pair goes straight to the fit; the tool stays for further pairs.
    EXPECT_EQ(m_controller.registrationMessage(), "Проверка поверхности…");
    EXPECT_EQ(m_controller.tool(), ScanTool::registration);
    EXPECT_TRUE(completed.empty());
    settleWorkers();
    ASSERT_EQ(completed.size(), 1u);
    // Only the upper jaw moved, by the result on top of its own placement.
    const auto& models = m_session->models();
    for (const Float3& p : jaw)
        expectNear(scans::transformPoint(p, models[0].transform), p + offset, 1e-3f);
    EXPECT_EQ(models[0].transform, completed[0].transform);
    EXPECT_EQ(models[1].transform, scans::Float4x4::identity());
    EXPECT_EQ(models[2].transform, scans::Float4x4::identity());
    EXPECT_EQ(m_controller.registrationMessage(), "Предпросмотр. " + scans::registrationQualitySummary(completed[0]));
    EXPECT_FALSE(m_controller.registrationActive());
    EXPECT_EQ(m_controller.tool(), ScanTool::navigate);
    EXPECT_EQ(m_controller.registrationRole(), scans::ScanModelRole::upper);
    EXPECT_EQ(m_controller.registrationTarget().size(), 4u);
    // The jaw's markers moved with the jaw onto their CT counterparts.
    ASSERT_EQ(m_controller.registrationSource().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        expectNear(m_controller.registrationSource()[i], jaw[i] + offset, 1e-3f);
    const auto nodes = m_view->overlayNodes();
    const auto firstJawMarker = std::ranges::find_if(nodes, [](const ScanSceneNode& n) {
        return n.overlay.shape == render::ScanOverlayShape::sphere && n.overlay.color == ScanColor::pink;
    });
    ASSERT_NE(firstJawMarker, nodes.end());
    expectNear(firstJawMarker->overlay.a, jaw[0] + offset, 1e-3f);
}

TEST_F(ScanSceneInput, AnUnstableFitKeepsThePairsAndOnlyTheNewestRefinementLands)
{
    int completed = 0;
    m_controller.registrationCompleted = [&completed](const core::ScanRegistrationResult&) { ++completed; };
    const Float3 offset{100, 0, 5};
    auto pair = [&](Float3 jaw, Float3 ct) {
        m_controller.beginPointPlacement();
        m_view->addRegistrationPoint(upper(), jaw);
        m_view->addRegistrationPoint(ctSurface(), ct);
    };
    m_controller.startRegistration();
    m_controller.selectRegistrationRole(scans::ScanModelRole::upper);
    // Four times the same point have no spread to fit.
    for (int i = 0; i < 4; ++i)
        pair({10, 10, 0}, Float3{10, 10, 0} + offset);
    EXPECT_EQ(m_controller.registrationMessage(), "Точки не образуют устойчивого совмещения. Расставьте их заново.");
    EXPECT_EQ(m_controller.registrationTarget().size(), 4u);
    EXPECT_EQ(m_controller.tool(), ScanTool::registration);
    settleWorkers();
    EXPECT_EQ(completed, 0);

    // A fifth pair made before the fourth's refinement is back outdates it.
    m_controller.resetRegistrationPoints();
    const Float3 jaw[] = {{10, 10, 0}, {30, 5, 0}, {5, 30, 0}, {15, 15, 0}, {20, 12, 0}};
    for (const Float3& p : jaw)
        pair(p, p + offset);
    settleWorkers();
    EXPECT_EQ(completed, 1);

    // Reset workers (another scan, the view leaving): a running refinement lands nowhere.
    m_session->mutableModels()[0].transform = scans::Float4x4::identity();
    m_controller.startRegistration();
    m_controller.selectRegistrationRole(scans::ScanModelRole::upper);
    for (int i = 0; i < 4; ++i)
        pair(jaw[i], jaw[i] + offset);
    m_view->resetWorkers();
    settleWorkers();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(m_session->models()[0].transform, scans::Float4x4::identity());
    EXPECT_TRUE(m_controller.registrationActive());
}

TEST_F(ScanSceneInput, TheBridgeFitsAnUnsizedViewLaterAndLeavesAControllerToItsNewestView)
{
    // Made before any layout: the front view waits for the first size.
    std::unique_ptr<ScanSceneGpuView> second(ScanSceneView{m_session.get(), &m_controller}.make(nullptr));
    EXPECT_EQ(m_controller.sceneView(), second.get());
    EXPECT_EQ(second->session(), m_session.get());
    // Placed without the aspect until then.
    EXPECT_EQ(second->camera(), *fitStandardView(scans::ScanStandardView::anterior, m_session->models(), 0.0));
    second->resize(300, 200);
    second->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(second->camera(), *fitStandardView(scans::ScanStandardView::anterior, m_session->models(), 1.5));
    // The older view leaving keeps the controller with the newer one; the newer one leaving frees it.
    ScanSceneView{m_session.get(), &m_controller}.dismantle(*m_view);
    EXPECT_EQ(m_controller.sceneView(), second.get());
    ScanSceneView{m_session.get(), &m_controller}.dismantle(*second);
    EXPECT_EQ(m_controller.sceneView(), nullptr);
    // An update hands a view over to another controller, with that controller's quality.
    ScanSceneController other;
    other.setQuality(ScanDisplayQuality::medium);
    ScanSceneView{m_session.get(), &other}.update(*m_view);
    EXPECT_EQ(other.sceneView(), m_view.get());
    EXPECT_EQ(m_view->controller(), &other);
    EXPECT_EQ(m_view->samples(), 2);
    other.setQuality(ScanDisplayQuality::fast);
    EXPECT_EQ(m_view->samples(), 0);
    ScanSceneView{m_session.get(), &m_controller}.dismantle(*m_view);
}

TEST_F(ScanSceneInput, AnotherScanDropsTheRunningMeasurementAndAnUpdateOfTheSameOneKeepsTheView)
{
    // The same scan again: refreshed in place, the camera where the user left it.
    const ScanCamera turned = orbitCamera(m_view->camera(), 20, 10);
    m_view->setCamera(turned);
    ScanSceneView{m_session.get(), &m_controller}.update(*m_view);
    EXPECT_EQ(m_view->camera(), turned);

    // A surface path under way when another scan is opened never reaches either scan.
    m_controller.setTool(ScanTool::surface);
    for (const Float3& at : {Float3{5, 5, 0}, Float3{25, 10, 0}}) {
        mouse(QEvent::MouseButtonPress, viewPoint(at));
        mouse(QEvent::MouseButtonRelease, viewPoint(at));
    }
    ASSERT_TRUE(m_controller.isCalculatingMeasurement());
    auto models = m_session->models();
    for (auto& model : models)
        model.id = core::Uuid::random();
    scanlibrary::ScanSession next(scans::ScanRecord{}, std::move(models), std::nullopt, scans::OrthodonticModelAnalysis{});
    m_view->setOcclusionMapsHidden(true); // the first scan's bite was open
    ScanSceneView{&next, &m_controller}.update(*m_view);
    EXPECT_FALSE(m_controller.isCalculatingMeasurement());
    EXPECT_FALSE(m_view->occlusionMapsHidden());
    EXPECT_EQ(m_view->session(), &next);
    EXPECT_EQ(m_view->camera(), *fitStandardView(scans::ScanStandardView::anterior, next.models(), 400.0 / 300.0));
    settleWorkers();
    EXPECT_TRUE(m_session->measurements().empty());
    EXPECT_TRUE(next.measurements().empty());
    EXPECT_FALSE(m_controller.isCalculatingMeasurement());
    // The same path on the new scan is measured.
    m_view->showStandardView(scans::ScanStandardView::top, false);
    for (const Float3& at : {Float3{5, 5, 0}, Float3{25, 10, 0}}) {
        mouse(QEvent::MouseButtonPress, viewPoint(at));
        mouse(QEvent::MouseButtonRelease, viewPoint(at));
    }
    settleWorkers();
    ASSERT_EQ(next.measurements().size(), 1u);
    EXPECT_NEAR(next.measurements()[0].value, std::hypot(20.0, 5.0), 1e-3);
    next.setArticulatorOpening(4.0f);
    m_view->rebuildScene(false);
    EXPECT_TRUE(m_view->occlusionMapsHidden());
    // Clearing the measurements empties the scan the view shows, and nothing once it shows none.
    next.setMeasurements({next.measurements()[0], next.measurements()[0]});
    m_controller.clearMeasurements();
    EXPECT_TRUE(next.measurements().empty());
    next.setMeasurements({scans::ScanMeasurement{}});
    ScanSceneView{nullptr, &m_controller}.update(*m_view);
    EXPECT_EQ(m_view->session(), nullptr);
    m_controller.clearMeasurements();
    EXPECT_EQ(next.measurements().size(), 1u);
}

} // namespace
} // namespace quor::scanscene
