// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/GpuContext.h"
#include "desktop/ImageFilterGpu.h"

#include "core/GrayImageFilter.h"

#include <QtCore/QCoreApplication>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

namespace quor::desktop {
namespace {

// Returns the context, or skips (fails when the environment demands a GPU).
GpuContext* requireContext()
{
    GpuContext* context = GpuContext::shared();
    if (!context) {
        // The recorded failure stays even though the caller then skips. The skip itself is left to
        // the caller because GTEST_SKIP only leaves the function it stands in.
        if (std::getenv("QUOR_REQUIRE_GPU"))
            ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
        return nullptr;
    }
    return context;
}

// The seed fixes the pixels, and the rows lie directly behind one another without padding.
core::GrayImage noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height));
    for (auto& p : pixels)
        p = static_cast<std::uint8_t>(random() & 0xFF);
    return core::GrayImage(width, height, std::move(pixels));
}

// Walks over the size of the first image, so the second must be at least as large. Pixels are
// widened to int before the subtraction, and an empty first image gives 0.
int maxDifference(const core::GrayImage& a, const core::GrayImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            worst = std::max(worst, std::abs(int(a.pixel(x, y)) - int(b.pixel(x, y))));
    return worst;
}

TEST(GpuContextTest, JobsRunInOrderOnOneThread)
{
    GpuContext* context = requireContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    // The vector needs no lock: the jobs run one after another on a single thread, and this thread
    // reads it only after run() has returned.
    std::vector<int> order;
    std::thread::id first;
    std::thread::id last;
    // The index is captured by value because the loop may have moved on before the job runs; the
    // other locals are captured by reference and must outlive the jobs.
    for (int i = 0; i < 5; ++i)
        context->submit([&, i](QOpenGLFunctions_4_5_Core&) {
            if (i == 0)
                first = std::this_thread::get_id();
            order.push_back(i);
        });
    // run() waits for its own job. As jobs keep their order, the five submitted before it are then
    // finished too.
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        last = std::this_thread::get_id();
        GLint major = 0;
        gl.glGetIntegerv(GL_MAJOR_VERSION, &major);
        EXPECT_GE(major, 4);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(first, last);
    EXPECT_NE(first, std::this_thread::get_id());
}

TEST(GpuContextTest, FilterPassMatchesTheCpuReference)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    // 97 is not a multiple of four, the default row alignment in OpenGL, so a transfer that
    // assumed padded rows would shift the picture and show up as a difference.
    const core::GrayImage image = noise(97, 61, 7);
    for (std::int32_t mode : {1, 2})
        for (float strength : {0.25f, 1.0f}) {
            const core::GrayImage gpu = ImageFilterGpu::apply(image, mode, strength);
            const core::GrayImage cpu = core::filterGrayImage(image, mode, strength);
            ASSERT_EQ(gpu.width(), 97);
            ASSERT_EQ(gpu.height(), 61);
            EXPECT_FALSE(gpu.sharesPixelsWith(image));
            // One grey level is allowed for rounding differences between the shader and the CPU
            // code.
            EXPECT_LE(maxDifference(gpu, cpu), 1) << "mode " << mode << " strength " << strength;
        }
}

TEST(GpuContextTest, FilterEdgeCases)
{
    if (!requireContext())
        GTEST_SKIP() << "no GPU context";
    const core::GrayImage image = noise(4, 4, 3);
    // Mode 0 filters nothing and hands back the same pixel storage.
    EXPECT_TRUE(ImageFilterGpu::apply(image, 0, 1.0f).sharesPixelsWith(image));
    EXPECT_TRUE(ImageFilterGpu::apply(core::GrayImage(), 1, 1.0f).isEmpty());

    const core::GrayImage single(1, 1, std::vector<std::uint8_t>{77});
    EXPECT_EQ(ImageFilterGpu::apply(single, 1, 1.0f).pixel(0, 0), 77); // a flat image stays flat

    // Two rows of three pixels, each followed by two filler bytes (stride 5). The filler must not
    // reach the filter, and the result comes back tightly packed with a stride of 3.
    std::vector<std::uint8_t> padded = {10, 200, 30, 0xEE, 0xEE, 40, 50, 60, 0xEE, 0xEE};
    const core::GrayImage paddedImage(3, 2, 5, std::move(padded));
    const core::GrayImage filtered = ImageFilterGpu::apply(paddedImage, 2, 0.8f);
    EXPECT_EQ(filtered.bytesPerRow(), 3);
    EXPECT_LE(maxDifference(filtered, core::filterGrayImage(paddedImage, 2, 0.8f)), 1);
}

TEST(GpuContextTest, PlaceholderMaskTexturesHoldOneZeroTexel)
{
    GpuContext* context = requireContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    // The textures are created, queried and deleted within one job because OpenGL calls need the
    // thread on which the context is current.
    context->run([](QOpenGLFunctions_4_5_Core& gl) {
        const GLuint mask = GpuContext::makeEmptyMaskTexture(gl);
        const GLuint air = GpuContext::makeEmptyAirTexture(gl);
        // A failed ASSERT inside the lambda leaves only the lambda, not the test.
        ASSERT_NE(mask, 0u);
        ASSERT_NE(air, 0u);
        GLint format = 0;
        GLint depth = 0;
        gl.glGetTextureLevelParameteriv(mask, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        gl.glGetTextureLevelParameteriv(mask, 0, GL_TEXTURE_DEPTH, &depth);
        // The mask holds whole numbers (R8UI) while the air texture holds normalized values (R8);
        // a shader needs a different sampler type for each.
        EXPECT_EQ(format, GL_R8UI);
        EXPECT_EQ(depth, 1);
        gl.glGetTextureLevelParameteriv(air, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(format, GL_R8);
        // Starts at a value other than the expected one, so a read that wrote nothing cannot pass
        // as zero.
        std::uint8_t texel = 0xFF;
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // The buffer size of 1 makes OpenGL refuse the read if the image holds more than one
        // texel, and the 0xFF would then remain.
        gl.glGetTextureImage(air, 0, GL_RED, GL_UNSIGNED_BYTE, 1, &texel);
        EXPECT_EQ(texel, 0);
        const GLuint textures[2] = {mask, air};
        gl.glDeleteTextures(2, textures);
    });
}

TEST(GpuContextTest, AskedFirstFromAnotherThreadItNeverWaitsForTheGuiThread)
{
    // Run alone (as CTest does), the context does not exist yet when the worker asks.
    GpuContext* seen = nullptr;
    // A plain pointer is enough here, as join() comes before it is read.
    std::thread worker([&seen] { seen = GpuContext::shared(); });
    worker.join(); // the GUI thread waits here, so the worker must not wait for it
    QCoreApplication::processEvents(); // the GUI thread makes the context now
    GpuContext* context = requireContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    // Null is a valid answer while the context is not there yet. When earlier tests in the same
    // process have made it, the worker must see that same one.
    EXPECT_TRUE(seen == nullptr || seen == context);
}

// Last in this file: it stops the program's context for the rest of the process.
TEST(GpuContextTest, AStoppedContextRefusesJobsAndSaysSo)
{
    GpuContext* context = requireContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    // This job is queued ahead of the long one below, so it has run by the time that one starts.
    bool queuedRan = false;
    EXPECT_TRUE(context->submit([&queuedRan](QOpenGLFunctions_4_5_Core&) { queuedRan = true; }));
    // A job the thread has taken when the stop comes (a texture upload on the pool as the
    // program ends) reads its caller's locals: its caller must wait until it is done.
    std::atomic<bool> takenStarted = false;
    std::atomic<bool> takenDone = false;
    bool runSaid = false;
    bool doneWhenRunReturned = false;
    // run() blocks until its job ends, so it needs a thread of its own while this one calls
    // stop().
    std::thread caller([&] {
        runSaid = context->run([&](QOpenGLFunctions_4_5_Core&) {
            takenStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            takenDone = true;
        });
        // Read directly after run() returns: had run() come back early, the sleeping job would not
        // have set the flag yet.
        doneWhenRunReturned = takenDone.load();
    });
    // stop() has to meet a job already under way. The 300 ms sleep in the job leaves time for the
    // call to land while it runs.
    while (!takenStarted)
        std::this_thread::yield();
    context->stop();
    // The plain bools written by the caller thread may be read only after this join.
    caller.join();
    EXPECT_TRUE(runSaid);
    EXPECT_TRUE(doneWhenRunReturned) << "run() returned while its job still ran";
    EXPECT_TRUE(queuedRan); // jobs queued before the stop still run
    bool ran = false;
    // After the stop both calls return false and drop the job, so callers have to check the result
    // before relying on anything the job would have written.
    EXPECT_FALSE(context->submit([&ran](QOpenGLFunctions_4_5_Core&) { ran = true; }));
    EXPECT_FALSE(context->run([&ran](QOpenGLFunctions_4_5_Core&) { ran = true; }));
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace quor::desktop
