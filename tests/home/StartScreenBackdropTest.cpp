// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StartScreenBackdrop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace quor::home {
namespace {

/// Sum of the green differences between horizontal neighbours: less for a softer picture.
long long roughness(const QImage& image)
{
    long long sum = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 1; x < image.width(); ++x)
            sum += std::abs(qGreen(image.pixel(x, y)) - qGreen(image.pixel(x - 1, y)));
    return sum;
}

TEST(StartScreenBackdropTest, LevelsAreMadeOnceAndGetSofter)
{
    // Asked from two threads at once (the worker may still be blurring): both get the same images.
    const QImage* fromOtherThread = nullptr;
    std::thread other([&] { fromOtherThread = &StartScreenBackdrop::blurredPicture(2); });
    const QImage& softest = StartScreenBackdrop::blurredPicture(2);
    other.join();
    EXPECT_EQ(fromOtherThread, &softest);

    const QImage& sharpest = StartScreenBackdrop::blurredPicture(0);
    const QImage& middle = StartScreenBackdrop::blurredPicture(1);
    ASSERT_FALSE(sharpest.isNull());
    EXPECT_EQ(sharpest.size(), softest.size());
    EXPECT_GT(roughness(sharpest), roughness(middle));
    EXPECT_GT(roughness(middle), roughness(softest));
    EXPECT_EQ(&StartScreenBackdrop::blurredPicture(1), &middle);
}

} // namespace
} // namespace quor::home
