// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D pane's input layer: positions, per-frame sums, clicks against drags, the frame
// timer's lifetime and the keys and wheel paths.
#include "render/Volume3DRenderer.h"
#include "view3d/Volume3DEventCatcher.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <vector>

namespace quor::view3d {
namespace {

struct Recorder {
    std::vector<std::pair<double, double>> rotations;
    std::vector<std::pair<double, double>> pans;
    std::vector<std::pair<double, double>> windows;
    std::vector<double> magnifications;
    std::vector<std::optional<core::Uuid>> selections;
    std::vector<Float2> sceneClicks;
    std::vector<Float2> doubleClicks;
    std::vector<double> lensSizes;
    std::vector<std::string> order;
    int escapes = 0;

    Volume3DEventCatcher::Callbacks callbacks()
    {
        Volume3DEventCatcher::Callbacks c;
        c.onRotate = [this](double x, double y) { rotations.emplace_back(x, y); order.push_back("rotate"); };
        c.onPan = [this](double x, double y) { pans.emplace_back(x, y); };
        c.onWindowDrag = [this](double x, double y) { windows.emplace_back(x, y); };
        c.onMagnify = [this](double m, Float2) { magnifications.push_back(m); };
        c.onSelect = [this](std::optional<core::Uuid> id) { selections.push_back(id); order.push_back("select"); };
        c.onSceneClick = [this](Float2 p) { sceneClicks.push_back(p); order.push_back("scene"); return true; };
        c.onVolumeDoubleClick = [this](Float2 p) { doubleClicks.push_back(p); };
        return c;
    }
};

class Volume3DEventCatcherTest : public ::testing::Test {
protected:
    Volume3DEventCatcherTest()
    {
        catcher.resize(200, 162); // over a 200 x 200 view with a 38 pt strip
        catcher.attach(&renderer, recorder.callbacks(), 38);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, catcher.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                          modifiers);
        QApplication::sendEvent(&catcher, &event);
    }

    void wheel(QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(100, 50), catcher.mapToGlobal(QPointF(100, 50)), pixels, angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&catcher, &event);
    }

    render::Volume3DRenderer renderer;
    Recorder recorder;
    Volume3DEventCatcher catcher;
};

TEST_F(Volume3DEventCatcherTest, PositionsCoverTheWholeGpuView)
{
    const Float2 topLeft = Volume3DEventCatcher::viewNDC(0, 0, 200, 162, 38);
    EXPECT_FLOAT_EQ(topLeft.x, -1.0f);
    EXPECT_FLOAT_EQ(topLeft.y, 1.0f);
    // The lowest reportable point is the catcher's bottom edge, above the strip.
    const Float2 lowest = Volume3DEventCatcher::viewNDC(200, 162, 200, 162, 38);
    EXPECT_FLOAT_EQ(lowest.x, 1.0f);
    EXPECT_FLOAT_EQ(lowest.y, 1.0f - 2.0f * 162.0f / 200.0f);
}

TEST_F(Volume3DEventCatcherTest, DragsAreSummedPerFrameAndAWiggleStillClicks)
{
    mouse(QEvent::MouseButtonPress, {50, 50});
    mouse(QEvent::MouseMove, {51, 50});
    mouse(QEvent::MouseMove, {52, 50});
    EXPECT_TRUE(recorder.rotations.empty()); // nothing before the frame
    EXPECT_TRUE(catcher.frameTimerRunning());
    mouse(QEvent::MouseButtonRelease, {52, 50});
    // The 2-point wiggle arrives first, then the click clears the selection.
    ASSERT_EQ(recorder.rotations.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder.rotations[0].first, 2.0);
    EXPECT_EQ(recorder.order, (std::vector<std::string>{"rotate", "select"}));
    EXPECT_EQ(recorder.selections, (std::vector<std::optional<core::Uuid>>{std::nullopt}));

    // A real drag (3 points or more) is no click.
    mouse(QEvent::MouseButtonPress, {50, 50});
    mouse(QEvent::MouseMove, {54, 50});
    mouse(QEvent::MouseButtonRelease, {54, 50});
    EXPECT_EQ(recorder.selections.size(), 1u);

    // Alt at the press turns the drag into window levelling; the right button always does.
    mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::AltModifier);
    mouse(QEvent::MouseMove, {60, 45});
    catcher.flush();
    mouse(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
    mouse(QEvent::MouseMove, {40, 50}, Qt::RightButton);
    catcher.flush();
    EXPECT_EQ(recorder.windows, (std::vector<std::pair<double, double>>{{10, -5}, {-10, 0}}));
}

TEST_F(Volume3DEventCatcherTest, SceneClicksAndDoubleClicks)
{
    auto callbacks = recorder.callbacks();
    callbacks.sceneClickEnabled = true;
    catcher.attach(&renderer, callbacks, 38);
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseButtonRelease, {100, 100});
    ASSERT_EQ(recorder.sceneClicks.size(), 1u);
    EXPECT_FLOAT_EQ(recorder.sceneClicks[0].x, 0.0f);
    EXPECT_TRUE(recorder.selections.empty());

    catcher.attach(&renderer, recorder.callbacks(), 38);
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseButtonRelease, {100, 100});
    mouse(QEvent::MouseButtonDblClick, {100, 100});
    mouse(QEvent::MouseButtonRelease, {100, 100});
    EXPECT_EQ(recorder.selections.size(), 2u);
    EXPECT_EQ(recorder.doubleClicks.size(), 1u);

    // Without a renderer a press changes no mode: nothing is clicked.
    catcher.attach(nullptr, recorder.callbacks(), 38);
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseButtonRelease, {100, 100});
    EXPECT_EQ(recorder.selections.size(), 2u);
}

TEST_F(Volume3DEventCatcherTest, WheelPathsAndTheFrameTimerLifetime)
{
    // A wheel's line pans 16 points and, with Ctrl, zooms by 0.1, as the kit's canvases and the
    // scan scene do; a high-resolution wheel's eighth of a line moves an eighth as far, and a
    // touchpad's pixel deltas pan by themselves and zoom by 1/200 each.
    struct Case {
        QPoint pixels;
        QPoint angle;
        std::pair<double, double> pan;
        double zoom;
    };
    const Case cases[] = {
        {{}, {0, 240}, {0.0, 32.0}, 0.2},
        {{}, {-120, 0}, {-16.0, 0.0}, 0.0},
        {{}, {0, 15}, {0.0, 2.0}, 0.0125},
        {{3, 20}, {0, 60}, {3.0, 20.0}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle.y() << ", pixels " << c.pixels.y());
        recorder.pans.clear();
        recorder.magnifications.clear();
        wheel(c.pixels, c.angle, Qt::NoModifier);
        catcher.flush();
        ASSERT_EQ(recorder.pans.size(), 1u);
        EXPECT_DOUBLE_EQ(recorder.pans[0].first, c.pan.first);
        EXPECT_DOUBLE_EQ(recorder.pans[0].second, c.pan.second);
        wheel(c.pixels, c.angle, Qt::ControlModifier);
        catcher.flush();
        if (c.zoom != 0.0) {
            ASSERT_EQ(recorder.magnifications.size(), 1u);
            EXPECT_DOUBLE_EQ(recorder.magnifications[0], c.zoom);
        }
    }
    // Eight high-resolution events of 15 add up to the notch they stand for.
    recorder.magnifications.clear();
    for (int i = 0; i < 8; ++i)
        wheel({}, {0, 15}, Qt::ControlModifier);
    catcher.flush();
    ASSERT_EQ(recorder.magnifications.size(), 1u);
    EXPECT_NEAR(recorder.magnifications[0], 0.1, 1e-12);
    recorder.pans.clear();

    // Alt without lens resizing pans; with it, 8 x the line delta goes through at once.
    wheel({}, {0, 120}, Qt::AltModifier);
    catcher.flush();
    EXPECT_EQ(recorder.pans.size(), 1u);
    auto callbacks = recorder.callbacks();
    callbacks.onLensResize = [this](double d) { recorder.lensSizes.push_back(d); };
    callbacks.onEscape = [this] { ++recorder.escapes; };
    catcher.attach(&renderer, callbacks, 38);
    wheel({}, {0, 120}, Qt::AltModifier);
    wheel({0, 5}, {0, 120}, Qt::AltModifier);
    EXPECT_EQ(recorder.lensSizes, (std::vector<double>{8.0, 5.0}));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&catcher, &escape);
    EXPECT_EQ(recorder.escapes, 1);

    // Eleven frames with nothing to deliver stop the timer; the next input starts it.
    for (int i = 0; i < 10; ++i)
        catcher.flush();
    EXPECT_TRUE(catcher.frameTimerRunning());
    catcher.flush();
    EXPECT_FALSE(catcher.frameTimerRunning());
    wheel({}, {0, 120}, Qt::NoModifier);
    EXPECT_TRUE(catcher.frameTimerRunning());
}

} // namespace
} // namespace quor::view3d
