// SPDX-License-Identifier: LicenseRef-Quor
#include "planning/NerveCanal.h"
#include "planning/TubeMesh.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace quor::planning {
namespace {

using nlohmann::json;

// Checks a nerve canal on its way from control points to triangles: smoothing of the centre line,
// the stored JSON form, and the tube mesh with the frames that orient its rings. A shared builder
// fixes the tube radius at 1 mm, so expected distances follow from the points and the margin.
// Expected sizes follow from the spans: n steps over one span give n + 1 points or rings, laid out
// in order along the canal, which lets the tests address them by index.
NerveCanal canalThrough(std::vector<core::Vec3> points, double margin = 2.0)
{
    NerveCanal canal;
    canal.pointsMM = std::move(points);
    canal.tubeRadiusMM = 1.0;
    canal.safetyMarginMM = margin;
    return canal;
}

TEST(NerveCanalTest, SmoothedCentreLine)
{
    // 0.05 is dropped; 0.12 stays (0.12 from the kept first point).
    const auto thinned = canalThrough({{0, 0, 0}, {0.05, 0, 0}, {0.12, 0, 0}}).smoothedPoints(14);
    ASSERT_EQ(thinned.size(), 15u);
    EXPECT_NEAR(thinned.back().x, 0.12, 1e-15);
    // Points 0.05 apart thin to one, and with no span left to sample, that point comes back alone.
    EXPECT_EQ(canalThrough({{1, 2, 3}, {1.05, 2, 3}}).smoothedPoints(14), (std::vector<core::Vec3>{{1, 2, 3}}));
    EXPECT_TRUE(canalThrough({}).smoothedPoints(14).empty());

    const auto segment = canalThrough({{0, 0, 0}, {10, 0, 0}}).smoothedPoints(14);
    ASSERT_EQ(segment.size(), 15u);
    for (std::size_t i = 1; i < segment.size(); ++i)
        EXPECT_NEAR(segment[i].x - segment[i - 1].x, 10.0 / 14.0, 1e-12);

    // Two spans of 14 steps share the middle control point, giving 2 * 14 + 1 = 29 points with x =
    // 5 at index 14. The y check is exact because collinear input must not drift sideways.
    const auto line = canalThrough({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}).smoothedPoints(14);
    ASSERT_EQ(line.size(), 29u);
    for (const auto& p : line)
        EXPECT_EQ(p.y, 0.0);
    EXPECT_NEAR(line[14].x, 5.0, 1e-12);

    // A bent spline passes through every kept control point.
    const auto bent = canalThrough({{0, 0, 0}, {5, 5, 0}, {10, 0, 3}, {15, 2, 1}}).smoothedPoints(10);
    // Three spans of 10 steps give 31 points, so the inner control points fall on indices 10 and
    // 20.
    ASSERT_EQ(bent.size(), 31u);
    EXPECT_NEAR(core::distance(bent[10], {5, 5, 0}), 0.0, 1e-12);
    EXPECT_NEAR(core::distance(bent[20], {10, 0, 3}), 0.0, 1e-12);
}

TEST(NerveCanalTest, StoredFormRoundTripsAndFillsDefaults)
{
    // 0.1 + 0.2 and 1e-300 need the full precision of a double. The comparison after dump and
    // parse is exact, so rounding in the text would fail it.
    NerveCanal canal = canalThrough({{1.1, 2.2, 3.3}, {0.1 + 0.2, -7, 1e-300}}, 1.75);
    canal.id = core::Uuid::random();
    canal.side = NerveCanal::Side::right;
    canal.isFinalized = true;
    const auto encoded = canalToJson(canal);
    ASSERT_TRUE(encoded);
    EXPECT_EQ((*encoded)["id"], canal.id.toString());
    EXPECT_EQ((*encoded)["side"], "right");
    EXPECT_EQ(canalFromJson(json::parse(encoded->dump())), canal);

    // A point with four numbers keeps its first three and one with two is dropped. The radius of
    // the wrong type and the absent margin and flag fall back to defaults instead of failing the
    // read.
    const json sparse = {{"id", canal.id.toString()}, {"side", "right"}, {"points", {{1, 2, 3, 4}, {5, 6}}},
                         {"tubeRadiusMM", "wide"}};
    const auto read = canalFromJson(sparse);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pointsMM, (std::vector<core::Vec3>{{1, 2, 3}}));
    EXPECT_EQ(read->tubeRadiusMM, 1.5);
    EXPECT_EQ(read->safetyMarginMM, 2.0);
    EXPECT_FALSE(read->isFinalized);

    // The same document was just read successfully, so each refusal is due to the one key removed.
    for (const char* key : {"id", "side", "points"}) {
        json missing = sparse;
        missing.erase(key);
        EXPECT_FALSE(canalFromJson(missing)) << key;
    }
    json capitalised = sparse;
    capitalised["side"] = "Right";
    EXPECT_FALSE(canalFromJson(capitalised));

    // JSON cannot express infinity, so one such coordinate makes the whole encoding fail.
    canal.pointsMM[0].x = INFINITY;
    EXPECT_FALSE(canalToJson(canal));
}

TEST(TubeMeshTest, CountsLayoutAndSafetyShell)
{
    // The 0.05 margin is too small to add a shell. One span in 10 steps has 11 rings of 10
    // vertices, and 10 * 10 quads of 6 indices make 600.
    const auto tube = tubeMesh(canalThrough({{0, 0, 0}, {10, 0, 0}}, 0.05), 10, 10);
    ASSERT_EQ(tube.vertices.size(), 110u);
    EXPECT_EQ(tube.indices.size(), 600u);
    EXPECT_EQ(tube.vertices[0].normal, (core::Float3{0, 0, 1}));
    for (const TubeVertex& v : tube.vertices) {
        EXPECT_NEAR(v.normal.x, 0.0f, 1e-6f);
        EXPECT_NEAR(std::hypot(v.position.y, v.position.z), 1.0, 1e-5);
        EXPECT_EQ(v.color, (core::Float4{1.0f, 0.635f, 0.302f, 1.0f}));
    }
    // The first quad joins vertices 0 and 1 of the first ring to 10 and 11 of the next; this order
    // sets the winding of both triangles.
    EXPECT_EQ(std::vector<std::uint32_t>(tube.indices.begin(), tube.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 10, 1, 1, 10, 11}));

    // The shell is a second tube appended to the same buffers, so its indices start at 600 and are
    // offset by the 110 inner vertices: 0, 10, 1 becomes 110, 120, 111.
    const auto shelled = tubeMesh(canalThrough({{0, 0, 0}, {10, 0, 0}}, 2.0), 10, 10);
    ASSERT_EQ(shelled.vertices.size(), 220u);
    ASSERT_EQ(shelled.indices.size(), 1200u);
    EXPECT_EQ(std::vector<std::uint32_t>(shelled.indices.begin() + 600, shelled.indices.begin() + 603),
              (std::vector<std::uint32_t>{110, 120, 111}));
    // Vertex 150 belongs to the shell, whose radius is tube plus margin, 1 + 2 = 3.
    EXPECT_NEAR(std::hypot(shelled.vertices[150].position.y, shelled.vertices[150].position.z), 3.0, 1e-5);
    EXPECT_EQ(shelled.vertices[150].color.w, 0.16f);

    // A mesh needs two distinct points; the second canal has two, but they thin to one.
    EXPECT_TRUE(tubeMesh(canalThrough({{1, 2, 3}}), 10, 10).vertices.empty());
    EXPECT_TRUE(tubeMesh(canalThrough({{1, 2, 3}, {1, 2, 3.05}}), 10, 10).indices.empty());
}

TEST(TubeMeshTest, RingCountStaysBoundedForAMillionPointCanal)
{
    // Steps of 0.2 in x are wide enough to survive thinning, so the bound has to come from the
    // mesh builder.
    std::vector<core::Vec3> points;
    points.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        points.push_back({0.2 * i, std::sin(i * 0.01), 0});
    const auto tube = tubeMesh(canalThrough(std::move(points), 0.0), 100000, 10);
    ASSERT_FALSE(tube.indices.empty());
    EXPECT_LE(tube.vertices.size(), std::size_t(maxTubeRings + 1) * maxTubeRingSegments);
    // Still one tube from the first point to the last.
    EXPECT_NEAR(tube.vertices.front().position.x, 0.0f, 1e-3f);
    // Near 200000 a float resolves only about 0.016, hence the wide tolerance.
    EXPECT_NEAR(tube.vertices.back().position.x, 0.2f * 999'999, 1.0f);
}

TEST(TubeMeshTest, FramesFollowBendsAndReversals)
{
    // The tube along x started from a z normal; a tangent along z cannot, so x is taken.
    EXPECT_EQ(tubeFrames({{0, 0, 0}, {0, 0, 5}})[0].normal, (core::Float3{1, 0, 0}));

    const auto bend = tubeFrames({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10, 20, 0}});
    for (const auto& f : bend) {
        EXPECT_NEAR(f.normal.dot(f.tangent), 0.0f, 1e-6f);
        EXPECT_NEAR(f.binormal.dot(f.normal), 0.0f, 1e-6f);
    }
    EXPECT_EQ(bend[2].normal, bend[3].normal); // no twist along the straight part

    // Along x, then exactly back (tangents +x and -x meet): frames stay orthonormal.
    const auto reversal = tubeFrames({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(reversal[2].tangent, (core::Float3{-1, 0, 0}));
    // Opposite tangents have a zero cross product and thus no unique rotation axis. The length
    // check would catch a normal that collapsed or became NaN there.
    for (const auto& f : reversal) {
        EXPECT_NEAR(f.normal.length(), 1.0f, 1e-6f);
        EXPECT_NEAR(f.normal.dot(f.tangent), 0.0f, 1e-6f);
    }
}

} // namespace
} // namespace quor::planning
