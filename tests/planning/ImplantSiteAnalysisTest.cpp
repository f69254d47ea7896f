// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/ImplantSiteAnalysis.h"
#include "planning/ModelCavities.h"
#include "planning/ToothRootMap.h"

#include "PlanningFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quor::planning {
namespace {

using core::Vec3;
using test::makeDensityVolume;
using test::makeImplant;

// A 30 mm cube at 0.2 mm; the implant stands along +z at (15, 15, 15): apex at
// z = 10, platform at z = 20, radius 2.
constexpr int kVoxels = 150;
// 150 voxels of 0.2 mm make the 30 mm cube, with voxel i at i * 0.2 mm. Expected distances
// therefore come out in steps of the voxel size.
constexpr double kSpacing = 0.2;
const Vec3 kCentre{15, 15, 15};

// Bounds are in millimetres and inclusive. The default block leaves 4 mm of bone beside the
// implant (17 to 21), 5 mm below the apex and 8 mm above the platform; a test moves one face to
// provoke one finding.
struct BoneBlock {
    double xLow = 9, xHigh = 21, yLow = 9, yHigh = 21, zLow = 5, zHigh = 28;
    bool contains(const Vec3& p) const
    {
        return p.x >= xLow && p.x <= xHigh && p.y >= yLow && p.y <= yHigh && p.z >= zLow && p.z <= zHigh;
    }
};

/// Bone of 1000 HU in the block, air (-1000 HU) elsewhere.
std::shared_ptr<volume::Volume> phantom(const BoneBlock& block)
{
    return makeDensityVolume(kVoxels, kVoxels, kVoxels, kSpacing,
                             [block](const Vec3& p) { return block.contains(p) ? 1000.0 : -1000.0; });
}

bool hasWarning(const ImplantSiteAnalysis& analysis, const std::string& text)
{
    return std::find(analysis.warnings.begin(), analysis.warnings.end(), text) != analysis.warnings.end();
}

TEST(ImplantSiteAnalysisTest, ImplantDeepInBoneHasNothingToRemark)
{
    const auto volume = phantom({});
    const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, {});
    // The streamed message is evaluated on failure alone, so front() is not called on the empty
    // list when the check passes.
    EXPECT_TRUE(analysis.warnings.empty()) << analysis.warnings.front();
    EXPECT_EQ(analysis.severity, 0);
    ASSERT_TRUE(analysis.thinnestWallMM);
    // The bone beside the implant is 4 mm thick, yet 3.0 is expected: the measured wall is capped.
    // The apex distance below stays empty for a similar reason, as no air is found near enough.
    EXPECT_DOUBLE_EQ(*analysis.thinnestWallMM, 3.0);
    EXPECT_DOUBLE_EQ(analysis.exitDepthMM, 0.0);
    EXPECT_FALSE(analysis.apexToAirMM);
    EXPECT_FALSE(analysis.adjacentToothMM);
    EXPECT_FALSE(analysis.boneByModel);
}

TEST(ImplantSiteAnalysisTest, ThinBuccalWall)
{
    // The +y face of the bone lies 0.8 / 0.4 mm beyond the implant (radius 2 at y = 17).
    const struct {
        // The faces lie between voxel positions, so rounding cannot move a voxel across them. With
        // 17.9 the last bone voxel is at 17.8, which is 0.8 mm beyond the implant's side at 17;
        // with 17.5 it is at 17.4, which gives 0.4 mm and the higher severity.
        double face;
        const char* text;
        int severity;
    } cases[] = {
        {17.9, "Тонкая стенка кости: 0.8 мм", 1},
        {17.5, "Тонкая стенка кости: 0.4 мм", 2},
    };
    for (const auto& c : cases) {
        BoneBlock block;
        block.yHigh = c.face;
        const auto volume = phantom(block);
        const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, {});
        ASSERT_EQ(analysis.warnings, std::vector<std::string>{c.text}) << c.face;
        EXPECT_EQ(analysis.severity, c.severity);
    }
}

TEST(ImplantSiteAnalysisTest, ImplantInAirLeavesTheBone)
{
    // The bone starts 12 mm from the implant's axis, so the implant stands wholly in air. Although
    // all 10 mm of it are outside bone, the exit depth is expected to stop at 5 mm, as the warning
    // text says.
    BoneBlock far;
    far.xLow = 27;
    far.xHigh = 29;
    const auto volume = phantom(far);
    const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, {});
    EXPECT_DOUBLE_EQ(analysis.exitDepthMM, 5.0);
    EXPECT_TRUE(analysis.apexInAir);
    EXPECT_TRUE(hasWarning(analysis, "Апекс модели в воздухе (пазуха / дно)"));
    EXPECT_TRUE(hasWarning(analysis, "Выходит из кости больше чем на 5 мм"));
    EXPECT_EQ(analysis.severity, 2);
}

TEST(ImplantSiteAnalysisTest, DensitiesThatAreNotHounsfieldUnits)
{
    // A uniform 1000 has no air in it, which is what tells it apart from the phantom with the same
    // bone density. The warning about units must then be the single one, with no wall or floor
    // finding drawn from such values.
    const auto volume = makeDensityVolume(kVoxels, kVoxels, kVoxels, kSpacing, [](const Vec3&) { return 1000.0; });
    EXPECT_FALSE(looksLikeHounsfield(*volume));
    EXPECT_TRUE(looksLikeHounsfield(*phantom({})));
    const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, {});
    ASSERT_EQ(analysis.warnings.size(), 1U);
    EXPECT_EQ(analysis.warnings[0], "Плотность этого КТ не в единицах HU — проверка ложа по плотности "
                                    "недостоверна, оцените визуально");
    EXPECT_EQ(analysis.severity, 1);
}

TEST(ImplantSiteAnalysisTest, ApexAtTheImageEdge)
{
    // Bone down to slice 0 means that no air is found below the apex because the image ends there.
    // That must be reported as unchecked, not taken for a floor that is far away.
    BoneBlock block;
    block.zLow = 0;
    const auto volume = phantom(block);
    const ImplantSiteAnalysis analysis =
        ImplantSiteAnalysis::evaluateSite(makeImplant({15, 15, 6}), *volume, {}); // apex 1 mm above slice 0
    EXPECT_EQ(analysis.warnings, std::vector<std::string>{"Апекс модели у края снимка — дно за ним не проверено"});
    EXPECT_EQ(analysis.severity, 1);
}

TEST(ImplantSiteAnalysisTest, NasalFloorBeyondTheApex)
{
    BoneBlock block;
    block.zLow = 8.9; // air from 1.25 mm below the apex
    const auto volume = phantom(block);
    const int slices = kVoxels;
    const auto labels = test::makeSegmentation(slices);
    // 45 slices, 0...44, reach z = 44 * 0.2 = 8.8 mm, and the first bone slice is 45 at 9.0 mm.
    // Labels and densities thus change between the same two slices, and the air found below the
    // apex is nose.
    for (std::size_t cell = 0; cell < 65536 * 45; ++cell) // slices up to z = 8.8 mm
        labels->nose.set(cell);
    const ModelCavities cavities{labels, VolumeGrid::of(*volume)};
    ImplantSiteAnalysis::Context context;
    // The context holds a plain pointer, so the cavities have to stay alive until evaluateSite
    // returns.
    context.cavities = &cavities;
    const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, context);
    // The text shows 1.2 for a distance of 1.25 mm: the exact tie goes to the even digit.
    EXPECT_EQ(analysis.warnings, std::vector<std::string>{"Близко к дну носа: 1.2 мм"});
    EXPECT_EQ(analysis.severity, 1);
    EXPECT_EQ(analysis.floorCavity, ModelCavities::Cavity::nose);
    ASSERT_TRUE(analysis.apexToAirMM);
    EXPECT_DOUBLE_EQ(*analysis.apexToAirMM, 1.25);
    EXPECT_TRUE(analysis.leadWarningRestsOnModel());
}

TEST(ImplantSiteAnalysisTest, NeighbouringRootFromTheRootMap)
{
    const auto volume = phantom({});
    const struct {
        // Distance of the root point from the implant's axis, at mid-length. Less the 2 mm radius,
        // 2.72 leaves 0.72 and 3.5 leaves 1.5, while 1.8 lies inside the implant and is reported
        // as contact with a gap of 0. Gaps under 1 mm carry severity 2.
        float radial;
        std::vector<std::string> warnings;
        double gap;
    } cases[] = {
        {2.72F, {"Вплотную к корню зуба 36: 0.7 мм"}, 0.72},
        {1.8F, {"Контакт с корнем зуба 36"}, 0.0},
        {3.5F, {"Близко к корню зуба 36: 1.5 мм"}, 1.5},
    };
    for (const auto& c : cases) {
        ToothRootMap map;
        map.teeth.push_back({36, {{15.0F + c.radial, 15.0F, 15.0F}}, {15.0F + c.radial, 15.0F, 15.0F},
                             {15.0F + c.radial, 15.0F, 15.0F}});
        ImplantSiteAnalysis::Context context;
        context.rootMap = &map;
        const ImplantSiteAnalysis analysis = ImplantSiteAnalysis::evaluateSite(makeImplant(kCentre), *volume, context);
        EXPECT_EQ(analysis.warnings, c.warnings) << c.radial;
        EXPECT_EQ(analysis.severity, c.gap < 1.0 ? 2 : 1);
        EXPECT_EQ(analysis.adjacentToothFDI, 36);
        ASSERT_TRUE(analysis.adjacentToothMM);
        EXPECT_NEAR(*analysis.adjacentToothMM, c.gap, 1e-5);
        EXPECT_TRUE(analysis.leadWarningRestsOnModel());
    }
}

// The answer depends on the wording of the warning together with the matching field, so a changed
// text in the analysis can change it without any compile error. Analyses are filled in by hand
// here to vary one of the two at a time.
TEST(ImplantSiteAnalysisTest, LeadWarningRestsOnModel)
{
    const auto with = [](std::vector<std::string> warnings, std::optional<ModelCavities::Cavity> cavity,
                         bool boneByModel, std::optional<int> fdi) {
        ImplantSiteAnalysis analysis;
        analysis.warnings = std::move(warnings);
        analysis.floorCavity = cavity;
        analysis.boneByModel = boneByModel;
        analysis.adjacentToothFDI = fdi;
        return analysis.leadWarningRestsOnModel();
    };
    using Cavity = ModelCavities::Cavity;
    // With no warning there is nothing to rest on the model, even though the bone and the tooth
    // both come from it.
    EXPECT_FALSE(with({}, std::nullopt, true, 36));
    EXPECT_TRUE(with({"Апекс модели в пазухе"}, Cavity::sinus, false, std::nullopt));
    EXPECT_FALSE(with({"Апекс модели в пазухе"}, Cavity::nose, false, std::nullopt));
    EXPECT_TRUE(with({"Близко к дну пазухи: 1.2 мм"}, Cavity::sinus, false, std::nullopt));
    // Differs from the row above in the missing distance alone, so the colon and what follows are
    // part of the match.
    EXPECT_FALSE(with({"Близко к дну пазухи"}, Cavity::sinus, false, std::nullopt));
    EXPECT_TRUE(with({"Тонкая стенка кости: 0.8 мм"}, std::nullopt, true, std::nullopt));
    EXPECT_FALSE(with({"Тонкая стенка кости: 0.8 мм"}, std::nullopt, false, std::nullopt));
    EXPECT_TRUE(with({"Контакт с корнем зуба 36"}, std::nullopt, false, 36));
    EXPECT_FALSE(with({"Контакт с корнем соседнего зуба"}, std::nullopt, false, std::nullopt));
}

} // namespace
} // namespace quor::planning
