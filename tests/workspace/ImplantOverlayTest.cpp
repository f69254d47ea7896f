// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/overlays/ImplantOverlay.h"
#include "workspace/overlays/ImplantPanoramaOverlay.h"

#include "OverlayCanvas.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quor::workspace {
namespace {

using planning::DentalImplant;
using planning::ImplantSafetyState;
using testing::countPixels;
using testing::painted;
using testing::render;
using testing::sameRgb;
using ui::Palette;

// An axial pane through z = 50: 400 × 400 points showing 40 × 40 mm (10 points per mm),
// the volume point (50, 50, 50) at the view centre (200, 200).
PanePlane axialPane()
{
    PanePlane plane;
    plane.planeCenterMM = {50, 50, 50};
    plane.imageRect = QRectF(0, 0, 400, 400);
    plane.widthMM = 40;
    plane.heightMM = 40;
    return plane;
}

DentalImplant implantAt(core::Vec3 centre, core::Vec3 axis, ImplantSafetyState state = ImplantSafetyState::safe(),
                        int severity = 0)
{
    DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = centre;
    implant.axisDirection = axis;
    implant.diameter = 4;
    implant.length = 10;
    implant.safetyState = state;
    implant.siteSeverity = severity;
    return implant;
}

ImplantOverlay overlayOf(std::vector<DentalImplant> implants)
{
    ImplantOverlay overlay;
    overlay.implants = std::move(implants);
    overlay.plane = axialPane();
    return overlay;
}

TEST(ImplantOverlayTest, ColourFollowsTheWorseOfCanalStateAndSiteSeverity)
{
    struct Case {
        ImplantSafetyState state;
        int severity;
        QColor expected;
    };
    const Case cases[] = {
        {ImplantSafetyState::danger(0.3), 0, Palette::quorDanger()},
        {ImplantSafetyState::safe(), 2, Palette::quorDanger()},
        {ImplantSafetyState::warning(1.2), 2, Palette::quorDanger()},
        {ImplantSafetyState::unchecked(), 1, Palette::quorWarning()},
        {ImplantSafetyState::warning(1.2), 0, Palette::quorWarning()},
        {ImplantSafetyState::safe(), 0, Palette::quorText()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(implantDisplayColor(implantAt({}, {0, 0, 1}, c.state, c.severity)), c.expected);
    EXPECT_EQ(Palette::quorDanger(), QColor(220, 50, 50));
    EXPECT_EQ(Palette::quorWarning(), QColor(255, 196, 0));
}

TEST(ImplantOverlayTest, OrdinalsCountFromOneAndKeepTheFirstOfARepeatedId)
{
    const DentalImplant a = implantAt({}, {0, 0, 1});
    const DentalImplant b = implantAt({}, {0, 0, 1});
    const std::vector<DentalImplant> list{a, b, a};
    const auto ordinals = ImplantOverlay::makeOrdinals(list);
    EXPECT_EQ(ordinals, (std::map<core::Uuid, int>{{a.id, 1}, {b.id, 2}}));

    ImplantOverlay overlay = overlayOf({b, a});
    EXPECT_EQ(overlay.ordinal(a.id), 2); // no ordinals: the list position
    overlay.ordinals = {{a.id, 10}};
    EXPECT_EQ(overlay.ordinal(a.id), 10);
    EXPECT_EQ(overlay.ordinal(b.id), 1);
    EXPECT_EQ(overlay.ordinal(core::Uuid::random()), std::nullopt);
}

TEST(ImplantOverlayTest, RotationAngleIsUnsignedWithinThePlane)
{
    const double rad = 30 * std::numbers::pi / 180;
    const ImplantRotation rotation{core::Uuid::random(), false, {0, 0, 2}, {1, 0, 0.5}};
    EXPECT_NEAR(*rotation.angle({std::cos(rad), std::sin(rad), 0}), 30.0, 1e-9);
    EXPECT_NEAR(*rotation.angle({std::cos(rad), -std::sin(rad), 0.9}), 30.0, 1e-9);
    EXPECT_NEAR(*rotation.angle({-1, 0, 0}), 180.0, 1e-9);
    EXPECT_FALSE(rotation.angle({0, 0, 1}));
    const ImplantRotation alongNormal{core::Uuid::random(), true, {0, 0, 1}, {0, 0, -1}};
    EXPECT_FALSE(alongNormal.angle({1, 0, 0}));
}

// The implant lies in the slice along x: apex end at view (150, 200), platform at (250, 200),
// 20 points either side of the axis. The point (188, 190) lies between two thread lines and
// clear of the inner outline, so it shows the plain body fill.
TEST(ImplantOverlayTest, SideDrawingFillsInTheCheckColourAndFadesOffTheSlice)
{
    const DentalImplant danger = implantAt({50, 50, 50}, {1, 0, 0}, ImplantSafetyState::danger(-0.4));
    const QImage cut = render(overlayOf({danger}), 400, 400);
    const QColor fill = cut.pixelColor(188, 190);
    EXPECT_TRUE(sameRgb(fill, Palette::quorDanger(), 8));
    EXPECT_NEAR(fill.alphaF(), 0.18, 0.02);
    // The badge 19 points beyond the platform: its ring at radius 8.5 in the colour.
    const QColor ring = cut.pixelColor(277, 200);
    EXPECT_TRUE(sameRgb(ring, Palette::quorDanger(), 20));
    EXPECT_GT(ring.alpha(), 150);

    // The same implant 5 mm off the slice: no cut, everything at 0.35.
    const DentalImplant off = implantAt({50, 50, 55}, {1, 0, 0}, ImplantSafetyState::danger(-0.4));
    const QImage faded = render(overlayOf({off}), 400, 400);
    EXPECT_NEAR(faded.pixelColor(188, 190).alphaF(), 0.18 * 0.35, 0.015);
    EXPECT_NEAR(faded.pixelColor(277, 200).alphaF(), 0.35, 0.1);
    // The axis line reaches past the implant at 0.45 × 0.35.
    // (a 1-point line centred on a pixel edge shares itself between two rows).
    EXPECT_NEAR(faded.pixelColor(60, 199).alphaF() + faded.pixelColor(60, 200).alphaF(), 0.45 * 0.35, 0.03);
}

TEST(ImplantOverlayTest, EndOnDrawingForASteepAxis)
{
    // Perpendicular to the slice and crossing it: a circle of radius 20 points at (200, 200).
    ImplantOverlay overlay = overlayOf({implantAt({50, 50, 50}, {0, 0, 1}, ImplantSafetyState::warning(1.5))});
    const QImage image = render(overlay, 400, 400);
    const QColor amber = Palette::quorWarning();
    EXPECT_NEAR(image.pixelColor(208, 206).alphaF(), 0.18, 0.02);   // plain fill
    EXPECT_GT(image.pixelColor(215, 200).alphaF(), 0.6);            // the inset outline at 15.5 points
    EXPECT_EQ(image.pixelColor(230, 200).alpha(), 0);               // nothing outside the body
    EXPECT_TRUE(sameRgb(image.pixelColor(200, 200), amber, 10));    // centre cross
    // Badge (r + 12) × 0.7071 up and right of the centre: ring at its right edge.
    const double e = 32 * 0.7071;
    EXPECT_TRUE(sameRgb(image.pixelColor(int(200 + e + 8.5), int(200 - e)), amber, 20));

    // An axis at 45° to the normal still draws end-on; at 44° from the plane (46° from the
    // normal) it draws from the side, with the axis line reaching to the pane's edges.
    auto axisLinePainted = [](double degreesFromNormal) {
        const double rad = degreesFromNormal * std::numbers::pi / 180;
        ImplantOverlay tilted = overlayOf({implantAt({50, 50, 50}, {std::sin(rad), 0, std::cos(rad)})});
        const QImage drawn = render(tilted, 400, 400);
        return painted(drawn.pixelColor(20, 200));
    };
    EXPECT_FALSE(axisLinePainted(45));
    EXPECT_TRUE(axisLinePainted(46));
}

TEST(ImplantOverlayTest, RotationLabelOnlyInThePaneOfTheDrag)
{
    DentalImplant implant = implantAt({50, 50, 50}, {1, 0, 0});
    const double rad = 30 * std::numbers::pi / 180;
    ImplantOverlay overlay = overlayOf({implant});
    overlay.selectedID = implant.id;
    // Platform end dragged: the label lies beyond the platform (250, 200), past the badge.
    overlay.rotation = ImplantRotation{implant.id, false, {0, 0, 1}, {std::cos(rad), -std::sin(rad), 0}};
    const QRect labelArea(300, 190, 30, 8); // above the axis line
    EXPECT_GT(countPixels(render(overlay, 400, 400), labelArea, painted), 50);

    overlay.rotation->planeNormal = {0, std::sin(0.05), std::cos(0.05)}; // 2.9° off this pane's normal
    EXPECT_EQ(countPixels(render(overlay, 400, 400), labelArea, painted), 0);

    // Handles of the selected implant: white-rimmed discs 5 points inside each end.
    overlay.rotation.reset();
    const QImage selected = render(overlay, 400, 400);
    EXPECT_TRUE(sameRgb(selected.pixelColor(155, 200), Palette::quorText(), 12));
}

TEST(ImplantOverlayTest, MiniscrewIsAWhiteOutlineWhateverItsState)
{
    DentalImplant screw = implantAt({50, 50, 50}, {1, 0, 0}, ImplantSafetyState::danger(-1));
    screw.isMiniscrew = true;
    screw.diameter = 1.6;
    screw.length = 8;
    const QImage image = render(overlayOf({screw}), 400, 400);
    const int white = countPixels(image, image.rect(), [](const QColor& c) {
        return c.alpha() > 200 && sameRgb(c, Palette::quorText(), 10);
    });
    const int red = countPixels(image, image.rect(), [](const QColor& c) {
        return c.alpha() > 100 && c.red() > 180 && c.green() < 90;
    });
    EXPECT_GT(white, 100);
    EXPECT_EQ(red, 0);
    // No fill in the middle of the body and the tip ring in accent blue at the apex (view (160, 200)).
    EXPECT_EQ(image.pixelColor(200, 200).alpha(), 0);
    EXPECT_GT(countPixels(image, QRect(155, 195, 10, 10),
                          [](const QColor& c) { return sameRgb(c, Palette::quorAccent(), 25) && c.alpha() > 100; }),
              0);
}

// The panorama of a straight arch along y = 50 (x 0…100 mm): 200 × 100 pixels of 0.5 mm drawn
// into 400 × 200 points, so 4 points per mm; the volume point (50, 50, 25) is at view (200, 100).
ImplantPanoramaOverlay panorama(std::vector<DentalImplant> implants)
{
    ImplantPanoramaOverlay overlay;
    overlay.implants = std::move(implants);
    overlay.curve.controlPoints = {{0, 50}, {100, 50}};
    overlay.pixelMM = 0.5;
    overlay.imageWidth = 200;
    overlay.imageHeight = 100;
    overlay.imageRect = QRectF(0, 0, 400, 200);
    overlay.slabThicknessMM = 5;
    return overlay;
}

TEST(ImplantOverlayTest, PanoramaCapsuleCircleAndSlabFade)
{
    const DentalImplant upright = implantAt({50, 50, 25}, {0, 0, 1}, ImplantSafetyState::danger(0.1));
    const QImage image = render(panorama({upright}), 400, 200);
    // Capsule from apex (200, 120) to platform (200, 80), radius 8 points.
    EXPECT_NEAR(image.pixelColor(204, 112).alphaF(), 0.22, 0.03);
    EXPECT_TRUE(sameRgb(image.pixelColor(204, 112), Palette::quorDanger(), 10));
    EXPECT_EQ(image.pixelColor(200, 134).alpha(), 0);
    EXPECT_GT(image.pixelColor(200, 127).alpha(), 100); // the rounded apex end
    // Badge 19 points beyond the platform, upwards: its ring at radius 8.5.
    EXPECT_GT(image.pixelColor(208, 61).alpha(), 150);

    // 10 mm off the curve with a 5 mm slab: everything at 0.35.
    const QImage off = render(panorama({implantAt({50, 60, 25}, {0, 0, 1})}), 400, 200);
    EXPECT_NEAR(off.pixelColor(204, 112).alphaF(), 0.22 * 0.35, 0.02);

    // Lying across the curve, apex and platform project to one point: a filled circle (6 mm wide
    // here, radius 12 points, so that it shows around the badge drawn on its centre).
    DentalImplant lying = implantAt({50, 50, 25}, {0, 1, 0});
    lying.diameter = 6;
    const QImage across = render(panorama({lying}), 400, 200);
    EXPECT_NEAR(across.pixelColor(210, 100).alphaF(), 0.25, 0.03);
    EXPECT_EQ(across.pixelColor(200, 114).alpha(), 0);

    // A curve of one point places nothing.
    ImplantPanoramaOverlay single = panorama({upright});
    single.curve.controlPoints = {{50, 50}};
    EXPECT_EQ(countPixels(render(single, 400, 200), QRect(0, 0, 400, 200), painted), 0);
}

} // namespace
} // namespace quor::workspace
