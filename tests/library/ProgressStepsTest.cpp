// SPDX-License-Identifier: LicenseRef-Quor
#include "library/ProgressSteps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quor::library {
namespace {

std::vector<std::int64_t> admitted(ProgressSteps& steps, const std::vector<std::int64_t>& counts, std::int64_t total)
{
    std::vector<std::int64_t> through;
    for (const std::int64_t done : counts)
        if (steps.admit(done, total))
            through.push_back(done);
    return through;
}

TEST(ProgressStepsTest, LetsThroughTheFirstEachWholePercentAndTheLast)
{
    ProgressSteps slices;
    std::vector<std::int64_t> all;
    for (std::int64_t done = 1; done <= 400; ++done)
        all.push_back(done);
    const std::vector<std::int64_t> through = admitted(slices, all, 400);
    ASSERT_EQ(through.size(), 101u); // 1, 5, 9, ... 397 and 400
    EXPECT_EQ(through.front(), 1);
    EXPECT_EQ(through[1], 5);
    EXPECT_EQ(through[99], 397);
    EXPECT_EQ(through.back(), 400);

    // Under a hundred, every count that moves on gets through; a count going back does not.
    ProgressSteps few;
    EXPECT_EQ(admitted(few, {1, 2, 2, 1, 3, 10}, 10), (std::vector<std::int64_t>{1, 2, 3, 10}));
    // Without a total nothing is held back.
    ProgressSteps unknown;
    EXPECT_EQ(admitted(unknown, {0, 0, 5}, 0), (std::vector<std::int64_t>{0, 0, 5}));
}

TEST(ProgressStepsTest, ParallelWorkersShareTheSteps)
{
    ProgressSteps steps;
    std::atomic<int> through{0};
    std::atomic<std::int64_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (std::int64_t done = ++next; done <= 10000; done = ++next)
                if (steps.admit(done, 10000))
                    ++through;
        });
    for (auto& worker : workers)
        worker.join();
    // At most one per step of 100 beside the first and the last, and the last always.
    EXPECT_GE(through.load(), 2);
    EXPECT_LE(through.load(), 102);
    EXPECT_TRUE(steps.admit(10000, 10000));
}

} // namespace
} // namespace quor::library
