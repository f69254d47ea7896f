// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/AirwayBoundaryGrips.h"
#include "workspace/overlays/AirwayOverlay.h"
#include "workspace/overlays/AirwayRasterCache.h"

#include "AirwayTestProfile.h"
#include "OverlayCanvas.h"
#include "anatomy/AnatomyFixtures.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace quor::workspace {
namespace {

using anatomy::AirwayAnalysis::Profile;
using testing::countPixels;
using testing::painted;
using testing::render;
using testing::sameRgb;
using testing::tubeProfile;

// An axial pane through z at 1 view point per mm, 100 × 100 mm centred on (50, 50, z).
PanePlane axialPane(double z)
{
    PanePlane plane;
    plane.planeCenterMM = {50, 50, z};
    plane.imageRect = QRectF(0, 0, 100, 100);
    plane.widthMM = 100;
    plane.heightMM = 100;
    return plane;
}

// A sagittal pane through x = 50 at 2 view points per mm: u along y, v down (−z), centre z 30.
PanePlane sagittalPane()
{
    PanePlane plane;
    plane.planeCenterMM = {50, 50, 30};
    plane.uMM = {0, 1, 0};
    plane.vMM = {0, 0, -1};
    plane.nMM = {1, 0, 0};
    plane.imageRect = QRectF(0, 0, 200, 200);
    plane.widthMM = 100;
    plane.heightMM = 100;
    return plane;
}

TEST(AirwayRasterCacheTest, WidthColourRampAndRasterSize)
{
    struct Case {
        double area;
        std::array<double, 3> rgb;
    };
    const Case cases[] = {
        {0, {0.86, 0.20, 0.20}},      {50, {0.86, 0.20, 0.20}},   {std::nan(""), {0.86, 0.20, 0.20}},
        {112.5, {0.93, 0.485, 0.1}}, {175, {1.0, 0.77, 0.0}},    {237.5, {0.655, 0.69, 0.5}},
        {300, {0.31, 0.61, 1.0}},    {1000, {0.31, 0.61, 1.0}},
    };
    for (const Case& c : cases) {
        const auto rgb = AirwayRasterCache::widthColor(c.area);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(rgb[i], c.rgb[i], 1e-12) << c.area;
    }
    EXPECT_EQ(AirwayRasterCache::rasterSize(QRectF(0, 0, 640, 480)), QSize(320, 240));
    EXPECT_EQ(AirwayRasterCache::rasterSize(QRectF(0, 0, 200, 100)), QSize(200, 100));
}

TEST(AirwayRasterCacheTest, RasterColoursCutAirwayOfTheMeasuredRangeOnly)
{
    const Profile profile = tubeProfile();
    const auto raster = AirwayRasterCache::build(profile, axialPane(30));
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(raster->size(), QSize(100, 100));
    // Pixel (49, 49) samples voxel (50, 50, 30): bin 30, 190 mm² -> amber to blue, premultiplied at 0.45.
    const auto rgb = AirwayRasterCache::widthColor(190);
    const uchar* pixel = raster->constScanLine(49) + 4 * 49;
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(pixel[c], static_cast<uchar>(std::floor(rgb[c] * 0.45 * 255)));
    EXPECT_EQ(pixel[3], 114);
    EXPECT_EQ(raster->constScanLine(49)[4 * 58 + 3], 0); // 8 mm off the axis: no airway

    // Above the measured range, beyond the box, or a box missed entirely: no raster.
    EXPECT_FALSE(AirwayRasterCache::build(profile, axialPane(55)));
    EXPECT_FALSE(AirwayRasterCache::build(profile, axialPane(80)));
    PanePlane tiny = axialPane(30);
    tiny.imageRect = QRectF(0, 0, 1, 50);
    EXPECT_FALSE(AirwayRasterCache::build(profile, tiny));
}

TEST(AirwayRasterCacheTest, KeepsSixViewsNewestFirst)
{
    AirwayRasterCache cache;
    const Profile profile = tubeProfile();
    const auto first = cache.image(profile, axialPane(30));
    ASSERT_TRUE(first);
    EXPECT_EQ(cache.image(profile, axialPane(30))->cacheKey(), first->cacheKey());
    EXPECT_EQ(cache.builds(), 1);
    // A view without airway is remembered as well.
    EXPECT_FALSE(cache.image(profile, axialPane(80)));
    EXPECT_FALSE(cache.image(profile, axialPane(80)));
    EXPECT_EQ(cache.builds(), 2);
    // A moved boundary is a new key; the normal is not part of it.
    EXPECT_TRUE(cache.image(profile.withRange(45, 10), axialPane(30)));
    PanePlane flipped = axialPane(30);
    flipped.nMM = {0, 0, -1};
    cache.image(profile, flipped);
    EXPECT_EQ(cache.builds(), 3);
    // Four more views fill the cache to six; a seventh evicts the oldest (z 30, first built).
    for (double z : {20.0, 21.0, 22.0, 23.0})
        cache.image(profile, axialPane(z));
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_EQ(cache.builds(), 7);
    cache.image(profile, axialPane(30));
    EXPECT_EQ(cache.builds(), 8);
    EXPECT_EQ(cache.size(), 6u);
}

TEST(AirwayOverlayTest, BinLinesAndAnchorsFollowTheHeightDirection)
{
    const Profile profile = tubeProfile();
    const PanePlane sagittal = sagittalPane();
    // Top bin 50: level 50.5, the centre's level 30.5, so 20 mm above the centre: view y = 60.
    const auto top = AirwayOverlay::binLine(profile.top, profile, sagittal);
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->y1(), 60, 1e-9);
    EXPECT_NEAR(top->y2(), 60, 1e-9);
    EXPECT_NEAR(std::abs(top->x2() - top->x1()), 600, 1e-9); // 1.5 × 100 mm each way
    // The rightmost of 65 samples inside the image inset by 28 points: x = −200 + 39 × 9.375.
    const auto anchor = AirwayOverlay::labelAnchor(profile.top, profile, sagittal);
    ASSERT_TRUE(anchor);
    EXPECT_NEAR(anchor->x(), 165.625, 1e-9);
    EXPECT_NEAR(anchor->y(), 60, 1e-9);
    // A level 45 mm above the centre lies 10 points from the top edge: drawn, but no anchor.
    EXPECT_TRUE(AirwayOverlay::binLine(75, profile, sagittal));
    EXPECT_FALSE(AirwayOverlay::labelAnchor(75, profile, sagittal));
    // The axial pane is perpendicular to the height direction: no line, no anchor.
    EXPECT_FALSE(AirwayOverlay::binLine(profile.top, profile, axialPane(30)));
    EXPECT_FALSE(AirwayOverlay::labelAnchor(profile.top, profile, axialPane(30)));
}

TEST(AirwayOverlayTest, DrawsMapBoundariesAndNarrowestLevel)
{
    const Profile profile = tubeProfile();
    AirwayOverlay overlay{&profile, sagittalPane()};
    const QImage image = render(overlay);
    const QColor blue = ui::Palette::quorAccent();
    // Boundary lines at view y 60 (top) and 140 (bottom), in blue.
    EXPECT_TRUE(sameRgb(image.pixelColor(20, 59), blue, 12));
    EXPECT_TRUE(sameRgb(image.pixelColor(20, 139), blue, 12));
    // The narrowest level (bin 30) is dashed red across the centre.
    int red = 0;
    for (int x = 0; x < 80; ++x)
        red += sameRgb(image.pixelColor(x, 99), ui::Palette::quorDanger(), 30) && image.pixelColor(x, 99).alpha() > 100;
    EXPECT_GT(red, 30);
    EXPECT_LT(red, 60);
    // Its "87 мм²" label ends 14 points left of and 10 points above the anchor (165.6, 100).
    EXPECT_GT(countPixels(image, QRect(110, 76, 42, 14), [](const QColor& c) { return c.alpha() > 200 && c.blue() > 200; }),
              10);
    EXPECT_EQ(countPixels(image, QRect(152, 76, 20, 14), painted), 0);
    // The colour map: the tube cut lengthwise between the boundaries, 12 mm wide around u = 0.
    EXPECT_GT(image.pixelColor(100, 120).alpha(), 100);
    EXPECT_EQ(image.pixelColor(120, 120).alpha(), 0);
    EXPECT_EQ(image.pixelColor(100, 150).alpha(), 0); // below the bottom boundary

    // On the axial pane only the colour map shows.
    AirwayOverlay axial{&profile, axialPane(30)};
    const QImage axialImage = render(axial, 100, 100);
    EXPECT_GT(countPixels(axialImage, QRect(0, 0, 100, 100), painted), 90);
    EXPECT_EQ(countPixels(axialImage, QRect(0, 0, 100, 30), painted), 0);
    // Without a profile nothing is drawn.
    EXPECT_EQ(countPixels(render(AirwayOverlay{nullptr, sagittalPane()}), QRect(0, 0, 200, 200), painted), 0);
}

TEST(AirwayOverlayTest, LegendAndReportRow)
{
    Profile profile = tubeProfile();
    EXPECT_EQ(AirwayOverlay::legendText(profile), QStringLiteral("Дых. пути 12.3 см³ · узкое 87 мм² · 53 мм"));
    AirwayReportRow row = AirwayOverlay::reportRow(profile, std::nullopt);
    EXPECT_EQ(row.volume, QStringLiteral("12.3 см³"));
    EXPECT_EQ(row.narrowest, QStringLiteral("87 мм²"));
    EXPECT_EQ(row.length, QStringLiteral("53 мм"));
    EXPECT_TRUE(row.note.startsWith(QStringLiteral("Глотка — по разметке модели AI")));
    EXPECT_TRUE(row.note.endsWith(QStringLiteral("языка и фазы дыхания.")));
    EXPECT_FALSE(row.image);

    profile.lowestEdgeBin = profile.bottom + 1; // the lower end touches the scan's edge
    EXPECT_EQ(AirwayOverlay::legendText(profile),
              QStringLiteral("Дых. пути 12.3 см³ · узкое 87 мм² · 53 мм · низ за краем снимка"));
    row = AirwayOverlay::reportRow(profile, QImage(4, 4, QImage::Format_RGB32));
    EXPECT_TRUE(row.note.startsWith(QStringLiteral("Низ глотки уходит за край снимка — объём неполный. Глотка")));
    EXPECT_TRUE(row.image);
}

TEST(AirwayOverlayTest, ReportSnapshotThroughTheNarrowestLevel)
{
    // Air inside the tube, soft tissue around it.
    const volume::Volume volume = anatomy::test::makeHUVolume(100, 100, 60, {1, 1, 1}, [](int x, int y, int) {
        return std::hypot(x - 50, y - 50) <= 6 ? -1000.0 : 40.0;
    });
    const Profile profile = tubeProfile();
    const auto centre = AirwayOverlay::narrowestCentre(profile);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 50, 1e-9);
    EXPECT_NEAR(centre->y, 50, 1e-9);
    EXPECT_NEAR(centre->z, 30, 1e-9);

    // Sagittal axes: u along y, v down.
    const auto picture =
        AirwayOverlay::reportSnapshot(volume, profile, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 40, 400);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(800, 800));
    // 0.25 mm per point at scale 2: the top boundary 20 mm above the centre lies at y = 400 − 160 = 240 pixels.
    EXPECT_TRUE(sameRgb(picture->pixelColor(40, 239), ui::Palette::quorAccent(), 40));
    // Soft tissue (40 HU in a 40/400 window) is mid grey away from the airway.
    EXPECT_NEAR(picture->pixelColor(40, 600).red(), 127, 3);

    EXPECT_FALSE(AirwayOverlay::reportSnapshot(volume, profile, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 40, 0));
    // No airway voxel in the narrowest bin (moved outside the box): no picture.
    Profile moved = profile;
    moved.narrowest = 70;
    EXPECT_FALSE(AirwayOverlay::reportSnapshot(volume, moved, {0, 1, 0}, {0, 0, -1}, {1, 0, 0}, 40, 400));
    Profile empty = profile;
    empty.boxSize = {0, 0, 0};
    EXPECT_FALSE(AirwayOverlay::narrowestCentre(empty));
}

TEST(AirwayBoundaryGripsTest, GripsSitAtTheAnchorsAndReportDragsOnThePlane)
{
    QWidget pane;
    pane.resize(200, 200);
    AirwayBoundaryGrips grips(&pane);
    grips.resize(200, 200);
    const Profile profile = tubeProfile();
    grips.setGeometryOf(profile, sagittalPane());
    pane.show();
    // Upper grip centred on (165.6, 60), lower on (165.6, 140); 30 × 16 points.
    EXPECT_EQ(grips.gripRect(true), QRect(151, 52, 30, 16));
    EXPECT_EQ(grips.gripRect(false), QRect(151, 132, 30, 16));
    EXPECT_EQ(grips.grip(true)->accessibleName(), QStringLiteral("Верхняя граница"));

    std::vector<std::pair<bool, core::Vec3>> drags;
    grips.setOnDrag([&](bool isUpper, const core::Vec3& point) { drags.emplace_back(isUpper, point); });
    QWidget* upper = grips.grip(true);
    auto send = [&](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, upper->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(upper, &event);
    };
    send(QEvent::MouseButtonPress, {15, 8}, Qt::LeftButton);
    send(QEvent::MouseMove, {15, 8.5}, Qt::LeftButton); // under 1 point: not a drag yet
    EXPECT_TRUE(drags.empty());
    // Moves between two frames coalesce: the next frame hands on the latest point only.
    send(QEvent::MouseMove, {15, 18}, Qt::LeftButton);
    send(QEvent::MouseMove, {15, 28}, Qt::LeftButton); // 20 points down: 10 mm lower
    ASSERT_TRUE(QTest::qWaitFor([&] { return !drags.empty(); }, 5000));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0].first);
    EXPECT_NEAR(drags[0].second.z, 30 + 20 - 10, 0.6);
    EXPECT_NEAR(drags[0].second.x, 50, 1e-9);
    // A move just before the release is not lost.
    send(QEvent::MouseMove, {15, 38}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {15, 38}, Qt::NoButton);
    ASSERT_EQ(drags.size(), 2u);
    EXPECT_NEAR(drags[1].second.z, 30 + 20 - 15, 0.6);

    // On the axial pane there are no grips, and the layer lets the pointer through.
    grips.setGeometryOf(profile, axialPane(30));
    EXPECT_TRUE(grips.gripRect(true).isEmpty());
    EXPECT_FALSE(grips.mask().contains(QPoint(100, 100)));
}

} // namespace
} // namespace quor::workspace
