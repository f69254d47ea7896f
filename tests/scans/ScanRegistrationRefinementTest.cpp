// SPDX-License-Identifier: LicenseRef-Quor
// The surface refinement of a point-pair registration on a synthetic dental arch whose CT
// surface was moved by a known rigid transform, as far from the CT's origin as a real one.
#include "scans/ScanRecord.h"
#include "scans/ScanRegistrationRefinement.h"

#include "MeshFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::scans {
namespace {

using test::modelOf;

constexpr float pi = std::numbers::pi_v<float>;

/// The crown height over the arch: fourteen teeth along `t` in [0, 1] (deep grooves
/// between them, two cusps each) on a band across `v` in [-1, 1].
float crownHeight(float t, float v)
{
    const float tooth = t * 14.0f;
    const float within = tooth - std::floor(tooth);
    const float edge = 2.0f * within - 1.0f;
    const float crown = 1.0f - std::pow(std::abs(edge), 4.0f);
    const float cusps = 0.9f * std::cos(2.0f * pi * 2.0f * within) * std::cos(0.5f * pi * v);
    return 7.0f * std::sqrt(std::max(0.0f, 1.0f - v * v)) * (0.35f + 0.65f * crown) + cusps * crown;
}

/// A point of the arch surface: an elliptic arch 54 mm wide and 38 mm deep, a band 10 mm
/// across the arch, the crowns rising along +z.
Float3 archPoint(float t, float v)
{
    const float angle = (2.0f * t - 1.0f) * 1.3f;
    const Float3 centre{27.0f * std::sin(angle), 38.0f * std::cos(angle), 0.0f};
    const Float3 along{27.0f * std::cos(angle), -38.0f * std::sin(angle), 0.0f};
    const Float3 across = Float3{along.y, -along.x, 0.0f}.normalized();
    return centre + across * (5.0f * v) + Float3{0.0f, 0.0f, crownHeight(t, v)};
}

/// The arch as a mesh on a grid of `along` x `across` vertices; different grids give
/// different triangles over the same surface (a scan and a CT isosurface never share them).
ScanMesh archMesh(int along, int across, float shift)
{
    std::vector<Float3> vertices;
    std::vector<std::uint32_t> indices;
    for (int j = 0; j < across; ++j)
        for (int i = 0; i < along; ++i) {
            const float t = std::clamp((static_cast<float>(i) + shift) / static_cast<float>(along - 1), 0.0f, 1.0f);
            const float v = 2.0f * static_cast<float>(j) / static_cast<float>(across - 1) - 1.0f;
            vertices.push_back(archPoint(t, v));
        }
    const auto at = [along](int i, int j) { return static_cast<std::uint32_t>(j * along + i); };
    for (int j = 0; j + 1 < across; ++j)
        for (int i = 0; i + 1 < along; ++i)
            indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    return *ScanMesh::build(std::move(vertices), {}, std::nullopt, std::nullopt, std::move(indices));
}

/// A turn by `degrees` about the unit `axis` through `centre`, then a shift.
Float4x4 rigid(Float3 axis, float degrees, Float3 centre, Float3 shift)
{
    const float a = degrees * pi / 180.0f;
    const float c = std::cos(a), s = std::sin(a), k = 1.0f - c;
    const Float3 n = axis.normalized();
    Float4x4 m;
    m.columns[0] = {c + n.x * n.x * k, n.y * n.x * k + n.z * s, n.z * n.x * k - n.y * s, 0};
    m.columns[1] = {n.x * n.y * k - n.z * s, c + n.y * n.y * k, n.z * n.y * k + n.x * s, 0};
    m.columns[2] = {n.x * n.z * k + n.y * s, n.y * n.z * k - n.x * s, c + n.z * n.z * k, 0};
    const Float3 turned = transformPoint(centre, m);
    const Float3 t = centre - turned + shift;
    m.columns[3] = {t.x, t.y, t.z, 1};
    return m;
}

/// The largest distance of the scan's vertices between two placements.
float largestOffset(const ScanMesh& mesh, const Float4x4& a, const Float4x4& b)
{
    float worst = 0.0f;
    for (const Float3& p : mesh.vertices)
        worst = std::max(worst, (transformPoint(p, a) - transformPoint(p, b)).length());
    return worst;
}

TEST(ScanRegistrationRefinement, TakesOutTheTurnThatNoisyPointPairsLeaveWhereverTheOriginLies)
{
    // The scan in its own frame; the CT sees the same arch turned and tilted a little, through
    // its own triangles, near its own origin or 80-110 mm from it (a volume's corner).
    const ScanMesh scan = archMesh(421, 25, 0.0f);
    const auto jaw = modelOf(scan, ScanModelRole::upper);
    // Four pairs on four teeth. The CT points slid along the arch, as picks on a rendered
    // surface do: together they turn the arch 4.5 degrees about a vertical axis beside the
    // right molars (the crowns 1.1 to 4.8 mm off), and each is off by a few tenths more.
    const Float4x4 slide = rigid({0.0f, 0.0f, 1.0f}, 4.5f, {-34.0f, 22.0f, 0.0f}, {});
    struct Pick {
        float t, v;
        Float3 jitter;
    };
    const Pick picks[] = {{0.08f, 0.3f, {0.3f, -0.2f, 0.1f}},
                          {0.36f, -0.2f, {-0.2f, 0.3f, -0.2f}},
                          {0.62f, 0.1f, {0.2f, 0.2f, 0.3f}},
                          {0.93f, -0.4f, {-0.3f, -0.1f, 0.1f}}};
    const std::atomic<bool> running{false};
    for (const Float3 shift : {Float3{2.0f, -1.0f, 3.0f}, Float3{82.0f, 61.0f, 48.0f}}) {
        SCOPED_TRACE(shift.x);
        const Float4x4 truth = rigid({0.1f, -0.05f, 1.0f}, 17.0f, {}, shift);
        ScanMesh ct = archMesh(337, 19, 0.37f);
        for (Float3& p : ct.vertices)
            p = transformPoint(p, truth);
        const auto surface = modelOf(ct, ScanModelRole::cbct);
        std::vector<Float3> source, target;
        for (const Pick& p : picks) {
            source.push_back(archPoint(p.t, p.v));
            target.push_back(transformPoint(transformPoint(archPoint(p.t, p.v), slide) + p.jitter, truth));
        }
        const auto fit = core::fitRigidTransform(source, target);
        ASSERT_TRUE(fit);
        const float before = largestOffset(scan, fit->transform, truth);
        ASSERT_GT(before, 4.0f) << "the picks must leave the error the refinement is to take out";

        const auto refined = refineScanRegistration(*fit, {surface, jaw}, ScanModelRole::upper, running);
        EXPECT_LT(largestOffset(scan, refined.transform, truth), 0.1f) << "before " << before << " mm";
        EXPECT_EQ(refined.rms, fit->rms);
        ASSERT_TRUE(refined.surfaceQuality);
        EXPECT_GT(refined.surfaceQuality->coveredCount, refined.surfaceQuality->sampledCount * 99 / 100);
        EXPECT_LT(*refined.surfaceQuality->rms, 0.15f); // the two grids differ by about 0.1 mm
    }
}

TEST(ScanRegistrationRefinement, TheShiftLimitIsMeasuredAtTheScan)
{
    // A 5 degree turn about the scan's centre 120 mm from the origin hardly moves the scan;
    // at the origin it reads as a shift of over 10 mm.
    const Float3 centre{90.0f, 80.0f, 0.0f};
    const Float4x4 turned = rigid({0.0f, 0.0f, 1.0f}, 5.0f, centre, {});
    EXPECT_TRUE(isWithinCorrectionLimits(turned, {}, centre));
    EXPECT_FALSE(isWithinCorrectionLimits(turned, {}));
    EXPECT_FALSE(isWithinCorrectionLimits(rigid({0.0f, 0.0f, 1.0f}, 5.0f, centre, {0.0f, 3.1f, 0.0f}), {}, centre));
    EXPECT_FALSE(isWithinCorrectionLimits(rigid({0.0f, 0.0f, 1.0f}, 8.1f, centre, {}), {}, centre));
}

} // namespace
} // namespace quor::scans
