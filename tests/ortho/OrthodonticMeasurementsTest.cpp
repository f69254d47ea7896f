// SPDX-License-Identifier: LicenseRef-Quor
#include "ortho/BoltonAnalysis.h"
#include "ortho/OrthodonticMeasurements.h"

#include "OrthoFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace quor::ortho {
namespace {

using namespace test;
using scans::OrthodonticToothState;
using scans::ScanModelRole;
namespace M = OrthodonticMeasurements;

// Upper model 1 as placed, lower model 2 scaled by two (its points lie in half-millimetre units).
std::vector<scans::LoadedScanModel> models()
{
    core::Float4x4 scale;
    // Lengths on the lower model double: points 3 units apart are 6 mm apart.
    scale.columns[0].x = scale.columns[1].y = scale.columns[2].z = 2.0f;
    return {model(1, ScanModelRole::upper), model(2, ScanModelRole::lower, scale)};
}

// The tens digit of an FDI number is the quadrant: 26 / 10 is 2, an upper tooth on model 1, and 31
// / 10 is 3, a lower tooth on model 2.
std::uint8_t modelOf(std::int64_t fdi)
{
    return fdi / 10 <= 2 ? 1 : 2;
}

/// Stores tooth `fdi` measured `widthMM` wide along x on the model of its jaw.
void measure(OrthodonticModelAnalysis& a, std::int64_t fdi, float widthMM)
{
    const std::uint8_t m = modelOf(fdi);
    // Lower widths are stored halved because the transform of that model doubles them: 7 mm is
    // stored as 3.5 units and measured as 7 again.
    const float unit = m == 1 ? 1.0f : 0.5f;
    // Both points share this y, so it adds nothing to the width; it just keeps the teeth apart.
    const float y = static_cast<float>(fdi);
    // The entry is appended without sorting and without replacing an earlier one. Call this once
    // per tooth; the index of an entry is the order of the calls.
    a.teeth.push_back({fdi, OrthodonticToothState::measuring, point(m, 0, y), point(m, widthMM * unit, y)});
}

TEST(OrthodonticMeasurements, ToothWidthNeedsBothPointsApartOnOneLoadedModel)
{
    const auto loaded = models();
    // The upper points differ by 3 in x and 4 in y, which gives 5 mm. Where no width can be given
    // the result is empty, not zero. A missing or excluded tooth has no width even with two good
    // points. In the last case the points are 6e38 apart, more than a float can hold.
    const struct {
        const char* what;
        scans::OrthodonticToothMeasurement tooth;
        std::optional<double> width;
    } cases[] = {
        {"upper model", {11, OrthodonticToothState::measuring, point(1, 1, 2, 3), point(1, 4, 6, 3)}, 5.0},
        {"scaled lower model", {31, OrthodonticToothState::measuring, point(2, 0, 0, 0), point(2, 0, 0, 3)}, 6.0},
        {"identical points", {11, OrthodonticToothState::measuring, point(1, 1, 2, 3), point(1, 1, 2, 3)}, {}},
        {"two models", {11, OrthodonticToothState::measuring, point(1, 0), point(2, 5)}, {}},
        {"model not loaded", {11, OrthodonticToothState::measuring, point(9, 0), point(9, 5)}, {}},
        {"one point", {11, OrthodonticToothState::measuring, point(1, 0), {}}, {}},
        {"missing with points", {11, OrthodonticToothState::missing, point(1, 0), point(1, 5)}, {}},
        {"excluded with points", {11, OrthodonticToothState::excluded, point(1, 0), point(1, 5)}, {}},
        {"overflowing distance", {11, OrthodonticToothState::measuring, point(1, -3e38f), point(1, 3e38f)}, {}},
    };
    // Exact comparison works because the expected lengths are small whole numbers.
    for (const auto& c : cases)
        EXPECT_EQ(M::widthMM(c.tooth, loaded), c.width) << c.what;
}

TEST(OrthodonticMeasurements, TransformDividesByTheFourthComponent)
{
    core::Float4x4 projective;
    projective.columns[3].w = -2.0f; // the absolute value divides
    const std::vector loaded{model(1, ScanModelRole::upper, projective)};
    const scans::OrthodonticToothMeasurement tooth{11, OrthodonticToothState::measuring, point(1, 0), point(1, 8)};
    // The points at x = 0 and x = 8 are divided by 2 and land at 0 and 4, so 8 units measure 4 mm.
    EXPECT_EQ(M::widthMM(tooth, loaded), 4.0);
}

TEST(OrthodonticMeasurements, PathLength)
{
    const auto loaded = models();
    // The length is the sum of the segments in order. The bent line gives 30 + 40 = 70, not the 50
    // between its ends, and the scaled one gives 2 + 2 = 4. A line of equal points has no length
    // instead of a length of zero.
    const struct {
        const char* what;
        std::vector<scans::OrthodonticLandmark> path;
        std::optional<double> length;
    } cases[] = {
        {"two points", {point(1, 0), point(1, 3, 4)}, 5.0},
        {"bent line", {point(1, 0), point(1, 30), point(1, 30, 40)}, 70.0},
        {"scaled model", {point(2, 0), point(2, 1), point(2, 2)}, 4.0},
        {"single point", {point(1, 0)}, {}},
        {"two models", {point(1, 0), point(2, 3)}, {}},
        {"not loaded", {point(7, 0), point(7, 3)}, {}},
        {"all points equal", {point(1, 1), point(1, 1), point(1, 1)}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(M::pathLengthMM(c.path, loaded), c.length) << c.what;
}

TEST(OrthodonticMeasurements, SpaceAnalysis)
{
    const auto loaded = models();
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    // Ten teeth of 7.25 mm need 72.5 mm. The width is exact in binary, so the sum can be compared
    // without a tolerance.
    for (const std::int64_t fdi : spaceAnalysisTeeth(OrthodonticJaw::upper))
        measure(a, fdi, 7.25f);

    auto upper = M::spaceAnalysis(a, OrthodonticJaw::upper, loaded);
    EXPECT_EQ(upper.requiredMM, 72.5);
    EXPECT_FALSE(upper.availableMM) << "no finished line";
    EXPECT_FALSE(upper.discrepancyMM);
    EXPECT_TRUE(upper.missingTeeth.empty());

    // arch() gives a value even when the record stores none. Storing it fills the optional, so its
    // fields can be set below.
    a.upperArch = a.arch(OrthodonticJaw::upper);
    a.upperArch->spacePath = {point(1, 0), point(1, 30), point(1, 30, 40)};
    // Three points are there, but the space is not counted until the line is marked finished.
    EXPECT_FALSE(M::spaceAnalysis(a, OrthodonticJaw::upper, loaded).availableMM) << "line not finished";
    a.upperArch->isSpacePathComplete = true;
    upper = M::spaceAnalysis(a, OrthodonticJaw::upper, loaded);
    EXPECT_EQ(upper.availableMM, 70.0);
    ASSERT_TRUE(upper.discrepancyMM);
    // The discrepancy is available minus required: 70 - 72.5 = -2.5, so a negative value means too
    // little space.
    EXPECT_DOUBLE_EQ(*upper.discrepancyMM, -2.5);

    // A tooth whose model leaves the session loses its width.
    a.teeth[4].mesial->modelID = a.teeth[4].distal->modelID = modelId(9);
    // The teeth were stored in the order of spaceAnalysisTeeth, so index 4 is tooth 11. One lost
    // width withdraws the whole required sum; a partial 65.25 would look like a real result. The
    // available space comes from the line and is not affected.
    upper = M::spaceAnalysis(a, OrthodonticJaw::upper, loaded);
    EXPECT_EQ(upper.availableMM, 70.0);
    EXPECT_FALSE(upper.requiredMM);
    EXPECT_FALSE(upper.discrepancyMM);
    EXPECT_EQ(upper.missingTeeth, std::vector<std::int64_t>{11});

    const auto lower = M::spaceAnalysis(a, OrthodonticJaw::lower, loaded);
    // Missing teeth are listed along the arch from 45 to 41 and then 31 to 35, not by rising
    // number.
    EXPECT_EQ(lower.missingTeeth, (std::vector<std::int64_t>{45, 44, 43, 42, 41, 31, 32, 33, 34, 35}));
    EXPECT_FALSE(lower.availableMM);
}

TEST(OrthodonticMeasurements, ArchDimensions)
{
    const auto loaded = models();
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    auto none = M::archDimensions(a, OrthodonticJaw::lower, loaded);
    // The optionals are tested for having a value, so this one check covers the three dimensions.
    EXPECT_FALSE(none.intercanineWidthMM || none.intermolarWidthMM || none.archDepthMM);
    EXPECT_EQ(none.missingLandmarks.size(), 5u);

    a.upperArch = a.arch(OrthodonticJaw::upper);
    // The canines lie at x = -15 and x = 15, so they are 30 mm apart. This width needs neither the
    // molars nor the midpoint.
    a.upperArch->rightCanine = point(1, -15, 20);
    a.upperArch->leftCanine = point(1, 15, 20);
    auto dims = M::archDimensions(a, OrthodonticJaw::upper, loaded);
    EXPECT_EQ(dims.intercanineWidthMM, 30.0);
    EXPECT_EQ(dims.missingLandmarks,
              (std::vector{OrthodonticArchLandmarkKind::rightFirstMolar, OrthodonticArchLandmarkKind::leftFirstMolar,
                           OrthodonticArchLandmarkKind::incisorMidpoint}));

    // The molars span a line at y = 0, z = 1. The midpoint is 25 away from it in y and 3 in z, so
    // the depth is the root of 634, about 25.18.
    a.upperArch->rightFirstMolar = point(1, -20, 0, 1);
    a.upperArch->leftFirstMolar = point(1, 20, 0, 1);
    a.upperArch->incisorMidpoint = point(1, 0, 25, 4);
    dims = M::archDimensions(a, OrthodonticJaw::upper, loaded);
    EXPECT_EQ(dims.intermolarWidthMM, 40.0);
    ASSERT_TRUE(dims.archDepthMM);
    EXPECT_NEAR(*dims.archDepthMM, std::sqrt(25.0 * 25.0 + 3.0 * 3.0), 1e-5);
    EXPECT_TRUE(dims.missingLandmarks.empty());

    // This point is 5 mm from the centre between the molars but zero from the line through them.
    // Depth is measured to the line, and a zero depth counts as no result.
    a.upperArch->incisorMidpoint = point(1, 5, 0, 1);
    EXPECT_FALSE(M::archDimensions(a, OrthodonticJaw::upper, loaded).archDepthMM) << "midpoint on the molar line";
    // The good midpoint is put back so that the next failure comes from the molars alone. Two
    // equal molars define no line, and their width is empty too.
    a.upperArch->incisorMidpoint = point(1, 0, 25, 4);
    a.upperArch->leftFirstMolar = a.upperArch->rightFirstMolar;
    dims = M::archDimensions(a, OrthodonticJaw::upper, loaded);
    EXPECT_FALSE(dims.archDepthMM) << "coincident molars";
    EXPECT_FALSE(dims.intermolarWidthMM);
    a.upperArch->leftFirstMolar = point(2, 20, 0, 1);
    EXPECT_FALSE(M::archDimensions(a, OrthodonticJaw::upper, loaded).archDepthMM) << "landmarks on two models";
}

TEST(BoltonAnalysis, RatiosDiscrepanciesAndMissingTeeth)
{
    const auto loaded = models();
    auto a = OrthodonticModelAnalysis::fresh(at(0));
    const float anteriorUpper[] = {8, 8, 9, 9, 8, 8}; // 50 mm
    const float anteriorLower[] = {6, 7, 7, 7, 7, 6}; // 40 mm
    for (std::size_t i = 0; i < 6; ++i) {
        // Widths are paired with teeth by index. The order within a jaw does not matter for the
        // sums.
        measure(a, boltonUpperTeeth(BoltonAnalysisKind::anterior)[i], anteriorUpper[i]);
        measure(a, boltonLowerTeeth(BoltonAnalysisKind::anterior)[i], anteriorLower[i]);
    }
    const auto anterior = boltonAnalysis(BoltonAnalysisKind::anterior, a, loaded);
    ASSERT_TRUE(anterior.ratio);
    // The ratio is lower over upper in percent: 40 / 50 gives 80.
    EXPECT_DOUBLE_EQ(*anterior.ratio, 80.0);
    EXPECT_EQ(anterior.excessJaw, BoltonExcessJaw::lower);
    // 80 is above the reference of 77.2, so the lower teeth are too wide: 40 - 50 * 0.772 = 1.40
    // mm.
    EXPECT_NEAR(*anterior.discrepancyMM, 1.40, 1e-9);
    EXPECT_TRUE(anterior.missingTeeth.empty());

    auto overall = boltonAnalysis(BoltonAnalysisKind::overall, a, loaded);
    EXPECT_FALSE(overall.ratio);
    EXPECT_EQ(overall.referenceRatio, 91.3);
    // The anterior teeth are already measured, so the premolars and first molars remain, the upper
    // ones first.
    EXPECT_EQ(overall.missingTeeth, (std::vector<std::int64_t>{16, 15, 14, 24, 25, 26, 46, 45, 44, 34, 35, 36}));

    // Premolars bring the upper sum to 100 - 16 (molars), the lower to 90 - 15.
    for (const std::int64_t fdi : {15, 14, 24, 25})
        measure(a, fdi, 8.5f);
    // The lower sum is now 40 + 4 * 8.75 = 75, and the upper one 50 + 4 * 8.5 = 84.
    for (const std::int64_t fdi : {45, 44, 34, 35})
        measure(a, fdi, 8.75f);
    overall = boltonAnalysis(BoltonAnalysisKind::overall, a, loaded);
    EXPECT_EQ(overall.missingTeeth, (std::vector<std::int64_t>{16, 26, 46, 36}));
    EXPECT_TRUE(boltonAnalysis(BoltonAnalysisKind::anterior, a, loaded).ratio) << "molars do not block the anterior";

    // The last four molars bring the sums to 84 + 16 = 100 above and 75 + 15 = 90 below.
    for (const std::int64_t fdi : {16, 26})
        measure(a, fdi, 8.0f);
    for (const std::int64_t fdi : {46, 36})
        measure(a, fdi, 7.5f);
    overall = boltonAnalysis(BoltonAnalysisKind::overall, a, loaded);
    ASSERT_TRUE(overall.ratio);
    EXPECT_DOUBLE_EQ(*overall.ratio, 90.0);
    EXPECT_EQ(overall.excessJaw, BoltonExcessJaw::upper);
    // 90 is below the reference of 91.3, so the excess is in the upper jaw and is worked out the
    // other way round: the upper sum minus the one that fits the lower teeth, 90 / 0.913, about
    // 98.576.
    EXPECT_NEAR(*overall.discrepancyMM, 100.0 - 90.0 / 0.913, 1e-9);
    // The same value worked out by hand, as a check on the formula in the line before.
    EXPECT_NEAR(*overall.discrepancyMM, 1.424, 5e-4);

    // One canine without its second point blocks both kinds.
    for (auto& tooth : a.teeth)
        if (tooth.fdi == 33)
            tooth.distal.reset();
    // The canines count in both kinds, so tooth 33 is the one missing tooth in either result.
    for (const auto kind : {BoltonAnalysisKind::anterior, BoltonAnalysisKind::overall}) {
        const auto blocked = boltonAnalysis(kind, a, loaded);
        EXPECT_FALSE(blocked.ratio || blocked.discrepancyMM || blocked.excessJaw);
        EXPECT_EQ(blocked.missingTeeth, std::vector<std::int64_t>{33});
        // The reference ratio is filled in even when nothing could be calculated.
        EXPECT_EQ(blocked.referenceRatio, kind == BoltonAnalysisKind::anterior ? 77.2 : 91.3);
    }
}

} // namespace
} // namespace quor::ortho
