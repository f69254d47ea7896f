// SPDX-License-Identifier: LicenseRef-Quor
#include "ComparisonPhantom.h"
#include "comparison/SuperimpositionAutoRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::comparison {
namespace {

namespace autoreg = SuperimpositionAutoRegistration;

// Checks automatic registration from its parts up to the full run: the field of view, the sampling
// of the base, the correlation score, the step search and the recovery of known transforms. The
// search is driven through replaceable sampling and scoring functions, so its order of candidates
// can be checked without images. The full runs use phantoms whose overlay is generated through a
// known transform, and the result is judged by how far it moves the corners of the registered
// cube.
TEST(SuperimpositionAutoRegistrationTest, FieldOfViewFollowsTheVerticalAxis)
{
    // The volume measures 50 x 48 x 42 mm, so its centre is at (25, 24, 21). The expected values
    // are those halves less 5 mm along the vertical axis and 3 mm across it.
    test::PhantomGrid grid{100, 120, 140, {0.5, 0.4, 0.3}};
    const autoreg::FieldOfView plain = autoreg::fieldOfView(test::gridVolume(grid));
    EXPECT_EQ(plain.verticalAxis, 2);
    EXPECT_DOUBLE_EQ(plain.centerMM.x, 25);
    EXPECT_DOUBLE_EQ(plain.centerMM.y, 24);
    EXPECT_DOUBLE_EQ(plain.centerMM.z, 21);
    EXPECT_DOUBLE_EQ(plain.halfHeightMM, 16);
    EXPECT_DOUBLE_EQ(plain.radiiMM[0], 22);
    EXPECT_DOUBLE_EQ(plain.radiiMM[1], 21);

    grid.hasOrientation = true;
    grid.voxelToLPS = volume::Mat3::fromColumns({1, 0, 0}, {0, 0, 1}, {0, 1, 0}); // rows run head-foot
    const autoreg::FieldOfView turned = autoreg::fieldOfView(test::gridVolume(grid));
    EXPECT_EQ(turned.verticalAxis, 1);
    EXPECT_DOUBLE_EQ(turned.halfHeightMM, 19);
    EXPECT_DOUBLE_EQ(turned.radiiMM[0], 22);
    EXPECT_DOUBLE_EQ(turned.radiiMM[1], 18);
    EXPECT_TRUE(turned.contains({25, 24 + 19, 21}));
    EXPECT_FALSE(turned.contains({25, 24 + 19.1, 21}));
    // Each offset is within its own radius, but 0.8^2 + 0.8^2 = 1.28 exceeds 1, so the point is
    // outside the ellipse.
    EXPECT_FALSE(turned.contains({25 + 22 * 0.8, 24, 21 + 18 * 0.8})); // outside the ellipse
}

TEST(SuperimpositionAutoRegistrationTest, SamplingClipsThinsAndSkipsAir)
{
    // Soft tissue everywhere but an air half (x < 40 mm).
    const auto base = test::makePhantom({80, 80, 80, {1, 1, 1}},
                                        [](const core::Vec3& p) { return p.x < 0 ? -1000.0 : 40.0; });
    // The cube spans z from -61 to -1 mm and misses the volume, which gives an empty list.
    EXPECT_TRUE(autoreg::sampleBase(*base, 12000, {40, 40, -31}, 60, 1).empty()); // cube beyond the volume
    const auto samples = autoreg::sampleBase(*base, 0, {40, 40, 40}, 20, 2);
    ASSERT_FALSE(samples.empty());
    for (const auto& s : samples) {
        EXPECT_GE(s.posMM.x, 40.0); // air is left out
        // Samples hold stored values, not HU: 40 HU with slope 1 and intercept -1024 is stored as
        // 1064.
        EXPECT_EQ(s.baseValue, 1064.0);
    }
    // The cube runs from 30 to 50 mm in 2 mm steps, 11 points per axis. Air removes x below 40,
    // leaving 6 of the 11 along x. A limit of 0 does no thinning.
    EXPECT_EQ(samples.size(), 6u * 11u * 11u);
    EXPECT_EQ(samples.front().posMM.x, 40.0);
    EXPECT_EQ(samples[1].posMM.x, 42.0); // x innermost
    EXPECT_EQ(samples[6].posMM.y, 32.0);

    // A 60 mm cube at 1 mm would hold 61^3 points: the step grows to about 2.66 mm.
    const auto soft = test::makePhantom({100, 100, 100, {1, 1, 1}}, [](const core::Vec3&) { return 40.0; });
    const auto thinned = autoreg::sampleBase(*soft, 12000, {50, 50, 50}, 60, 1);
    ASSERT_GE(thinned.size(), 2u);
    EXPECT_NEAR(thinned[1].posMM.x - thinned[0].posMM.x, std::cbrt(61.0 * 61 * 61 / 12000), 1e-9);
}

TEST(SuperimpositionAutoRegistrationTest, ScoreIsCorrelationOverTheOverlap)
{
    const auto base = test::makePhantom({64, 64, 64, {1, 1, 1}}, test::blobPhantom);
    const auto samples = autoreg::sampleBase(*base, 0, {32, 32, 32}, 40, 2);
    ASSERT_GT(samples.size(), 1000u);
    EXPECT_NEAR(autoreg::score(samples, *base, *base, {}), 1.0, 1e-9);
    EXPECT_LT(autoreg::score(samples, *base, *base, {{4, 0, 0}, {}}), 0.99);

    // Exactly 100 samples inside the overlay give a number, 99 give none.
    std::vector<autoreg::Sample> few;
    // The points form a 10 x 10 patch well inside the volume. The values vary because a constant
    // list has no variance and so no defined correlation.
    for (int i = 0; i < 100; ++i)
        few.push_back({{20.0 + (i % 10), 20.0 + (i / 10), 32}, static_cast<double>(i % 7)});
    EXPECT_TRUE(std::isfinite(autoreg::score(few, *base, *base, {})));
    few.pop_back();
    EXPECT_EQ(autoreg::score(few, *base, *base, {}), -std::numeric_limits<double>::infinity());
}

// A stand-in scorer records every candidate and answers from a rule.
struct RecordingScorer {
    std::vector<SuperimpositionTransform> calls;
    // Must be set before a search runs, since calling an empty std::function throws.
    std::function<double(const SuperimpositionTransform&)> rule;
    autoreg::SearchFunctions functions(std::size_t sampleCount = 500)
    {
        // The samples are blank; only their number matters to the search here, because the scorer
        // ignores them.
        return {[sampleCount](const autoreg::Stage&) { return std::vector<autoreg::Sample>(sampleCount); },
                [this](std::span<const autoreg::Sample>, const SuperimpositionTransform& t) {
                    // Recorded before the rule runs, so a rule that looks at the number of calls
                    // already counts the current one.
                    calls.push_back(t);
                    return rule(t);
                }};
    }
};

TEST(SuperimpositionAutoRegistrationTest, SearchOrderStepsAndStages)
{
    std::atomic<bool> cancelled{false};
    RecordingScorer flat;
    flat.rule = [](const SuperimpositionTransform&) { return 0.5; };
    const auto unchanged = autoreg::search({}, autoreg::kStages, flat.functions(), cancelled);
    ASSERT_TRUE(unchanged);
    // Without improvement every pass halves the steps: 7, 5 and 4 passes of 12 candidates.
    EXPECT_EQ(flat.calls.size(), (1 + 7 * 12) + (1 + 5 * 12) + (1 + 4 * 12));
    // First pass of the first stage: + before -, translation x, y, z then rotation x, y, z.
    EXPECT_EQ(flat.calls[1], (SuperimpositionTransform{{6, 0, 0}, {}}));
    EXPECT_EQ(flat.calls[2], (SuperimpositionTransform{{-6, 0, 0}, {}}));
    EXPECT_EQ(flat.calls[3], (SuperimpositionTransform{{0, 6, 0}, {}}));
    EXPECT_EQ(flat.calls[7], (SuperimpositionTransform{{}, {4, 0, 0}}));
    EXPECT_EQ(flat.calls[12], (SuperimpositionTransform{{}, {0, 0, -4}}));
    EXPECT_EQ(flat.calls[13], (SuperimpositionTransform{{3, 0, 0}, {}})); // halved
    EXPECT_EQ(unchanged->initialScore, 0.5);

    // A bowl around (4, -3, 0): a better + step is taken at once and - is not tried.
    RecordingScorer bowl;
    // The start scores -5. A step to x = 6 scores about -3.61 and is taken; y = 6 is worse, and y
    // = -6 lies exactly as far from the minimum as y = 0, so only a strict comparison rejects it.
    bowl.rule = [](const SuperimpositionTransform& t) {
        return -(t.translationMM - core::Vec3{4, -3, 0}).length() - t.rotationDeg.length();
    };
    const auto found = autoreg::search({}, autoreg::kStages, bowl.functions(), cancelled);
    ASSERT_TRUE(found);
    EXPECT_EQ(bowl.calls[1], (SuperimpositionTransform{{6, 0, 0}, {}}));  // better: taken
    EXPECT_EQ(bowl.calls[2], (SuperimpositionTransform{{6, 6, 0}, {}}));  // next parameter from there
    EXPECT_EQ(bowl.calls[3], (SuperimpositionTransform{{6, -6, 0}, {}})); // equal is no improvement
    EXPECT_NEAR(found->transform.translationMM.x, 4, 0.2);
    EXPECT_NEAR(found->transform.translationMM.y, -3, 0.2);
    EXPECT_GT(found->score, found->initialScore);
    EXPECT_EQ(found->sampleCount, 500);
}

TEST(SuperimpositionAutoRegistrationTest, SearchFailures)
{
    std::atomic<bool> cancelled{false};
    RecordingScorer scorer;
    scorer.rule = [](const SuperimpositionTransform&) { return 0.5; };
    // One sample list of 199 is refused although the rule would return a good score, so the sample
    // count is checked on its own.
    EXPECT_EQ(autoreg::search({}, autoreg::kStages, scorer.functions(199), cancelled).error(),
              autoreg::Failure::notEnoughOverlap);
    // This is the value the real score returns when too few samples fall inside the overlay; a
    // start that cannot be scored ends the search.
    scorer.rule = [](const SuperimpositionTransform&) { return -std::numeric_limits<double>::infinity(); };
    EXPECT_EQ(autoreg::search({}, autoreg::kStages, scorer.functions(), cancelled).error(),
              autoreg::Failure::notEnoughOverlap);
    // Cancelled during the second stage: the next pass stops the run.
    scorer.rule = [&](const SuperimpositionTransform&) {
        // The first stage takes 85 calls, so the flag is set at call 91, within the first pass of
        // the second stage. That pass may finish at call 98, which stays below the limit of 110.
        if (scorer.calls.size() > 90)
            cancelled = true;
        return 0.5;
    };
    // Earlier searches left entries in the list, and the rule counts from zero. The flag stays set
    // afterwards, so this case has to come last.
    scorer.calls.clear();
    EXPECT_EQ(autoreg::search({}, autoreg::kStages, scorer.functions(), cancelled).error(),
              autoreg::Failure::cancelled);
    EXPECT_LT(scorer.calls.size(), 110u);
}

// The 60 mm cube's corners around the centre, carried by both matrices.
double cornerError(const SuperimpositionTransform& found, const SuperimpositionTransform& truth,
                   const volume::Volume& base, const volume::Volume& overlay, const core::Vec3& centre)
{
    const core::Mat4 a = *found.matrix(base, overlay);
    const core::Mat4 b = *truth.matrix(base, overlay);
    double worst = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the index choose the signs: corner 5 is binary 101 and gives (+30,
        // -30, +30).
        const core::Vec3 p = centre + core::Vec3{corner & 1 ? 30.0 : -30.0, corner & 2 ? 30.0 : -30.0,
                                                 corner & 4 ? 30.0 : -30.0};
        // Corners show rotation errors that the centre would hide: an error of 0.3 degrees about
        // the centre moves a corner 52 mm away by up to 0.27 mm.
        worst = std::max(worst, (a.transformPoint(p) - b.transformPoint(p)).length());
    }
    return worst;
}

TEST(SuperimpositionAutoRegistrationTest, RecoversKnownTransformsOfAPhantom)
{
    const test::PhantomGrid baseGrid{96, 96, 96, {1, 1, 1}};
    const auto base = test::makePhantom(baseGrid, test::blobPhantom);
    const core::Vec3 centre{48, 48, 48};

    // 120 voxels of 0.8 mm cover the same 96 mm as the base, so only the sampling differs.
    test::PhantomGrid finer{120, 120, 120, {0.8, 0.8, 0.8}};
    test::PhantomGrid rescaled = baseGrid;
    // The same HU gets another stored value: 100 HU becomes (100 + 2048) / 2 = 1074 here, against
    // 1124 in the base grid.
    rescaled.rescaleSlope = 2.0;
    rescaled.rescaleIntercept = -2048.0;
    test::PhantomGrid flipped = baseGrid;
    flipped.hasOrientation = true;
    flipped.voxelToLPS = volume::Mat3::fromColumns({-1, 0, 0}, {0, 1, 0}, {0, 0, -1});
    struct Case {
        const char* name;
        test::PhantomGrid grid;
        SuperimpositionTransform truth;
        double intensityScale = 1.0;
    };
    const Case cases[] = {
        {"rotation", baseGrid, {{}, {5, -4, 3}}},
        {"translation", baseGrid, {{4, -3, 5}, {}}},
        {"both", baseGrid, {{-3, 2, 4}, {-5, 5, -4}}},
        {"other spacing", finer, {{2, 4, -3}, {3, 4, -5}}},
        {"rescaled intensities", rescaled, {{-4, -2, 3}, {-3, 2, 5}}, 0.6},
        {"flipped orientation", flipped, {{3, 3, -2}, {4, -5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double scale = c.intensityScale;
        // The offset of 100 HU and the scale change the intensities linearly, which correlation
        // ignores, so the score can still come close to 1.
        const auto overlay = test::makePhantom(
            c.grid, test::seenThrough([scale](const core::Vec3& p) { return 100.0 + scale * test::blobPhantom(p); },
                                      c.truth));
        std::atomic<bool> cancelled{false};
        // The search starts from the zero transform, so the true shift and turn have to be found
        // from the images alone.
        const auto result = autoreg::run(*base, *overlay, {}, centre, 60, cancelled);
        ASSERT_TRUE(result);
        EXPECT_LT(cornerError(result->transform, c.truth, *base, *overlay, centre), 0.3);
        EXPECT_GT(result->score, 0.99);
        EXPECT_LT(result->initialScore, result->score);
    }
}

TEST(SuperimpositionAutoRegistrationTest, AirGivesNotEnoughOverlap)
{
    // Sampling leaves air out, so a volume of nothing but air yields no samples and the run ends
    // with an error instead of an arbitrary transform.
    const auto air = test::makePhantom({64, 64, 64, {1, 1, 1}}, [](const core::Vec3&) { return -1000.0; });
    std::atomic<bool> cancelled{false};
    EXPECT_EQ(autoreg::run(*air, *air, {}, {32, 32, 32}, 60, cancelled).error(), autoreg::Failure::notEnoughOverlap);
}

} // namespace
} // namespace quor::comparison
