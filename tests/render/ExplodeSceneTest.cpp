// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ExplodeScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::render {
namespace {

// Pins down the numbers behind a view in which teeth and jaws move apart. Teeth become a part list
// in buildExplodeParts, buildToothGroups cuts that list into index ranges and fills counts and the
// ray box into the uniforms, and makeExplodeScene yields parts, uniforms and amounts from one
// input record. The order of the list matters: teeth by label, then upper jaw, then lower jaw,
// because the groups index straight into it. Teeth made here are 6 x 6 x 10 mm boxes around their
// centre, which the expected corners rely on. Camera, spring and signature are tested on their
// own.
anatomy::ExplodeTooth tooth(std::uint8_t label, bool upper, std::array<float, 3> centre)
{
    anatomy::ExplodeTooth t;
    t.label = label;
    t.upper = upper;
    t.centerMM = centre;
    t.boxMinMM = {centre[0] - 3, centre[1] - 3, centre[2] - 5};
    t.boxMaxMM = {centre[0] + 3, centre[1] + 3, centre[2] + 5};
    return t;
}

TEST(ExplodeSceneTest, DistanceStepsAndDensityFollowTheExtent)
{
    struct Case {
        Float3 size;
        std::optional<VolumeFraming> framing;
        float distance;
    };
    // Without framing the longest side of the volume counts; with framing, twice the larger of its
    // two lengths does. Both ways end at the same cap of 60.
    const Case cases[] = {
        {{250, 200, 100}, std::nullopt, 60.0f},                          // 0.4 x 250 = 100, capped
        {{100, 80, 60}, std::nullopt, 40.0f},                            // 0.4 x 100
        {{250, 250, 250}, VolumeFraming{{}, 30.0f, 45.0f}, 36.0f},       // 0.4 x 2 x 45
        {{250, 250, 250}, VolumeFraming{{}, 80.0f, 20.0f}, 60.0f},       // 0.4 x 160, capped
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(explodeDistance(c.framing, c.size), c.distance);

    EXPECT_EQ(explodeMaxSteps(250.0f), 1667);
    // The last two calls pin the ends of the range: a tiny extent still gets 2 steps and a huge
    // one stops at 8192, which bounds the work per ray.
    EXPECT_EQ(explodeMaxSteps(0.1f), 2);
    EXPECT_EQ(explodeMaxSteps(1e6f), 8192);

    EXPECT_EQ(explodeDensityCalib(std::nullopt), kIdentityDensityMap);
    // At a dense level of 2000 the third entry is 1. At 500 it is 1 / 0.2 = 5, the most that the
    // floor on the divisor allows.
    EXPECT_EQ(explodeDensityCalib(2000.0f), (DensityMap{300, 1, 1, 300}));
    EXPECT_FLOAT_EQ(explodeDensityCalib(500.0f)[2], 5.0f); // the divisor is held at 0.2
}

TEST(ExplodeSceneTest, TeethRiseOrSinkAndMoveOutwardWhileTheJawsSplit)
{
    const Float3 up{0, 0, 1};
    const Float3 size{100, 100, 80};
    // Two upper and two lower teeth around an arch centre at (50, 50); given out of order.
    const std::vector<anatomy::ExplodeTooth> teeth{tooth(27, false, {40, 50, 30}), tooth(3, true, {60, 50, 50}),
                                                   tooth(11, true, {50, 50, 50}), tooth(19, false, {50, 60, 30})};
    const std::vector<ExplodePartRaw> parts = buildExplodeParts(teeth, up, size, 20.0f);
    ASSERT_EQ(parts.size(), 6u);
    EXPECT_EQ(parts[0].label, 3u);
    EXPECT_EQ(parts[1].label, 11u);
    EXPECT_EQ(parts[2].label, 19u);
    EXPECT_EQ(parts[3].label, 27u);
    // The mean centre across `up` is (50, 52.5): tooth 3 lies at +x and a little -y of it.
    const Float3 radial = Float3{10, -2.5f, 0}.normalized();
    // With a distance of 20 a tooth rises 0.3 x 20 = 6 and moves out 0.5 x 20 = 10. As radial has
    // unit length, a tooth close to the centre travels as far as a distant one; here the offset is
    // about (9.70, -2.43, 6).
    const Float3 expected = up * 6.0f + radial * 10.0f;
    EXPECT_NEAR(parts[0].offset.x, expected.x, 1e-4);
    EXPECT_NEAR(parts[0].offset.y, expected.y, 1e-4);
    EXPECT_NEAR(parts[0].offset.z, 6.0f, 1e-4);
    EXPECT_NEAR(parts[3].offset.z, -6.0f, 1e-4); // lower teeth sink by 0.3 H
    // The box stays at the tooth's place of rest, 60 - 3 = 57 on x. The offset is carried beside
    // it, so a reader of the part has to add the two.
    EXPECT_EQ(parts[0].boxMin, (Float3{57, 47, 45}));
    // Then the upper jaw (label 2, +H/2) and the lower jaw (label 1, -H/2) over the whole box.
    EXPECT_EQ(parts[4].label, 2u);
    // Each jaw takes half of the distance, so the gap between them is the full 20.
    EXPECT_EQ(parts[4].offset, (Float3{0, 0, 10}));
    EXPECT_EQ(parts[5].label, 1u);
    EXPECT_EQ(parts[5].offset, (Float3{0, 0, -10}));
    EXPECT_EQ(parts[5].boxMax, size);

    // A tooth on the arch axis moves only along up.
    const std::vector<anatomy::ExplodeTooth> alone{tooth(4, true, {50, 50, 50})};
    // A lone tooth is its own mean centre, so its outward vector has zero length. Exact equality
    // shows that normalising it brings no NaN into the offset.
    const auto single = buildExplodeParts(alone, up, size, 20.0f);
    EXPECT_EQ(single[0].offset, (Float3{0, 0, 6}));
}

TEST(ExplodeSceneTest, GroupsRunPerQuadrantAndTheRayBoxCoversEveryDisplacedPart)
{
    // Teeth 3 and 5 share a quadrant, 12 and 30 have one each, and the fourth quadrant has no
    // tooth. An empty quadrant yields no group, hence three groups.
    const std::vector<anatomy::ExplodeTooth> teeth{tooth(3, true, {40, 50, 50}), tooth(5, true, {45, 50, 50}),
                                                   tooth(12, true, {60, 50, 50}), tooth(30, false, {50, 60, 30})};
    const std::vector<ExplodePartRaw> parts = buildExplodeParts(teeth, {0, 0, 1}, {100, 100, 80}, 20.0f);
    VolumeRaymarchUniforms u;
    const std::vector<ExplodeGroupRaw> groups = buildToothGroups(parts, u);
    // Four teeth and two jaws. The jaws count as parts but belong to no group.
    EXPECT_EQ(u.partCount, 6);
    EXPECT_EQ(u.teethCount, 4);
    ASSERT_EQ(u.groupCount, 3);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].first, 0);
    // end is one past the last index, so each group starts where the one before it ends.
    EXPECT_EQ(groups[0].end, 2);
    EXPECT_EQ(groups[1].first, 2);
    EXPECT_EQ(groups[1].end, 3);
    EXPECT_EQ(groups[2].first, 3);
    EXPECT_EQ(groups[2].end, 4);
    // The jaws span the volume box moved by +-10 along z.
    EXPECT_EQ(u.rayBoxMinMM, (Float3{0, 0, -10}));
    EXPECT_EQ(u.rayBoxMaxMM, (Float3{100, 100, 90}));
    for (const ExplodeGroupRaw& group : groups)
        for (int i = group.first; i < group.end; ++i) {
            const ExplodePartRaw& part = parts[static_cast<std::size_t>(i)];
            // A group's box has to enclose its teeth where they are shown, so the offset is added
            // before comparing; a box around the resting teeth would fail.
            EXPECT_LE(group.boxMin.x, part.boxMin.x + part.offset.x);
            EXPECT_GE(group.boxMax.z, part.boxMax.z + part.offset.z);
        }
}

TEST(ExplodeSceneTest, NoMaskOrNoTravelLeavesTheVolumeWhole)
{
    ExplodeSceneInputs in;
    in.physicalSizeMM = {100, 100, 80};
    // The tooth is present in every case of the table, so an empty result there comes from the
    // mask flag or the short travel and not from a lack of teeth.
    in.maskTeeth = {tooth(3, true, {40, 50, 50})};
    struct Case {
        bool hasMask;
        float explode;
        int parts;
        int teeth;
    };
    // 0.0002 x 40 mm = 0.008 mm: not above the 0.01 mm threshold.
    const Case cases[] = {{false, 1.0f, 0, 0}, {true, 0.0002f, 0, 0}, {true, 1.0f, 3, 1}};
    for (const Case& c : cases) {
        in.hasMask = c.hasMask;
        in.displayExplode = c.explode;
        const ExplodeScene scene = makeExplodeScene(in);
        EXPECT_EQ(scene.uniforms.partCount, c.parts) << c.hasMask << " " << c.explode;
        EXPECT_EQ(scene.uniforms.teethCount, c.teeth);
        // The longest side of 100 gives 40 mm of travel at explode 1, and the plan amount is half
        // of it, 20.
        EXPECT_EQ(scene.planAmountMM, c.parts ? scene.amountMM / 2 : 0.0f);
        if (!c.parts) {
            EXPECT_EQ(scene.uniforms.rayBoxMaxMM, Float3{});
            EXPECT_EQ(scene.uniforms.groupCount, 0);
        }
    }
    in.maskTeeth.clear();
    in.hasMask = true;
    in.displayExplode = 1.0f;
    const ExplodeScene jaws = makeExplodeScene(in);
    ASSERT_EQ(jaws.parts.size(), 2u);
    // Without teeth the jaws still split and move up to indices 0 and 1. A reader has to find them
    // through teethCount, not at a fixed place.
    EXPECT_EQ(jaws.parts[0].label, 2u);
    EXPECT_EQ(jaws.parts[1].label, 1u);
    EXPECT_EQ(jaws.uniforms.teethCount, 0);
    EXPECT_EQ(jaws.uniforms.groupCount, 0);
}

TEST(ExplodeSceneTest, TheUniformBlockCarriesTheExplodeLook)
{
    ExplodeSceneInputs in;
    in.physicalSizeMM = {250, 200, 100};
    in.voxelSpacingMM = {0.5f, 0.5f, 0.25f};
    in.tfHuMin = -1000;
    in.tfHuMax = 4000;
    in.panNDC = {0.25f, -0.5f};
    in.enableShading = false;
    in.smoothing = {1, 700, 1300, 2, 900, 1400};
    in.denseHU = 2000.0f;
    const VolumeRaymarchUniforms u = makeExplodeScene(in).uniforms;
    EXPECT_EQ(u.maxSteps, 1667);
    EXPECT_FLOAT_EQ(u.stepMM, 0.6f);
    EXPECT_EQ(u.invVoxelSpacing, (Float3{2, 2, 4}));
    EXPECT_EQ(u.enableShading, 0);
    // Nothing above sets jitter, the transparent background or the light angle, so these lines pin
    // what the scene gives by itself.
    EXPECT_EQ(u.enableJitter, 1);
    EXPECT_EQ(u.transparentBG, 1);
    EXPECT_FLOAT_EQ(u.lightAzimuthRad, 1.043f);
    EXPECT_EQ(u.densityCalib, (DensityMap{300, 1, 1, 300}));
    EXPECT_FLOAT_EQ(u.smoothDetailHi, 1300.0f);
    EXPECT_FLOAT_EQ(u.panY, -0.5f);
    // Without framing: eye 1.5 E from the centre, half height 0.75 E.
    EXPECT_FLOAT_EQ(u.depthScale, 1.0f / (2.0f * 375.0f));
    // The up vector is not of unit length: it carries the half height, 0.75 x 250 = 187.5.
    EXPECT_FLOAT_EQ(u.cameraUpMM.length(), 187.5f);
}

TEST(ExplodeSceneTest, TheFramedViewWidensAsThePartsFlyApart)
{
    const VolumeFraming framing{{50, 50, 50}, 30.0f, 40.0f};
    const Float3 size{100, 100, 100};
    const VolumeCamera closed = explodeCamera(Float3x3::identity(), 1.0f, 1.0f, framing, size, 0.0f);
    const VolumeCamera open = explodeCamera(Float3x3::identity(), 1.0f, 1.0f, framing, size, 20.0f);
    EXPECT_FLOAT_EQ(closed.halfHeight, 40.0f / 0.86f);
    // Half of the travel is added before the margin is applied: 40 + 20 / 2 = 50, then divided by
    // 0.86.
    EXPECT_FLOAT_EQ(open.halfHeight, 50.0f / 0.86f);
    EXPECT_FLOAT_EQ(open.distance, 200.0f);
    // An aspect below 0.1 counts as 0.1.
    const VolumeCamera narrow = explodeCamera(Float3x3::identity(), 1.0f, 0.01f, framing, size, 0.0f);
    // The aspect divides the framed length: 40 / 0.1 = 400. Without the floor, 0.01 would give a
    // view ten times as tall.
    EXPECT_FLOAT_EQ(narrow.halfHeight, 400.0f / 0.86f);
}

TEST(ExplodeSceneTest, TheSpringTakesBoundedStepsAndSnapsWhenItRests)
{
    ExplodeSpring spring;
    spring.step(10.0, 1.0f); // the first step counts as 1/60 s
    EXPECT_NEAR(spring.velocity, 120.0f / 60.0f, 1e-5);
    const float velocity = spring.velocity;
    const float display = spring.display;
    spring.step(10.5, 1.0f); // half a second later: only 1/30 s
    const float dt = 1.0f / 30.0f;
    // The velocity is updated first and the display then moves with the new velocity, so the order
    // of the two matters. From velocity 2 and display 0.0333 this step gives 2 + 76 / 30 = 4.533,
    // and the display goes to about 0.184.
    const float expectedVelocity = velocity + dt * (120.0f * (1.0f - display) - 20.0f * velocity);
    EXPECT_NEAR(spring.velocity, expectedVelocity, 1e-5);
    EXPECT_NEAR(spring.display, display + dt * expectedVelocity, 1e-5);

    // At 60 frames a second it comes to rest at exactly the target.
    ExplodeSpring steady;
    int frames = 0;
    bool settled = false;
    // The frame limit ends the loop if the spring never comes to rest; settled then stays false
    // and the test fails instead of hanging.
    for (double now = 1.0; !settled && frames < 2000; now += 1.0 / 60.0, ++frames)
        settled = steady.step(now, 1.0f);
    EXPECT_TRUE(settled);
    // Exact equality holds because the spring snaps to its target; approaching it step by step
    // would leave a small remainder.
    EXPECT_EQ(steady.display, 1.0f);
    EXPECT_EQ(steady.velocity, 0.0f);
    // Guards against a spring that jumps to the target at once, which would pass the checks above.
    EXPECT_GT(frames, 10);
}

TEST(ExplodeSceneTest, TheSignatureFollowsEveryValueAndItsOrder)
{
    const auto signature = [](float a, float b) { return SceneSignature().add(a).add(b).value(); };
    EXPECT_EQ(signature(1.0f, 2.0f), signature(1.0f, 2.0f));
    EXPECT_NE(signature(1.0f, 2.0f), signature(2.0f, 1.0f));
    // A float comparison calls 0.0 and -0.0 equal, yet the signature tells them apart, so a mere
    // change of sign on zero counts as a new scene.
    EXPECT_NE(signature(0.0f, 0.0f), signature(-0.0f, 0.0f)); // by bit pattern
    EXPECT_NE(SceneSignature().add(true).value(), SceneSignature().add(false).value());
}

} // namespace
} // namespace quor::render
