// SPDX-License-Identifier: LicenseRef-Quor
// The canal, airway and closest-approach layers of a slice pane, and the canals on the
// panorama pane, checked on the rendered pane.
#include "workspace/overlays/AirwayBoundaryGrips.h"
#include "workspace/panes/OrthoPane.h"
#include "workspace/panes/PanoramaPane.h"

#include "AirwayTestProfile.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quor::workspace {
namespace {

using planning::NerveCanal;
using ui::Palette;

// Renders panes over an even grey background and looks at single pixels where a layer should or
// should not appear. The input builders fix the scale and the plane, so a position in millimetres
// converts by hand into a view point. Most checks come in pairs, first without the layer's input
// and then with it, on the same pane, so a later setInputs has to update what is drawn. This grey
// is the expected colour of an untouched pixel, and the panorama image is filled with the same
// level 40.
const QColor kSlice(40, 40, 40);

// Builds a canal already marked as finalized, with a random id, through the given points in
// millimetres.
NerveCanal finishedCanal(std::vector<core::Vec3> points)
{
    NerveCanal canal;
    canal.id = core::Uuid::random();
    canal.pointsMM = std::move(points);
    canal.isFinalized = true;
    return canal;
}

// A 200 × 200 point axial pane of 40 × 40 mm (5 points per mm) centred on the origin,
// over an even grey slice, without crosshair or orientation letters.
OrthoPaneInputs axialInputs()
{
    OrthoPaneInputs in;
    in.title = "Axial";
    in.pixelMMperPt = 0.2;
    in.showCrosshair = false;
    in.hasOrientation = true;
    // The callback ignores the pixel scale and fills an image of the pane's size in points, which
    // is enough because the slice is one flat colour.
    in.renderImage = [](QSizeF size, double) {
        QImage image(size.toSize(), QImage::Format_RGB32);
        image.fill(kSlice);
        return std::optional<QImage>(image);
    };
    return in;
}

// The same pane turned sagittal through x = 50 with 100 mm across: u along y, v down (−z).
OrthoPaneInputs sagittalInputs()
{
    OrthoPaneInputs in = axialInputs();
    in.pixelMMperPt = 0.5;
    in.planeCenter3D = {50, 50, 30};
    in.planeU3D = {0, 1, 0};
    // Down on the view is towards lower z, so a grip pulled down the pane must report a smaller z.
    in.planeV3D = {0, 0, -1};
    in.planeN3D = {1, 0, 0};
    return in;
}

// Gives the inputs to the pane and returns its picture as RGB32, so that pixel colours compare
// directly with opaque ones. The pane keeps its state between calls.
QImage shot(const OrthoPaneInputs& in, OrthoPane& pane)
{
    pane.setInputs(in);
    return pane.grabPane().convertToFormat(QImage::Format_RGB32);
}

TEST(OrthoPaneLayers, EachLayerDrawsOverTheSliceWhereItsInputLies)
{
    planning::DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = {0, -6, 0}; // its cut circle lies around view (100, 70)
    implant.safetyState = planning::ImplantSafetyState::danger(-0.25);
    // Ranges stand in for one exact colour. The grey slice (40, 40, 40) fails the first condition,
    // so it cannot pass as orange.
    const auto orange = [](const QColor& c) { return c.red() > 170 && c.red() > c.blue() + 80 && c.green() > 100; };
    struct Case {
        std::string name;
        std::function<OrthoPaneInputs()> inputs;
        std::function<OrthoPaneInputs()> without;
        QPoint at;
        std::function<bool(const QColor&)> owns;
    };
    const Case cases[] = {
        {"a finished canal crossing the slice: its cut tube at the centre",
         [] {
             OrthoPaneInputs in = axialInputs();
             // The canal runs straight through the plane z = 0 at the origin, which is the view
             // centre (100, 100).
             in.nerveCanals = {finishedCanal({{0, 0, -5}, {0, 0, 5}})};
             return in;
         },
         axialInputs, {100, 100}, orange},
        {"the probe alone: its cross at (4, 4) mm",
         [] {
             OrthoPaneInputs in = axialInputs();
             // 4 mm at 0.2 mm per point is 20 points, so the cross is centred at (120, 120).
             in.nerveProbeMM = core::Vec3{4, 4, 0};
             return in;
         },
         axialInputs, {120, 120}, orange},
        {"an implant at risk: the clearance segment from (−8, 0) to (8, 0) mm",
         [implant] {
             OrthoPaneInputs in = axialInputs();
             in.implants = {implant};
             // The entry is keyed by the implant's id. The segment covers x from 100 - 40 = 60 to
             // 100 + 40 = 140 at y = 100, and the sample sits in its middle.
             in.closestApproach.emplace(implant.id,
                                        planning::ImplantClosestApproach{{-8, 0, 0}, {10, 0, 0}, {8, 0, 0}, -0.25});
             return in;
         },
         [implant] {
             OrthoPaneInputs in = axialInputs();
             // The same implant is drawn here without the clearance entry, so the coloured pixel
             // can only come from the segment and not from the implant's own outline.
             in.implants = {implant};
             return in;
         },
         {100, 100},
         [](const QColor& c) {
             const QColor danger = Palette::quorDanger();
             return std::abs(c.red() - danger.red()) < 25 && std::abs(c.green() - danger.green()) < 25 &&
                    std::abs(c.blue() - danger.blue()) < 25;
         }},
        {"a measured airway: its upper boundary 20 mm above the centre, in blue",
         [] {
             OrthoPaneInputs in = sagittalInputs();
             // 20 mm at 0.5 mm per point is 40 points, which puts the boundary at view y = 60; the
             // sample is taken at y = 59.
             in.airway = std::make_shared<const anatomy::AirwayAnalysis::Profile>(testing::tubeProfile());
             return in;
         },
         sagittalInputs, {20, 59}, [](const QColor& c) { return c.blue() > c.red() + 80; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrthoPane pane;
        pane.resize(200, 200);
        // The bare picture comes first and on the same pane, so the second one also shows that new
        // inputs replace what was drawn before.
        const QImage bare = shot(c.without(), pane);
        EXPECT_EQ(bare.pixelColor(c.at), kSlice) << "nothing there without the layer's input";
        const QImage drawn = shot(c.inputs(), pane);
        EXPECT_TRUE(c.owns(drawn.pixelColor(c.at))) << drawn.pixelColor(c.at).name().toStdString();
    }
}

TEST(OrthoPaneLayers, AirwayGripsSitOverTheInputViewAndReportDrags)
{
    std::vector<std::pair<bool, core::Vec3>> drags;
    OrthoPaneInputs in = sagittalInputs();
    in.airway = std::make_shared<const anatomy::AirwayAnalysis::Profile>(testing::tubeProfile());
    OrthoPane pane;
    pane.resize(200, 200);
    // Qt reports a child as invisible while its parent is not shown. Without this call the check
    // below would hold for the wrong reason and the later visible check would fail.
    pane.show();
    pane.setInputs(in);
    EXPECT_FALSE(pane.airwayGrips()->isVisible()) << "no grips without a drag handler";

    in.onAirwayBoundaryDrag = [&drags](bool upper, const core::Vec3& point) { drags.emplace_back(upper, point); };
    pane.setInputs(in);
    ASSERT_TRUE(pane.airwayGrips()->isVisible());
    // The boundaries lie 20 mm above and below the centre: view y 60 and 140.
    EXPECT_EQ(pane.airwayGrips()->gripRect(true), QRect(151, 52, 30, 16));
    // Each grip is 16 points high and centred on its boundary: 52 + 8 = 60 for the upper one and
    // 132 + 8 = 140 for the lower.
    EXPECT_EQ(pane.airwayGrips()->gripRect(false), QRect(151, 132, 30, 16));
    QWidget* upper = pane.airwayGrips()->grip(true);
    // (166, 60) is the centre of the upper grip, 151 + 15 and 52 + 8, where the grip has to be the
    // topmost child.
    EXPECT_EQ(pane.childAt(166, 60), upper) << "the grip takes the pointer, not the input view";
    EXPECT_NE(pane.childAt(100, 100), upper);

    // Sends the event straight to the upper grip, without hit testing, and handles it before
    // returning. The global position is worked out from the grip's place at that moment.
    auto send = [upper](QEvent::Type type, QPointF local, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, upper->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(upper, &event);
    };
    send(QEvent::MouseButtonPress, {15, 8}, Qt::LeftButton);
    send(QEvent::MouseMove, {15, 28}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {15, 28}, Qt::NoButton);
    ASSERT_FALSE(drags.empty());
    EXPECT_TRUE(drags.back().first);
    // The boundary starts at z = 30 + 20 = 50, and 20 points at 0.5 mm each take 10 mm off it. The
    // tolerance of 0.6 is a little more than one point.
    EXPECT_NEAR(drags.back().second.z, 30 + 20 - 10, 0.6) << "20 points down on the pane is 10 mm lower";
    EXPECT_NEAR(drags.back().second.x, 50, 1e-9) << "on the pane's plane";

    // The airway and the drag handler are both still set, so the export flag alone must hide the
    // grips.
    in.forExport = true;
    pane.setInputs(in);
    EXPECT_FALSE(pane.airwayGrips()->isVisible()) << "an exported pane has no grips";
    in.forExport = false;
    // The export flag is off again, so here the missing airway is the only reason for the grips to
    // go.
    in.airway.reset();
    pane.setInputs(in);
    EXPECT_FALSE(pane.airwayGrips()->isVisible());
}

TEST(PanoramaPaneLayers, CanalsFollowTheImageUnderZoomAndPan)
{
    // A straight arch along y = 50 (x 0…100): 200 × 100 pixels of 0.5 mm in a 400 × 200 pane.
    PanoramaPane::Inputs in;
    QImage image(200, 100, QImage::Format_Grayscale8);
    image.fill(40);
    in.image = image;
    in.aspect = 2;
    in.curve = volume::PanoramicCurve{};
    in.curve->controlPoints = {{0, 50}, {100, 50}};
    // 200 pixels of 0.5 mm cover the 100 mm arch, and the pane shows each image pixel as 2 x 2
    // points.
    in.slicePixelMM = 0.5;
    in.sliceWidthPx = 200;
    in.sliceHeightPx = 100;
    in.slabThicknessMM = 10;
    PanoramaPane pane;
    pane.resize(400, 200);
    pane.setInputs(in);
    EXPECT_FALSE(pane.showsCanalOverlay());
    const auto orange = [](const QColor& c) { return c.red() > 170 && c.red() > c.blue() + 80; };
    EXPECT_EQ(pane.grab().toImage().pixelColor(60, 120), kSlice);

    // 2 mm beside the arch, at z 20: drawn along row 60 of the image (view y 120).
    in.canals = {finishedCanal({{10, 52, 20}, {90, 52, 20}})};
    // The image is 100 x 0.5 = 50 mm high, so z = 20 lies 30 mm below its top: row 60, view y 120.
    // View x 60 is 15 mm along the arch, between the canal's ends at 10 and 90.
    pane.setInputs(in);
    ASSERT_TRUE(pane.showsCanalOverlay());
    EXPECT_TRUE(orange(pane.grab().toImage().pixelColor(60, 120)));
    // Dragging 30 points up takes the canal from y 120 to y 90, and the old place must no longer
    // be orange.
    pane.panDrag(0, -30);
    const QImage moved = pane.grab().toImage();
    EXPECT_TRUE(orange(moved.pixelColor(60, 90))) << "the canal moves with the image";
    EXPECT_FALSE(orange(moved.pixelColor(60, 120)));

    // The canals stay in the inputs; without the arch there is nothing to project them onto.
    in.curve.reset();
    pane.setInputs(in);
    EXPECT_FALSE(pane.showsCanalOverlay()) << "no arch, no canals";
}

} // namespace
} // namespace quor::workspace
