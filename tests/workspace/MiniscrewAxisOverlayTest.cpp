// SPDX-License-Identifier: LicenseRef-Quor
#include "OverlayCanvas.h"

#include "ui/Palette.h"
#include "workspace/overlays/MiniscrewAxisOverlay.h"

#include <gtest/gtest.h>

namespace quor::workspace::test {
namespace {

using testing::countPixels;
using testing::sameRgb;

/// An axial slice 200 x 200 points, 1 mm per point, centred on (100, 100, 0); a screw
/// along +x from x = 60 with its tip at 100 mm (length 40).
struct Slice {
    // Dropping z makes one millimetre one point, and it puts a screw that runs along z on a single
    // point whatever the distance along its axis.
    static std::optional<QPointF> project(const core::Vec3& p, QSizeF) { return QPointF(p.x, p.y); }

    // `lo` and `hi` bound the drawn stretch in millimetres along the axis, counted from the entry.
    // With the default direction, distance d lands on x = 60 + d, so -20 … 60 spans x = 40 … 120,
    // with the entry at 0 and the tip at 40.
    static QImage draw(double lo, double hi, core::Vec3 direction = {1, 0, 0})
    {
        MiniscrewAxisOverlay overlay;
        overlay.guide = {{60, 100, 0}, direction, 40, lo, hi};
        overlay.project = &Slice::project;
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        overlay.paint(painter, QSizeF(200, 200));
        return image;
    }
};

// The alpha limit of 200 counts nearly opaque pixels and leaves out the faint edges of antialiased
// strokes; the colour may differ from the palette's by 30.
int blueIn(const QImage& image, QRect rect)
{
    return countPixels(image, rect, [](const QColor& c) { return c.alpha() > 200 && sameRgb(c, ui::Palette::quorAccent(), 30); });
}

int lightIn(const QImage& image, QRect rect)
{
    return countPixels(image, rect, [](const QColor& c) { return c.alpha() > 200 && sameRgb(c, ui::Palette::quorText(), 30); });
}

TEST(MiniscrewAxisOverlay, DrawsTheBodyBlueAndTheContinuationLightWithTheEntryRing)
{
    const QImage full = Slice::draw(-20, 60);
    EXPECT_GT(blueIn(full, QRect(70, 98, 20, 5)), 10) << "body between entry and tip";
    EXPECT_EQ(blueIn(full, QRect(110, 95, 40, 10)), 0) << "no body beyond the tip";
    EXPECT_GT(lightIn(full, QRect(110, 98, 40, 5)), 5) << "dashed continuation beyond the tip";
    EXPECT_GT(lightIn(full, QRect(40, 98, 14, 5)), 5) << "dashed continuation before the entry";
    // The rectangle covers rows 93 to 96, above the axis at y = 100, so a hit there comes from the
    // ring and not from the dashes.
    EXPECT_GT(lightIn(full, QRect(58, 93, 5, 4)), 0) << "the entry ring";
}

TEST(MiniscrewAxisOverlay, ARangeOutsideTheBodyOrTheEntryDrawsOnlyWhatItCovers)
{
    // Both ends lie past the length of 40: the stretch is x = 110 … 130.
    const QImage beyondTip = Slice::draw(50, 70);
    EXPECT_EQ(blueIn(beyondTip, QRect(0, 0, 200, 200)), 0) << "only the continuation";
    EXPECT_GT(lightIn(beyondTip, QRect(110, 98, 20, 5)), 3);

    // This stretch is x = 70 … 90, inside the body. Distance 0 is not in it, so the ring must be
    // absent too.
    const QImage afterEntry = Slice::draw(10, 30);
    EXPECT_EQ(lightIn(afterEntry, QRect(0, 0, 200, 200)), 0) << "no ring, no continuation";
    EXPECT_GT(blueIn(afterEntry, QRect(72, 98, 16, 5)), 5);
}

TEST(MiniscrewAxisOverlay, AnAxisThroughTheSliceIsADotColouredByWhatItCuts)
{
    // Along z every distance projects to (60, 100), so only the range can decide the colour: 10 …
    // 11 lies within the length of 40, 45 … 46 beyond it.
    const QImage body = Slice::draw(10, 11, {0, 0, 1});
    EXPECT_GT(blueIn(body, QRect(57, 97, 6, 6)), 0);
    const QImage continuation = Slice::draw(45, 46, {0, 0, 1});
    EXPECT_EQ(blueIn(continuation, QRect(0, 0, 200, 200)), 0);
    EXPECT_GT(lightIn(continuation, QRect(57, 97, 6, 6)), 0);
}

TEST(MiniscrewAxisOverlay, NothingIsDrawnWhenAPointHasNoProjection)
{
    MiniscrewAxisOverlay overlay;
    overlay.guide = {{60, 100, 0}, {1, 0, 0}, 40, -20, 60};
    // The range reaches x = 120, so the far end has no projection while the entry, the tip and the
    // near end do. The overlay must then draw nothing at all rather than the parts it could place.
    overlay.project = [](const core::Vec3& p, QSizeF) -> std::optional<QPointF> {
        return p.x > 110 ? std::nullopt : std::optional(QPointF(p.x, p.y));
    };
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    overlay.paint(painter, QSizeF(200, 200));
    painter.end();
    // Any alpha above zero counts here, so even a faint antialiased trace fails the test.
    EXPECT_EQ(countPixels(image, image.rect(), [](const QColor& c) { return c.alpha() > 0; }), 0);
}

} // namespace
} // namespace quor::workspace::test
