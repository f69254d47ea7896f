// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantPlanEvaluation.h"
#include "planning/NerveCanal.h"

#include "PlanningFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::planning {
namespace {

using core::Vec3;
using test::cellIndex;
using test::makeImplant;

// Runs the whole plan evaluation on a synthetic pair of jaws and checks what it reports for each
// implant: site warnings, severity, nerve safety and closest approach. JawScene supplies the
// density volume and the matching label grid, and its evaluate passes no canals, so the crown and
// severity tests see the site part alone. The last test turns this round and gives a canal without
// a volume. Results are looked up by implant id, so an implant has to be kept and reused for both
// the evaluation and the lookup.
constexpr int kEvaluationSlices = 40;

/// A 256 x 256 x 40 volume at 0.5 mm of soft tissue (no Hounsfield air: every
/// site analysis starts at severity 1), and a label grid with lower jaw (code 1) on
/// slices 0...18, background on slice 19 and upper jaw (code 2) on slices 20...39.
struct JawScene {
    std::shared_ptr<volume::Volume> volume =
        test::makeDensityVolume(256, 256, kEvaluationSlices, 0.5, [](const Vec3&) { return 40.0; });
    std::shared_ptr<anatomy::SegmentationResult> labels = test::makeSegmentation(kEvaluationSlices);

    JawScene()
    {
        // A label slice has 256 * 256 = 65536 cells stored in one run, so each slice is filled
        // from its first cell. The same number serves the slice copies in the flip case.
        for (int z = 0; z < kEvaluationSlices; ++z)
            std::fill_n(labels->classes.begin() + static_cast<std::ptrdiff_t>(cellIndex(0, 0, z)), 65536,
                        static_cast<std::uint8_t>(z < 19 ? 1 : (z == 19 ? 0 : 2)));
    }

    ImplantPlanEvaluation evaluate(const std::vector<DentalImplant>& implants) const
    {
        ImplantPlanEvaluation::Inputs inputs;
        inputs.implants = implants;
        inputs.volume = volume;
        inputs.segmentation = labels;
        return ImplantPlanEvaluation::evaluate(inputs);
    }
};

bool hasCrownWarning(const ImplantPlanEvaluation& evaluation, const DentalImplant& implant)
{
    // A missing entry makes at() throw and fails the test, so an implant that was not analysed
    // cannot pass for one without a warning.
    const auto& warnings = evaluation.site.at(implant.id).warnings;
    return std::find(warnings.begin(), warnings.end(), ImplantPlanEvaluation::crownWarning()) != warnings.end();
}

TEST(ImplantPlanEvaluationTest, CrownMustFaceTheBite)
{
    const Vec3 lower{64, 64, 5};  // slice 10: lower jaw
    const Vec3 upper{64, 64, 15}; // slice 30: upper jaw
    const Vec3 middle{64, 64, 9.5}; // slice 19, between the jaws: equal counts
    // The axis points from the apex to the platform. The second and fourth rows differ in flipZ
    // alone and expect opposite answers, so the crown direction must be judged through the stored
    // turn and not by the sign of z. A horizontal axis faces neither way and gives no warning.
    const struct {
        Vec3 centre;
        Vec3 axis;
        bool flipZ;
        bool warned;
    } cases[] = {
        {lower, {0, 0, -1}, false, true}, {lower, {0, 0, 1}, false, false}, {lower, {1, 0, 0}, false, false},
        {lower, {0, 0, 1}, true, true},   {upper, {0, 0, 1}, false, true},  {upper, {0, 0, -1}, false, false},
        {middle, {0, 0, -1}, false, false},
    };
    for (const auto& c : cases) {
        JawScene scene;
        if (c.flipZ) { // the same anatomy stored upside down
            scene.labels->turn.flipZ = true;
            // A second buffer is needed: slice 0 goes to slice 39, and in place that would
            // overwrite labels that have not been read yet.
            std::vector<std::uint8_t> flipped(scene.labels->classes.size());
            for (int z = 0; z < kEvaluationSlices; ++z)
                std::copy_n(scene.labels->classes.begin() + static_cast<std::ptrdiff_t>(cellIndex(0, 0, z)), 65536,
                            flipped.begin() + static_cast<std::ptrdiff_t>(cellIndex(0, 0, kEvaluationSlices - 1 - z)));
            scene.labels->classes = std::move(flipped);
        }
        const DentalImplant implant = makeImplant(c.centre, c.axis, 4.0, 6.0);
        const ImplantPlanEvaluation evaluation = scene.evaluate({implant});
        EXPECT_EQ(hasCrownWarning(evaluation, implant), c.warned)
            << c.centre.z << " axis " << c.axis.z << " flip " << c.flipZ;
        // Holds in every row, warned or not, because the density of the volume already raises the
        // severity to 1. Severity alone therefore says nothing about the crown.
        EXPECT_GE(evaluation.site.at(implant.id).severity, 1);
    }
}

TEST(ImplantPlanEvaluationTest, NoCanalsLeaveImplantsUncheckedWithTheirSiteSeverity)
{
    JawScene scene;
    const DentalImplant implant = makeImplant({64, 64, 5});
    // Left out of the evaluation on purpose. annotatedImplants must still return it in its place,
    // with severity 0, an unchecked state and its own centre, instead of failing on the absent id.
    const DentalImplant missing = makeImplant({10, 10, 5});
    const ImplantPlanEvaluation evaluation = scene.evaluate({implant});
    EXPECT_EQ(evaluation.safety.at(implant.id), ImplantSafetyState::unchecked());
    EXPECT_TRUE(evaluation.closestApproach.empty());
    const int severity = evaluation.site.at(implant.id).severity;
    EXPECT_GE(severity, 1);

    const std::vector<DentalImplant> annotated =
        ImplantPlanEvaluation::annotatedImplants(evaluation, std::vector<DentalImplant>{implant, missing});
    ASSERT_EQ(annotated.size(), 2U);
    EXPECT_EQ(annotated[0].siteSeverity, severity);
    EXPECT_EQ(annotated[0].safetyState, ImplantSafetyState::unchecked());
    EXPECT_EQ(annotated[1].siteSeverity, 0);
    EXPECT_EQ(annotated[1].safetyState, ImplantSafetyState::unchecked());
    EXPECT_EQ(annotated[1].centerMM, missing.centerMM);
}

TEST(ImplantPlanEvaluationTest, WithoutAVolumeOnlyTheCanalsAreChecked)
{
    ImplantPlanEvaluation::Inputs inputs;
    inputs.implants = {makeImplant({0, 0, 0})};
    // The canal runs along y, 5 mm from the implant's axis. The expected clearance of 1.5 mm is
    // smaller because it is measured between surfaces and not between centre lines, and it is
    // close enough to count as a warning.
    inputs.canals = {test::makeCanal({{5, -10, 0}, {5, 10, 0}})};
    const ImplantPlanEvaluation evaluation = ImplantPlanEvaluation::evaluate(inputs);
    EXPECT_TRUE(evaluation.site.empty());
    EXPECT_EQ(evaluation.safety.at(inputs.implants[0].id).kind, ImplantSafetyState::Kind::warning);
    EXPECT_NEAR(evaluation.closestApproach.at(inputs.implants[0].id).clearance, 1.5, 1e-9);
}

} // namespace
} // namespace quor::planning
