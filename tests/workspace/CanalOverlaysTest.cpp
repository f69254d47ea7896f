// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/CanalPanoramaOverlay.h"
#include "workspace/model/CanalSlab.h"
#include "workspace/overlays/ClosestApproachOverlay.h"
#include "workspace/overlays/NerveCanalOverlay.h"

#include "OverlayCanvas.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace quor::workspace {
namespace {

using planning::NerveCanal;
using testing::countPixels;
using testing::painted;
using testing::render;
using testing::sameRgb;
using ui::Palette;

// The plane z = 0 with u = x, v = y.
const planning::PlaneAxes kAxial{};

TEST(CanalSlabTest, RunsKeepOnlyWhatLiesWithinTheSlab)
{
    struct Case {
        const char* what;
        std::vector<core::Vec3> line;
        std::vector<std::vector<core::Vec2>> expected;
    };
    const Case cases[] = {
        {"in the plane: one run", {{0, 0, 0}, {5, 0, 0}, {10, 2, 0}}, {{{0, 0}, {5, 0}, {10, 2}}}},
        {"crossing at an angle: the part within 1.5 mm", {{0, 0, -10}, {20, 0, 10}}, {{{8.5, 0}, {11.5, 0}}}},
        {"parallel 2 mm away: nothing", {{0, 0, 2}, {10, 0, 2}}, {}},
        {"leaving and coming back: two runs, no bridge",
         {{0, 0, 0}, {10, 0, 0}, {10, 0, 2}, {20, 0, 2}, {20, 0, 0}, {30, 0, 0}},
         {{{0, 0}, {10, 0}, {10, 0}}, {{20, 0}, {20, 0}, {30, 0}}}},
        {"a single point: no runs", {{0, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto runs = CanalSlab::runs(c.line, kAxial, 1.5);
        ASSERT_EQ(runs.size(), c.expected.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_EQ(runs[r].size(), c.expected[r].size());
            for (std::size_t i = 0; i < runs[r].size(); ++i) {
                EXPECT_NEAR(runs[r][i].x, c.expected[r][i].x, 1e-9);
                EXPECT_NEAR(runs[r][i].y, c.expected[r][i].y, 1e-9);
            }
        }
    }
}

TEST(CanalSlabTest, DiscsSampleTheTubeWhereItIsCut)
{
    // A line crossing the plane at right angles: samples every 0.2 mm within 1.5 mm.
    const std::vector<core::Vec3> line{{3, 4, -5}, {3, 4, 5}};
    const auto tube = CanalSlab::discs(line, kAxial, 1.5, 1.5);
    ASSERT_EQ(tube.size(), 15u); // depths −1.4 … 1.4
    double largest = 0;
    for (const auto& disc : tube) {
        EXPECT_EQ(disc.center, (core::Vec2{3, 4}));
        largest = std::max(largest, disc.radius);
    }
    EXPECT_NEAR(largest, 1.5, 1e-9);
    // The safety tube keeps the tube's cut-off: the same depths, wider discs.
    const auto halo = CanalSlab::discs(line, kAxial, 3.5, 1.5);
    ASSERT_EQ(halo.size(), 15u);
    EXPECT_NEAR(halo[7].radius, 3.5, 1e-9);
    // 1.6 mm from the plane, a 1.5 mm tube is not cut at all.
    EXPECT_TRUE(CanalSlab::discs(std::vector<core::Vec3>{{0, 0, 1.6}, {10, 0, 1.6}}, kAxial, 1.5, 1.5).empty());
}

// A pane of 200 × 200 points showing 40 × 40 mm (5 points per mm) centred on the origin.
PanePlane pane()
{
    PanePlane plane;
    plane.imageRect = QRectF(0, 0, 200, 200);
    plane.widthMM = 40;
    plane.heightMM = 40;
    return plane;
}

NerveCanal canal(std::vector<core::Vec3> points, bool finalized, NerveCanal::Side side = NerveCanal::Side::left)
{
    NerveCanal value;
    value.id = core::Uuid::random();
    value.side = side;
    value.pointsMM = std::move(points);
    value.isFinalized = finalized;
    return value;
}

TEST(NerveCanalOverlayTest, TracedPointsNearTheSliceAreLargeAndNumbered)
{
    NerveCanalOverlay overlay;
    overlay.plane = pane();
    // Points at view (50, 100), (100, 100), (150, 100); depths 1.5 (near), 1.51 (not), 0.
    overlay.canals = {canal({{-10, 0, 1.5}, {0, 0, 1.51}, {10, 0, 0}}, false)};
    const QImage image = render(overlay);
    auto canalPixel = [](const QColor& c) { return c.alpha() > 200 && sameRgb(c, Palette::quorNerve(), 12); };
    EXPECT_TRUE(canalPixel(image.pixelColor(52, 102)));          // inside the radius 5.5 dot
    EXPECT_EQ(image.pixelColor(104, 103).alpha(), 0);            // radius 3 dot: 4.5 points off is clear
    EXPECT_NEAR(image.pixelColor(101, 98).alphaF(), 0.5, 0.1);   // … and half transparent
    // The number "1" right of the near point, none beside the far point.
    auto whitish = [](const QColor& c) { return c.alpha() > 200 && c.red() > 220 && c.green() > 220 && c.blue() > 220; };
    EXPECT_GT(countPixels(image, QRect(58, 90, 8, 12), whitish), 3);
    EXPECT_EQ(countPixels(image, QRect(108, 90, 8, 8), whitish), 0);
}

TEST(NerveCanalOverlayTest, FinalizedCanalShowsTubeAndHaloOnlyWhereTheTubeIsCut)
{
    NerveCanalOverlay overlay;
    overlay.plane = pane();
    // Crossing the slice at right angles at the view centre: tube 1.5 mm (7.5 points), halo 3.5 mm.
    overlay.canals = {canal({{0, 0, -5}, {0, 0, 5}}, true)};
    const QImage image = render(overlay);
    EXPECT_NEAR(image.pixelColor(104, 104).alphaF(), 0.7 + 0.3 * 0.18, 0.04);
    EXPECT_NEAR(image.pixelColor(113, 100).alphaF(), 0.18, 0.03); // 2.6 mm out: halo only
    EXPECT_EQ(image.pixelColor(120, 100).alpha(), 0);              // 4 mm out: nothing

    // No halo for a margin of 0.05 mm.
    overlay.canals.front().safetyMarginMM = 0.05;
    EXPECT_EQ(render(overlay).pixelColor(113, 100).alpha(), 0);

    // 1.6 mm beside the slice: the safety tube would reach it, but nothing is drawn.
    overlay.canals = {canal({{-10, 0, 1.6}, {10, 0, 1.6}}, true)};
    EXPECT_EQ(countPixels(render(overlay), QRect(0, 0, 200, 200), painted), 0);
}

TEST(NerveCanalOverlayTest, ProbeCrossConnectorAndText)
{
    EXPECT_EQ(NerveCanalOverlay::probeText(3.456, NerveCanal::Side::left), QStringLiteral("3.46 мм · левый"));
    EXPECT_EQ(NerveCanalOverlay::probeText(1, NerveCanal::Side::right), QStringLiteral("1.00 мм · правый"));

    NerveCanalOverlay overlay;
    overlay.plane = pane();
    // Two canals exactly as far from the probe: the first one's side is named.
    overlay.canals = {canal({{-10, 10, 0}, {10, 10, 0}}, true, NerveCanal::Side::right),
                      canal({{-10, -10, 0}, {10, -10, 0}}, true, NerveCanal::Side::left)};
    const auto target = overlay.probeTarget({0, 0, 0});
    ASSERT_TRUE(target);
    EXPECT_EQ(target->side, NerveCanal::Side::right);
    EXPECT_NEAR(target->distanceMM, 10, 1e-9);

    // A probe 0.4 mm off the slice: arms of 7 points at full opacity; at 2 mm arms of 4 at 0.55.
    overlay.canals.clear();
    overlay.probeMM = core::Vec3{0, 0, 0.4};
    QImage image = render(overlay);
    EXPECT_GT(image.pixelColor(106, 100).alpha(), 200);
    overlay.probeMM = core::Vec3{0, 0, 2};
    image = render(overlay);
    EXPECT_EQ(image.pixelColor(106, 100).alpha(), 0);
    EXPECT_NEAR(image.pixelColor(102, 100).alphaF(), 0.55, 0.08);
    EXPECT_FALSE(overlay.probeTarget({0, 0, 0})); // no canals: only the cross
}

CanalPanoramaOverlay panoramaOf(std::vector<NerveCanal> canals)
{
    // A straight curve along y = 50 (x 0…100), 200 × 100 pixels of 0.5 mm in 400 × 200 points.
    CanalPanoramaOverlay overlay;
    overlay.canals = std::move(canals);
    overlay.curve.controlPoints = {{0, 50}, {100, 50}};
    overlay.pixelMM = 0.5;
    overlay.imageWidth = 200;
    overlay.imageHeight = 100;
    overlay.imageRect = QRectF(0, 0, 400, 200);
    overlay.slabThicknessMM = 10;
    return overlay;
}

TEST(CanalPanoramaOverlayTest, RunsFollowTheSlabAndNeverBridgeAGap)
{
    // Inside the slab all along: one run.
    const NerveCanal inside = canal({{10, 52, 20}, {50, 53, 18}, {90, 52, 20}}, true);
    EXPECT_EQ(panoramaOf({inside}).canalRuns(inside).size(), 1u);
    // Dipping out (20 mm off the curve) in the middle: two runs.
    const NerveCanal dipping = canal({{10, 50, 20}, {30, 50, 20}, {50, 70, 20}, {70, 50, 20}, {90, 50, 20}}, true);
    EXPECT_EQ(panoramaOf({dipping}).canalRuns(dipping).size(), 2u);
    // Slab 0: visible only within the tube radius of the curve.
    CanalPanoramaOverlay thin = panoramaOf({});
    thin.slabThicknessMM = 0;
    EXPECT_EQ(thin.canalRuns(canal({{10, 51.4, 20}, {90, 51.4, 20}}, true)).size(), 1u);
    EXPECT_TRUE(thin.canalRuns(canal({{10, 51.6, 20}, {90, 51.6, 20}}, true)).empty());
    // A curve of one control point shows nothing.
    CanalPanoramaOverlay single = panoramaOf({inside});
    single.curve.controlPoints = {{50, 50}};
    EXPECT_TRUE(single.canalRuns(inside).empty());

    // Drawn at z = 20 (row 60, y = 120), 4 points per mm: a 1.5 mm tube is 12 points wide.
    const QImage image = render(panoramaOf({inside}), 400, 200);
    EXPECT_TRUE(sameRgb(image.pixelColor(60, 118), Palette::quorNerve(), 15));
    EXPECT_NEAR(image.pixelColor(60, 118).alphaF(), 0.7, 0.05);
    // A thin tube (radius 0.5 mm at 2 points per mm would be 2 points) is drawn 3 points wide.
    CanalPanoramaOverlay coarse = panoramaOf({canal({{10, 50, 20}, {90, 50, 20}}, true)});
    coarse.canals.front().tubeRadiusMM = 0.5;
    coarse.imageRect = QRectF(0, 0, 200, 100);
    const QImage thinImage = render(coarse, 200, 100);
    // Summed coverage down one column: 3 points of the 0.7 tube plus the white core's share.
    double across = 0;
    for (int y = 50; y < 70; ++y)
        across += thinImage.pixelColor(50, y).alphaF();
    EXPECT_NEAR(across, 3 * 0.7 + 0.3 * 0.35, 0.1);
}

TEST(ClosestApproachOverlayTest, MarkerForImplantsAtRiskFadingOffTheSlice)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.safetyState = planning::ImplantSafetyState::danger(-0.25);
    // Surface point at view (60, 100), canal surface at (140, 100), both on the slice.
    planning::ImplantClosestApproach approach{{-8, 0, 0}, {10, 0, 0}, {8, 0, 0}, -0.25};
    ClosestApproachOverlay overlay;
    overlay.implants = {implant};
    overlay.approach = {{implant.id, approach}};
    overlay.plane = pane();

    QImage image = render(overlay);
    EXPECT_TRUE(sameRgb(image.pixelColor(100, 100), Palette::quorDanger(), 10));
    EXPECT_GT(image.pixelColor(100, 100).alpha(), 250);
    // A tick 2 points behind the implant end, 10 points long (the canal end's lies under the text).
    EXPECT_TRUE(sameRgb(image.pixelColor(57, 96), Palette::quorDanger(), 30));
    EXPECT_TRUE(sameRgb(image.pixelColor(57, 103), Palette::quorDanger(), 30));
    EXPECT_EQ(image.pixelColor(57, 108).alpha(), 0);
    // The clearance text above and right of the middle.
    EXPECT_GT(countPixels(image, QRect(108, 92, 60, 14), [](const QColor& c) {
                  return c.alpha() > 200 && sameRgb(c, Palette::quorDanger(), 20);
              }),
              10);

    struct FadeCase {
        double depth;
        double expected;
    };
    for (const FadeCase c : {FadeCase{0, 1}, FadeCase{4, 0.5}, FadeCase{7.7, 0.0375}}) {
        approach.canalSurfaceMM.z = c.depth;
        EXPECT_NEAR(overlay.fade(approach), c.expected, 1e-12);
    }
    overlay.approach = {{implant.id, approach}}; // 7.7 mm: below 0.05, not drawn
    EXPECT_EQ(countPixels(render(overlay), QRect(0, 0, 200, 200), painted), 0);

    // Safe and unchecked implants get no marker even with an approach.
    approach.canalSurfaceMM.z = 0;
    overlay.approach = {{implant.id, approach}};
    for (auto state : {planning::ImplantSafetyState::safe(), planning::ImplantSafetyState::unchecked()}) {
        overlay.implants.front().safetyState = state;
        EXPECT_EQ(countPixels(render(overlay), QRect(0, 0, 200, 200), painted), 0);
    }
    // Points 0.5 points apart or less: segment and text, no ticks.
    overlay.implants.front().safetyState = planning::ImplantSafetyState::warning(0.5);
    approach.canalSurfaceMM = {-7.95, 0, 0};
    overlay.approach = {{implant.id, approach}};
    image = render(overlay);
    EXPECT_EQ(countPixels(image, QRect(50, 80, 20, 14), painted), 0); // where a tick would reach up
    EXPECT_GT(countPixels(image, QRect(68, 92, 40, 14), painted), 10);
}

} // namespace
} // namespace quor::workspace
