// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/ExplodeEventCatcher.h"
#include "anatomymode/ExplodeViewModel.h"

#include "view3d/CameraRotation.h"
#include "volume/Volume.h"

#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace quor::anatomymode {
namespace {

// Checks, without a renderer, the state behind the explode view and the widget that turns wheel
// input into pan and zoom requests. Model tests start from a fresh model with identity rotation
// and a known, unflipped orientation, drive it through its calls and read its fields back. Catcher
// tests send made-up wheel events and record what the handlers receive. One recorded zoom is fed
// into a model, which ties the catcher's unit to the one the model expects.
ExplodeViewModel makeModel()
{
    return ExplodeViewModel(Float3x3::identity(), view3d::VolumeOrientation{Float3x3::identity(), true});
}

TEST(ExplodeViewModelTest, TheExplodeButtonAndSliderSetTheDegree)
{
    // The toggle turns on one threshold: a degree up to and including 0.5 opens fully to 1,
    // anything above it closes to 0. The pair 0.5 and 0.51 pins down which side the boundary
    // belongs to.
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f}, {0.51f, 0.0f}, {1.0f, 0.0f}};
    for (const auto& [before, after] : cases) {
        ExplodeViewModel model = makeModel();
        model.explodeFactor = before;
        model.toggleExplode();
        EXPECT_EQ(model.explodeFactor, after) << before;
        EXPECT_TRUE(model.explodeTouched);
    }
    ExplodeViewModel model = makeModel();
    // A value past the end of the range is clamped, so 1.7 is stored as 1 and reads 100%.
    model.setExplodeFromSlider(1.7);
    EXPECT_EQ(model.explodeFactor, 1.0f);
    EXPECT_EQ(model.percentText(), QStringLiteral("100%"));
    model.setExplodeFromSlider(0.0);
    EXPECT_EQ(model.percentText(), QStringLiteral("0%"));
    EXPECT_FALSE(model.showsCollapse());
}

TEST(ExplodeViewModelTest, ZoomAndPanStayWithinTheirBounds)
{
    ExplodeViewModel model = makeModel();
    // At x1.5 a step, zoom 1 reaches about 7.6 after five steps and would pass 10 on the sixth, so
    // most of the 50 steps run against the bound.
    for (int i = 0; i < 50; ++i)
        model.magnify(0.5, {0.3f, -0.2f});
    EXPECT_EQ(model.zoom, 10.0f);
    const Float2 pan = model.panNDC;
    model.magnify(0.5, {0.9f, 0.9f}); // at the bound: neither zoom nor pan change
    EXPECT_EQ(model.panNDC.x, pan.x);
    for (int i = 0; i < 50; ++i)
        model.magnify(-0.5, {});
    EXPECT_EQ(model.zoom, 0.2f);

    // Zooming about a point keeps the scene point under it: pan x k + p (k - 1).
    ExplodeViewModel about = makeModel();
    // Here k is 1.1 and the pan starts at 0, so x becomes 0 x 1.1 + 0.5 x 0.1 = 0.05, and y
    // likewise -0.05.
    about.magnify(0.1, {0.5f, -0.5f});
    EXPECT_FLOAT_EQ(about.zoom, 1.1f);
    EXPECT_NEAR(about.panNDC.x, 0.05f, 1e-6);
    EXPECT_NEAR(about.panNDC.y, -0.05f, 1e-6);

    ExplodeViewModel panned = makeModel();
    // The pan's x runs against the sign of dx while its y follows dy, so this one call reaches +2
    // on both axes.
    panned.pan(-10000, 10000);
    EXPECT_EQ(panned.panNDC.x, 2.0f);
    EXPECT_EQ(panned.panNDC.y, 2.0f);
    panned.pan(20000, -20000);
    EXPECT_EQ(panned.panNDC.x, -2.0f);
    EXPECT_EQ(panned.panNDC.y, -2.0f);
}

TEST(ExplodeViewModelTest, TheRotationStaysARotationAfterLongDragsAndTurns)
{
    ExplodeViewModel model = makeModel();
    // Many small float products would let rounding build up until the matrix scales or shears the
    // view.
    for (int i = 0; i < 20000; ++i) {
        model.rotate(3.7, -2.1);
        model.orbitStep(0.016f, {0, 0, 1});
    }
    const Float3x3& r = model.rotation;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r.columns[static_cast<std::size_t>(c)].length(), 1.0f, 1e-5);
    EXPECT_NEAR(r.columns[0].dot(r.columns[1]), 0.0f, 1e-5);
    EXPECT_NEAR(r.columns[1].dot(r.columns[2]), 0.0f, 1e-5);
    // Unit, perpendicular columns also fit a mirror image; a determinant of +1 rules that out.
    EXPECT_NEAR(view3d::CameraRotation::determinant(r), 1.0f, 1e-5);

    // A held button freezes the turn.
    model.dragging = true;
    const Float3x3 held = model.rotation;
    model.orbitStep(0.05f, {0, 0, 1});
    EXPECT_EQ(model.rotation.columns, held.columns);
}

TEST(ExplodeViewModelTest, TheMaskSetsTheDegreeOnlyWhenTheUserHasNot)
{
    for (const bool touched : {false, true}) {
        ExplodeViewModel model = makeModel();
        // Resetting the view counts as the user's own choice of degree, so the mask arriving later
        // leaves it at 0 instead of opening to 1.
        if (touched)
            model.resetView();
        EXPECT_TRUE(model.beginMaskJob());
        EXPECT_FALSE(model.explodeControlsEnabled());
        // A non-null mask, even an empty one, makes the state ready; a null one makes it failed.
        model.finishMaskJob(std::make_shared<const ExplodeMask>(), nullptr);
        EXPECT_EQ(model.maskState, ExplodeViewModel::MaskState::ready);
        EXPECT_TRUE(model.explodeControlsEnabled());
        EXPECT_EQ(model.explodeFactor, touched ? 0.0f : 1.0f);
        EXPECT_FALSE(model.beginMaskJob()); // ready is final
    }
    ExplodeViewModel failed = makeModel();
    failed.finishMaskJob(nullptr, nullptr);
    EXPECT_EQ(failed.maskState, ExplodeViewModel::MaskState::failed);
    EXPECT_EQ(failed.explodeFactor, 0.0f);
    EXPECT_TRUE(failed.beginMaskJob()); // a new appearance tries again
    EXPECT_EQ(failed.maskState, ExplodeViewModel::MaskState::working);
}

TEST(ExplodeViewModelTest, WithoutSegmentationImplantsFollowTheirAxis)
{
    ExplodeViewModel model = makeModel();
    volume::Volume volume;
    volume.cols = volume.rows = volume.slices = 8;
    planning::DentalImplant down;
    down.id = core::Uuid::random();
    down.axisDirection = {0, 0, -1}; // platform downwards: an upper-jaw implant
    planning::DentalImplant up;
    up.id = core::Uuid::random();
    up.axisDirection = {0.2, 0, 1};
    // With the superior axis at +z, the first implant's axis has a dot product of -1 with it and
    // is taken as upper; the second has +1 and is taken as lower, its tilt in x making no
    // difference.
    model.refreshImplantJaws({down, up}, volume);
    EXPECT_TRUE(model.implantUpper.at(down.id));
    EXPECT_FALSE(model.implantUpper.at(up.id));

    // Without orientation the superior axis is the volume's z.
    ExplodeViewModel plain(Float3x3::identity(), view3d::VolumeOrientation{});
    EXPECT_EQ(plain.superiorAxis(), (Float3{0, 0, 1}));
    Float3x3 flipped;
    flipped.columns = {Float3{1, 0, 0}, Float3{0, 1, 0}, Float3{0, 0, -1}};
    EXPECT_EQ(ExplodeViewModel(Float3x3::identity(), {flipped, true}).superiorAxis(), (Float3{0, 0, -1}));
}

TEST(ExplodeEventCatcherTest, ScrollsPanAndCtrlScrollsZoomInTheirOwnUnits)
{
    ExplodeEventCatcher catcher;
    catcher.resize(200, 100);
    std::vector<std::pair<double, double>> pans;
    std::vector<std::pair<double, Float2>> zooms;
    std::vector<bool> interactions;
    ExplodeEventCatcher::Handlers handlers;
    handlers.onPan = [&](double dx, double dy) { pans.emplace_back(dx, dy); };
    handlers.onMagnify = [&](double m, Float2 p) { zooms.emplace_back(m, p); };
    handlers.onRotate = [](double, double) {};
    handlers.onInteract = [&](bool pressed) { interactions.push_back(pressed); };
    catcher.setActive(true, handlers);

    const auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers, QPointF at = {50, 25}) {
        // The event can live on the stack because sendEvent delivers it before returning and takes
        // no ownership; the recorded calls can therefore be read straight afterwards.
        QWheelEvent event(at, catcher.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&catcher, &event);
    };
    // The pixel delta wins when both are present: 20 / 200 gives 0.1, whereas the angle of 60,
    // half a notch, would give 0.05.
    wheel({0, 20}, {0, 60}, Qt::ControlModifier); // a touchpad: 20 points -> 0.1
    wheel({}, {0, 120}, Qt::ControlModifier);     // a wheel notch -> 0.1
    wheel({}, {0, -120}, Qt::ControlModifier);
    ASSERT_EQ(zooms.size(), 3u);
    EXPECT_DOUBLE_EQ(zooms[0].first, 0.1);
    EXPECT_DOUBLE_EQ(zooms[1].first, 0.1);
    EXPECT_DOUBLE_EQ(zooms[2].first, -0.1);
    // The default position (50, 25) in a 200 x 100 widget gives x = 2 x 50 / 200 - 1 = -0.5 and,
    // with y turned upwards, 1 - 2 x 25 / 100 = 0.5.
    EXPECT_FLOAT_EQ(zooms[0].second.x, -0.5f);
    EXPECT_FLOAT_EQ(zooms[0].second.y, 0.5f);
    // A zoom of 0.1 is x1.1 in the view.
    ExplodeViewModel model = makeModel();
    model.magnify(zooms[0].first, zooms[0].second);
    EXPECT_FLOAT_EQ(model.zoom, 1.1f);

    wheel({3, -7}, {24, -56}, Qt::NoModifier); // touchpad: pixel deltas
    // An angle of 240 is two notches of 120, hence 16 points.
    wheel({}, {0, 240}, Qt::NoModifier);       // mouse wheel: 8 points a notch
    ASSERT_EQ(pans.size(), 2u);
    EXPECT_EQ(pans[0], (std::pair{3.0, -7.0}));
    EXPECT_EQ(pans[1], (std::pair{0.0, 16.0}));

    // Turning inactive ends a held press first.
    catcher.clearHandlers();
    // No press was sent, yet exactly one false arrives, so a receiver of onInteract must accept a
    // release without a press before it.
    EXPECT_EQ(interactions, std::vector<bool>{false});
    EXPECT_FALSE(catcher.hasHandlers());
    wheel({0, 20}, {}, Qt::ControlModifier);
    EXPECT_EQ(zooms.size(), 3u); // swallowed
}

TEST(ExplodeEventCatcherTest, DevicePointsRunFromTheBottomLeftCorner)
{
    const auto ndc = ExplodeEventCatcher::normalizedDevicePoint;
    EXPECT_EQ(ndc({0, 100}, 200, 100), (Float2{-1, -1}));
    EXPECT_EQ(ndc({100, 50}, 200, 100), (Float2{0, 0}));
    EXPECT_EQ(ndc({200, 0}, 200, 100), (Float2{1, 1}));
    // With both sizes taken as 1, x is 2 x 1 / 1 - 1 = 1 and y is 1 - 0 = 1, so the result stays
    // finite.
    EXPECT_EQ(ndc({1, 0}, 0, 0), (Float2{1, 1})); // a zero-sized catcher divides by 1
}

} // namespace
} // namespace quor::anatomymode
