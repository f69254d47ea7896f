// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AdaptiveRenderScale.h"
#include "render/GpuFrameClock.h"
#include "render/ScaledGpuView.h"
#include "support/FreedHeapPages.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace quor::render {
namespace {

// Runs the event loop for `ms` milliseconds.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

TEST(AdaptiveRenderScaleTest, ScaleForBudgetSteps)
{
    struct Case {
        double fullMS;
        double budgetMS;
        double scale;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{8, 16, 1.0}, Case{16, 16, 1.0}, Case{40, 16, 0.6}, Case{400, 16, 0.4},
                          Case{0, 16, 1.0}, Case{20, 16, 0.85}, Case{nan, 16, 0.4}})
        EXPECT_DOUBLE_EQ(AdaptiveRenderScale::scaleForBudget(c.fullMS, c.budgetMS), c.scale)
            << c.fullMS << " ms against " << c.budgetMS;
}

TEST(AdaptiveRenderScaleTest, FirstInteractionsSetTheEstimateAndScale)
{
    AdaptiveRenderScale fits;
    fits.noteInteraction({}, 8.0, 16.0);
    EXPECT_DOUBLE_EQ(fits.fullFrameMS(), 8.0);
    EXPECT_DOUBLE_EQ(fits.scale(), 1.0);
    EXPECT_TRUE(fits.isMoving());

    AdaptiveRenderScale slow;
    slow.noteInteraction({}, 40.0, 16.0);
    EXPECT_DOUBLE_EQ(slow.scale(), 0.6);
    // At scale 0.6 a 10 ms frame stands for 10 / 0.36 ms at full size; smoothed 0.7 / 0.3.
    slow.noteInteraction({}, 10.0, 16.0);
    EXPECT_NEAR(slow.fullFrameMS(), 0.7 * 40.0 + 0.3 * (10.0 / 0.36), 1e-9);

    AdaptiveRenderScale unmeasured;
    unmeasured.noteInteraction({}, 0.0, 16.0);
    unmeasured.noteInteraction({}, -3.0, 16.0);
    EXPECT_DOUBLE_EQ(unmeasured.fullFrameMS(), 0.0);
    EXPECT_TRUE(unmeasured.isMoving());
}

TEST(AdaptiveRenderScaleTest, SmallChangesDuringOneInteractionAreIgnored)
{
    AdaptiveRenderScale scaler;
    scaler.noteInteraction({}, 40.0, 16.0); // 0.6
    ASSERT_DOUBLE_EQ(scaler.scale(), 0.6);
    // A budget giving 0.65: within 0.1 of 0.6, kept.
    scaler.noteInteraction({}, 0.0, 16.0 * 1.15);
    EXPECT_DOUBLE_EQ(scaler.scale(), 0.6);
    // A budget giving 0.5: 0.6 - 0.5 is just below 0.1 in doubles, kept.
    scaler.noteInteraction({}, 0.0, 40.0 * 0.25 * 1.0001);
    EXPECT_DOUBLE_EQ(scaler.scale(), 0.6);
    // 0.45 differs by 0.15: taken.
    scaler.noteInteraction({}, 0.0, 40.0 * 0.45 * 0.45 * 1.0001);
    EXPECT_DOUBLE_EQ(scaler.scale(), 0.45);
}

TEST(AdaptiveRenderScaleTest, NormalisesTheFrameTimeBySquaredScaleAndResetKeepsTheEstimate)
{
    AdaptiveRenderScale scaler;
    scaler.noteInteraction({}, 100.0, 25.0); // sqrt(25 / 100) = 0.5
    ASSERT_DOUBLE_EQ(scaler.scale(), 0.5);
    // 10 ms at scale 0.5 stands for 40 ms at full size.
    scaler.noteInteraction({}, 10.0, 25.0);
    EXPECT_NEAR(scaler.fullFrameMS(), 0.7 * 100.0 + 0.3 * 40.0, 1e-9);
    scaler.reset();
    EXPECT_DOUBLE_EQ(scaler.scale(), 1.0);
    EXPECT_FALSE(scaler.isMoving());
    EXPECT_NEAR(scaler.fullFrameMS(), 82.0, 1e-9);
}

TEST(AdaptiveRenderScaleTest, SettlesOnceAfterTheLastInteraction)
{
    AdaptiveRenderScale scaler;
    QElapsedTimer clock;
    clock.start();
    int settles = 0;
    qint64 settledAt = -1;
    const auto onSettle = [&] {
        ++settles;
        settledAt = clock.elapsed();
    };
    scaler.noteInteraction(onSettle, 40.0, 16.0);
    // No events run in between, so however slow the machine, the first settle
    // cannot fire before the second interaction cancels it.
    QThread::msleep(100);
    const qint64 second = clock.elapsed();
    scaler.noteInteraction(onSettle, 40.0, 16.0);
    EXPECT_TRUE(scaler.isMoving());
    while (settles == 0 && clock.elapsed() < second + 3000)
        spin(10);
    spin(300); // and no second settle follows
    EXPECT_EQ(settles, 1);
    EXPECT_GE(settledAt - second, AdaptiveRenderScale::settleDelayMS - 2);
    EXPECT_DOUBLE_EQ(scaler.scale(), 1.0);
    EXPECT_FALSE(scaler.isMoving());
}

TEST(AdaptiveRenderScaleTest, CancelledSettlesNeverCallBack)
{
    int settles = 0;
    {
        AdaptiveRenderScale scaler;
        scaler.noteInteraction([&] { ++settles; }, 40.0, 16.0);
        scaler.reset();
        spin(300);
        EXPECT_EQ(settles, 0);
        scaler.noteInteraction([&] { ++settles; }, 40.0, 16.0);
    } // destroyed with a settle pending
    spin(300);
    EXPECT_EQ(settles, 0);
}

TEST(GpuFrameClockTest, KeepsThePositiveDurationsFromAnyThread)
{
    GpuFrameClock clock;
    EXPECT_DOUBLE_EQ(clock.lastMS(), 0.0);
    clock.record(1.0, 1.012);
    EXPECT_NEAR(clock.lastMS(), 12.0, 1e-9);
    clock.record(2.0, 2.0);
    clock.record(3.0, 2.5);
    clock.record(0.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(clock.lastMS(), 12.0, 1e-9);
    std::thread completion([&] { clock.record(0.0, 0.004); });
    completion.join();
    EXPECT_NEAR(clock.lastMS(), 4.0, 1e-9);
}

TEST(ScaledGpuViewTest, DrawableSizeRule)
{
    struct Case {
        double k, scale, w, h;
        int width, height;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{2, 1, 300.5, 200, 601, 400}, Case{2, 0.4, 300.5, 200, 240, 160},
                          Case{2, 1, 0, 100, 1, 200}, Case{1, 1, 0.4, 0.5, 1, 1},
                          Case{1, std::nan(""), 100, 100, 1, 1}, Case{1, 1, inf, 1e12, 1, 16384}}) {
        const QSize size = ScaledGpuView::drawableSizeFor(c.k, c.scale, c.w, c.h);
        EXPECT_EQ(size, QSize(c.width, c.height)) << c.k << " x " << c.scale << " x " << c.w << " x " << c.h;
    }
}

// A pane that draws nothing: only what the view itself does on a resize is under test.
class BlankView : public ScaledGpuView {
protected:
    void renderFrame(QOpenGLFunctions_4_5_Core&, unsigned int, QSize) override {}
};

// Laying out a workspace resizes its panes a few times, each resize remaking a framebuffer
// whose old storage the software GL frees into the heap: once the resizes are over, the
// free pages go back to the system.
TEST(ScaledGpuViewTest, FreeHeapGoesBackAfterTheResizesEnd)
{
    const quor::test::FreedHeapPages freed;
    ASSERT_GT(freed.resident(), freed.count() / 2);
    BlankView view;
    view.resize(320, 240);
    view.show();
    for (const int width : {400, 480, 560}) {
        view.resize(width, 300);
        QCoreApplication::processEvents();
    }
    QElapsedTimer clock;
    clock.start();
    while (freed.resident() > 0 && clock.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_EQ(freed.resident(), 0U);
}

} // namespace
} // namespace quor::render
