// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/screen/DentalBuildPlaceholder.h"

#include "ui/Accessibility.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quor::workspace {

TEST(DentalBuildPlaceholder, FitsThePreviewKeepingItsAspect)
{
    // The tighter side sets the scale: min(400 / 200, 400 / 100) = 2 gives 400 x 200, and the 200
    // left over in height is split into 100 above and 100 below.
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
    // Progress past the end is clamped to 1.
    placeholder.setProgress(1.7);
    EXPECT_DOUBLE_EQ(placeholder.progress(), 1.0);
}

TEST(DentalBuildPlaceholder, AProgressStepRepaintsOnlyTheBarAndOnlyWhenItGrowsAPixel)
{
    DentalBuildPlaceholder placeholder;
    placeholder.resize(800, 600);
    QImage image(64, 64, QImage::Format_Grayscale8);
    image.fill(128);
    placeholder.setPreview(image);
    placeholder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placeholder));
    // Frames of the fade would otherwise land in the log below and fail the check that just the
    // bar is painted.
    QTest::qWait(300); // past the preview's fade
    struct PaintLog final : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            // Returning false hands the event on, so the widget still paints while its rectangles
            // are logged.
            return false;
        }
    } log;
    placeholder.installEventFilter(&log);

    placeholder.setProgress(0.5);
    ASSERT_TRUE(QTest::qWaitFor([&log] { return !log.rects.empty(); }, 2000));
    // The bar's rectangle has fractional edges; it is rounded outwards and given one pixel more on
    // each side before it is compared with whole-pixel paint rectangles.
    const QRect bar = placeholder.progressBarRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    for (const QRect& painted : log.rects)
        EXPECT_TRUE(bar.contains(painted)) << "painted " << painted.width() << "x" << painted.height();

    // One slice of a 400-slice build moves the bar by less than a pixel: no repaint.
    log.rects.clear();
    // The step is 1 / 1600 of the bar. In a widget 800 wide that is at most half a pixel.
    placeholder.setProgress(0.5 + 1.0 / 400.0 / 4.0);
    QTest::qWait(50);
    EXPECT_TRUE(log.rects.empty());
    // The value is stored even though nothing was painted for it.
    EXPECT_DOUBLE_EQ(placeholder.progress(), 0.5 + 1.0 / 400.0 / 4.0);
    placeholder.setProgress(0.6);
    EXPECT_TRUE(QTest::qWaitFor([&log] { return !log.rects.empty(); }, 2000));
}

TEST(DentalBuildPlaceholder, AFadeFrameRepaintsOnlyThePreviewAndTheCard)
{
    // The setting belongs to a shared instance, so the old value is kept and put back after the
    // fade. With reduced motion on there would be no fade frames to check.
    const bool reduced = ui::Accessibility::instance().reduceMotion();
    ui::Accessibility::instance().setReduceMotion(false);
    DentalBuildPlaceholder placeholder;
    placeholder.resize(800, 600); // a square preview fits into (124, 24, 552, 552)
    placeholder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&placeholder));
    struct PaintLog final : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            return false;
        }
    } log;
    placeholder.installEventFilter(&log);
    QImage image(64, 64, QImage::Format_Grayscale8);
    image.fill(128);
    placeholder.setPreview(image); // the new preview repaints everything once
    QTest::qWait(400);             // past the 0.25 s fade
    ui::Accessibility::instance().setReduceMotion(reduced);

    ASSERT_GE(log.rects.size(), 3u) << "the fade painted frames";
    // The fitted square (124, 24, 552, 552) grown by one pixel on each side: 124 − 1 = 123 and 552
    // + 2 = 554.
    EXPECT_EQ(placeholder.fadeRect(), QRect(123, 23, 554, 554));
    // Starts at 1 because the first logged paint is the full repaint for the new preview.
    for (std::size_t i = 1; i < log.rects.size(); ++i)
        EXPECT_TRUE(placeholder.fadeRect().contains(log.rects[i]))
            << "frame " << i << " painted " << log.rects[i].width() << "x" << log.rects[i].height();
}

// The preview lies in its fitted rectangle at 55 % over the background, its halves as they
// were: a black left half darkens the background, a white right half lights it.
TEST(DentalBuildPlaceholder, DrawsThePreviewInItsFittedRectangleAtItsOpacity)
{
    const bool reduced = ui::Accessibility::instance().reduceMotion();
    ui::Accessibility::instance().setReduceMotion(true); // no fade: the preview shows at once
    DentalBuildPlaceholder placeholder;
    // With 24 points of margin on each side, 448 − 48 = 400 and 248 − 48 = 200, so the 200 x 100
    // image fits at exactly twice its size and its halves meet at x = 224.
    placeholder.resize(448, 248); // the preview's area is (24, 24, 400, 200)
    QImage image(200, 100, QImage::Format_Grayscale8);
    image.fill(0);
    for (int y = 0; y < image.height(); ++y)
        std::fill_n(image.scanLine(y) + 100, 100, 255);
    placeholder.setPreview(image);
    const QImage picture = placeholder.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ui::Accessibility::instance().setReduceMotion(reduced);
    ASSERT_FALSE(picture.isNull());
    // The grabbed picture is in device pixels, so the widget coordinates used below are multiplied
    // by this ratio before a pixel is read.
    const int ratio = static_cast<int>(std::lround(picture.devicePixelRatio()));
    const auto grey = [&](int x, int y) { return qRed(picture.pixel(x * ratio, y * ratio)); };
    const int background = grey(10, 40);
    const int dark = grey(100, 40);
    const int light = grey(350, 40);
    // Black at 55 % leaves 0.45 of the background, a drop of 0.55 × background. Both halves keep
    // that same 0.45 share, so white and black differ by 0.55 × 255 ≈ 140 whatever the background
    // is.
    EXPECT_NEAR(background - dark, 0.55 * background, 4);
    EXPECT_NEAR(light - dark, 0.55 * 255, 4);
    EXPECT_EQ(grey(22, 40), background); // left of the fitted rectangle
    EXPECT_NEAR(grey(26, 40), dark, 4);
    EXPECT_EQ(grey(100, 230), background); // below it
}

} // namespace quor::workspace
