// SPDX-License-Identifier: LicenseRef-Quor
// Standard views, axis-angle rotations, the volume orientation, clip planes, framing and
// content boxes of the 3-D view.
#include "view3d/AnatomicalView.h"
#include "view3d/CameraRotation.h"
#include "view3d/VolumeClipAxis.h"
#include "view3d/VolumeContent.h"
#include "view3d/VolumeOrientation.h"
#include "volume/Volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quor::view3d {
namespace {

// Hand-built bases, boxes and voxel grids go into the view mathematics, and the results are
// compared component by component with values worked out on paper. Camera matrices are read by
// column as right, down and forward, in volume axes, while an orientation matrix carries voxel
// axes to patient axes (LPS). The tests share no state: each builds its own input through the
// small helpers here. The tolerance of 1e-5 leaves room for float rounding, and exact comparison
// is kept for results that are set rather than computed, such as an identity fallback.
void expectNear(Float3 a, Float3 b, float tolerance = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The arguments are columns, not rows. For an orientation, each one is the patient direction of a
// voxel axis, so a gantry tilt shows up in the third argument alone.
Float3x3 columns(Float3 a, Float3 b, Float3 c)
{
    Float3x3 m;
    m.columns = {a, b, c};
    return m;
}

TEST(AnatomicalViewTest, RotationsOfTheIdentityOrientation)
{
    // In each row right x down = forward, for example (1,0,0) x (0,0,-1) = (0,1,0) for the
    // anterior view. A row that broke this would describe a mirrored image, not a rotation.
    struct Case {
        AnatomicalView view;
        Float3 right, down, forward;
    };
    const Case cases[] = {
        {AnatomicalView::anterior, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {AnatomicalView::posterior, {-1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {AnatomicalView::leftProfile, {0, 1, 0}, {0, 0, -1}, {-1, 0, 0}},
        {AnatomicalView::rightProfile, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {AnatomicalView::top, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {AnatomicalView::bottom, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    // With the identity, voxel and patient axes coincide, so the table can be read directly in
    // LPS: +x left, +y posterior, +z superior.
    const VolumeOrientation identity{Float3x3::identity(), true};
    for (const Case& c : cases) {
        SCOPED_TRACE(AnatomicalViews::title(c.view));
        const Float3x3 r = AnatomicalViews::rotation(c.view, identity);
        expectNear(r.columns[0], c.right);
        expectNear(r.columns[1], c.down);
        expectNear(r.columns[2], c.forward);
    }
    // The lookup takes the displayed title. An unknown title gives an empty result instead of some
    // default view.
    EXPECT_EQ(AnatomicalViews::fromTitle("Правый профиль"), AnatomicalView::rightProfile);
    EXPECT_FALSE(AnatomicalViews::fromTitle("Сбоку"));
}

TEST(AnatomicalViewTest, ShearedOrientationUsesTheTrueInverse)
{
    // Slices tilted 20 degrees (gantry tilt): the slice axis is not orthogonal to the rows.
    const float t = 20.0f * std::numbers::pi_v<float> / 180.0f;
    // The third column is about (0, 0.342, 0.940). It has unit length but leans towards the
    // second, so the inverse of this matrix differs from its transpose.
    const Float3x3 voxelToLPS = columns({1, 0, 0}, {0, 1, 0}, {0, std::sin(t), std::cos(t)});
    const VolumeOrientation orientation{voxelToLPS, true};
    const Float3x3 r = AnatomicalViews::rotation(AnatomicalView::anterior, orientation);
    // The viewing direction, carried back to the patient, must be posterior (0, 1, 0).
    expectNear((voxelToLPS * r.columns[2]).normalized(), {0, 1, 0});
    // The transpose would have tilted it by the shear.
    const Float3 viaTranspose = CameraRotation::transposed(voxelToLPS) * Float3{0, 1, 0};
    // The transpose gives (0, 1, 0.342) in voxel axes. Normalised and carried back to the patient,
    // its z is about 0.28, far above the 0.05 limit, so the two methods cannot be confused.
    EXPECT_GT((voxelToLPS * viaTranspose.normalized()).normalized().z, 0.05f);
    // Up is the patient's superior axis.
    expectNear((voxelToLPS * orientation.upAxis()).normalized(), {0, 0, 1});
}

TEST(VolumeOrientationTest, SingularOrMissingOrientationFallsBackToVolumeAxes)
{
    // Two equal columns make the determinant zero. Passing true for the orientation flag does not
    // help: the matrix is rejected and the identity takes its place.
    const Float3x3 singular = columns({1, 0, 0}, {1, 0, 0}, {0, 0, 1});
    EXPECT_FALSE(VolumeOrientation::inverse(singular));
    const VolumeOrientation rejected{singular, true};
    EXPECT_FALSE(rejected.usable());
    EXPECT_EQ(rejected.lpsToVoxel(), Float3x3::identity());
    expectNear(rejected.upAxis(), {0, 0, 1});
    // This matrix is invertible and would turn the up axis to (0, 0, -1). The expected +z
    // therefore proves that the false flag alone discards it.
    const VolumeOrientation absent{columns({0, 1, 0}, {1, 0, 0}, {0, 0, -1}), false};
    expectNear(absent.upAxis(), {0, 0, 1});

    // Scale and shear together, with determinant 1. The inverse has the columns (0.5,0,0), (0,2,0)
    // and (0,-2,1), which no transpose could supply.
    const Float3x3 scaled = columns({2, 0, 0}, {0, 0.5f, 0}, {0, 1, 1});
    const auto inverse = VolumeOrientation::inverse(scaled);
    ASSERT_TRUE(inverse);
    const Float3x3 product = CameraRotation::multiply(scaled, *inverse);
    for (std::size_t i = 0; i < 3; ++i)
        expectNear(product.columns[i], Float3x3::identity().columns[i]);
}

TEST(CameraRotationTest, AxisAngleAndOrthonormalising)
{
    // Positive angles follow the right-hand rule: a quarter turn about z takes x to y.
    expectNear(CameraRotation::axisAngle(std::numbers::pi_v<float> / 2, {0, 0, 1}) * Float3{1, 0, 0}, {0, 1, 0});
    // A zero axis cannot be normalised, so the angle is ignored and the exact identity returned,
    // which keeps NaN out of the camera.
    EXPECT_EQ(CameraRotation::axisAngle(1.3f, {0, 0, 0}), Float3x3::identity());

    // Ten thousand small drag steps keep a proper rotation once re-orthonormalised.
    Float3x3 r = Float3x3::identity();
    // Each step multiplies on the left and is cleaned up at once. Rounding errors would otherwise
    // build up over the 123 radians turned here.
    for (int i = 0; i < 10000; ++i) {
        r = CameraRotation::multiply(CameraRotation::axisAngle(0.0123f, {0.3f, 1.0f, 0.2f}), r);
        r = CameraRotation::orthonormalised(r);
    }
    // Unit lengths and right angles also hold for a mirrored basis; only the determinant of +1
    // rules that out.
    EXPECT_NEAR(CameraRotation::determinant(r), 1.0f, 1e-5f);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.columns[i].length(), 1.0f, 1e-5f);
        EXPECT_NEAR(r.columns[i].dot(r.columns[(i + 1) % 3]), 0.0f, 1e-5f);
    }
    // A skewed matrix keeps its viewing direction.
    const Float3x3 skewed = columns({1.1f, 0.1f, 0}, {0, 0.02f, -0.9f}, {0, 1, 0});
    // Both other columns lean slightly towards the forward one, so they have to give way. If the
    // right column were held instead, forward would have to become perpendicular to (1.1, 0.1, 0)
    // and leave the y axis.
    expectNear(CameraRotation::orthonormalised(skewed).columns[2], {0, 1, 0});
}

TEST(CameraRotationTest, QuaternionsAndSlerp)
{
    const VolumeOrientation identity{Float3x3::identity(), true};
    // The posterior and top views are half turns with trace -1, where w is 0 and a conversion that
    // divides by w fails. Matrices are compared, not quaternions, because q and -q mean the same
    // rotation.
    for (AnatomicalView view : AnatomicalViews::allCases()) {
        const Float3x3 m = AnatomicalViews::rotation(view, identity);
        const Float3x3 back = CameraRotation::toMatrix(CameraRotation::fromMatrix(m));
        for (std::size_t i = 0; i < 3; ++i)
            expectNear(back.columns[i], m.columns[i]);
    }
    // Halfway between anterior and posterior along the shorter arc is a quarter turn about z.
    const auto q0 = CameraRotation::fromMatrix(AnatomicalViews::rotation(AnatomicalView::anterior, identity));
    // The right profile looks along +x and the anterior view along +y, 90 degrees apart about z.
    // The midpoint is thus 45 degrees, looking along (0.707, 0.707, 0).
    const auto q1 = CameraRotation::fromMatrix(AnatomicalViews::rotation(AnatomicalView::rightProfile, identity));
    const Float3x3 mid = CameraRotation::toMatrix(CameraRotation::slerp(q0, q1, 0.5f));
    expectNear(mid.columns[2], Float3{1, 1, 0}.normalized());
    // Negated target quaternion: same rotation, no long way round.
    const auto q1neg = Quaternion{-q1.x, -q1.y, -q1.z, -q1.w};
    // Of q1 and its negation, one has a negative dot product with q0. Slerp must flip a sign in
    // that case to stay on the short arc.
    expectNear(CameraRotation::toMatrix(CameraRotation::slerp(q0, q1neg, 0.5f)).columns[2], mid.columns[2]);
    // Equal ends have a zero angle between them, and the usual slerp weights divide by its sine.
    // The result must still be the anterior view.
    const Float3x3 same = CameraRotation::toMatrix(CameraRotation::slerp(q0, q0, 0.3f));
    expectNear(same.columns[0], {1, 0, 0});

    // The curve is quadratic: 2 * 0.25^2 = 0.125 in the first half and 1 - 2 * 0.25^2 = 0.875 in
    // the second.
    EXPECT_FLOAT_EQ(CameraRotation::easeInOut(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(CameraRotation::easeInOut(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(CameraRotation::easeInOut(0.75f), 0.875f);
    EXPECT_FLOAT_EQ(CameraRotation::easeInOut(1.0f), 1.0f);
}

TEST(VolumeClipAxisTest, NormalsOriginsAndReadouts)
{
    const VolumeOrientation none{};
    expectNear(VolumeClipAxes::volumeNormal(VolumeClipAxis::coronal, none), {0, 1, 0});
    // Oblique: the normal is the patient axis carried into volume axes.
    const float t = 0.5f;
    // A turn of 0.5 rad about z. Its inverse is its transpose, so the patient's x axis in volume
    // axes is the first row, about (0.878, -0.479, 0).
    const Float3x3 rotated = columns({std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1});
    const VolumeOrientation oblique{rotated, true};
    expectNear(VolumeClipAxes::volumeNormal(VolumeClipAxis::sagittal, oblique),
               Float3{rotated.columns[0].x, rotated.columns[1].x, rotated.columns[2].x});

    const Float3 size{100, 80, 60};
    // Half-way is the centre of the box for axis-aligned, negative and diagonal normals alike.
    for (const Float3 n : {Float3{1, 0, 0}, Float3{0, -1, 0}, Float3{1, 1, 1}.normalized()})
        expectNear(VolumeClipAxes::clipPlaneOrigin(0.5f, size, n), {50, 40, 30});
    // The fraction runs along the normal, so 0 with +z and 1 with -z name the same face, z = 0.
    // The other two coordinates stay at the centre.
    expectNear(VolumeClipAxes::clipPlaneOrigin(0.0f, size, {0, 0, 1}), {50, 40, 0});
    expectNear(VolumeClipAxes::clipPlaneOrigin(1.0f, size, {0, 0, -1}), {50, 40, 0});

    struct Readout {
        float fraction;
        const char* text;
    };
    // The percentage is rounded, not cut off: 99.6 reads as 100% and 0.4 as 0%.
    for (const Readout r : {Readout{0.5f, "50%"}, Readout{0.004f, "0%"}, Readout{0.996f, "100%"}})
        EXPECT_EQ(VolumeClipAxes::positionText(r.fraction), r.text);
}

TEST(VolumeFramingTest, EnclosingABox)
{
    // The axis has length 5 on purpose; used without normalising, it would stretch the half height
    // of 1. The radius is the half diagonal of the square cross-section, so the cube stays inside
    // while turning about the axis.
    const auto cube = enclosingFraming({-1, -1, -1}, {1, 1, 1}, {0, 0, 5});
    EXPECT_FLOAT_EQ(cube.halfVertical, 1.0f);
    EXPECT_FLOAT_EQ(cube.radiusHorizontal, std::sqrt(2.0f));
    expectNear(cube.center, {0, 0, 0});
    // A zero axis falls back to z; a tall box about x swaps the extents.
    const auto fallback = enclosingFraming({0, 0, 0}, {2, 2, 10}, {0, 0, 0});
    EXPECT_FLOAT_EQ(fallback.halfVertical, 5.0f);
    // About x the half extents across the axis are 1 and 5, which gives a radius of sqrt(1 + 25).
    const auto sideways = enclosingFraming({0, 0, 0}, {2, 2, 10}, {1, 0, 0});
    EXPECT_FLOAT_EQ(sideways.halfVertical, 1.0f);
    EXPECT_FLOAT_EQ(sideways.radiusHorizontal, std::sqrt(26.0f));
}

// Voxels are stored as HU + 1000 with an intercept of -1000, so air becomes 0 and 3000 HU becomes
// 4000. The function must not return less than -1000, since a negative value does not fit the
// unsigned type. The loops run x fastest, then y, then z.
volume::Volume contentVolume(int cols, int rows, int slices, const std::function<double(int, int, int)>& hu)
{
    volume::Volume v;
    v.cols = cols;
    v.rows = rows;
    v.slices = slices;
    // Unequal spacing makes the expected boxes differ from voxel indices, which exposes a result
    // that was not converted to millimetres.
    v.voxelSpacing = {0.5, 0.5, 1.0};
    v.rescaleIntercept = -1000.0;
    v.sliceRescaleTransforms.assign(static_cast<std::size_t>(slices), volume::RescaleTransform{1.0, -1000.0});
    std::vector<std::uint16_t> data;
    for (int z = 0; z < slices; ++z)
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                data.push_back(static_cast<std::uint16_t>(hu(x, y, z) + 1000.0));
    v.data = volume::VoxelBuffer(std::move(data));
    return v;
}

TEST(VolumeContentTest, BoneAndTissueBoxes)
{
    // Tissue (0 HU) in x 10...49, y 20...59, z 5...34; bone (1000 HU) in x 20...29, y 30...39, z 10...19.
    const auto v = contentVolume(64, 64, 40, [](int x, int y, int z) {
        const bool bone = x >= 20 && x < 30 && y >= 30 && y < 40 && z >= 10 && z < 20;
        const bool tissue = x >= 10 && x < 50 && y >= 20 && y < 60 && z >= 5 && z < 35;
        return bone ? 1000.0 : (tissue ? 0.0 : -1000.0);
    });
    const VolumeContent content = VolumeContent::detect(v, {});
    ASSERT_TRUE(content.bone);
    ASSERT_TRUE(content.tissue);
    // Boxes are in mm with a 3 mm margin. Bone columns 20...29 at 0.5 mm cover 10...15, which
    // becomes 7...18; slices 10...19 cover 10...20, which becomes 7...23.
    expectNear(content.bone->min, {7, 12, 7});
    expectNear(content.bone->max, {18, 23, 23});
    expectNear(content.tissue->min, {2, 7, 2});
    // In y the tissue ends at 30 mm; the margin would reach 33, but the volume ends at 64 * 0.5 =
    // 32, so the box is clamped there.
    expectNear(content.tissue->max, {28, 32, 38});

    // A metal-streak slice extends the bone box along z only.
    std::vector<float> weights(40, 0.0f);
    // One weight per slice. Slice 2 is filled with 3000 HU, and without its weight it would widen
    // the bone box to the full x and y extent.
    weights[2] = 0.9f;
    const auto streak = contentVolume(64, 64, 40, [](int x, int y, int z) {
        if (z == 2)
            return 3000.0;
        return x >= 20 && x < 30 && y >= 30 && y < 40 && z >= 10 && z < 20 ? 1000.0 : -1000.0;
    });
    const VolumeContent withStreak = VolumeContent::detect(streak, weights);
    ASSERT_TRUE(withStreak.bone);
    // Slice 2 starts at 2 mm, and the margin would take it to -1, so z is clamped to 0.
    expectNear(withStreak.bone->min, {7, 12, 0});
    expectNear(withStreak.bone->max, {18, 23, 23});

    // Two columns are too few for a tissue box, even though every voxel holds 1000 HU.
    EXPECT_FALSE(VolumeContent::detect(contentVolume(2, 64, 64, [](int, int, int) { return 1000.0; }), {}).tissue);
    // The two boxes are found independently: soft tissue without any bone still gives a tissue
    // box.
    const auto soft = VolumeContent::detect(contentVolume(16, 16, 16, [](int x, int, int) { return x > 8 ? 0.0 : -1000.0; }), {});
    EXPECT_FALSE(soft.bone);
    EXPECT_TRUE(soft.tissue);
}

TEST(VolumeContentTest, OccupiedRangeLevels)
{
    std::vector<int> counts(10, 0);
    // With no counts at all there is no range, as opposed to a range of zero length.
    EXPECT_FALSE(VolumeContent::occupiedRange(counts));
    counts[2] = 1;
    counts[5] = 150;
    EXPECT_EQ(VolumeContent::occupiedRange(counts), (std::pair{2, 5}));
    counts[7] = 1000; // level 5: the single count at 2 no longer counts
    counts[8] = 5;
    // Both ends are inclusive indices. The count of 5 at index 8 just meets the level and still
    // belongs to the range.
    EXPECT_EQ(VolumeContent::occupiedRange(counts), (std::pair{5, 8}));
}

} // namespace
} // namespace quor::view3d
