// SPDX-License-Identifier: LicenseRef-Quor
#include "pano/PanoCrossSectionLayout.h"
#include "pano/PanoSectionPlane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::pano {
namespace {

using core::Vec2;
using core::Vec3;
namespace Layout = PanoCrossSectionLayout;

// The in-plane axis u is the normal turned a quarter turn to the left in xy, and v points down, so
// the normal (1, 0, 0) gives u = (0, 1, 0). The axes are orthonormal as long as the caller passes
// a horizontal unit normal; nothing here normalises it.
PanoSectionPlane planeAt(Vec3 center, Vec3 normal)
{
    return {center, {-normal.y, normal.x, 0}, {0, 0, -1}, normal};
}

// The curve starts at the origin and runs along +x, so an arc position in mm equals the x
// coordinate of the point there.
volume::PanoramicCurve straightCurve(double lengthMM)
{
    return {{{0, 0}, {lengthMM, 0}}};
}

// A match needs two things: the other centre within the tolerance along the receiver's normal, and
// normals that are parallel up to sign. A shift inside the plane, such as (0, 5, 3) against the
// normal (1, 0, 0), counts as no distance.
TEST(PanoSectionPlaneTest, MatchesUsesTheReceiversNormalAndParallelism)
{
    const PanoSectionPlane a = planeAt({0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(a.matches(planeAt({0, 5, 3}, {-1, 0, 0}), 0.25)) << "opposite normals, same place";
    EXPECT_TRUE(a.matches(planeAt({0.25, 0, 0}, {1, 0, 0}), 0.25)) << "tolerance is inclusive";
    EXPECT_FALSE(a.matches(planeAt({0.26, 0, 0}, {1, 0, 0}), 0.25));
    const double tilt = 1.2 * M_PI / 180.0; // cos 1.2 deg < 0.9998
    // Both centres coincide and the tolerance is a generous 10, so the tilt alone makes this fail.
    EXPECT_FALSE(a.matches(planeAt({0, 0, 0}, {std::cos(tilt), std::sin(tilt), 0}), 10.0));
    const double small = 1.0 * M_PI / 180.0;
    EXPECT_TRUE(a.matches(planeAt({0, 0, 0}, {std::cos(small), std::sin(small), 0}), 0.25));

    // Not symmetric: the distance runs along the receiver's normal.
    const PanoSectionPlane b = planeAt({0, 0, 0}, {std::cos(small), std::sin(small), 0});
    // The centres are 20 mm apart along y. Along the normal (1, 0, 0) that is 0, but along b's
    // normal it is 20 * sin(1 deg), about 0.35, which exceeds 0.25. Swapping receiver and argument
    // can therefore change the answer.
    const PanoSectionPlane far = planeAt({0, 20, 0}, {1, 0, 0});
    EXPECT_TRUE(far.matches(b, 0.25));
    EXPECT_FALSE(b.matches(far, 0.25));
}

TEST(PanoSectionPlaneTest, StoredFormRoundTripsAndRejectsBadInput)
{
    const PanoSectionPlane plane = planeAt({1.5, -2, 40}, {0.6, 0.8, 0});
    // The order is centre, u, v, n with three numbers each. It is part of the stored format, so
    // changing it changes how saved planes read back.
    const std::array<double, 12> stored = plane.storedValues();
    EXPECT_EQ((std::array<double, 12>{1.5, -2, 40, -0.8, 0.6, 0, 0, 0, -1, 0.6, 0.8, 0}), stored);
    EXPECT_EQ(plane, PanoSectionPlane::fromStoredValues(stored));

    std::vector<double> values(stored.begin(), stored.end());
    EXPECT_FALSE(PanoSectionPlane::fromStoredValues(std::vector<double>(values.begin(), values.end() - 1)));
    std::vector<double> longer = values;
    longer.push_back(0);
    EXPECT_FALSE(PanoSectionPlane::fromStoredValues(longer));
    // Index 4 is u.y; a non-finite value there rejects the whole plane instead of being replaced.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        std::vector<double> broken = values;
        broken[4] = bad;
        EXPECT_FALSE(PanoSectionPlane::fromStoredValues(broken)) << bad;
    }
    std::vector<double> halfU = values;
    // A stored u need not have unit length, but 0.5 is already too short because the lower bound
    // is exclusive. The length 2 below is accepted and scaled to 1.
    halfU[3] = 0.5, halfU[4] = 0, halfU[5] = 0;
    EXPECT_FALSE(PanoSectionPlane::fromStoredValues(halfU)) << "|u| exactly 0.5";

    std::vector<double> longU = values;
    longU[3] = 0, longU[4] = 2, longU[5] = 0;
    const auto normalised = PanoSectionPlane::fromStoredValues(longU);
    ASSERT_TRUE(normalised);
    EXPECT_DOUBLE_EQ(1.0, normalised->u.length());
    EXPECT_EQ((Vec3{0, 1, 0}), normalised->u);
}

TEST(PanoSectionPlaneTest, ArcKeyAndTolerance)
{
    // The key is the arc position in tenths of a millimetre, with halves rounded away from zero:
    // 12.34 gives 123.4 and so 123, 0.25 gives 2.5 and so 3. NaN and values too large for the key
    // become 0.
    EXPECT_EQ(123, arcKeyOf(12.34));
    EXPECT_EQ(3, arcKeyOf(0.25));
    EXPECT_EQ(-3, arcKeyOf(-0.25));
    EXPECT_EQ(0, arcKeyOf(std::nan("")));
    EXPECT_EQ(0, arcKeyOf(1e300));
    // Both results fit 1.5 times the argument with a floor of 0.25: 0.1 would give 0.15 and is
    // raised, 0.3 gives 0.45.
    EXPECT_DOUBLE_EQ(0.25, sectionPlaneTolerance(0.1));
    EXPECT_DOUBLE_EQ(0.45, sectionPlaneTolerance(0.3));
}

// The expected frames reach 8 above the upper teeth (11, 21) and 15 below the lower ones (31, 41):
// 60 + 8 = 68 and 20 - 15 = 5 give centre 36.5 and height 63. With one jaw absent the frame is 75
// high from the edge that is known. The height is capped at 120 and at the volume height, and the
// centre is moved so that the frame stays inside the volume.
TEST(PanoLayoutTest, CrossFrameCases)
{
    using Span = Layout::ToothSpan;
    const struct {
        std::vector<Span> spans;
        // When false, positions count from the opposite end, so the span (40, 20) in a height of
        // 90 is handled as (50, 70) and the resulting centre is mirrored back.
        bool zUp;
        double height;
        std::optional<volume::PanoCrossFrame> expected;
    } cases[] = {
        {{{11, 40, 60}, {31, 20, 38}}, true, 100, volume::PanoCrossFrame{36.5, 63}},
        {{{31, 20, 38}}, true, 80, volume::PanoCrossFrame{42.5, 75}},
        {{{21, 50, 70}}, true, 90, volume::PanoCrossFrame{40.5, 75}},
        {{{21, 70, 50}}, true, 90, volume::PanoCrossFrame{40.5, 75}},
        {{{21, 40, 20}}, false, 90, volume::PanoCrossFrame{90 - 40.5, 75}}, // mirror of (50, 70)
        {{{11, 0, 200}, {41, 0, 10}}, true, 300, volume::PanoCrossFrame{96.5, 120}},
        {{{11, 60, 90}, {41, 0, 10}}, true, 100, volume::PanoCrossFrame{50, 100}},
        {{}, true, 100, std::nullopt},
        {{{11, 40, 60}}, true, 0, std::nullopt},
        {{{11, 40, 60}}, true, std::nan(""), std::nullopt},
        {{{51, 40, 60}, {85, 10, 20}}, true, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto frame = Layout::crossFrame(c.spans, c.zUp, c.height);
        // This has to stop the test on a mismatch, since the block below dereferences the expected
        // value whenever a frame was returned.
        ASSERT_EQ(c.expected.has_value(), frame.has_value()) << c.spans.size() << " spans, H " << c.height;
        if (frame) {
            EXPECT_NEAR(c.expected->centerZ, frame->centerZ, 1e-9);
            EXPECT_NEAR(c.expected->heightMM, frame->heightMM, 1e-9);
        }
    }
}

TEST(PanoLayoutTest, SectionPlanesStandOneSpacingInAndStopBeforeTheEnd)
{
    // The positions are 10, 20, 30 and 40. The one at 50 would fall on the end of the curve and is
    // left out, which is also why a spacing equal to the length yields nothing.
    const auto planes = Layout::sectionPlanes(straightCurve(50), 10, 33);
    ASSERT_EQ(4u, planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        EXPECT_NEAR(10.0 * static_cast<double>(i + 1), planes[i].arcPositionMM, 1e-9);
        EXPECT_NEAR(10.0 * static_cast<double>(i + 1), planes[i].plane.center.x, 1e-9);
        EXPECT_EQ(33, planes[i].plane.center.z);
        EXPECT_NEAR(1.0, planes[i].plane.n.x, 1e-12);
        EXPECT_NEAR(1.0, planes[i].plane.u.y, 1e-12) << "u is the left-hand normal";
        EXPECT_EQ((Vec3{0, 0, -1}), planes[i].plane.v);
    }
    EXPECT_TRUE(Layout::sectionPlanes(straightCurve(50), 50, 0).empty());
    EXPECT_TRUE(Layout::sectionPlanes(straightCurve(50), 0, 0).empty());
    EXPECT_TRUE(Layout::sectionPlanes(straightCurve(50), -1, 0).empty());
    EXPECT_TRUE(Layout::sectionPlanes({{{5, 5}}}, 1, 0).empty());
    // A spacing of 0.001 on 50 mm asks for almost 50000 planes against a limit of 1000; the result
    // is empty, not cut to the first 1000.
    EXPECT_TRUE(Layout::sectionPlanes(straightCurve(50), 0.001, 0, 1000).empty()) << "beyond the plane limit";
}

TEST(PanoLayoutTest, UnmatchedPlanesDropReproducedAndRepeatedCandidates)
{
    const PanoSectionPlane onRegular = planeAt({10.1, 0, 0}, {1, 0, 0});
    const PanoSectionPlane off = planeAt({13, 0, 0}, {1, 0, 0});
    const std::vector<PanoSectionPlane> references{planeAt({10, 0, 0}, {1, 0, 0}), planeAt({20, 0, 0}, {1, 0, 0})};
    // The plane at 10.1 is 0.1 from the reference at 10 and is dropped. Candidates are also
    // compared with those already kept, so the second copy of off goes, and so does the flipped
    // plane at 13.2, which is 0.2 away.
    const auto kept = Layout::unmatchedPlanes({onRegular, off, off, planeAt({13.2, 0, 0}, {-1, 0, 0})}, references, 0.25);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ(off, kept[0]);
}

TEST(PanoLayoutTest, LingualSideFacesTheCentroidOfTheArch)
{
    // The control points average to (40, 20), so from the section centre (40, 0) the inner side
    // lies towards +y, and the answer depends on whether u points that way.
    const volume::PanoramicCurve arch{{{0, 40}, {20, 10}, {40, 0}, {60, 10}, {80, 40}}};
    EXPECT_TRUE(Layout::lingualOnRight(arch, {40, 0, 0}, {0, 1, 0}));
    EXPECT_FALSE(Layout::lingualOnRight(arch, {40, 0, 0}, {0, -1, 0}));
    // An empty curve has no centroid and the answer falls back to true, for the same u that gives
    // false on the arch.
    EXPECT_TRUE(Layout::lingualOnRight({}, {40, 0, 0}, {0, -1, 0}));
}

TEST(PanoLayoutTest, ImplantCrossingIsJudgedAtTheAxisPointNearestThePlane)
{
    const PanoSectionPlane plane = planeAt({0, 0, 0}, {1, 0, 0}); // u = (0, 1, 0)
    planning::DentalImplant implant;
    implant.diameter = 4;
    implant.length = 10;
    // The radius is 2 and the axis reaches 5 to either side of the centre. The axis point nearest
    // the plane must be within the radius of it, and its lateral offset less the radius must not
    // exceed the half width; both limits are inclusive.
    const struct {
        Vec3 center;
        Vec3 axis;
        double halfWidth;
        bool crosses;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, 15, true},      // lying in the plane, judged at its centre
        {{0, 17, 0}, {0, 0, 1}, 15, true},     // lateral 17 - radius 2 = 15
        {{0, 17.1, 0}, {0, 0, 1}, 15, false},
        {{2.1, 0, 0}, {0, 0, 1}, 15, false},   // parallel to the plane, 2.1 away
        {{6, 0, 0}, {1, 0, 0}, 15, true},      // end 1 mm short, gap 1 <= 2
        {{6, 17.5, 0}, {1, 0, 0}, 15, false},  // judged at the end: 17.5 - 2 > 15
        {{8, 0, 0}, {1, 0, 0}, 15, false},     // gap 3 > 2
    };
    for (const auto& c : cases) {
        implant.centerMM = c.center;
        implant.axisDirection = c.axis;
        EXPECT_EQ(c.crosses, Layout::implantCrossesSection(implant, plane, c.halfWidth))
            << c.center.x << "," << c.center.y;
    }
    // Both copies keep the axis (1, 0, 0) of the last case, so this one spans x from 45 to 55 and
    // stays well clear of the plane, while the other passes through it.
    planning::DentalImplant far = implant;
    far.centerMM = {50, 0, 0};
    planning::DentalImplant near = implant;
    near.centerMM = {0, 1, 0};
    EXPECT_EQ(1u, Layout::implantsInSection({far, near, far}, plane, 15).size());
}

TEST(PanoLayoutTest, OnlyFinalisedCanalsWithTwoPointsAreDrawn)
{
    planning::NerveCanal drawn;
    drawn.isFinalized = true;
    drawn.pointsMM = {{0, 0, 0}, {1, 0, 0}};
    planning::NerveCanal draft = drawn;
    draft.isFinalized = false;
    // Copied from the finalised canal, so the point count is the one reason to leave it out.
    planning::NerveCanal single = drawn;
    single.pointsMM.pop_back();
    const auto canals = Layout::drawableCanals({draft, drawn, single});
    ASSERT_EQ(1u, canals.size());
    EXPECT_EQ(drawn.id, canals[0].id);
}

TEST(SectionScrollStepperTest, Sequences)
{
    // Precise deltas add up with their sign reversed, and each full 24 is one step: three times
    // -10 makes 30, hence step 1 and remainder 6. Other deltas count in lines, where a whole line
    // or more is a single step whatever its size, so 3 gives -1. An infinite delta is ignored and
    // leaves the sum usable.
    const struct {
        std::vector<std::pair<double, bool>> deltas;
        std::vector<int> steps;
        double remainder;
    } cases[] = {
        {{{-10, true}, {-10, true}, {-10, true}}, {0, 0, 1}, 6},
        {{{50, true}}, {-2}, -2},
        {{{30, true}, {18, true}}, {-1, -1}, 0},
        {{{-10, true}, {3, false}, {-0.5, false}, {0, false}}, {0, -1, 0, 0}, 10},
        {{{std::numeric_limits<double>::infinity(), true}, {-24, true}}, {0, 1}, 0},
        // A high-resolution wheel: a notch in eighths is one step, not eight.
        {{{0.125, false}, {0.125, false}, {0.125, false}, {0.125, false}, {0.125, false}, {0.125, false},
          {0.125, false}, {0.125, false}},
         {0, 0, 0, 0, 0, 0, 0, -1},
         0},
        // Thirds add up to a whole line despite rounding; a turn back cancels the part kept.
        {{{-1.0 / 3, false}, {-1.0 / 3, false}, {-1.0 / 3, false}, {-0.5, false}, {0.5, false}, {-0.5, false}},
         {0, 0, 1, 0, 0, 0},
         0},
        // A whole line after a part of one moves one step and forgets the part.
        {{{-0.5, false}, {1, false}, {-0.5, false}}, {0, -1, 0}, 0},
    };
    for (const auto& c : cases) {
        // Parts of a step carry over between calls, so every sequence needs a stepper of its own.
        SectionScrollStepper stepper;
        std::vector<int> steps;
        for (const auto& [delta, precise] : c.deltas)
            steps.push_back(stepper.step(delta, precise));
        EXPECT_EQ(c.steps, steps);
        EXPECT_DOUBLE_EQ(c.remainder, stepper.accumulated);
        // Line fractions are kept apart from the precise sum and must stay below one whole line,
        // because a whole one has to be spent as a step.
        EXPECT_LT(std::abs(stepper.accumulatedLines), 1.0);
    }
}

} // namespace
} // namespace quor::pano
