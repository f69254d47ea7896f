// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/FrameTicker.h"

#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quor::ui {
namespace {

TEST(FrameTicker, FrameStepIsNominalFirstThenMeasuredAndCapped)
{
    struct Case {
        double last, now, nominal;
        float expected;
    };
    const Case cases[] = {
        {0.0, 5.0, 1.0 / 60.0, 1.0f / 60.0f}, // first frame after a start
        {5.0, 5.02, 1.0 / 60.0, 0.02f},       // measured
        {5.0, 5.2, 1.0 / 60.0, 0.05f},        // a 200 ms stall counts as 50 ms
        {5.0, 5.05, 1.0 / 120.0, 0.05f},      // exactly the cap
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FrameTicker::frameStep(c.last, c.now, c.nominal), c.expected, 1e-6) << c.last << " " << c.now;
}

/// A display at 60 Hz (or none) and a clock that moves 20 ms at every reading.
struct FakeDisplay {
    std::optional<double> rate = 60.0;
    double now = 10.0;
    FrameTicker::DisplayRate displayRate()
    {
        return [this] { return rate; };
    }
    FrameTicker::Clock clock()
    {
        return [this] { return now += 0.02; };
    }
};

TEST(FrameTicker, TicksUntilStoppedAndRestartKeepsItsTiming)
{
    FakeDisplay display;
    FrameTicker ticker(display.displayRate(), display.clock());
    std::vector<float> first;
    ticker.start([&](float dt) { first.push_back(dt); });
    ASSERT_TRUE(ticker.isRunning());
    ASSERT_TRUE(test::waitUntil([&] { return first.size() >= 2; }));
    EXPECT_NEAR(first[0], 1.0f / 60.0f, 1e-6);
    EXPECT_NEAR(first[1], 0.02f, 1e-5);

    // A second start replaces the closure on the running timer: no nominal first frame.
    std::vector<float> second;
    ticker.start([&](float dt) { second.push_back(dt); });
    const std::size_t firstCount = first.size();
    ASSERT_TRUE(test::waitUntil([&] { return !second.empty(); }));
    EXPECT_NEAR(second[0], 0.02f, 1e-5);
    EXPECT_EQ(first.size(), firstCount);

    ticker.stop();
    EXPECT_FALSE(ticker.isRunning());
    const std::size_t stoppedAt = second.size();
    EXPECT_FALSE(test::waitUntil([&] { return second.size() > stoppedAt; }, 60));

    // Started again, the first frame is nominal once more.
    std::vector<float> third;
    ticker.start([&](float dt) { third.push_back(dt); });
    ASSERT_TRUE(test::waitUntil([&] { return !third.empty(); }));
    EXPECT_NEAR(third[0], 1.0f / 60.0f, 1e-6);
}

TEST(FrameTicker, WithoutAScreenStartOnlyStoresTheClosure)
{
    FakeDisplay display;
    display.rate = std::nullopt;
    FrameTicker ticker(display.displayRate(), display.clock());
    int frames = 0;
    ticker.start([&](float) { ++frames; });
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_FALSE(test::waitUntil([&] { return frames > 0; }, 60));

    display.rate = 60.0; // a screen came: the next start runs
    ticker.start([&](float) { ++frames; });
    EXPECT_TRUE(test::waitUntil([&] { return frames > 0; }));
}

TEST(FrameTicker, PanesOfOneWindowStepTogether)
{
    QWidget window;
    window.show();
    auto* left = new QWidget(&window);
    auto* right = new QWidget(&window);
    FrameTicker leftTicker(left);
    FrameTicker rightTicker(right);
    std::vector<char> order;
    float dt = 0.0f;
    leftTicker.start([&](float step) {
        order.push_back('L');
        dt = step;
    });
    rightTicker.start([&](float) { order.push_back('R'); });
    ASSERT_TRUE(test::waitUntil([&] { return order.size() >= 6; }));
    // One clock steps both in turn, every frame.
    for (std::size_t i = 0; i + 1 < order.size(); i += 2)
        EXPECT_EQ(std::string(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i) + 2), "LR");
    EXPECT_GT(dt, 0.0f);
    EXPECT_LE(dt, FrameTicker::maxFrameSeconds);

    // Stopping one leaves the other running; a ticker that goes away leaves the clock.
    leftTicker.stop();
    order.clear();
    ASSERT_TRUE(test::waitUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(std::count(order.begin(), order.end(), 'L'), 0);
}

TEST(FrameTicker, TickerDestroyedWhileRunningLeavesTheOthers)
{
    FakeDisplay display;
    FrameTicker survivor(display.displayRate(), display.clock());
    int frames = 0;
    survivor.start([&](float) { ++frames; });
    {
        FrameTicker gone(display.displayRate(), display.clock());
        gone.start([](float) {});
    }
    frames = 0;
    EXPECT_TRUE(test::waitUntil([&] { return frames >= 2; }));
}

} // namespace
} // namespace quor::ui
