// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprLivePaneView.h"

#include "RenderTestSupport.h"
#include "render/MprRenderer.h"
#include "render/VolumeTexture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGL/QOpenGLVersionFunctionsFactory>
#include <gtest/gtest.h>

namespace quor::render {
namespace {

using Outcome = MprPaneRenderer::Outcome;

// Covers a live slice pane in two layers: MprPaneRenderer, whose update compares new inputs with
// those it holds and answers with an Outcome, and MprLivePaneView, the Qt widget that draws. The
// renderer tests need no GPU, since they pass its presence and the drawable size as plain
// arguments. The view tests skip without a context and read pixels back from the widget. A first
// draw or a new drawable size leaves a draw owed, and that decides whether an inactive pane takes
// new inputs at all.
MprPaneRenderer::Inputs inputs(double windowCenter = 40.0, bool active = true)
{
    MprPaneRenderer::Inputs in;
    in.params.widthMM = 80.0;
    in.params.heightMM = 60.0;
    in.params.windowCenter = windowCenter;
    in.active = active;
    return in;
}

TEST(MprPaneRendererTest, ActivePaneRedrawsOnlyWhenSomethingChanged)
{
    MprPaneRenderer pane;
    EXPECT_TRUE(pane.pendingInitialDraw());
    EXPECT_EQ(pane.update(inputs(), true, 400), Outcome::redrawOnDisplay); // the initial draw
    EXPECT_TRUE(pane.isAttached());
    EXPECT_FALSE(pane.pendingInitialDraw());
    EXPECT_EQ(pane.update(inputs(), true, 400), Outcome::unchanged); // same volume, equal params
    EXPECT_EQ(pane.update(inputs(41.0), true, 400), Outcome::redrawOnDisplay);

    // A different volume object, or an overlay volume appearing, is a change.
    MprPaneRenderer::Inputs other = inputs(41.0);
    other.overlayVolume = std::shared_ptr<const VolumeTexture>();
    EXPECT_EQ(pane.update(other, true, 400), Outcome::unchanged); // both absent counts as the same
    // The inputs stay equal to the last ones, so the redraw below comes from the size change
    // alone.
    pane.drawableSizeChanged();
    EXPECT_EQ(pane.update(other, true, 400), Outcome::redrawOnDisplay);
}

TEST(MprPaneRendererTest, InactivePaneKeepsItsImageUnlessADrawIsOwed)
{
    MprPaneRenderer pane;
    EXPECT_EQ(pane.update(inputs(40.0, false), true, 400), Outcome::drawNow); // owed: drawn at once
    // No draw is owed any more, so the new inputs are dropped whole: the window centre stays 40,
    // not 99. Once the size changes, the same inputs are accepted and drawn.
    EXPECT_EQ(pane.update(inputs(99.0, false), true, 400), Outcome::ignored);
    EXPECT_EQ(pane.params()->windowCenter, 40.0); // kept the old inputs
    pane.drawableSizeChanged();
    EXPECT_EQ(pane.update(inputs(99.0, false), true, 400), Outcome::drawNow);
    pane.drawableSizeChanged();
    // A one-pixel drawable never draws at once.
    EXPECT_EQ(pane.update(inputs(12.0, false), true, 1), Outcome::unchanged);
    EXPECT_EQ(pane.params()->windowCenter, 12.0);
}

TEST(MprPaneRendererTest, InactiveViewerDetachesAndReattaches)
{
    MprPaneRenderer pane;
    pane.update(inputs(), true, 400);
    MprPaneRenderer::Inputs off = inputs();
    off.viewerActive = false;
    EXPECT_EQ(pane.update(off, true, 400), Outcome::detached);
    EXPECT_FALSE(pane.isAttached());
    // Detaching also drops the held inputs, so there is nothing left to compare with on the next
    // update.
    EXPECT_FALSE(pane.params().has_value());
    EXPECT_EQ(pane.update(off, true, 400), Outcome::detached);
    // The first update after the viewer turns active attaches again and draws.
    EXPECT_EQ(pane.update(inputs(), true, 400), Outcome::redrawOnDisplay);
    EXPECT_TRUE(pane.isAttached());

    MprPaneRenderer noGpu;
    noGpu.update(inputs(), false, 400);
    EXPECT_FALSE(noGpu.isAttached());
}

// Runs the Qt event loop until the condition holds or the time is up. It does not tell which of
// the two happened, so a caller that depends on the condition must check it afterwards. The
// condition is tested first, so nothing is processed when it already holds, and the short sleep
// keeps the wait from using a whole core.
void spinUntil(const std::function<bool()>& done, int timeoutMS)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

TEST(MprLivePaneViewTest, DrawsWhatTheOffscreenRendererDraws)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const volume::Volume phantom = test::smoothPhantom(48, {0.5, 0.4, 0.6});
    const auto texture = VolumeTexture::make(phantom, [] { return false; });
    ASSERT_TRUE(texture);

    MprLivePaneView view;
    view.resize(64, 48);
    view.show();
    spinUntil([&] { return view.isVisible(); }, 2000);
    // The widget is sized in logical pixels but grabbed in device pixels; at a ratio of 2, 64 x 48
    // becomes 128 x 96.
    const double dpr = view.devicePixelRatioF();

    const core::Vec3 n = core::Vec3{0.3, -0.4, 1.0}.normalized();
    const core::Vec3 u = core::Vec3{0.0, 1.0, 0.0}.cross(n).normalized();
    MprPaneRenderer::Inputs in;
    in.volume = texture;
    in.params.centerMM = {11.75, 7.52, 15.51};
    in.params.uMM = u;
    in.params.vMM = n.cross(u);
    in.params.nMM = n;
    in.params.widthMM = 8.0;
    in.params.heightMM = 6.0;
    in.params.windowCenter = 500.0;
    in.params.windowWidth = 1800.0;
    for (const auto& [thickness, filter] : {std::pair{0.0, 0}, std::pair{2.0, 2}}) {
        in.params.thicknessMM = thickness;
        in.params.filterMode = filter;
        in.params.filterStrength = 0.6F;
        view.setInputs(in);
        // grabFramebuffer renders the widget before it reads, so the new inputs are in the image
        // without a turn of the event loop.
        const QImage grabbed = view.grabFramebuffer();
        ASSERT_EQ(grabbed.size(), QSize(qRound(64 * dpr), qRound(48 * dpr)));

        MprRequest request;
        request.centerMM = in.params.centerMM;
        request.uMM = u;
        request.vMM = in.params.vMM;
        request.nMM = n;
        request.widthPx = grabbed.width();
        request.heightPx = grabbed.height();
        // The pixel size comes from the width really grabbed, so both images cover the same 8 mm
        // at any device ratio. At ratio 1 it is 8 / 64 = 0.125, and 6 / 48 gives the same, so the
        // pixels are square.
        request.pixelMM = 8.0 / grabbed.width();
        request.thicknessMM = thickness;
        request.window = {500.0, 1800.0};
        request.filterMode = filter;
        request.filterStrength = 0.6F;
        MprRenderer renderer(8);
        const auto expected = renderer.render(*texture, nullptr, request);
        ASSERT_TRUE(expected);
        int worst = 0;
        for (int y = 0; y < grabbed.height(); ++y)
            for (int x = 0; x < grabbed.width(); ++x)
                worst = std::max(worst, std::abs(qGray(grabbed.pixel(x, y)) - qGray(expected->pixel(x, y))));
        EXPECT_LE(worst, 2) << "thickness " << thickness << " filter " << filter;
    }

    // While the user moves the pane it may draw smaller; the picture stays in place.
    view.setRenderScale(0.5);
    // The drawable size is brought up to date by this call, which therefore follows each change of
    // scale.
    view.updateDrawableSize();
    EXPECT_EQ(view.drawableSize(), QSize(qRound(32 * dpr), qRound(24 * dpr)));
    in.params.thicknessMM = 0.0;
    in.params.filterMode = 0;
    view.setInputs(in);
    // The reduced image has to be grabbed before the lambda below sets the scale back to 1.
    const QImage half = view.grabFramebuffer();
    const QImage full = [&] {
        view.setRenderScale(1.0);
        view.updateDrawableSize();
        return view.grabFramebuffer();
    }();
    // The scale changes only what is drawn inside, not the size of the grabbed image, so the two
    // can be compared pixel by pixel.
    ASSERT_EQ(half.size(), full.size());
    double sum = 0.0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            sum += std::abs(qGray(half.pixel(x, y)) - qGray(full.pixel(x, y)));
    // The mean is judged here, because an enlarged half-size image may differ more at single
    // pixels; a shifted picture would still raise it.
    EXPECT_LT(sum / (full.width() * full.height()), 3.0);

    // An inactive viewer shows black.
    MprPaneRenderer::Inputs off = in;
    off.viewerActive = false;
    view.setInputs(off);
    const QImage black = view.grabFramebuffer();
    EXPECT_EQ(qGray(black.pixel(black.width() / 2, black.height() / 2)), 0);
}

TEST(MprLivePaneViewTest, ParameterChangesLowerTheScaleUntilTheySettle)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const auto texture = VolumeTexture::make(test::smoothPhantom(32, {0.5, 0.5, 0.5}), [] { return false; });
    ASSERT_TRUE(texture);
    MprLivePaneView view;
    view.resize(200, 150);
    view.show();
    MprPaneRenderer::Inputs in;
    in.volume = texture;
    in.params.centerMM = {8.0, 8.0, 8.0};
    in.params.widthMM = 16.0;
    in.params.heightMM = 12.0;
    view.setInputs(in);
    view.grabFramebuffer();
    EXPECT_FALSE(view.adaptiveScale().isMoving()); // the initial draw is no interaction
    // Each pass moves the plane by 0.5 mm and draws at once, which the view takes as a user in
    // motion.
    for (int i = 1; i <= 3; ++i) {
        in.params.centerMM.z += 0.5;
        view.setInputs(in);
        view.grabFramebuffer(); // no event loop in between: the settle cannot come yet
    }
    EXPECT_TRUE(view.adaptiveScale().isMoving());
    EXPECT_DOUBLE_EQ(view.renderScale(), view.adaptiveScale().scale());
    // Settling needs the event loop, so it is run here until the motion ends; afterwards the scale
    // must be back at full size.
    spinUntil([&] { return !view.adaptiveScale().isMoving(); }, 2000);
    EXPECT_FALSE(view.adaptiveScale().isMoving());
    EXPECT_DOUBLE_EQ(view.renderScale(), 1.0);
}

// What is attached to the pane's framebuffer at `attachment` (GL_NONE, GL_RENDERBUFFER, ...).
GLint attachedType(MprLivePaneView& view, GLenum attachment)
{
    // GL calls act on the context that is current, so the view's own is made current for the query
    // and released afterwards.
    view.makeCurrent();
    auto* gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(view.context());
    // -1 marks a query that never ran. GL_NONE is 0, so starting from zero would look like an
    // empty attachment.
    GLint type = -1;
    if (gl && gl->initializeOpenGLFunctions())
        gl->glGetNamedFramebufferAttachmentParameteriv(view.defaultFramebufferObject(), attachment,
                                                       GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    view.doneCurrent();
    return type;
}

TEST(MprLivePaneViewTest, FramebufferHoldsColourOnlyAndStillDraws)
{
    if (!test::requireContext())
        GTEST_SKIP() << "no GPU context";
    const auto texture = VolumeTexture::make(test::smoothPhantom(32, {0.5, 0.5, 0.5}), [] { return false; });
    ASSERT_TRUE(texture);
    MprLivePaneView view;
    view.resize(80, 60);
    view.show();
    spinUntil([&] { return view.isVisible(); }, 2000);
    MprPaneRenderer::Inputs in;
    in.volume = texture;
    in.params.centerMM = {8.0, 8.0, 8.0};
    in.params.widthMM = 16.0;
    in.params.heightMM = 12.0;
    in.params.windowCenter = 500.0;
    in.params.windowWidth = 1800.0;
    in.active = false; // drawn at once, at full size
    view.setInputs(in);
    // Qt makes a new framebuffer (with a new depth/stencil buffer) on every resize.
    for (const QSize size : {QSize(80, 60), QSize(120, 90)}) {
        view.resize(size);
        // The grab comes before the queries, so they see a framebuffer of the new size that has
        // already been drawn to.
        const QImage first = view.grabFramebuffer();
        EXPECT_EQ(attachedType(view, GL_DEPTH_ATTACHMENT), GL_NONE) << size.width();
        EXPECT_EQ(attachedType(view, GL_STENCIL_ATTACHMENT), GL_NONE) << size.width();
        EXPECT_EQ(attachedType(view, GL_COLOR_ATTACHMENT0), GL_TEXTURE) << size.width();
        // The slice shows (the phantom is bright in the middle) and the next frame draws the same.
        EXPECT_GT(qGray(first.pixel(first.width() / 2, first.height() / 2)), 0) << size.width();
        // Two grabs with the same inputs must match exactly, which shows that drawing still works
        // after the first frame with colour as the only attachment.
        EXPECT_EQ(view.grabFramebuffer(), first) << size.width();
    }
}

} // namespace
} // namespace quor::render
