// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyExplodeRenderer.h"

#include "RenderTestSupport.h"
#include "anatomy/ExplodeSplit.h"
#include "render/ByteVolumeTexture.h"
#include "render/TransferFunctionTexture.h"
#include "render/VolumeTexture.h"
#include "anatomymode/ExplodePhantom.h" // tests/anatomymode
#include "view3d/View3dPhantom.h"       // tests/view3d

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace quor::render {
namespace {

constexpr int kSide = 128;

class AnatomyExplodeRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::requireContext())
            GTEST_SKIP() << "no OpenGL 4.5 context";
        static const volume::Volume head = view3d::test::headPhantom(kSide);
        volume = VolumeTexture::make(head, [] { return false; });
        mask = anatomymode::test::phantomExplodeMask(kSide);
        maskTexture = ByteVolumeTexture::makeLabels(mask);
        const TransferFunctionDefinition& teeth = AnatomyExplodeRenderer::explodeDefaultTransferFunction();
        transfer = TransferFunctionTexture::make(teeth.name, bakeTransferFunctionLUT(256, teeth.points, teeth.huMin, teeth.huMax),
                                                 teeth.huMin, teeth.huMax);
        ASSERT_TRUE(volume && maskTexture && transfer);
        renderer = std::make_unique<AnatomyExplodeRenderer>();
        ASSERT_TRUE(renderer->isUsable());
        ExplodeRendererInputs& in = renderer->inputs();
        in.volume = volume;
        in.transferFunction = transfer;
        // Seen from the front: right +x, down -z, looking along +y.
        in.rotation.columns = {Float3{1, 0, 0}, Float3{0, 0, -1}, Float3{0, 1, 0}};
        in.segMask = maskTexture;
        in.maskTeeth = mask.teeth;
        in.enableShading = false;
    }

    /// Draws frames 1/30 s apart until the spring rests; the number of frames.
    int settle(int width, int height)
    {
        int frames = 0;
        AnatomyExplodeRenderer::FrameResult result;
        do {
            now += 1.0 / 30.0;
            result = renderer->drawFrame(now, width, height);
            ++frames;
        } while (result.drawn && !result.settled && frames < 400);
        EXPECT_TRUE(result.settled);
        return frames;
    }

    std::shared_ptr<const VolumeTexture> volume;
    anatomy::ToothSegMask mask;
    std::shared_ptr<const ByteVolumeTexture> maskTexture;
    std::shared_ptr<const TransferFunctionTexture> transfer;
    std::unique_ptr<AnatomyExplodeRenderer> renderer;
    double now = 100.0;
};

TEST_F(AnatomyExplodeRendererTest, TheExplodedHeadDiffersFromTheClosedOneAtTheTeeth)
{
    constexpr int width = 160;
    constexpr int height = 120;
    // The spring settles on a tiny drawable; the new size then draws the settled scene once.
    settle(16, 12);
    renderer->drawFrame(now += 0.1, width, height);
    const QImage closed = renderer->readImage();
    renderer->inputs().targetExplode = 1.0f;
    settle(16, 12);
    renderer->drawFrame(now += 0.1, width, height);
    EXPECT_EQ(renderer->displayExplode(), 1.0f);
    EXPECT_FALSE(renderer->isAnimating());
    const QImage open = renderer->readImage();
    ASSERT_EQ(closed.size(), open.size());
    ASSERT_TRUE(renderer->lastScene());
    EXPECT_EQ(renderer->lastScene()->uniforms.teethCount, 28);
    EXPECT_EQ(renderer->lastScene()->uniforms.groupCount, 4);

    // The teeth lie 6...22 mm below the centre: rows 64...74 of 120 at 1.6 mm a row. The
    // jaws travel 25.6 mm apart each, so that band changes; far above it the skull does not.
    const auto changed = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < width; ++x) {
                const QColor a = closed.pixelColor(x, y);
                const QColor b = open.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 60)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(changed(60, 80), width * 20 / 10); // more than a tenth of the band
    EXPECT_LT(changed(0, 10), changed(60, 80) / 10);
}

TEST_F(AnatomyExplodeRendererTest, TheExplodedLitHeadKeepsItsPicture)
{
    // The lit, exploded head from the front and turned (rays crossing blocks on all three
    // axes) against the pictures this renderer drew before its ray march was made faster
    // (tests/data/render): skipping space may move a sample by a rounding error, never drop a
    // tooth, a jaw or a lit surface.
    constexpr int width = 200;
    constexpr int height = 150;
    renderer->inputs().enableShading = true;
    renderer->inputs().targetExplode = 1.0f;
    settle(16, 12);
    // Columns right, down, forward: turned by `yaw` about the up axis, then tilted by `pitch`.
    const auto turned = [](float yaw, float pitch) {
        const Float3 right{std::cos(yaw), -std::sin(yaw), 0};
        const Float3 ahead{std::sin(yaw), std::cos(yaw), 0};
        const Float3 up{0, 0, 1};
        Float3x3 rotation;
        rotation.columns = {right, (up * std::cos(pitch) - ahead * std::sin(pitch)) * -1.0f,
                            ahead * std::cos(pitch) + up * std::sin(pitch)};
        return rotation;
    };
    const struct {
        Float3x3 rotation;
        const char* file;
    } views[] = {{turned(0, 0), "explode_open.png"}, {turned(0.6f, 0.35f), "explode_turned.png"}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.file);
        renderer->inputs().rotation = view.rotation;
        renderer->drawFrame(now += 0.1, width, height);
        const QImage picture = renderer->readImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected(QStringLiteral(QUOR_TEST_DATA_DIR "/render/") + QLatin1String(view.file));
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(picture.size(), expected.size());
        const QImage reference = expected.convertToFormat(QImage::Format_RGB32);
        long total = 0;
        int far = 0;
        int lit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb a = picture.pixel(x, y);
                const QRgb b = reference.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                total += d;
                far += d > 24 ? 1 : 0;
                lit += qGray(b) > 60 ? 1 : 0;
            }
        EXPECT_GT(lit, width * height / 20); // the reference shows the head, not the background
        EXPECT_LT(static_cast<double>(total) / (width * height), 1.0);
        EXPECT_LT(far, width * height / 500);
    }
}

TEST_F(AnatomyExplodeRendererTest, AnUnchangedSignatureSkipsTheSceneAndAResizeRedrawsIt)
{
    settle(64, 48);
    const int passes = renderer->scenePasses();
    ASSERT_GT(passes, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(renderer->drawFrame(now += 0.1, 64, 48).drawn);
    EXPECT_EQ(renderer->scenePasses(), passes); // composite only

    renderer->inputs().zoom = 1.5f;
    renderer->drawFrame(now += 0.1, 64, 48);
    EXPECT_EQ(renderer->scenePasses(), passes + 1);

    renderer->drawFrame(now += 0.1, 65, 48); // one pixel wider: new targets, a new scene
    EXPECT_EQ(renderer->scenePasses(), passes + 2);
    EXPECT_EQ(renderer->targetSize(), (std::pair{65, 48}));

    // A new plan enters the signature too.
    planning::NerveCanal canal;
    canal.pointsMM = {{40, 60, 30}, {80, 60, 30}};
    renderer->inputs().planCanals = {canal};
    renderer->drawFrame(now += 0.1, 65, 48);
    EXPECT_EQ(renderer->scenePasses(), passes + 3);
}

// A started frame draws from the inputs of its start, one frame at a time, and comes in on
// the main thread as the frame a waited draw of the same inputs gives.
TEST_F(AnatomyExplodeRendererTest, AStartedFrameDrawsTheInputsOfItsStart)
{
    settle(64, 48);
    const QImage unshaded = renderer->readImage();
    renderer->inputs().enableShading = true;
    QObject receiver;
    std::optional<AnatomyExplodeRenderer::FrameResult> result;
    ASSERT_TRUE(renderer->startFrame(now += 0.1, 64, 48, &receiver,
                                     [&](AnatomyExplodeRenderer::FrameResult r) { result = r; }));
    EXPECT_FALSE(renderer->startFrame(now += 0.1, 64, 48, &receiver, [](AnatomyExplodeRenderer::FrameResult) {}))
        << "one frame at a time";
    renderer->inputs().enableShading = false; // after the start: not in this frame
    QElapsedTimer clock;
    clock.start();
    while (!result && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->drawn);
    EXPECT_TRUE(result->settled);
    EXPECT_FALSE(renderer->frameUnderWay());
    const QImage shaded = renderer->readImage();
    EXPECT_NE(shaded, unshaded);

    renderer->inputs().enableShading = true;
    ASSERT_TRUE(renderer->drawFrame(now += 0.1, 64, 48).drawn);
    EXPECT_EQ(renderer->readImage(), shaded);
}

TEST_F(AnatomyExplodeRendererTest, WithoutTransferFunctionNothingIsDrawnAndTheSpringWaits)
{
    renderer->inputs().transferFunction.reset();
    renderer->inputs().targetExplode = 1.0f;
    const AnatomyExplodeRenderer::FrameResult result = renderer->drawFrame(now, 32, 32);
    EXPECT_FALSE(result.drawn);
    EXPECT_FALSE(result.settled); // the view is not paused
    EXPECT_EQ(renderer->displayExplode(), 0.0f);
    EXPECT_EQ(renderer->scenePasses(), 0);
}

TEST_F(AnatomyExplodeRendererTest, ReleasingDropsTargetsAndInputsAndRestartsTheClock)
{
    settle(32, 24);
    ASSERT_TRUE(renderer->hasTargets());
    renderer->releaseResources();
    EXPECT_FALSE(renderer->hasTargets());
    EXPECT_EQ(renderer->targetSize(), (std::pair{0, 0}));
    EXPECT_FALSE(renderer->inputs().volume);
    EXPECT_EQ(renderer->spring().lastTime, 0.0);
    EXPECT_FALSE(renderer->drawFrame(now + 1.0, 32, 24).drawn);
    // Given its inputs again, it draws the scene anew.
    const int passes = renderer->scenePasses();
    renderer->inputs().volume = volume;
    renderer->inputs().transferFunction = transfer;
    EXPECT_TRUE(renderer->drawFrame(now + 2.0, 32, 24).drawn);
    EXPECT_EQ(renderer->scenePasses(), passes + 1);
}

} // namespace
} // namespace quor::render
