// SPDX-License-Identifier: LicenseRef-Quor
#include "scans/ScanArticulatorEngine.h"
#include "scans/ScanBiteAlignment.h"
#include "scans/ScanOcclusionAnalyzer.h"
#include "scans/ScanRegistrationRefinement.h"
#include "scans/ScanKDTree.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quor::scans {
namespace {

using test::modelOf;
using test::plate;
using test::translation;

void expectUnchanged(const ScanRegistrationResult& got, const ScanRegistrationResult& initial)
{
    EXPECT_EQ(got.transform, initial.transform);
    EXPECT_EQ(got.rms, initial.rms);
    EXPECT_EQ(got.maximumError, initial.maximumError);
    EXPECT_EQ(got.surfaceQuality, initial.surfaceQuality);
}

TEST(ScanRegistrationRefinement, ReturnsTheFitUnchangedWithoutASurfaceAndRatesAScanOnIt)
{
    const std::atomic<bool> running{false};
    ScanRegistrationResult initial;
    initial.rms = 0.7f;
    const auto jaw = modelOf(plate(20, 1.0f), ScanModelRole::upper);
    expectUnchanged(refineScanRegistration(initial, {jaw}, ScanModelRole::upper, running), initial);

    // The jaw lies on the CT surface: no step gains, every sample is covered.
    const auto ct = modelOf(plate(20, 1.0f), ScanModelRole::cbct);
    const auto onIt = refineScanRegistration(initial, {ct, jaw}, ScanModelRole::upper, running);
    EXPECT_EQ(onIt.transform, initial.transform);
    EXPECT_EQ(onIt.rms, 0.7f);
    ASSERT_TRUE(onIt.surfaceQuality);
    EXPECT_EQ(onIt.surfaceQuality->coveredCount, onIt.surfaceQuality->sampledCount);
    EXPECT_EQ(onIt.surfaceQuality->matchedCount, onIt.surfaceQuality->sampledCount);
    EXPECT_NEAR(*onIt.surfaceQuality->rms, 0.0f, 1e-4f);

    // 5 mm away everywhere: nothing within 3 mm.
    const auto far = refineScanRegistration(initial, {ct, modelOf(plate(20, 1.0f, 5.0f), ScanModelRole::upper)},
                                            ScanModelRole::upper, running);
    ASSERT_TRUE(far.surfaceQuality);
    EXPECT_EQ(far.surfaceQuality->matchedCount, 0);
    EXPECT_FALSE(far.surfaceQuality->rms);
    EXPECT_EQ(far.transform, initial.transform);

    // A cancelled task gives the fit back as it came.
    const std::atomic<bool> cancelled{true};
    expectUnchanged(refineScanRegistration(initial, {ct, jaw}, ScanModelRole::upper, cancelled), initial);
}

TEST(ScanRegistrationRefinement, CorrectionsStayWithinThreeMillimetresAndEightDegrees)
{
    const Float4x4 reference;
    EXPECT_TRUE(isWithinCorrectionLimits(translation(0, 2.9f, 0), reference));
    EXPECT_FALSE(isWithinCorrectionLimits(translation(0, 3.1f, 0), reference));
    auto turned = [](float degrees) {
        const float a = degrees * std::numbers::pi_v<float> / 180.0f;
        Float4x4 m;
        m.columns[0] = {std::cos(a), std::sin(a), 0, 0};
        m.columns[1] = {-std::sin(a), std::cos(a), 0, 0};
        return m;
    };
    EXPECT_TRUE(isWithinCorrectionLimits(turned(7.9f), reference));
    EXPECT_FALSE(isWithinCorrectionLimits(turned(8.1f), reference));
    EXPECT_FALSE(isWithinCorrectionLimits(uniformScale(1.05f), reference));
    // Sampling keeps at least 3 points per model before the final thinning.
    const auto big = modelOf(plate(99, 1.0f), ScanModelRole::upper);
    EXPECT_EQ(sampleWorldPoints({big}, ScanModelRole::upper, 100).size(), 100u);
    EXPECT_TRUE(sampleWorldPoints({big}, ScanModelRole::lower, 100).empty());
}

TEST(ScanRegistrationRefinement, FitsTheClosestEightyPercentOfThePairs)
{
    struct Case {
        std::size_t pairs, fitted;
    };
    for (const Case c : {Case{10, 8}, Case{3, 3}, Case{4, 3}, Case{2, 2}, Case{1000, 800}})
        EXPECT_EQ(trimmedPairCount(c.pairs), c.fitted) << c.pairs << " pairs";
}

TEST(ScanArticulatorEngine, TheHingeOpensTheLowerJawOnly)
{
    EXPECT_FALSE(ScanArticulatorEngine::makeSetup({modelOf(plate(4, 10.0f), ScanModelRole::upper)}));
    const auto lower = modelOf(plate(4, 10.0f), ScanModelRole::lower);
    const auto setup = ScanArticulatorEngine::makeSetup({modelOf(plate(4, 10.0f), ScanModelRole::upper), lower});
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->closedTransforms.size(), 1u);
    EXPECT_EQ(setup->axisOrigin.x, 20.0f);
    EXPECT_EQ(setup->axisOrigin.y, 40.0f + 14.0f); // behind the arch by 35 % of its 40 mm depth
    EXPECT_EQ(setup->axisOrigin.z, 4.0f);          // at least 4 mm above a flat jaw
    EXPECT_GE(setup->incisalRadius, 35.0f);
    // Closed: the placements as they were; opened: the front goes down by the opening.
    EXPECT_EQ(ScanArticulatorEngine::openedTransforms(*setup, 0.0f).at(lower.id), lower.transform);
    ScanArticulatorEngine::Setup fixedRadius = *setup;
    fixedRadius.incisalRadius = 35.0f;
    const Float4x4 open = ScanArticulatorEngine::openedTransforms(fixedRadius, 10.0f).at(lower.id);
    const Float3 axisToFront = Float3{20, 0, 0} - fixedRadius.axisOrigin;
    const Float3 moved = transformPoint({20, 0, 0}, open) - fixedRadius.axisOrigin;
    const float turned = std::acos(axisToFront.normalized().dot(moved.normalized()));
    EXPECT_NEAR(turned, std::asin(10.0f / 35.0f), 1e-4f);
    EXPECT_LT(transformPoint({20, 0, 0}, open).z, 0.0f);
    EXPECT_EQ(ScanArticulatorEngine::openedTransforms(fixedRadius, 60.0f),
              ScanArticulatorEngine::openedTransforms(fixedRadius, 40.0f));
    EXPECT_EQ(ScanArticulatorEngine::openedTransforms(fixedRadius, -2.0f).at(lower.id), lower.transform);
}

TEST(ScanOcclusionAnalyzer, MapsContactsOverlapsAndNothingElse)
{
    const std::atomic<bool> running{false};
    // An upper plate 0.1 mm above the lower one: every vertex in contact.
    auto upper = modelOf(plate(10, 1.0f), ScanModelRole::upper, translation(0, 0, 0.1f));
    auto lower = modelOf(plate(10, 1.0f), ScanModelRole::lower);
    auto bite = modelOf(plate(2, 1.0f), ScanModelRole::buccalLeft);
    bite.occlusionDistances = std::vector<float>(9, 0.0f);
    EXPECT_FALSE(ScanOcclusionAnalyzer::analyze({upper, lower}, 0.0f, running));
    EXPECT_FALSE(ScanOcclusionAnalyzer::analyze({upper}, 0.15f, running));
    const auto touching = ScanOcclusionAnalyzer::analyze({upper, lower, bite}, 0.15f, running);
    ASSERT_TRUE(touching);
    EXPECT_EQ(touching->mappedModelID, upper.id);
    EXPECT_EQ(touching->contactVertexCount, 121);
    EXPECT_NEAR(touching->minimumDistance, 0.1f, 1e-4f);
    EXPECT_NEAR(touching->contactSurfaceAreaMM2, 100.0f, 1e-3f);
    EXPECT_NEAR(touching->evaluatedSurfaceAreaMM2, 100.0f, 1e-3f);
    EXPECT_FALSE(touching->models[2].occlusionDistances); // the bite scan loses its map
    EXPECT_FALSE(touching->models[1].occlusionDistances);

    // The upper plate 0.3 mm below the lower one: overlap along the closing direction.
    upper.transform = translation(0, 0, -0.3f);
    lower.transform = translation(0, 0, 0.0f);
    ScanMesh raised = *upper.mesh;
    raised.bounds.maximum.z = 1.0f; // its centre above the lower jaw's, so it closes downwards
    upper.mesh = std::make_shared<const ScanMesh>(std::move(raised));
    const auto overlapping = ScanOcclusionAnalyzer::analyze({upper, lower}, 0.15f, running);
    ASSERT_TRUE(overlapping);
    EXPECT_NEAR(overlapping->minimumDistance, -0.3f, 1e-4f);

    // Apart by 2 mm: no contact, and every value the successor of the threshold.
    upper.transform = translation(0, 0, 2.0f);
    upper.mesh = std::make_shared<const ScanMesh>(plate(10, 1.0f));
    const auto apart = ScanOcclusionAnalyzer::analyze({upper, lower}, 0.15f, running);
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->contactVertexCount, 0);
    EXPECT_EQ(apart->contactSurfaceAreaMM2, 0.0f);
    EXPECT_GT(apart->minimumDistance, 0.15f);
    // A hidden upper jaw with a visible lower one: the lower jaw carries the map.
    upper.isVisible = false;
    EXPECT_EQ(ScanOcclusionAnalyzer::analyze({upper, lower}, 0.15f, running)->mappedModelID, lower.id);
}

TEST(ScanOcclusionAnalyzer, SplitsThePassIntoChunksOfTwentyThousandVertices)
{
    struct Case {
        std::size_t vertices, processors, chunks;
    };
    for (const Case c : {Case{0, 8, 1}, Case{19999, 8, 1}, Case{40000, 8, 2}, Case{40000, 1, 1}, Case{1000000, 8, 8}})
        EXPECT_EQ(ScanOcclusionAnalyzer::chunkCount(c.vertices, c.processors), c.chunks)
            << c.vertices << " vertices on " << c.processors << " processors";
}

TEST(ScanBiteAlignment, BitePointsTenMillimetresAwayGiveRmsFiveAndNoCoverage)
{
    const std::atomic<bool> running{false};
    const auto upper = modelOf(plate(10, 1.0f), ScanModelRole::upper);
    const auto lower = modelOf(plate(10, 1.0f, -30.0f), ScanModelRole::lower);
    const auto bite = modelOf(plate(10, 1.0f, 10.0f), ScanModelRole::buccalLeft);
    const auto far = assessScanAlignment({upper, lower, bite}, running);
    ASSERT_TRUE(far);
    EXPECT_FLOAT_EQ(far->rms, 5.0f); // every squared distance capped at 25
    EXPECT_FLOAT_EQ(far->maximum, 10.0f);
    EXPECT_EQ(far->coverage, 0.0f);
    EXPECT_FALSE(far->isConfirmed);
    // Two uppers and a lower, or no bite scan: nothing.
    EXPECT_FALSE(assessScanAlignment({upper, upper, lower, bite}, running));
    EXPECT_FALSE(assessScanAlignment({upper, lower}, running));
    EXPECT_FALSE(proposeScanAlignment({upper, lower}, running));
}

TEST(ScanBiteAlignment, ConfirmsASeatedBiteAndPullsAShiftedOneBack)
{
    const std::atomic<bool> running{false};
    // A wavy jaw surface, so a sliding fit is determined.
    auto wavy = [](float z0) {
        ScanMesh mesh = plate(30, 1.0f, z0);
        for (auto& v : mesh.vertices)
            v.z += 2.0f * std::sin(v.x * 0.4f) * std::cos(v.y * 0.3f);
        return *ScanMesh::build(mesh.vertices, {}, std::nullopt, std::nullopt, mesh.indices);
    };
    const auto upper = modelOf(wavy(0.0f), ScanModelRole::upper);
    const auto lower = modelOf(plate(30, 1.0f, -20.0f), ScanModelRole::lower);
    auto bite = modelOf(wavy(0.0f), ScanModelRole::buccalRight);
    EXPECT_FALSE(assessScanAlignment({upper, bite}, running));
    const auto seated = assessScanAlignment({upper, lower, bite}, running);
    ASSERT_TRUE(seated);
    EXPECT_TRUE(seated->isConfirmed);
    EXPECT_NEAR(seated->rms, 0.0f, 1e-4f);
    EXPECT_EQ(seated->coverage, 1.0f);

    bite.transform = translation(1.5f, -1.0f, 2.0f);
    const auto shifted = assessScanAlignment({upper, lower, bite}, running);
    ASSERT_TRUE(shifted);
    EXPECT_FALSE(shifted->isConfirmed);
    const auto proposal = proposeScanAlignment({upper, lower, bite}, running);
    ASSERT_TRUE(proposal);
    ASSERT_EQ(proposal->transforms.size(), 1u);
    EXPECT_TRUE(proposal->assessment.isConfirmed);
    EXPECT_LT(proposal->assessment.rms, shifted->rms);
    const std::atomic<bool> cancelled{true};
    EXPECT_FALSE(proposeScanAlignment({upper, lower, bite}, cancelled));
}

TEST(ScanKDTree, FindsTheNearestPointAsABruteForceSearchDoes)
{
    std::vector<Float3> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({static_cast<float>(i % 10) * 1.1f, static_cast<float>((i / 10) % 10) * 0.9f,
                          static_cast<float>(i / 100) * 1.3f});
    const ScanKDTree tree(points, 180000);
    EXPECT_EQ(tree.size(), points.size());
    for (const Float3 q : {Float3{3.2f, 4.9f, 7.1f}, Float3{-5, -5, -5}, Float3{20, 3, 4}, Float3{1.1f, 0.9f, 1.3f}}) {
        float bruteBest = std::numeric_limits<float>::max();
        for (const Float3& p : points)
            bruteBest = std::min(bruteBest, (p - q).lengthSquared());
        float best = std::numeric_limits<float>::max();
        Float3 found;
        tree.nearest(q, best, found);
        EXPECT_EQ(best, bruteBest);
        EXPECT_EQ((found - q).lengthSquared(), best);
    }
    // A stored point is found at squared distance 0.
    float best = std::numeric_limits<float>::max();
    Float3 found;
    tree.nearest(points[437], best, found);
    EXPECT_EQ(best, 0.0f);
}

/// The walk node by node over the tree's own nodes: the near side first, the far side when
/// the split plane lies strictly nearer than the best, a point taken when strictly nearer.
void walkEveryNode(const std::vector<ScanKDTree::Node>& nodes, std::int32_t index, int axis, Float3 q, float& best,
                   Float3& at)
{
    const ScanKDTree::Node& node = nodes[static_cast<std::size_t>(index)];
    if (const float d2 = (node.point - q).lengthSquared(); d2 < best) {
        best = d2;
        at = node.point;
    }
    if (node.right == ScanKDTree::noChildren)
        return;
    const std::int32_t left = index + 1, right = node.right;
    const float diff = q[axis] - node.point[axis];
    const std::int32_t nearSide = diff < 0.0f ? left : right, farSide = diff < 0.0f ? right : left;
    if (nearSide >= 0)
        walkEveryNode(nodes, nearSide, (axis + 1) % 3, q, best, at);
    if (farSide >= 0 && diff * diff < best)
        walkEveryNode(nodes, farSide, (axis + 1) % 3, q, best, at);
}

TEST(ScanKDTree, OfEquallyNearPointsKeepsTheFirstTheWalkMeets)
{
    // A grid of whole millimetres, asked at half steps: up to eight points tie for the least,
    // inside the subtrees read as buckets and across them.
    std::vector<Float3> points;
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 12; ++j)
            for (int k = 0; k < 10; ++k)
                points.push_back({static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)});
    const ScanKDTree tree(points, 180000);
    ASSERT_EQ(tree.size(), points.size());
    int ties = 0;
    for (int i = -2; i <= 28; ++i)
        for (int j = -1; j <= 24; j += 3)
            for (int k = -1; k <= 20; k += 2) {
                const Float3 q{static_cast<float>(i) * 0.5f, static_cast<float>(j) * 0.5f, static_cast<float>(k) * 0.5f};
                // From the largest float, and from a start one of the points only equals.
                for (const float start : {std::numeric_limits<float>::max(), 0.75f}) {
                    float expected = start, got = start;
                    Float3 expectedAt{-1, -1, -1}, gotAt{-1, -1, -1};
                    walkEveryNode(tree.nodes(), 0, 0, q, expected, expectedAt);
                    tree.nearest(q, got, gotAt);
                    SCOPED_TRACE(testing::Message() << q.x << "," << q.y << "," << q.z << " from " << start);
                    EXPECT_EQ(got, expected);
                    EXPECT_EQ(gotAt, expectedAt);
                    int equal = 0;
                    for (const Float3& p : points)
                        equal += (p - q).lengthSquared() == expected ? 1 : 0;
                    ties += equal > 1 ? 1 : 0;
                }
            }
    EXPECT_GT(ties, 1000);
}

TEST(ScanKDTree, ThinsByStrideAndSplitsAtTheMedian)
{
    // No points: the query changes nothing.
    const ScanKDTree none({}, 10);
    EXPECT_TRUE(none.empty());
    float best = 7.0f;
    Float3 at{1, 2, 3};
    none.nearest({0, 0, 0}, best, at);
    EXPECT_EQ(best, 7.0f);
    EXPECT_EQ(at, (Float3{1, 2, 3}));

    std::vector<Float3> line;
    for (int i = 0; i < 400; ++i)
        line.push_back({static_cast<float>(i), 0, 0});
    struct Case {
        std::size_t count;
        std::int64_t maximumPoints;
        std::size_t kept;
    };
    for (const Case c : {Case{19, 10, 19}, Case{20, 10, 10}, Case{400, 180, 200}, Case{399, 200, 399}}) {
        const std::vector<Float3> points(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(c.count));
        const ScanKDTree tree(points, c.maximumPoints);
        EXPECT_EQ(tree.size(), c.kept) << c.count << " points, at most " << c.maximumPoints;
    }
    // With a stride of 2 only the even points are kept: 1 is as near to 0 as to 2.
    const ScanKDTree strided(std::vector<Float3>(line.begin(), line.begin() + 400), 180);
    best = std::numeric_limits<float>::max();
    strided.nearest({1.0f, 0, 0}, best, at);
    EXPECT_EQ(best, 1.0f);
    EXPECT_NE(at.x, 1.0f);

    // Three points along x: the middle one at the root, one on each side (pre-order: the
    // left subtree right after the root).
    const ScanKDTree three({{5, 0, 0}, {1, 0, 0}, {3, 0, 0}}, 10);
    ASSERT_EQ(three.nodes().size(), 3u);
    const auto& root = three.nodes()[0];
    EXPECT_EQ(root.point, (Float3{3, 0, 0}));
    EXPECT_EQ(three.nodes()[1].point, (Float3{1, 0, 0}));
    ASSERT_EQ(root.right, 2);
    EXPECT_EQ(three.nodes()[2].point, (Float3{5, 0, 0}));
    EXPECT_EQ(three.nodes()[1].right, ScanKDTree::noChildren);
    // Two points: the root keeps the second by x and only a left subtree.
    const ScanKDTree two({{4, 0, 0}, {1, 0, 0}}, 10);
    EXPECT_EQ(two.nodes()[0].point, (Float3{4, 0, 0}));
    EXPECT_EQ(two.nodes()[0].right, ScanKDTree::leftOnly);
}

} // namespace
} // namespace quor::scans
