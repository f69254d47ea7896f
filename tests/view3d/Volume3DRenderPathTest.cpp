// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D pane against a real renderer: surface picks agree with the rendered depth, a
// tooth under the pointer is found, only real changes draw, the camera motion lowers the
// render scale and full scale returns after it, a slow frame never holds up the window and a
// picture of the pane waits for the look it is about to show (in the GL pane and in the image
// view a software GL uses, which shows the GL pane's picture).
#include "desktop/GpuContext.h"
#include "desktop/SlicePanePath.h"
#include "desktop/UserDefaults.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTexture.h"
#include "support/TempDir.h"
#include "view3d/Volume3DGpuView.h"
#include "view3d/Volume3DImageView.h"
#include "view3d/Volume3DModel.h"
#include "view3d/Volume3DPresetStore.h"
#include "view3d/Volume3DView.h"
#include "view3d/View3dPhantom.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quor::view3d {
namespace {

using render::VolumeTFPreset;

desktop::GpuContext* requireContext()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context && std::getenv("QUOR_REQUIRE_GPU"))
        ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
    return context;
}

constexpr int kSide = 96;

class Volume3DRenderPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!desktop::GpuContext::shared())
            return;
        head = new volume::Volume(test::headPhantom(kSide));
        texture = new std::shared_ptr<const render::VolumeTexture>(render::VolumeTexture::make(*head, [] { return false; }));
        map = new anatomy::AnatomyTeethMap(test::phantomTeethMap(kSide));
    }
    static void TearDownTestSuite()
    {
        delete texture;
        delete head;
        delete map;
        texture = nullptr;
        head = nullptr;
        map = nullptr;
    }

    void SetUp() override
    {
        if (!requireContext())
            GTEST_SKIP() << "no GPU context";
        ASSERT_TRUE(*texture);
        defaults = std::make_unique<desktop::UserDefaults>(QString::fromStdString((dir / "d.ini").string()));
        store = std::make_unique<Volume3DPresetStore>(*defaults);
        model = std::make_unique<Volume3DModel>(store.get());
        model->presetAnimation().setClock([this] { return now; });
        model->framingAnimation().setClock([this] { return now; });
        model->renderer().params().enableJitter = false;
        Volume3DInputs in;
        in.volume = *texture;
        in.anatomyExtras = true;
        in.orientation = {Float3x3::identity(), true};
        auto assets = std::make_shared<AnatomyTeethAssets>();
        assets->map = *map;
        in.teethAssets = assets;
        const volume::Volume* v = head;
        in.sampleHU = [v](Float3 p) { return test::sampleHU(*v, p.x, p.y, p.z); };
        model->setInputs(in);
        model->appear();
        finishAnimations();
    }

    void finishAnimations()
    {
        now += 1.0;
        model->presetAnimation().tick();
        model->framingAnimation().tick();
    }

    void draw()
    {
        VolumeRenderBridge::update(model->renderer(), model->renderParams());
        ASSERT_TRUE(model->renderer().draw(kPixels, kPixels));
    }

    static Float2 pixelNDC(int column, int row)
    {
        return {2.0f * (static_cast<float>(column) + 0.5f) / kPixels - 1.0f,
                1.0f - 2.0f * (static_cast<float>(row) + 0.5f) / kPixels};
    }

    static constexpr int kPixels = 96;
    static volume::Volume* head;
    static std::shared_ptr<const render::VolumeTexture>* texture;
    static anatomy::AnatomyTeethMap* map;
    quor::test::TempDir dir;
    std::unique_ptr<desktop::UserDefaults> defaults;
    std::unique_ptr<Volume3DPresetStore> store;
    std::unique_ptr<Volume3DModel> model;
    double now = 10.0;
};

volume::Volume* Volume3DRenderPathTest::head = nullptr;
std::shared_ptr<const render::VolumeTexture>* Volume3DRenderPathTest::texture = nullptr;
anatomy::AnatomyTeethMap* Volume3DRenderPathTest::map = nullptr;

TEST_F(Volume3DRenderPathTest, PickedDepthMatchesTheRenderedDepth)
{
    struct Case {
        const char* name;
        VolumeTFPreset preset;
        AnatomicalView view;
        bool clip;
        std::int32_t cutaway;
    };
    const Case cases[] = {
        {"teeth from the front", VolumeTFPreset::teeth, AnatomicalView::anterior, false, 0},
        {"skin from the side", VolumeTFPreset::skin, AnatomicalView::leftProfile, false, 0},
        {"bone clipped", VolumeTFPreset::bone, AnatomicalView::anterior, true, 0},
        {"bone with a cut-away quarter, from above", VolumeTFPreset::bone, AnatomicalView::top, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->choosePreset(c.preset);
        model->turnCamera(c.view);
        finishAnimations();
        if (c.clip != model->state().clipEnabled)
            model->toggleClip();
        while (model->state().fxCutaway != c.cutaway)
            model->clickCutaway(false);
        // The smoothing reads the volume's coarser levels, which a point sampler does not see.
        VolumeRenderBridge::update(model->renderer(), model->renderParams());
        model->renderer().params().smoothing = {};
        ASSERT_TRUE(model->renderer().draw(kPixels, kPixels));
        const std::vector<float> depth = model->renderer().readDepth();
        ASSERT_EQ(depth.size(), static_cast<std::size_t>(kPixels * kPixels));
        const auto& pass = model->renderer().lastVolumePass();
        ASSERT_TRUE(pass);
        const OpacityMarch march = OpacityMarch::fromPass(pass->uniforms);
        const auto& snapshot = model->renderer().lastCameraSnapshot();
        ASSERT_TRUE(snapshot);
        const float depthScale = pass->uniforms.depthScale;
        const volume::Volume* v = head;
        const auto density = [v](Float3 p) { return test::sampleHU(*v, p.x, p.y, p.z); };
        const TransferTable table = model->pickingTable();
        int hits = 0, agreeing = 0, close = 0, compared = 0;
        for (int row = 2; row < kPixels; row += 4)
            for (int column = 2; column < kPixels; column += 4) {
                ++compared;
                const float rendered = depth[static_cast<std::size_t>(row * kPixels + column)];
                const auto ray = render::VolumePicking::pickRay(*snapshot, pixelNDC(column, row));
                const auto picked = march.distance(ray, Float3{kSide, kSide, kSide}, density, table);
                const bool renderedHit = rendered < 1.0f;
                if (renderedHit == picked.has_value())
                    ++agreeing;
                if (renderedHit && picked) {
                    ++hits;
                    if (std::abs(*picked - rendered / depthScale) <= 1.0f)
                        ++close;
                }
            }
        EXPECT_GT(hits, compared / 16);
        EXPECT_GE(agreeing, compared * 97 / 100);
        EXPECT_GE(close, hits * 95 / 100);
    }
}

TEST_F(Volume3DRenderPathTest, ToothUnderThePointerIsFoundAndIsolated)
{
    model->toggleTeeth();
    draw();
    // The lower left central incisor (31) seen from the front.
    const auto teeth = test::phantomTeeth(kSide);
    const auto incisor = std::ranges::find(teeth, 31, &test::PhantomTooth::fdi);
    ASSERT_NE(incisor, teeth.end());
    const VolumeProjection p = model->projectToNDC(
        {static_cast<float>(incisor->x), static_cast<float>(incisor->y), static_cast<float>((incisor->z0 + incisor->z1) / 2)},
        1.0f);
    const auto tooth = model->pickTooth({p.x, p.y});
    ASSERT_TRUE(tooth);
    EXPECT_EQ(tooth->fdi, 31);
    // Air at the corner picks nothing; a click there in teeth mode is used but isolates nothing.
    EXPECT_FALSE(model->pickTooth({-0.98f, 0.98f}));
    EXPECT_TRUE(model->sceneClick({-0.98f, 0.98f}));
    EXPECT_FALSE(model->state().isolatedTooth);
    EXPECT_TRUE(model->sceneClick({p.x, p.y}));
    ASSERT_TRUE(model->state().isolatedTooth);
    EXPECT_EQ(model->canalBadge(), std::nullopt); // no canal traced, none from the model
    ASSERT_TRUE(model->teethParameters());
    const auto parameters = model->teethParameters();
    const auto* isolated = std::get_if<render::VolumeTeeth::Isolated>(&parameters->focus);
    ASSERT_TRUE(isolated);
    EXPECT_NE(isolated->share, 0U); // the tooth's smoothed share, not its bare cells
    EXPECT_EQ(isolated->label, tooth->label);
    model->escape();
    EXPECT_FALSE(model->state().isolatedTooth);
}

TEST_F(Volume3DRenderPathTest, ARegistrationClickOnNothingIsReportedAsAMiss)
{
    std::vector<std::pair<Float3, bool>> picks;
    std::vector<bool> misses;
    Volume3DInputs in = model->inputs();
    in.anatomyExtras = false;
    in.registrationPickingEnabled = true;
    in.onRegistrationPick = [&picks](Float3 p, bool onCT) { picks.emplace_back(p, onCT); };
    in.onRegistrationMiss = [&misses](bool ctExpected) { misses.push_back(ctExpected); };
    struct Case {
        bool expectTarget;
        Float2 at;
        std::size_t picked, missed;
    };
    // The pixel nearest the middle that shows the head.
    in.registrationExpectTarget = true;
    model->setInputs(in);
    draw();
    const std::vector<float> depth = model->renderer().readDepth();
    std::optional<Float2> onHead;
    float nearest = 4.0f;
    for (int i = 0; i < kPixels * kPixels; ++i) {
        const Float2 p = pixelNDC(i % kPixels, i / kPixels);
        if (depth[static_cast<std::size_t>(i)] < 1.0f && p.x * p.x + p.y * p.y < nearest) {
            nearest = p.x * p.x + p.y * p.y;
            onHead = p;
        }
    }
    ASSERT_TRUE(onHead);
    // The jaw (no scan model drawn here) is missed wherever the click lands; the CT surface
    // is hit where the head is drawn and missed in the air at a corner.
    const Case cases[] = {{false, *onHead, 0, 1}, {true, {-0.98f, 0.98f}, 0, 2}, {true, *onHead, 1, 2}};
    for (const Case& c : cases) {
        in.registrationExpectTarget = c.expectTarget;
        model->setInputs(in);
        draw();
        EXPECT_TRUE(model->sceneClick(c.at));
        EXPECT_EQ(picks.size(), c.picked);
        ASSERT_EQ(misses.size(), c.missed);
        EXPECT_EQ(misses.back(), c.expectTarget);
    }
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_TRUE(picks.front().second);
}

TEST_F(Volume3DRenderPathTest, OnlyRealChangesAskForAFrame)
{
    render::Volume3DRenderer& r = model->renderer();
    draw();
    struct Case {
        const char* name;
        std::function<void()> change;
        bool frame;
        bool keepsLensCache;
    };
    const Case cases[] = {
        {"nothing", [] {}, false, true},
        {"rotation", [this] { model->rotate(5, 0); }, true, false},
        {"zoom", [this] { model->magnify(0.1, {0, 0}); }, true, false},
        {"pan", [this] { model->pan(10, 0); }, true, false},
        {"clip", [this] { model->toggleClip(); }, true, false},
        {"light", [this] { model->setLightAzimuth(90); }, true, false},
        {"preset", [this] { model->choosePreset(VolumeTFPreset::bone); }, true, false},
        {"cut-away", [this] { model->clickCutaway(false); }, true, false},
        {"lens only", [this] { model->hover(Float2{0.1f, 0.2f}, true, false); }, true, true},
        {"lens size only", [this] { model->lensResize(30); }, true, true},
        {"window under a surface preset", [this] { model->windowDrag(5, 5); }, false, true},
        {"scan revision",
         [this] {
             auto in = model->inputs();
             ++in.iosRevision;
             model->setInputs(in);
         },
         true, false},
    };
    model->toggleLens();
    model->hover(Float2{0.0f, 0.0f}, true, false);
    VolumeRenderBridge::update(r, model->renderParams());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.setLensBaseValid(true);
        c.change();
        const auto result = VolumeRenderBridge::update(r, model->renderParams());
        EXPECT_EQ(result.requestFrame, c.frame);
        EXPECT_EQ(r.lensBaseValid(), c.keepsLensCache);
    }
    // A new volume: no camera step, the lens cache dropped, one frame.
    auto in = model->inputs();
    in.volume = render::VolumeTexture::make(test::headPhantom(16), [] { return false; });
    model->setInputs(in);
    r.setLensBaseValid(true);
    EXPECT_FALSE(VolumeRenderBridge::cameraMoved(r, model->renderParams()));
    EXPECT_TRUE(VolumeRenderBridge::update(r, model->renderParams()).requestFrame);
    EXPECT_FALSE(r.lensBaseValid());
}

TEST_F(Volume3DRenderPathTest, MotionLowersTheScaleAndSettlesAtFullScale)
{
    Volume3DGpuView view(model->renderer());
    view.resize(200, 150);
    view.apply(model->renderParams());
    const int first = view.framesRequested();
    EXPECT_EQ(first, 1); // the initial frame
    view.apply(model->renderParams());
    EXPECT_EQ(view.framesRequested(), first); // no change, no frame

    model->renderer().frameClock().record(0.0, 0.064); // a slow full frame: 64 ms
    model->rotate(4, 0);
    view.apply(model->renderParams());
    EXPECT_EQ(view.framesRequested(), first + 1);
    EXPECT_LT(view.renderScale(), 1.0);
    EXPECT_GE(view.renderScale(), render::AdaptiveRenderScale::minimumScale);

    // Projection x-ray mode gets the larger budget.
    EXPECT_DOUBLE_EQ(VolumeRenderBridge::frameBudgetMS(render::VolumeXRayMode::projection), 28.0);

    QElapsedTimer wait;
    wait.start();
    while (view.renderScale() < 1.0 && wait.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_DOUBLE_EQ(view.renderScale(), 1.0);
    EXPECT_EQ(view.framesRequested(), first + 2); // the settle frame

    // Leaving the mode empties the renderer; coming back owes exactly one frame.
    model->setRendererActive(false);
    view.apply(model->renderParams());
    EXPECT_FALSE(model->renderer().params().volume);
    model->setRendererActive(true);
    view.apply(model->renderParams());
    EXPECT_EQ(view.framesRequested(), first + 3);
    view.apply(model->renderParams());
    EXPECT_EQ(view.framesRequested(), first + 3);
}

TEST_F(Volume3DRenderPathTest, TheFramesOfIsolatingAndLeavingAToothAreInteractiveFromTheFirst)
{
    // With the content's box known, the framing animates to the tooth and back.
    Volume3DInputs in = model->inputs();
    in.content = VolumeContent{VolumeContentBox{{4, 4, 4}, {92, 92, 92}}, std::nullopt};
    model->setInputs(in);
    finishAnimations();
    Volume3DGpuView view(model->renderer());
    view.resize(200, 150);
    model->toggleTeeth();
    view.apply(model->renderParams());
    const auto& teeth = map->teeth;
    ASSERT_FALSE(teeth.empty());
    for (const bool isolating : {true, false}) {
        SCOPED_TRACE(isolating ? "isolating" : "leaving");
        model->renderer().frameClock().record(0.0, 0.064); // a slow full frame: 64 ms
        if (isolating)
            model->isolateTooth(teeth.front());
        else
            model->restoreAllTeeth();
        // The camera has not moved yet: the change of teeth comes with the animation's start.
        ASSERT_TRUE(model->framingAnimation().isRunning());
        view.apply(model->renderParams());
        EXPECT_LT(view.renderScale(), 1.0);
        finishAnimations();
        view.apply(model->renderParams());
        QElapsedTimer wait;
        wait.start();
        while (view.renderScale() < 1.0 && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_DOUBLE_EQ(view.renderScale(), 1.0); // and the settled frame is full scale
    }
}

// A frame known to be slow is drawn in bands of rows, one GPU job each, so other work for
// the GPU thread waits for one band at most; the bands put together the same picture and depth.
TEST_F(Volume3DRenderPathTest, AFrameDrawnInBandsMatchesTheFrameDrawnAtOnce)
{
    model->choosePreset(VolumeTFPreset::teeth);
    model->turnCamera(AnatomicalView::leftProfile);
    finishAnimations();
    draw();
    render::Volume3DRenderer& renderer = model->renderer();
    const QImage whole = renderer.readImage();
    const std::vector<float> wholeDepth = renderer.readDepth();
    ASSERT_FALSE(whole.isNull());

    QObject receiver;
    renderer.frameClock().record(0.0, 0.35); // 350 ms: seven bands
    std::optional<bool> drawn;
    ASSERT_TRUE(renderer.startFrame(kPixels, kPixels, &receiver, [&drawn](bool d) { drawn = d; }));
    EXPECT_FALSE(renderer.startFrame(kPixels, kPixels, &receiver, [](bool) {})) << "one frame at a time";
    QElapsedTimer wait;
    wait.start();
    while (!drawn && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(*drawn);
    EXPECT_EQ(renderer.readImage(), whole);
    EXPECT_EQ(renderer.readDepth(), wholeDepth);
}

// A frame started whole is one GPU job however slow the last frame was: work queued behind
// it finds it finished (in bands, the second band would still wait behind that work).
TEST_F(Volume3DRenderPathTest, AWholeFrameIsOneGpuJob)
{
    model->choosePreset(VolumeTFPreset::teeth);
    finishAnimations();
    draw();
    render::Volume3DRenderer& renderer = model->renderer();
    const QImage whole = renderer.readImage();
    ASSERT_FALSE(whole.isNull());

    QObject receiver;
    renderer.frameClock().record(0.0, 0.35); // bands would be seven
    std::optional<bool> drawn;
    ASSERT_TRUE(renderer.startFrame(kPixels, kPixels, &receiver, [&drawn](bool d) { drawn = d; },
                                    render::Volume3DRenderer::FrameJobs::whole));
    std::atomic<bool> holding = false;
    std::atomic<bool> release = false;
    ASSERT_TRUE(desktop::GpuContext::shared()->submit([&](QOpenGLFunctions_4_5_Core&) {
        holding = true;
        while (!release)
            std::this_thread::yield();
    }));
    while (!holding)
        std::this_thread::yield();
    QCoreApplication::processEvents();
    release = true;
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(*drawn);
    EXPECT_EQ(renderer.readImage(), whole);
}

// The two widgets that show the pane's frames: the GL pane, and the plain widget painting the
// frames read back that a software GL uses. The tests below hold for both.
enum class FrameWidget { gl, image };

const char* nameOf(FrameWidget kind)
{
    return kind == FrameWidget::gl ? "the GL pane" : "the image view";
}

std::unique_ptr<Volume3DFrames> makeFrames(FrameWidget kind, render::Volume3DRenderer& renderer)
{
    if (kind == FrameWidget::gl)
        return std::make_unique<Volume3DGpuView>(renderer);
    return std::make_unique<Volume3DImageView>(renderer);
}

// What the pane shows on screen now, read back without painting it again.
QImage presentedPaneFrame(Volume3DFrames& frames)
{
    QWidget& widget = frames.frameWidget();
    const QSize size = widget.size() * widget.devicePixelRatioF();
    if (auto* view = dynamic_cast<Volume3DGpuView*>(&frames)) {
        view->makeCurrent();
        QImage frame(size, QImage::Format_RGBX8888);
        QOpenGLFunctions* gl = view->context()->functions();
        gl->glBindFramebuffer(GL_FRAMEBUFFER, view->defaultFramebufferObject());
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame.bits());
        view->doneCurrent();
        return std::move(frame).mirrored().convertToFormat(QImage::Format_RGB32);
    }
    // A plain widget's pixels on screen are those of its window's backing store.
    const auto* store = dynamic_cast<QImage*>(widget.window()->backingStore()->paintDevice());
    if (!store)
        return {};
    const QPoint origin = widget.mapTo(widget.window(), QPoint(0, 0)) * widget.devicePixelRatioF();
    return store->copy(QRect(origin, size)).convertToFormat(QImage::Format_RGB32);
}

// A picture of the pane, as the screens and the window snapshot take it.
QImage pictureOf(Volume3DFrames& frames)
{
    if (auto* view = dynamic_cast<Volume3DGpuView*>(&frames))
        return view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    return frames.frameWidget().grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool waitForPaneFrames(const Volume3DFrames& frames, int count)
{
    QElapsedTimer wait;
    wait.start();
    while (frames.framesDrawn() < count && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return frames.framesDrawn() >= count;
}

// The share of pixels that are not black: a picture of the head, not an empty pane.
double litShare(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 lit = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            lit += qGray(rgb.pixel(x, y)) > 24 ? 1 : 0;
    return rgb.isNull() ? 0.0 : static_cast<double>(lit) / (static_cast<double>(rgb.width()) * rgb.height());
}

// The GPU thread held up stands for a frame that takes seconds on a software rasteriser:
// the pane must keep painting its last frame meanwhile instead of waiting for the new one,
// while a picture of the pane taken then waits for the new frame and shows it.
TEST_F(Volume3DRenderPathTest, ASlowFrameLeavesTheWindowFreeAndAPictureWaitsForIt)
{
    for (const FrameWidget kind : {FrameWidget::gl, FrameWidget::image}) {
        SCOPED_TRACE(nameOf(kind));
        model->choosePreset(VolumeTFPreset::teeth);
        finishAnimations();
        const std::unique_ptr<Volume3DFrames> frames = makeFrames(kind, model->renderer());
        QWidget& view = frames->frameWidget();
        view.resize(160, 120);
        view.show();
        frames->apply(model->renderParams());
        ASSERT_TRUE(waitForPaneFrames(*frames, 1));
        const QImage first = pictureOf(*frames);
        ASSERT_FALSE(first.isNull());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(presentedPaneFrame(*frames), first) << "the screen shows the first frame";

        // A new look, not a camera move: the frame keeps its full size. Its colour table is
        // made before the GPU thread is held up.
        model->choosePreset(VolumeTFPreset::bone);
        finishAnimations();
        const VolumeRenderParams bone = model->renderParams();

        std::promise<void> go;
        std::shared_future<void> held = go.get_future().share();
        std::atomic<bool> released = false;
        const auto release = [&] { return !released.exchange(true) && (go.set_value(), true); };
        ASSERT_TRUE(desktop::GpuContext::shared()->submit([held](QOpenGLFunctions_4_5_Core&) { held.wait(); }));
        // Should the pane wait for the GPU after all, this lets it go on (and the test fail).
        std::atomic<bool> releasedByWatchdog = false;
        std::thread watchdog([&] {
            if (held.wait_for(std::chrono::seconds(15)) == std::future_status::timeout && release())
                releasedByWatchdog = true;
        });

        // A paint on screen (repaint() of a composed GL pane is deferred to the event loop too)
        // starts the frame and must not wait for it.
        frames->apply(bone);
        QElapsedTimer painting;
        painting.start();
        while (!model->renderer().frameUnderWay() && painting.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const bool underWay = model->renderer().frameUnderWay();
        view.repaint(); // a plain widget paints here and now: on screen, without waiting either
        const QImage meanwhile = presentedPaneFrame(*frames);
        release();
        watchdog.join();
        const bool waited = releasedByWatchdog;
        EXPECT_FALSE(waited) << "a paint waited for the GPU thread";
        EXPECT_TRUE(underWay);
        EXPECT_EQ(meanwhile, first) << "the last frame is shown while the next is drawn";

        // No event loop between: the picture itself waits for the frame under way.
        const int drawn = frames->framesDrawn();
        const QImage still = pictureOf(*frames);
        EXPECT_EQ(frames->framesDrawn(), drawn + 1);
        EXPECT_NE(still, first) << "a picture taken during the frame shows the new look";
        EXPECT_FALSE(model->renderer().frameUnderWay());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(presentedPaneFrame(*frames), still) << "the screen shows the frame the picture showed";
    }
}

// The screens, the window snapshot and the comparison export take their picture right
// after the pane is made or changed, before any frame came in on screen: the picture
// draws the current look itself instead of coming out black or stale.
TEST_F(Volume3DRenderPathTest, APictureRightAfterOpeningOrAChangeShowsTheVolume)
{
    struct Case {
        const char* name;
        bool onScreen;
    };
    for (const FrameWidget kind : {FrameWidget::gl, FrameWidget::image})
        for (const Case c : {Case{"a grab of a pane on screen", true}, Case{"an export drawn off screen", false}}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ": " + c.name);
            model->choosePreset(VolumeTFPreset::teeth);
            finishAnimations();
            const std::unique_ptr<Volume3DFrames> frames = makeFrames(kind, model->renderer());
            QWidget& view = frames->frameWidget();
            view.setAttribute(Qt::WA_DontShowOnScreen, !c.onScreen);
            view.resize(160, 120);
            view.show();
            frames->apply(model->renderParams());
            const auto picture = [&view, onScreen = c.onScreen] {
                if (onScreen)
                    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
                QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::black);
                view.render(&image);
                return image.convertToFormat(QImage::Format_RGB32);
            };
            const QImage opened = picture();
            EXPECT_GT(litShare(opened), 0.05) << "the head, not a black pane";

            model->choosePreset(VolumeTFPreset::bone);
            finishAnimations();
            frames->apply(model->renderParams());
            const QImage changed = picture();
            EXPECT_GT(litShare(changed), 0.05);
            EXPECT_NE(changed, opened) << "the new look, not the last frame";

            // The frames the pane draws afterwards on screen show the same look.
            const int drawn = frames->framesDrawn();
            QElapsedTimer wait;
            wait.start();
            while (wait.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_FALSE(model->renderer().frameUnderWay());
            EXPECT_EQ(frames->framesDrawn(), drawn) << "nothing was owed after the picture";
            EXPECT_EQ(picture(), changed);
        }
}

// On a software GL the 3-D pane shows its frames as images: the picture must be the GL pane's,
// pixel for pixel, once the frame has the pane's size.
TEST_F(Volume3DRenderPathTest, TheImageViewShowsWhatTheGlPaneShows)
{
    model->choosePreset(VolumeTFPreset::teeth);
    finishAnimations();
    Volume3DGpuView gl(model->renderer());
    Volume3DImageView image(model->renderer());
    for (QWidget* view : {static_cast<QWidget*>(&gl), static_cast<QWidget*>(&image)}) {
        view->resize(160, 120);
        view->show();
    }
    gl.apply(model->renderParams());
    const QImage fromGl = pictureOf(gl);
    image.apply(model->renderParams()); // the same renderer: its last frame is current
    const QImage fromImage = pictureOf(image);
    ASSERT_GT(litShare(fromGl), 0.05);
    EXPECT_EQ(fromImage, fromGl);
    ASSERT_FALSE(model->renderer().frameImage().isNull()) << "the image view's renderer reads its frames back";
    EXPECT_EQ(model->renderer().frameImage(), model->renderer().readImage().convertToFormat(QImage::Format_RGB32));
}

// On a software GL the upload makes the volume's lower mip levels itself, a few texels in a
// hundred one half step off the GL's own: the 3-D view's smoothing samples them, and its frame
// must stay the one the GL's levels give within a grey level (here 0.6 % of the pixels differ
// by one).
TEST_F(Volume3DRenderPathTest, TheFrameFromTheUploadsMipLevelsIsTheFrameFromTheGls)
{
    model->choosePreset(VolumeTFPreset::bone);
    finishAnimations();
    draw();
    const QImage own = model->renderer().readImage().convertToFormat(QImage::Format_RGB32);
    const auto regenerated = render::VolumeTexture::make(*head, [] { return false; });
    ASSERT_TRUE(regenerated);
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glGenerateTextureMipmap(regenerated->texture());
        gl.glFinish();
    });
    Volume3DInputs in = model->inputs();
    in.volume = regenerated;
    model->setInputs(in);
    finishAnimations();
    draw();
    const QImage fromGl = model->renderer().readImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(own.size(), fromGl.size());
    ASSERT_GT(litShare(fromGl), 0.05);
    int largest = 0;
    qint64 differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y);
            const QRgb b = fromGl.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            largest = std::max(largest, d);
            differing += d > 0 ? 1 : 0;
        }
    EXPECT_LE(largest, 1);
    EXPECT_LE(differing, static_cast<qint64>(own.width()) * own.height() / 50) << "at most 2 % of the pixels";
}

TEST_F(Volume3DRenderPathTest, ThePaneDrawsItsFramesAsImagesOnASoftwareGlOnly)
{
    const char* saved = std::getenv("QUOR_VOLUME_PANE");
    const std::string restore = saved ? saved : "";
    for (const char* setting : {"", "gl", "image"}) {
        SCOPED_TRACE(setting);
        setenv("QUOR_VOLUME_PANE", setting, 1);
        const bool images = std::string_view(setting) == "image" ||
                            (!*setting && desktop::isSoftwareRenderer(desktop::GpuContext::rendererName()));
        Volume3DView view(store.get());
        EXPECT_EQ(dynamic_cast<Volume3DImageView*>(&view.frames()) != nullptr, images);
        EXPECT_EQ(view.findChild<QOpenGLWidget*>() == nullptr, images) << "no GL widget in the window";
    }
    if (saved)
        setenv("QUOR_VOLUME_PANE", restore.c_str(), 1);
    else
        unsetenv("QUOR_VOLUME_PANE");
}

} // namespace
} // namespace quor::view3d
