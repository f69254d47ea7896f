// SPDX-License-Identifier: LicenseRef-Quor
// Runs with QUOR_DISABLE_GPU=1: the context is absent and every GPU path falls back.
#include "desktop/GpuContext.h"
#include "desktop/ImageFilterGpu.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <thread>

namespace quor::desktop {
namespace {

// Checks the run without a GPU: the shared context is null on repeated calls and from a second
// thread while its failure is logged a single time, and the image filter hands back an image that
// shares its input's pixels.
TEST(GpuDisabledTest, ContextIsAbsentAndTheFailureIsLoggedOnce)
{
    int failureLines = 0;
    platform::setLogCaptureSink([&](const platform::LogRecord& record) {
        if (record.message == "Quor: GPU initialization failed; GPU views will use their safe fallback")
            ++failureLines;
    });
    EXPECT_EQ(GpuContext::shared(), nullptr);
    EXPECT_EQ(GpuContext::shared(), nullptr);
    // Starts as a non-null value, so the null check below passes only if the worker really stored
    // its result.
    GpuContext* fromWorker = reinterpret_cast<GpuContext*>(1);
    std::thread worker([&] { fromWorker = GpuContext::shared(); });
    worker.join();
    // The sink holds a reference to failureLines, so it is taken out before that local ends.
    platform::setLogCaptureSink(nullptr);
    EXPECT_EQ(fromWorker, nullptr);
    EXPECT_EQ(failureLines, 1);
}

TEST(GpuDisabledTest, FilterReturnsItsInput)
{
    const core::GrayImage image(2, 2, std::vector<std::uint8_t>{1, 2, 3, 4});
    EXPECT_TRUE(ImageFilterGpu::apply(image, 1, 1.0f).sharesPixelsWith(image));
    EXPECT_TRUE(ImageFilterGpu::apply(image, 2, 0.5f).sharesPixelsWith(image));
}

} // namespace
} // namespace quor::desktop
