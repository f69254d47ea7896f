// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumePicking.h"

#include <gtest/gtest.h>

namespace quor::render {
namespace {

using planning::DentalImplant;
using planning::ImplantSafetyState;

// Camera at z = -100 looking along +z; 100 x 100 mm visible on 200 x 200 pixels.
GizmoCameraSnapshot snapshot()
{
    // The fields depend on each other: pixelToMM is 2 * halfWidth / viewWidthPx = 100 / 200 = 0.5,
    // so changing one means changing the others. The view spans -1 to 1 across 200 pixels, which
    // is why the tests below divide pixel offsets by 100.
    GizmoCameraSnapshot s;
    s.cameraPos = {50, 50, -100};
    s.cameraRight = {1, 0, 0};
    s.cameraUp = {0, 1, 0};
    s.cameraForward = {0, 0, 1};
    s.halfWidth = 50;
    s.halfHeight = 50;
    s.viewWidthPx = 200;
    s.viewHeightPx = 200;
    s.pixelToMM = 0.5f;
    return s;
}

// The axis runs along +y, up in snapshot(), and the diameter of 4 gives the 2 mm radius the pixel
// offsets below rely on. Each id is random, so results are compared by list index.
DentalImplant implantAt(core::Vec3 centre, double length)
{
    DentalImplant implant;
    implant.id = core::Uuid::random();
    implant.centerMM = centre;
    implant.axisDirection = {0, 1, 0};
    implant.length = length;
    implant.diameter = 4;
    return implant;
}

ScanMesh unitSquare()
{
    // The two triangles share the diagonal from (0,0) to (1,1): the first covers y < x, the second
    // y > x. The normals point along +z, the same way as most test rays, so a face must also be
    // hit from behind.
    ScanMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
    return mesh;
}

TEST(VolumePickingTest, RayOfAPixel)
{
    GizmoCameraSnapshot s = snapshot();
    s.panX = 0.5f;
    // Pan is added to the view position before scaling: x = 50 + (0.5 + 0.5) * 50 = 100 and y = 50
    // - 1 * 50 = 0. The direction stays equal to the camera's forward axis, so the rays are
    // parallel and only the origin moves.
    const PickRay ray = VolumePicking::pickRay(s, {0.5f, -1.0f});
    EXPECT_EQ(ray.origin, (Float3{100, 0, -100}));
    EXPECT_EQ(ray.direction, (Float3{0, 0, 1}));
}

TEST(VolumePickingTest, ImplantNearestToTheCameraWins)
{
    const GizmoCameraSnapshot s = snapshot();
    // The depths from the camera are 140, 120 and 120 mm. The nearest is deliberately not first,
    // so returning the first hit would fail.
    std::vector<DentalImplant> implants = {implantAt({50, 50, 40}, 10), implantAt({50, 50, 20}, 10),
                                           implantAt({50, 50, 20}, 10)};
    EXPECT_EQ(VolumePicking::pickImplant(s, implants, {0, 0}), 1u); // nearer; equal depth keeps the first
    // 2 mm radius is 4 pixels: 3.5 pixels beside the axis hits, 4.5 misses.
    EXPECT_EQ(VolumePicking::pickImplant(s, {implants[0]}, {3.5f / 100.0f, 0}), 0u);
    EXPECT_EQ(VolumePicking::pickImplant(s, {implants[0]}, {4.5f / 100.0f, 0}), std::nullopt);
    // Beyond the end of the axis (5 mm = 10 px up), 3 px further still within the radius.
    EXPECT_EQ(VolumePicking::pickImplant(s, {implants[0]}, {0, 13.0f / 100.0f}), 0u);
    // A zero-length implant is picked by its centre alone.
    EXPECT_EQ(VolumePicking::pickImplant(s, {implantAt({60, 50, 0}, 0)}, {0.2f, 0.01f}), 0u);
    EXPECT_EQ(VolumePicking::pickImplant(s, {}, {0, 0}), std::nullopt);
}

TEST(VolumePickingTest, RayAgainstMeshesAndBoxes)
{
    const ScanMesh square = unitSquare();
    const auto hit = VolumePicking::rayHitsMesh(square, {0.25f, 0.5f, -3}, {0, 0, 1}, Float4x4::identity());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->point, (Float3{0.25f, 0.5f, 0}));
    EXPECT_EQ(hit->distance, 3.0f);
    // Behind the origin: no hit; parallel to the face: no hit.
    EXPECT_FALSE(VolumePicking::rayHitsMesh(square, {0.5f, 0.5f, 1}, {0, 0, 1}, Float4x4::identity()));
    // This ray lies in the plane of the square and crosses it from edge to edge, yet it must not
    // count as a hit.
    EXPECT_FALSE(VolumePicking::rayHitsMesh(square, {-1, 0.5f, 0}, {1, 0, 0}, Float4x4::identity()));

    // The transform moves the square to z = 10 and doubles it.
    Float4x4 moved;
    // The last column holds the translation. The target (1.5, 1.5) lies outside the untransformed
    // square, so a hit proves that the matrix was applied; the distance is expected in world
    // units, 10, not in the mesh's own halved scale.
    moved.columns = {Float4{2, 0, 0, 0}, Float4{0, 2, 0, 0}, Float4{0, 0, 2, 0}, Float4{0, 0, 10, 1}};
    const auto far = VolumePicking::rayHitsMesh(square, {1.5f, 1.5f, 0}, {0, 0, 1}, moved);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->point, (Float3{1.5f, 1.5f, 10}));
    EXPECT_FLOAT_EQ(far->distance, 10.0f);

    // An index beyond the vertices skips its triangle instead of reading past the list.
    ScanMesh broken = square;
    // Index 9 spoils only the y < x triangle, so (0.75, 0.25) misses while (0.25, 0.75) still hits
    // the intact one.
    broken.indices = {0, 1, 9, 0, 2, 3};
    EXPECT_FALSE(VolumePicking::rayHitsMesh(broken, {0.75f, 0.25f, -1}, {0, 0, 1}, Float4x4::identity()));
    EXPECT_TRUE(VolumePicking::rayHitsMesh(broken, {0.25f, 0.75f, -1}, {0, 0, 1}, Float4x4::identity()));

    EXPECT_TRUE(VolumePicking::rayHitsBox({-5, 0.5f, 0.5f}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(VolumePicking::rayHitsBox({5, 0.5f, 0.5f}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1})); // behind
    EXPECT_FALSE(VolumePicking::rayHitsBox({-5, 2, 0.5f}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}));  // parallel, outside
    // From inside, the box is entered at -0.5 and left at +0.5 along the ray; an exit ahead of the
    // origin is enough.
    EXPECT_TRUE(VolumePicking::rayHitsBox({0.5f, 0.5f, 0.5f}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1})); // inside
}

TEST(VolumePickingTest, ScanPointTakesTheNearestModel)
{
    IOSContourModel nearModel;
    nearModel.mesh = std::make_shared<const ScanMesh>(unitSquare());
    nearModel.transform.columns[3] = {0, 0, 5, 1};
    IOSContourModel farModel = nearModel;
    farModel.transform.columns[3] = {0, 0, 9, 1};
    const PickRay ray{{0.5f, 0.5f, 0}, {0, 0, 1}};
    // The far model is listed first, so the result has to come from distance and not from list
    // order.
    EXPECT_EQ(VolumePicking::pickScanPoint({farModel, nearModel}, ray), (Float3{0.5f, 0.5f, 5}));
    EXPECT_EQ(VolumePicking::pickScanPoint({}, ray), std::nullopt);
}

TEST(VolumePickingTest, DepthBackToAPoint)
{
    // The forward vector has length 2 on purpose. Depth 0.5 / (1/200) is 100 mm, and the expected
    // z of 0 is reached only if forward is normalised first; otherwise the point would land at z =
    // 100. Sideways, x = (0.1 + 0.1) * 50 = 10.
    VolumeRaymarchUniforms u;
    u.cameraPosMM = {0, 0, -100};
    u.cameraRightMM = {50, 0, 0};
    u.cameraUpMM = {0, 50, 0};
    u.cameraForwardMM = {0, 0, 2};
    u.depthScale = 1.0f / 200.0f;
    u.panX = 0.1f;
    EXPECT_EQ(VolumePicking::pointFromDepth(u, {0.1f, -0.2f}, 0.5f), (Float3{10, -10, 0}));
    // Depth 1.0 is the far end of the range and yields no point.
    EXPECT_EQ(VolumePicking::pointFromDepth(u, {0, 0}, 1.0f), std::nullopt);
    // Depth is divided by this scale, so zero has to give an empty result.
    u.depthScale = 0;
    EXPECT_EQ(VolumePicking::pointFromDepth(u, {0, 0}, 0.5f), std::nullopt);
}

TEST(VolumePickingTest, ClippedAway)
{
    const Float3 size{100, 100, 80};
    EXPECT_TRUE(VolumePicking::isClippedAway({10, 90, 40}, false, {}, {1, 0, 0}, 2, size));
    EXPECT_FALSE(VolumePicking::isClippedAway({60, 90, 40}, false, {}, {1, 0, 0}, 2, size));
    // Same point and mode as the first case, but without a size the cutaway has nothing to measure
    // against and removes nothing.
    EXPECT_FALSE(VolumePicking::isClippedAway({10, 90, 40}, false, {}, {1, 0, 0}, 2, std::nullopt));
    EXPECT_TRUE(VolumePicking::isClippedAway({60, 40, 0}, false, {}, {1, 0, 0}, 4, size));
    // With the plane enabled, the side the normal points to is removed: x = 60 lies beyond the
    // origin at 50, x = 40 does not. The normal's length of 3 has no influence on the side.
    EXPECT_TRUE(VolumePicking::isClippedAway({60, 0, 0}, true, {50, 0, 0}, {3, 0, 0}, 0, size));
    EXPECT_FALSE(VolumePicking::isClippedAway({40, 0, 0}, true, {50, 0, 0}, {3, 0, 0}, 0, size));
    // A zero normal cuts nothing here, whereas VolumeRaymarchUniforms::make replaces it with the x
    // axis.
    EXPECT_FALSE(VolumePicking::isClippedAway({60, 0, 0}, true, {50, 0, 0}, {0, 0, 0}, 0, size));
}

} // namespace
} // namespace quor::render
