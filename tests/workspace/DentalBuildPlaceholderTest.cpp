// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/DentalBuildPlaceholder.h"

#include <gtest/gtest.h>

namespace quor::workspace {

TEST(DentalBuildPlaceholder, FitsThePreviewKeepingItsAspect)
{
    EXPECT_EQ(DentalBuildPlaceholder::fittedRect({200, 100}, {0, 0, 400, 400}), QRectF(0, 100, 400, 200));
    EXPECT_EQ(DentalBuildPlaceholder::fittedRect({100, 200}, {0, 0, 400, 400}), QRectF(100, 0, 200, 400));
    // A height below two pixels counts as one.
    EXPECT_EQ(DentalBuildPlaceholder::fittedRect({4, 0}, {0, 0, 400, 400}), QRectF(0, 150, 400, 100));
}

TEST(DentalBuildPlaceholder, CardBackgroundOnlyWithAPreview)
{
    DentalBuildPlaceholder placeholder;
    EXPECT_DOUBLE_EQ(placeholder.cardBackgroundOpacity(), 0.0);
    QImage image(8, 8, QImage::Format_Grayscale8);
    image.fill(128);
    placeholder.setPreview(image);
    EXPECT_DOUBLE_EQ(placeholder.cardBackgroundOpacity(), 0.82);
    placeholder.setPreview(std::nullopt);
    EXPECT_DOUBLE_EQ(placeholder.cardBackgroundOpacity(), 0.0);
    placeholder.setProgress(1.7);
    EXPECT_DOUBLE_EQ(placeholder.progress(), 1.0);
}

} // namespace quor::workspace
