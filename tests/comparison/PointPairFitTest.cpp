// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonPhantom.h"
#include "comparison/ComparisonDensityMap.h"
#include "comparison/PointPairFit.h"

#include <gtest/gtest.h>

namespace quor::comparison {
namespace {

// Checks the rigid fit through landmark pairs, its refusal of weak landmark sets, the residuals of
// a given transform, and the map between two density calibrations. The pairs are made by sending
// base points through a known base-to-overlay matrix, so the solver has to give back the transform
// behind that matrix. The volumes carry only grid and orientation, since the fit needs no voxels.
std::vector<SuperimpositionPointPair> pairsOf(const std::vector<core::Vec3>& base, const core::Mat4& toOverlay)
{
    std::vector<SuperimpositionPointPair> pairs;
    for (const core::Vec3& p : base)
        pairs.push_back({core::Uuid::random(), p, toOverlay.transformPoint(p)});
    return pairs;
}

// Base points in millimetres that do not lie on one line, so together they fix the rotation.
const std::vector<core::Vec3> kLandmarks{{20, 30, 40}, {70, 35, 45}, {45, 80, 30}, {50, 50, 75}};

TEST(PointPairFitTest, SolvesTheTransformThatMadeThePairs)
{
    volume::Volume base = test::gridVolume({100, 100, 100, {1, 1, 1}});
    volume::Volume overlay = test::gridVolume({120, 90, 80, {0.8, 1.0, 1.2}});
    overlay.hasOrientation = true;
    // The overlay's x and z axes run against the base's, and its spacing differs, so the solver
    // must take the geometry of both volumes into account to find the small true angles.
    overlay.voxelToLPS = volume::Mat3::fromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    const SuperimpositionTransform truth{{3, -2, 5}, {4, -3, 6}};
    const auto solution = solvePointPairs(base, overlay, pairsOf(kLandmarks, *truth.matrix(base, overlay)));
    ASSERT_TRUE(solution);
    EXPECT_NEAR(solution->transform.translationMM.x, 3, 1e-3);
    EXPECT_NEAR(solution->transform.translationMM.z, 5, 1e-3);
    EXPECT_NEAR(solution->transform.rotationDeg.y, -3, 1e-3);
    EXPECT_NEAR(solution->transform.rotationDeg.z, 6, 1e-3);
    EXPECT_NEAR(solution->fit.rmsMM, 0, 1e-3);
    EXPECT_EQ(solution->fit.pairCount, 4);

    // Same study both sides, zero transform: identity with zero residuals.
    const auto same = solvePointPairs(base, base, pairsOf(kLandmarks, core::Mat4::identity()));
    ASSERT_TRUE(same);
    EXPECT_NEAR(same->transform.translationMM.length(), 0, 1e-4);
    EXPECT_NEAR(same->transform.rotationDeg.length(), 0, 1e-4);
    EXPECT_NEAR(same->fit.maxErrorMM, 0, 1e-4);
}

TEST(PointPairFitTest, RefusesTooFewOrCollinearLandmarks)
{
    const volume::Volume v = test::gridVolume({100, 100, 100, {1, 1, 1}});
    const auto two = pairsOf({kLandmarks[0], kLandmarks[1]}, core::Mat4::identity());
    EXPECT_FALSE(solvePointPairs(v, v, two));
    // Points on one line would let the fit pick any turn about the line and still "succeed".
    const auto line = pairsOf({{10, 10, 10}, {20, 20, 20}, {40, 40, 40}, {55, 55, 55}}, core::Mat4::identity());
    EXPECT_FALSE(solvePointPairs(v, v, line));
    // The third point is only 0.5 mm off a 50 mm line, which is too close to collinear. The next
    // set moves it 4 mm off the line and is accepted.
    const auto thin = pairsOf({{10, 10, 10}, {60, 10, 10}, {35, 10.5, 10}}, core::Mat4::identity());
    EXPECT_FALSE(solvePointPairs(v, v, thin));
    const auto spread = pairsOf({{10, 10, 10}, {60, 10, 10}, {35, 14, 10}}, core::Mat4::identity());
    EXPECT_TRUE(solvePointPairs(v, v, spread));
}

TEST(PointPairFitTest, ResidualsFollowLaterChangesOfTheTransform)
{
    const volume::Volume v = test::gridVolume({100, 100, 100, {1, 1, 1}});
    const auto pairs = pairsOf(kLandmarks, core::Mat4::identity());
    for (double r : pairResiduals({}, v, v, pairs))
        EXPECT_NEAR(r, 0, 1e-12);
    // A 1 mm shift on pairs that matched exactly leaves a residual of 1 mm at each landmark, so
    // residuals come from the transform passed in and not from a stored fit.
    for (double r : pairResiduals({{1, 0, 0}, {}}, v, v, pairs))
        EXPECT_NEAR(r, 1, 1e-12);
}

TEST(ComparisonDensityMapTest, MapsOnlyLargeDifferencesOfDenseLevels)
{
    const auto level = [](float dense) { return std::optional<volume::DensityCalibration>({-1000, 0, dense}); };
    struct Case {
        float first, second;
        std::optional<float> ratio;
    };
    // The ratio is (first - 300) / (second - 300), for example 1200 / 700 for 1500 and 1000. Equal
    // levels give no map, and neither does 301, which is just 1 above the pivot, while 302 gives 2
    // / 700.
    const Case cases[] = {{1500, 1500, {}},         {1500, 1000, 1200.0f / 700.0f}, {1000, 1500, 700.0f / 1200.0f},
                          {1200, 2000, 900.0f / 1700.0f}, {301, 1000, {}},     {302, 1000, 2.0f / 700.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        const auto map = comparisonDensityMap(level(c.first), level(c.second));
        // Stops the case on a mismatch, so the ratio is dereferenced only when both sides have a
        // value.
        ASSERT_EQ(map.has_value(), c.ratio.has_value());
        if (map) {
            EXPECT_EQ((*map)[0], 300.0f);
            EXPECT_EQ((*map)[1], 1.0f);
            EXPECT_FLOAT_EQ((*map)[2], *c.ratio);
            EXPECT_EQ((*map)[3], 300.0f);
        }
    }
    EXPECT_FALSE(comparisonDensityMap(std::nullopt, level(1500)));
}

} // namespace
} // namespace quor::comparison
