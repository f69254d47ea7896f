// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPicture>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quor::ui {
namespace {

// Checks glass plates from their settings down to the pixels, then the wait before a tooltip.
// glassLook turns a weight and two flags into a look; the tests paint it into off-screen images
// and read the colours back. paintGlass may keep a rendered plate and lay it over again, so its
// output is held against paintGlassDirect, which serves as the reference. The kept plates are
// shared by the whole process, so a test compares their number with one taken just before, or with
// the limit of 64. This helper samples the middle of a plate, far from the border and the rounded
// corners, so only the fill counts.
QColor centreOfPlate(const GlassLook& look)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlass(painter, QRectF(0, 0, 60, 40), 14, look);
    painter.end();
    return image.pixelColor(30, 20);
}

TEST(GlassTest, LooksByWeightAndSettings)
{
    struct Case {
        QuorGlassWeight weight;
        double opacity, blur, offset;
    };
    for (const Case& c : {Case{QuorGlassWeight::small, 0.36, 7, 4}, Case{QuorGlassWeight::medium, 0.45, 20, 12},
                          Case{QuorGlassWeight::large, 0.5, 32, 24}}) {
        for (const bool opaque : {false, true}) {
            // The shadow is the weight's in every mode.
            const GlassLook look = glassLook(c.weight, opaque, false);
            EXPECT_DOUBLE_EQ(look.shadowOpacity, c.opacity);
            EXPECT_DOUBLE_EQ(look.shadowBlur, c.blur);
            EXPECT_DOUBLE_EQ(look.shadowOffsetY, c.offset);
        }
    }
    // Reduced transparency: solid fill, border unchanged; increased contrast: solid
    // fill and a brighter border.
    const GlassLook reduced = glassLook(QuorGlassWeight::medium, true, false);
    EXPECT_TRUE(reduced.opaque);
    EXPECT_EQ(reduced.fill, Palette::quorGlassBase());
    EXPECT_EQ(reduced.border.rgba(), Palette::quorStroke().rgba());
    // The second flag is false here, so the solid fill comes from the contrast flag alone.
    const GlassLook contrast = glassLook(QuorGlassWeight::medium, false, true);
    EXPECT_TRUE(contrast.opaque);
    EXPECT_EQ(contrast.border.rgba(), Palette::white(0.42).rgba());
    // The large plate's material is heavier than the small one's.
    EXPECT_GT(glassLook(QuorGlassWeight::large, false, false).fill.alphaF(),
              glassLook(QuorGlassWeight::small, false, false).fill.alphaF());
}

TEST(GlassTest, OpaquePlateIsTheGlassBaseTranslucentIsNot)
{
    const QColor solid = centreOfPlate(glassLook(QuorGlassWeight::medium, true, false));
    // rgb() leaves alpha out, so the opacity needs the separate check that follows.
    EXPECT_EQ(solid.rgb(), Palette::quorGlassBase().rgb());
    EXPECT_EQ(solid.alpha(), 255);
    const QColor glass = centreOfPlate(glassLook(QuorGlassWeight::medium, false, false));
    EXPECT_LT(glass.alpha(), 255);
    // The under-layer alone gives 0.66 * 255 = 168, and material laid over it can only raise that.
    // The bound of 160 leaves room for rounding and still fails if the under-layer is lost.
    EXPECT_GT(glass.alpha(), 160); // 0.66 under-layer plus the material
}

// A background that shows every rounding: stripes of colour under a dark-to-light ramp.
QImage stripedBackground(QSize size, double dpr)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Runs from 0 in the first column to 255 in the last. The max keeps an image one pixel
            // wide from dividing by zero.
            const int ramp = 255 * x / std::max(1, size.width() - 1);
            // Cells are 3 pixels wide and 5 high. Every second one has alpha 200, so blending over
            // a translucent background is tested as well.
            image.setPixelColor(x, y, (x / 3 + y / 5) % 2 ? QColor(ramp, 40, 255 - ramp) : QColor(20, ramp, 90, 200));
        }
    // Set after the loops, which count device pixels. From here a painter works in logical units:
    // 300 pixels at a ratio of 2 are 150 units wide.
    image.setDevicePixelRatio(dpr);
    return image;
}

// Returns the largest difference in one channel of one pixel, so a single wrong pixel cannot hide
// in an average. Both images must have the same size, since the loops follow the first.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

TEST(GlassTest, KeptPlateIsThePlatePaintedInPlace)
{
    struct Case {
        double dpr;
        // In logical units. At a ratio of 2 the corner (6.5, 4) falls on device pixel (13, 8),
        // while (6.2, 4.87) falls on (12.4, 9.74), between pixels.
        QRectF rect;
        double radius;
    };
    // On whole device pixels and anywhere within one.
    for (const Case& c : {Case{1, {7, 5, 93.4, 26.2}, 14}, Case{2, {6.5, 4, 120.25, 30}, 14}, Case{1, {3, 3, 40, 12}, 9},
                          Case{1, {7.5, 5.3, 90, 26}, 14}, Case{2, {6.2, 4.87, 90.1, 26}, 14}}) {
        for (const bool opaque : {false, true}) {
            SCOPED_TRACE(testing::Message() << "dpr " << c.dpr << " at " << c.rect.x() << " opaque " << opaque);
            const GlassLook look = glassLook(QuorGlassWeight::small, opaque, opaque);
            const QImage background = stripedBackground(QSize(300, 90), c.dpr);
            // Each call paints on its own copy, so the background stays untouched for the last
            // comparison.
            const auto paint = [&](bool direct) {
                QImage image = background;
                QPainter painter(&image);
                if (direct)
                    paintGlassDirect(painter, c.rect, c.radius, look);
                else
                    paintGlass(painter, c.rect, c.radius, look);
                return image;
            };
            const QImage direct = paint(true);
            // Taken after the direct painting, so that only paintGlass can change the count.
            const std::size_t before = glassPlateCacheEntries();
            const QImage first = paint(false);
            // Once 64 plates are kept, a new one pushes out an old one and the count stands still,
            // hence the min.
            EXPECT_EQ(glassPlateCacheEntries(), std::min<std::size_t>(before + 1, 64)) << "rendered once";
            const QImage again = paint(false);
            EXPECT_EQ(glassPlateCacheEntries(), std::min<std::size_t>(before + 1, 64)) << "then laid over";
            // Fills gathered in an image and then laid over the background round differently from
            // fills blended in place, so 2 steps of 255 are allowed. Two layings of the same kept
            // plate must match exactly.
            EXPECT_LE(largestChannelDifference(direct, first), 2);
            EXPECT_EQ(largestChannelDifference(first, again), 0);
            EXPECT_GT(largestChannelDifference(direct, background), 20); // a plate was painted at all
        }
    }
}

TEST(GlassTest, PlatesOffRasterOrTranslucentPaintInPlaceAndTheKeptOnesAreBounded)
{
    const GlassLook look = glassLook(QuorGlassWeight::medium, false, false);
    const std::size_t before = glassPlateCacheEntries();
    QPicture picture; // a recording device (as print and PDF): the fills themselves
    {
        QPainter painter(&picture);
        paintGlass(painter, QRectF(0, 0, 61, 23), 14, look);
    }
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QImage faded = image;
    {
        QPainter painter(&faded);
        // Two opaque fills at half opacity each cover 1 - 0.5 * 0.5 = 0.75 of what lies below,
        // while a finished plate at half opacity covers only 0.5. A kept image would therefore
        // change the result.
        painter.setOpacity(0.5); // a group opacity is not the opacity of each fill
        paintGlass(painter, QRectF(0, 0, 61, 23), 14, look);
        // Back to full opacity, so the rotation alone has to rule out the kept image for the next
        // plate.
        painter.setOpacity(1);
        painter.rotate(10); // off the pixel grid
        paintGlass(painter, QRectF(0, 0, 62, 23), 14, look);
    }
    EXPECT_EQ(glassPlateCacheEntries(), before);
    QImage direct = image;
    {
        QPainter painter(&direct);
        painter.setOpacity(0.5);
        paintGlassDirect(painter, QRectF(0, 0, 61, 23), 14, look);
        painter.setOpacity(1);
        painter.rotate(10);
        paintGlassDirect(painter, QRectF(0, 0, 62, 23), 14, look);
    }
    // No tolerance this time: both images must come from the same fills in the same order.
    EXPECT_EQ(largestChannelDifference(direct, faded), 0);
    // Many sizes: the oldest images go, at most 64 stay.
    QPainter painter(&image);
    // A hundred different widths exceed the limit of 64, so the cache ends up full whatever
    // earlier tests left in it.
    for (int width = 30; width < 130; ++width)
        paintGlass(painter, QRectF(0, 0, width, 24), 14, look);
    EXPECT_EQ(glassPlateCacheEntries(), 64u);
}

TEST(GlassTest, GroupDividerSize)
{
    QuorGroupDivider divider;
    EXPECT_EQ(divider.size(), QSize(17, 26));
}

TEST(HoverTooltipTest, ClickBeforeTheTooltipAbandonsIt)
{
    QWidget control;
    control.resize(40, 30);
    auto* tooltip = hoverTooltip(&control, QStringLiteral("Линейка"));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // sendEvent runs the handlers before it returns, so the pending state can be read at once,
    // without an event loop.
    QApplication::sendEvent(&control, &enter);
    EXPECT_TRUE(tooltip->pending());
    // A click anywhere counts as a dismissal (the application filter sees it).
    control.show();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The presenter is shared with other tests, so only the change in its count means anything.
    const int before = HoverTooltipPresenter::shared().dismissals();
    QApplication::sendEvent(&control, &click);
    EXPECT_EQ(HoverTooltipPresenter::shared().dismissals(), before + 1);
    tooltip->scheduleShow(); // restart the wait from here: no longer abandoned
    EXPECT_TRUE(tooltip->pending());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&control, &leave);
    EXPECT_FALSE(tooltip->pending());
    // Leaving during the wait must cancel it outright, with no tooltip left on screen.
    EXPECT_FALSE(tooltip->shown());
}

} // namespace
} // namespace quor::ui
