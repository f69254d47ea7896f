// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D pane's rules: pointer gestures, toolbar per mode, presets, effects, reset,
// render parameters, projection and camera animations.
#include "desktop/UserDefaults.h"
#include "render/ByteVolumeTexture.h"
#include "render/Volume3DRenderer.h"
#include "support/TempDir.h"
#include "view3d/Volume3DModel.h"
#include "view3d/Volume3DPresetStore.h"
#include "view3d/VolumeOrientationLabels.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::view3d {
namespace {

using render::VolumeTFPreset;
using Item = Volume3DToolbarItem;

// The pane's model is driven without a window: tests call its gesture and toolbar methods or hand
// it a whole input struct, then read back its state, render parameters and running animations.
// Presets travel through a store backed by a settings file in a temporary directory, so tests do
// not see each other's choices. Both animations take their time from a clock that the test moves
// by hand, and they progress only when ticked. Changing an input struct has no effect until it is
// passed to setInputs again.
class Volume3DModelTest : public ::testing::Test {
protected:
    // Members are built in declaration order and each needs the one before it: directory, settings
    // file, store, model. Reordering the declarations would hand over objects that do not exist
    // yet.
    Volume3DModelTest() : defaults(QString::fromStdString((dir.path() / "defaults.ini").string())), store(defaults), model(&store)
    {
        // The clocks read the fixture's time at each call, so time stands still until a test
        // advances it.
        model.presetAnimation().setClock([this] { return now; });
        model.framingAnimation().setClock([this] { return now; });
    }

    // Advances 40 * 0.016 = 0.64 s, well past the 0.35 s of a camera turn. Both animations are
    // ticked because a test may have started either one.
    void runAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            now += 0.016;
            model.presetAnimation().tick();
            model.framingAnimation().tick();
        }
    }

    // Inputs for the anatomy mode. The identity orientation counts as present, so volume axes
    // equal patient axes.
    Volume3DInputs anatomyInputs()
    {
        Volume3DInputs in;
        in.anatomyExtras = true;
        in.orientation = {Float3x3::identity(), true};
        return in;
    }

    quor::test::TempDir dir;
    desktop::UserDefaults defaults;
    Volume3DPresetStore store;
    Volume3DModel model;
    // Seconds. Declared after the model, yet initialised in time, because the clocks are set in
    // the constructor's body.
    double now = 100.0;
};

TEST_F(Volume3DModelTest, GesturesStopAtTheirBounds)
{
    // The zoom factor is 1 + amount, so 20 asks for 21 times and is held at 10.
    model.magnify(20.0, {0.5f, 0.5f});
    EXPECT_FLOAT_EQ(model.state().zoom, 10.0f);
    // Kept to show that a magnification refused at the bound leaves the pan alone as well.
    // Applying the anchor formula with the requested factor would slide the image.
    const Float2 pan = model.state().panNDC;
    model.magnify(1.0, {0.9f, -0.9f}); // at the bound: nothing moves
    EXPECT_FLOAT_EQ(model.state().zoom, 10.0f);
    EXPECT_EQ(model.state().panNDC, pan);
    // 10 * 0.01 = 0.1 lies below the lower bound and becomes 0.2.
    model.magnify(-0.99, {0, 0});
    EXPECT_FLOAT_EQ(model.state().zoom, 0.2f);

    // Dragging left raises the x pan and dragging down raises the y pan; both stop at 2.
    model.pan(-5000, 5000);
    EXPECT_FLOAT_EQ(model.state().panNDC.x, 2.0f);
    EXPECT_FLOAT_EQ(model.state().panNDC.y, 2.0f);

    // Zooming about an anchor keeps the anchored point still: pan' = k pan + (k - 1) anchor.
    Volume3DModel fresh(&store);
    // Here k = 2 and the old pan is zero, so the new pan equals the anchor itself.
    fresh.magnify(1.0, {0.5f, 0.25f});
    EXPECT_FLOAT_EQ(fresh.state().panNDC.x, 0.5f);
    EXPECT_FLOAT_EQ(fresh.state().panNDC.y, 0.25f);
}

TEST_F(Volume3DModelTest, WindowDragStepsAndLimits)
{
    std::optional<volume::SliceRenderer::Window> written;
    Volume3DInputs in;
    in.window = {40, 150};
    // The new window leaves the model through this callback. Nothing feeds it back on its own, so
    // the second half of the test sets its own starting window.
    in.onWindowChange = [&](volume::SliceRenderer::Window w) { written = w; };
    model.setInputs(in);
    // Horizontal movement changes the width, vertical movement the centre. The width would fall
    // far below zero and stops at 1.
    model.windowDrag(-1000, 10);
    ASSERT_TRUE(written);
    EXPECT_DOUBLE_EQ(written->width, 1.0);
    EXPECT_DOUBLE_EQ(written->center, 50.0); // 1 HU per point below a width of 200

    in.window = {0, 1000};
    model.setInputs(in);
    model.windowDrag(10, 10);
    // At a width of 1000 the step is 5 HU per point, so 10 points move the centre by 50. The width
    // moves at twice that step: 1000 + 10 * 10 = 1100.
    EXPECT_DOUBLE_EQ(written->center, 50.0); // width / 200 per point
    EXPECT_DOUBLE_EQ(written->width, 1100.0);
}

TEST_F(Volume3DModelTest, RotationStaysOrthonormalOverManyDrags)
{
    // Thousands of uneven drags would expose rounding drift if the rotation were merely multiplied
    // on.
    for (int i = 0; i < 5000; ++i)
        model.rotate(3.7, -2.1);
    const Float3x3& r = model.state().rotation;
    EXPECT_NEAR(CameraRotation::determinant(r), 1.0f, 1e-5f);
    EXPECT_NEAR(r.columns[0].dot(r.columns[1]), 0.0f, 1e-5f);
    // One horizontal drag turns about the screen's vertical axis: the down column stays.
    Volume3DModel fresh(&store);
    // Ten points turn by 0.12 rad, or 0.012 rad per point. A new model without inputs starts from
    // the unit rotation, so its down column is y.
    fresh.rotate(10, 0);
    EXPECT_NEAR(fresh.state().rotation.columns[1].y, 1.0f, 1e-5f);
    EXPECT_NEAR(fresh.state().rotation.columns[0].z, -std::sin(0.12f), 1e-5f);
}

TEST_F(Volume3DModelTest, ToolbarItemsPerMode)
{
    EXPECT_EQ(model.toolbarItems(), (std::vector{Item::display, Item::standardView, Item::clip, Item::resetView}));
    std::vector<std::string> titles;
    for (const auto& item : model.displayMenuItems())
        titles.push_back(item.title);
    // Enamel is offered only once the anatomy extras are on, as the full title list further down
    // shows.
    EXPECT_EQ(std::ranges::count(titles, "Эмаль"), 0);

    Volume3DInputs in = anatomyInputs();
    model.setInputs(in);
    EXPECT_EQ(model.toolbarItems(),
              (std::vector{Item::display, Item::standardView, Item::clip, Item::lens, Item::effects, Item::turntable,
                           Item::resetView}));
    in.teethLoading = true;
    model.setInputs(in);
    // The teeth button already appears while the teeth are loading and takes the place after the
    // lens, where effects stood before.
    EXPECT_EQ(model.toolbarItems()[4], Item::teeth);
    model.toggleTeeth(); // no assets yet: nothing
    EXPECT_FALSE(model.state().teethOn);
    titles.clear();
    for (const auto& item : model.displayMenuItems())
        titles.push_back(item.title);
    // The order is part of the check, since the menu is built from this list.
    EXPECT_EQ(titles, (std::vector<std::string>{"Зубы", "Кость", "Кожа", "Все ткани", "Серый", "X-Ray 1", "X-Ray 2",
                                                "Эмаль", "Пластик"}));

    // Controls height: 38, plus 46 for each open bar.
    EXPECT_DOUBLE_EQ(model.controlsHeight(), 38.0);
    model.toggleClip();
    model.toggleEffects();
    EXPECT_DOUBLE_EQ(model.controlsHeight(), 130.0);
    // Hidden controls take no height, even with the clip and effects bars still open.
    in.showsControls = false;
    model.setInputs(in);
    EXPECT_DOUBLE_EQ(model.controlsHeight(), 0.0);
}

TEST_F(Volume3DModelTest, PresetsAreStoredPerModeAndFollowedByOtherPanes)
{
    // A second model on the same store stands for another pane; it has to see a choice it did not
    // make itself.
    Volume3DModel other(&store);
    model.appear();
    other.appear();
    model.choosePreset(VolumeTFPreset::xray1);
    // These numbers are what the settings file holds. Renumbering the presets would make saved
    // choices read as different ones.
    EXPECT_EQ(defaults.intValue(QStringLiteral("volume3D.tfPreset")), 9);
    EXPECT_EQ(other.storedPreset(), VolumeTFPreset::xray1);
    model.choosePreset(VolumeTFPreset::xray2);
    EXPECT_EQ(defaults.intValue(QStringLiteral("volume3D.tfPreset")), 5);
    EXPECT_EQ(model.renderParams().scene.xrayMode, render::VolumeXRayMode::legacy);

    model.setInputs(anatomyInputs());
    EXPECT_EQ(model.storedPreset(), VolumeTFPreset::teeth); // the anatomy key is separate
    // The same X-Ray 1 choice is drawn as a projection in the anatomy mode, and the lens then
    // shows teeth, not a second x-ray.
    model.choosePreset(VolumeTFPreset::xray1);
    EXPECT_EQ(model.renderParams().scene.xrayMode, render::VolumeXRayMode::projection);
    EXPECT_EQ(model.lensPreset(), VolumeTFPreset::teeth);
    // The blend: no x-ray, no menu mark, smoothing from 1.5 to 1.0, lens shows X-Ray 2.
    model.setFade(0.0);
    EXPECT_EQ(model.renderParams().scene.xrayMode, render::VolumeXRayMode::off);
    EXPECT_FLOAT_EQ(model.renderSmoothing().lod, 1.5f);
    model.setFade(1.0);
    EXPECT_FLOAT_EQ(model.renderSmoothing().lod, 1.0f);
    EXPECT_EQ(model.lensPreset(), VolumeTFPreset::xray2);
    for (const auto& item : model.displayMenuItems())
        EXPECT_FALSE(item.selected);
    // Choosing a preset from the menu ends the blend.
    model.choosePreset(VolumeTFPreset::bone);
    EXPECT_FALSE(model.state().fadeActive);

    // A stored number outside the offered list reads as teeth.
    defaults.setValue(QStringLiteral("volume3D.tfPreset"), 6); // enamel, not offered in the dental pane
    EXPECT_EQ(other.storedPreset(), VolumeTFPreset::teeth);
}

TEST_F(Volume3DModelTest, ForcedTeethLookAndDensityPicking)
{
    // 9 is X-Ray 1, so the x-ray mode of off below shows that the forced look overrides the stored
    // choice.
    defaults.setValue(QStringLiteral("volume3D.tfPreset"), 9);
    Volume3DInputs in;
    in.forceTeethAppearance = true;
    model.setInputs(in);
    auto p = model.renderParams().scene;
    EXPECT_EQ(p.xrayMode, render::VolumeXRayMode::off);
    EXPECT_FALSE(p.plastic);
    EXPECT_EQ(p.smoothing, (render::VolumeSmoothing{1, 700, 1300, 2, 900, 1400}));
    EXPECT_FALSE(p.ghostPlan);
    EXPECT_TRUE(p.showImplantAxes);
    EXPECT_EQ(p.airMask, 0u);

    // Cleared first so that the next checks see density picking alone. The stored preset is still
    // X-Ray 1.
    in.forceTeethAppearance = false;
    in.densityPickingEnabled = true;
    model.setInputs(in);
    p = model.renderParams().scene;
    EXPECT_EQ(p.smoothing, render::VolumeSmoothing{});
    EXPECT_FALSE(p.calibrateDensity);
}

TEST_F(Volume3DModelTest, EffectsAndClip)
{
    int requests = 0;
    Volume3DInputs in = anatomyInputs();
    // The airway glow is held by the pane's inputs; the renderer gets its texture name.
    const auto glow = render::ByteVolumeTexture::makeGlow(1, 1, 1, std::vector<std::uint8_t>{255, 40});
    in.airway = Airway3D{glow, false, std::string("12 мм²"), [&] { ++requests; }};
    model.setInputs(in);
    // Air highlight and airway exclude each other: switching one on switches the other off.
    // Turning the airway on asks for its data once; turning it off through the highlight asks for
    // nothing.
    model.toggleAirHighlight();
    model.toggleAirway();
    EXPECT_FALSE(model.state().fxAirHighlight);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(model.renderParams().scene.airMask, glow ? glow->texture() : 0u);
    EXPECT_EQ(model.renderParams().scene.airwayColor, glow != nullptr);
    model.toggleAirHighlight();
    EXPECT_FALSE(model.state().fxAirway);
    EXPECT_EQ(requests, 1);

    // Five clicks pass through the four cutaway settings and return to 0, which is off.
    for (int expected : {1, 2, 3, 4, 0}) {
        model.clickCutaway(false);
        EXPECT_EQ(model.state().fxCutaway, expected);
    }
    // With true the click gives 0 instead of stepping on to 1.
    model.clickCutaway(true);
    EXPECT_EQ(model.state().fxCutaway, 0);

    // Flipping keeps the origin and turns the normal.
    model.setClipAxis(VolumeClipAxis::coronal);
    const Float3 origin = model.clipOrigin();
    model.toggleClipFlip();
    // Compared exactly: the flip negates the normal and must not recompute the plane's position.
    EXPECT_EQ(model.clipNormal(), (Float3{0, -1, 0}));
    EXPECT_EQ(model.clipOrigin(), origin);
}

TEST_F(Volume3DModelTest, ResetClearsTheViewButKeepsLensAndEffectsPanel)
{
    Volume3DInputs in = anatomyInputs();
    model.setInputs(in);
    model.appear();
    // Lets the opening animations finish, so that the one seen running at the end was started by
    // the reset.
    runAnimations();
    model.toggleClip();
    model.toggleEffects();
    model.toggleLens();
    model.clickCutaway(false);
    // Choosing bone right after this ends the blend but keeps its position of 0.3, which the reset
    // then leaves alone too.
    model.setFade(0.3);
    model.choosePreset(VolumeTFPreset::bone);
    model.pan(100, 0);
    // The reset is triggered by a new id, not by a flag, so passing the same inputs again is
    // harmless.
    in.resetSignal = core::Uuid::random();
    model.setInputs(in);
    EXPECT_FALSE(model.state().clipEnabled);
    EXPECT_EQ(model.storedPresetNumber(), 0);
    EXPECT_EQ(model.state().fxCutaway, 0);
    EXPECT_FALSE(model.state().fadeActive);
    EXPECT_TRUE(model.state().showEffects);
    EXPECT_TRUE(model.state().lensOn);
    EXPECT_DOUBLE_EQ(model.state().fadeT, 0.3);
    EXPECT_TRUE(model.presetAnimation().isRunning());
    // The same signal again does nothing.
    model.clickCutaway(false);
    model.setInputs(in);
    // The cutaway chosen after the reset survives, which shows that the repeated signal was
    // ignored.
    EXPECT_EQ(model.state().fxCutaway, 1);
}

TEST_F(Volume3DModelTest, StandardViewTurnEasesZoomAndPanAndEndsExactly)
{
    model.appear();
    runAnimations();
    // Zoom 2 and a shifted pan give the turn something to ease back to the defaults.
    model.magnify(1.0, {0, 0});
    model.pan(100, 0);
    model.turnCamera(AnatomicalView::top);
    now += 0.175; // half-way: eased 0.5
    model.presetAnimation().tick();
    // The turn lasts 0.35 s. Half-way the easing yields 0.5, so the zoom is midway between 2 and
    // 1.
    EXPECT_NEAR(model.state().zoom, 1.5f, 1e-4f);
    runAnimations();
    EXPECT_FALSE(model.presetAnimation().isRunning());
    // Exact equality: the end takes the target rotation itself, not the last interpolated one with
    // its rounding.
    EXPECT_EQ(model.state().rotation, AnatomicalViews::rotation(AnatomicalView::top, {}));
    EXPECT_FLOAT_EQ(model.state().zoom, 1.0f);
    EXPECT_EQ(model.state().panNDC, (Float2{}));

    // A request with the same view and a new id turns again; the equal request does not.
    Volume3DInputs in;
    // The id separates a fresh request from the same inputs being set again; the view alone could
    // not tell them apart.
    in.cameraViewRequest = VolumeCameraViewRequest{AnatomicalView::anterior, core::Uuid::random()};
    model.setInputs(in);
    EXPECT_TRUE(model.presetAnimation().isRunning());
    runAnimations();
    model.setInputs(in);
    EXPECT_FALSE(model.presetAnimation().isRunning());
    in.cameraViewRequest->id = core::Uuid::random();
    model.setInputs(in);
    EXPECT_TRUE(model.presetAnimation().isRunning());

    // Leaving the active mode stops the turn where it is.
    model.setRendererActive(false);
    EXPECT_FALSE(model.presetAnimation().isRunning());
}

TEST_F(Volume3DModelTest, ToothFramingJumpsWhileInactiveAndAnimatesOtherwise)
{
    Volume3DInputs in = anatomyInputs();
    // Only a bone box is given, in mm; the tissue box is absent.
    in.content = VolumeContent{VolumeContentBox{{10, 10, 10}, {90, 90, 60}}, std::nullopt};
    model.setInputs(in);
    anatomy::AnatomyTooth tooth;
    tooth.fdi = 16;
    tooth.boxMinMM = {40, 40, 40};
    tooth.boxMaxMM = {48, 48, 56};

    // An inactive renderer gets the final framing straight away, so no ticks are needed before the
    // checks.
    model.setRendererActive(false);
    model.pan(100, 0);
    model.isolateTooth(tooth);
    ASSERT_TRUE(model.state().framingOverride);
    // The box spans z 40...56, half of which is 8, plus the margin.
    EXPECT_FLOAT_EQ(model.state().framingOverride->halfVertical, 8.0f + 3.0f); // upper tooth: 3 mm
    EXPECT_EQ(model.state().panNDC, (Float2{}));
    model.restoreAllTeeth();
    EXPECT_FALSE(model.state().framingOverride);

    model.setRendererActive(true);
    model.isolateTooth(tooth);
    EXPECT_TRUE(model.framingAnimation().isRunning());
    // Hiding mid-way leaves the tooth framed at once.
    model.disappear();
    EXPECT_FALSE(model.framingAnimation().isRunning());
    ASSERT_TRUE(model.state().framingOverride);
    EXPECT_FLOAT_EQ(model.state().framingOverride->halfVertical, 11.0f);
    EXPECT_FLOAT_EQ(model.state().zoom, 1.0f);
}

TEST_F(Volume3DModelTest, TurntableSpinsAtItsRateAboutThePatientAxis)
{
    // One unit of time turns by 0.18 rad, so a full circle takes about 35. The positive angle of
    // the right column shows the direction, from x towards y.
    model.turntableStep(1.0f, {0, 0, 1});
    const Float3 x = model.state().rotation.columns[0];
    EXPECT_NEAR(std::atan2(x.y, x.x), 0.18f, 1e-5f);
}

TEST_F(Volume3DModelTest, ProjectionFollowsTheRendererCamera)
{
    // Without a volume the box is 1 mm; with no framing the centre projects to -pan.
    model.pan(-100, 50);
    const VolumeProjection centre = model.projectToNDC({0.5f, 0.5f, 0.5f}, 1.5f);
    EXPECT_NEAR(centre.x, -model.state().panNDC.x, 1e-5f);
    EXPECT_NEAR(centre.y, -model.state().panNDC.y, 1e-5f);
    EXPECT_GT(centre.depth, 0.0f);
    // A view of zero height has no aspect ratio, so there is no position to report.
    EXPECT_FALSE(model.projectToView({0, 0, 0}, 100, 0));
    const auto view = model.projectToView({0.5, 0.5, 0.5}, 200, 100);
    ASSERT_TRUE(view);
    // NDC -1...1 maps to 0...200, so x = (1 - pan) * 100.
    EXPECT_NEAR(view->x, 100.0f * (1.0f - model.state().panNDC.x), 1e-3f);
}

TEST_F(Volume3DModelTest, LensAndHoverLabelRules)
{
    model.setInputs(anatomyInputs());
    model.appear();
    model.toggleLens();
    model.hover(Float2{0.5f, -0.5f}, true, false);
    model.lensResize(-100000);
    // The lens radius stays within 0.06...0.45, however large the step.
    EXPECT_FLOAT_EQ(model.state().lensRadius, 0.06f);
    model.lensResize(100000);
    EXPECT_FLOAT_EQ(model.state().lensRadius, 0.45f);
    // Without a GPU there is no lens table, so no lens reaches the renderer; with one, the
    // centre is in view units with v down.
    if (const auto lens = model.lensParameters()) {
        // u = (0.5 + 1) / 2 = 0.75. For v the sign turns round: (1 + 0.5) / 2 = 0.75.
        EXPECT_FLOAT_EQ(lens->centerUV.x, 0.75f);
        EXPECT_FLOAT_EQ(lens->centerUV.y, 0.75f);
    }
    model.toggleLens();
    // Switching the lens off also drops its position, so an old one cannot reappear with the next
    // lens.
    EXPECT_FALSE(model.state().lensNDC);
    EXPECT_FALSE(model.hoveredToothLabel());
}

TEST(VolumeOrientationLabelsTest, LettersTable)
{
    const VolumeOrientation identity{Float3x3::identity(), true};
    const Float3x3 anterior = AnatomicalViews::rotation(AnatomicalView::anterior, identity);
    const Float3x3 id = Float3x3::identity();
    // In the anterior view the screen's right is +x, the patient's left, so the letters look
    // swapped: R stands on the left edge.
    EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::left, anterior, id), "R");
    EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::right, anterior, id), "L");
    EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::top, anterior, id), "S");
    EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::bottom, anterior, id), "I");
    // Exactly between two axes: both letters in axis order.
    const float c = std::sqrt(0.5f);
    Float3x3 diagonal;
    diagonal.columns = {Float3{c, c, 0}, Float3{0, 0, -1}, Float3{-c, c, 0}};
    // The right column has equal x and y parts, and x comes first, hence LP and not PL.
    EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::right, diagonal, id), "LP");
    // A second weight of 0.3 stays single; 0.38 adds the letter.
    for (const auto& [second, expected] : {std::pair{0.3f, "L"}, std::pair{0.38f, "LP"}}) {
        Float3x3 oblique;
        oblique.columns = {Float3{std::sqrt(1 - second * second), second, 0}, Float3{0, 0, -1}, Float3{0, 1, 0}};
        EXPECT_EQ(VolumeOrientationLabels::edgeLabel(ViewEdge::right, oblique, id), expected);
    }
}

} // namespace
} // namespace quor::view3d
