// SPDX-License-Identifier: LicenseRef-Quor
// The explode view's GPU view against a real renderer: a slow frame never holds up the
// window, and a picture of the view waits for the look it is about to show.
#include "anatomymode/ExplodeGpuView.h"

#include "anatomymode/LayerCrossFade.h"
#include "desktop/GpuContext.h"
#include "render/AnatomyExplodeRenderer.h"
#include "render/TransferFunctionTexture.h"
#include "render/VolumeTexture.h"
#include "view3d/View3dPhantom.h" // tests/view3d

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtGui/QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace quor::anatomymode {
namespace {

desktop::GpuContext* requireContext()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context && std::getenv("QUOR_REQUIRE_GPU"))
        ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
    return context;
}

template <typename Predicate>
bool waitFor(int milliseconds, Predicate done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The GPU thread held up stands for a frame that takes seconds on a software rasteriser:
// the view must keep painting its last frame meanwhile instead of waiting for the new one,
// while a picture of the view taken then waits for the new frame and shows it.
TEST(ExplodeGpuViewTest, ASlowFrameLeavesTheWindowFreeAndAPictureWaitsForIt)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    const volume::Volume head = view3d::test::headPhantom(64);
    const auto volume = render::VolumeTexture::make(head, [] { return false; });
    const render::TransferFunctionDefinition& teeth = render::AnatomyExplodeRenderer::explodeDefaultTransferFunction();
    const auto transfer = render::TransferFunctionTexture::make(
        teeth.name, render::bakeTransferFunctionLUT(256, teeth.points, teeth.huMin, teeth.huMax), teeth.huMin,
        teeth.huMax);
    ASSERT_TRUE(volume && transfer);
    render::AnatomyExplodeRenderer renderer;
    ASSERT_TRUE(renderer.isUsable());
    ExplodeGpuView view(renderer);
    view.resize(160, 120);
    view.show();
    ExplodeGpuState state;
    state.volume = volume;
    state.tfLut = transfer;
    state.shading = false;
    state.rotation.columns = {Float3{1, 0, 0}, Float3{0, 0, -1}, Float3{0, 1, 0}}; // from the front
    view.apply(state, true);
    ASSERT_TRUE(waitFor(30'000, [&] { return view.framesDrawn() >= 1 && view.isPaused(); }));
    const QImage front = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(front.isNull());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QImage shownBefore = LayerCrossFade::presentedFrame(view);

    std::promise<void> go;
    std::shared_future<void> held = go.get_future().share();
    std::atomic<bool> released = false;
    const auto release = [&] { return !released.exchange(true) && (go.set_value(), true); };
    ASSERT_TRUE(desktop::GpuContext::shared()->submit([held](QOpenGLFunctions_4_5_Core&) { held.wait(); }));
    // Should the view wait for the GPU after all, this lets it go on (and the test fail).
    std::atomic<bool> releasedByWatchdog = false;
    std::thread watchdog([&] {
        if (held.wait_for(std::chrono::seconds(15)) == std::future_status::timeout && release())
            releasedByWatchdog = true;
    });

    // Shading on: a new scene, not a camera move, so the frame keeps its full size. The
    // paint it asks for starts the frame and must not wait.
    state.shading = true;
    view.apply(state, true);
    const bool underWay = waitFor(5'000, [&] { return renderer.frameUnderWay(); });
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QImage shownMeanwhile = LayerCrossFade::presentedFrame(view);
    release();
    watchdog.join();
    EXPECT_FALSE(releasedByWatchdog) << "a paint waited for the GPU thread";
    EXPECT_TRUE(underWay);
    EXPECT_EQ(shownMeanwhile, shownBefore) << "the last frame is shown while the next is drawn";

    // No event loop between: the picture itself waits for the frame under way.
    const int drawn = view.framesDrawn();
    const QImage shaded = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(view.framesDrawn(), drawn + 1);
    EXPECT_FALSE(renderer.frameUnderWay());
    EXPECT_NE(shaded, front) << "a picture taken during the frame shows the new look";
    ASSERT_TRUE(waitFor(10'000, [&] { return view.isPaused() && !renderer.frameUnderWay(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(view.grabFramebuffer().convertToFormat(QImage::Format_RGB32), shaded) << "the settled view shows it";
}

} // namespace
} // namespace quor::anatomymode
