// SPDX-License-Identifier: LicenseRef-Quor
#include "render/VolumeCamera.h"
#include "render/VolumeRaymarchUniforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace quor::render {
namespace {

TEST(VolumeCameraTest, FramesTheVolumeWithoutFraming)
{
    // Without framing, the longest side sets the view: 0.75 * 80 = 60 for the half height and 1.5
    // * 80 = 120 for the distance. The target is the centre of the volume.
    const VolumeCamera camera = VolumeCamera::make(Float3x3::identity(), 1.0f, 1.0f, std::nullopt, {80, 80, 60});
    EXPECT_EQ(camera.target, (Float3{40, 40, 30}));
    EXPECT_EQ(camera.halfHeight, 60.0f);
    EXPECT_EQ(camera.distance, 120.0f);
    EXPECT_EQ(camera.forward, (Float3{0, 0, 1}));
    EXPECT_EQ(camera.up, (Float3{0, -1, 0})); // up is minus the second rotation column
    // The position is the target minus forward times distance: 30 - 120 = -90 in z.
    EXPECT_EQ(camera.position(), (Float3{40, 40, -90}));
    const MeshCameraUniforms block = MeshCameraUniforms::make(camera, 0.25f, -0.5f);
    // The depth range is twice the camera distance, 2 * 120 = 240, so the target sits at depth
    // 0.5. The up axis in the block is already multiplied by the half height, hence -60 rather
    // than -1.
    EXPECT_FLOAT_EQ(block.depthScale, 1.0f / 240.0f);
    EXPECT_EQ(block.cameraUp, (Float4{0, -60, 0, 0}));
    EXPECT_EQ(block.panX, 0.25f);

    // Zoom divides the half height, 60 / 2 = 30, and the aspect then gives the width, 30 * 1.5 =
    // 45. Target and distance must stay put, because zooming changes the visible extent and does
    // not move the camera.
    const VolumeCamera zoomed = VolumeCamera::make(Float3x3::identity(), 2.0f, 1.5f, std::nullopt, {80, 80, 60});
    EXPECT_EQ(zoomed.halfHeight, 30.0f);
    EXPECT_EQ(zoomed.halfWidth, 45.0f);
    EXPECT_EQ(zoomed.target, camera.target);
    EXPECT_EQ(zoomed.distance, camera.distance);
}

TEST(VolumeCameraTest, FramingSetsTargetAndExtent)
{
    // The 43 is fitted to the width and decides the result in both cases below. At aspect 1 the
    // half height is 43 / 0.86 = 50, so the framed extent fills 86 percent of the half view.
    const VolumeFraming framing{{10, 20, 30}, 20.0f, 43.0f};
    const VolumeCamera wide = VolumeCamera::make(Float3x3::identity(), 1.0f, 1.0f, framing, {100, 50, 50});
    EXPECT_EQ(wide.target, (Float3{10, 20, 30}));
    // Framing also changes the distance: the unframed rule would give 1.5 * 100 = 150 here.
    EXPECT_EQ(wide.distance, 200.0f);
    EXPECT_FLOAT_EQ(wide.halfHeight, 43.0f / 0.86f);
    // An aspect below 0.1 counts as 0.1 in the width test; the half width still uses it.
    const VolumeCamera narrow = VolumeCamera::make(Float3x3::identity(), 1.0f, 0.01f, framing, {100, 50, 50});
    // The clamped aspect gives 43 / 0.1 = 430 and a half height of 500; the real aspect then makes
    // the half width 0.01 * 500 = 5, narrower than the framed 43.
    EXPECT_FLOAT_EQ(narrow.halfHeight, 430.0f / 0.86f);
    EXPECT_FLOAT_EQ(narrow.halfWidth, 0.01f * narrow.halfHeight);
}

TEST(VolumeRaymarchUniformsTest, FieldOffsetsFollowTheBlockLayout)
{
    using U = VolumeRaymarchUniforms;
    // Each row pairs the compiler's offset with the number the block layout demands. Inserting or
    // resizing a field shifts those behind it, so a change to the struct has to be matched here
    // and in whatever else reads the block by offset. A Float3 takes up 16 bytes: clipNormalMM
    // starts at 128 and the scalar after it at 144. Gaps also appear before aligned fields, as
    // between lightAzimuthRad, which ends at 232, and overlayMatrix at 240.
    const struct {
        std::size_t actual;
        std::size_t expected;
        // Printed on a mismatch, since two bare offsets would not tell which field moved.
        const char* name;
    } fields[] = {
        {offsetof(U, cameraPosMM), 0, "cameraPosMM"},       {offsetof(U, cameraRightMM), 16, "cameraRightMM"},
        {offsetof(U, cameraUpMM), 32, "cameraUpMM"},        {offsetof(U, cameraForwardMM), 48, "cameraForwardMM"},
        {offsetof(U, volumeMinMM), 64, "volumeMinMM"},      {offsetof(U, volumeMaxMM), 80, "volumeMaxMM"},
        {offsetof(U, invVoxelSpacing), 96, "invVoxelSpacing"}, {offsetof(U, clipOriginMM), 112, "clipOriginMM"},
        {offsetof(U, clipNormalMM), 128, "clipNormalMM"},   {offsetof(U, clipEnabled), 144, "clipEnabled"},
        {offsetof(U, rescaleSlope), 148, "rescaleSlope"},   {offsetof(U, rescaleIntercept), 152, "rescaleIntercept"},
        {offsetof(U, stepMM), 156, "stepMM"},               {offsetof(U, maxSteps), 160, "maxSteps"},
        {offsetof(U, opacityScale), 164, "opacityScale"},   {offsetof(U, tfHuMin), 168, "tfHuMin"},
        {offsetof(U, tfHuMax), 172, "tfHuMax"},             {offsetof(U, enableShading), 176, "enableShading"},
        {offsetof(U, enableJitter), 180, "enableJitter"},   {offsetof(U, ambient), 184, "ambient"},
        {offsetof(U, panX), 188, "panX"},                   {offsetof(U, panY), 192, "panY"},
        {offsetof(U, depthScale), 196, "depthScale"},       {offsetof(U, isMonochrome1), 200, "isMonochrome1"},
        {offsetof(U, xrayMode), 204, "xrayMode"},           {offsetof(U, transparentBG), 208, "transparentBG"},
        {offsetof(U, cinematic), 212, "cinematic"},         {offsetof(U, fxCutaway), 216, "fxCutaway"},
        {offsetof(U, fxDepthHue), 220, "fxDepthHue"},       {offsetof(U, fxAirHighlight), 224, "fxAirHighlight"},
        {offsetof(U, lightAzimuthRad), 228, "lightAzimuthRad"}, {offsetof(U, overlayMatrix), 240, "overlayMatrix"},
        {offsetof(U, overlayTint), 304, "overlayTint"},     {offsetof(U, overlayMix), 320, "overlayMix"},
        {offsetof(U, overlayRescaleSlope), 324, "overlayRescaleSlope"},
        {offsetof(U, overlayRescaleIntercept), 328, "overlayRescaleIntercept"},
        {offsetof(U, overlayEnabled), 332, "overlayEnabled"}, {offsetof(U, surfaceMaterial), 336, "surfaceMaterial"},
        {offsetof(U, levelsApart), 340, "levelsApart"},     {offsetof(U, levelOffset), 344, "levelOffset"},
        {offsetof(U, levelRange), 348, "levelRange"},       {offsetof(U, densityCalib), 352, "densityCalib"},   {offsetof(U, smoothLOD), 368, "smoothLOD"},
        {offsetof(U, smoothDetailLo), 372, "smoothDetailLo"}, {offsetof(U, smoothDetailHi), 376, "smoothDetailHi"},
        {offsetof(U, metalLOD), 380, "metalLOD"},           {offsetof(U, metalDetailLo), 384, "metalDetailLo"},
        {offsetof(U, metalDetailHi), 388, "metalDetailHi"}, {offsetof(U, partCount), 392, "partCount"},
        {offsetof(U, rayBoxMinMM), 400, "rayBoxMinMM"},     {offsetof(U, rayBoxMaxMM), 416, "rayBoxMaxMM"},
        {offsetof(U, teethCount), 432, "teethCount"},       {offsetof(U, groupCount), 436, "groupCount"},
        {offsetof(U, lensCenter), 440, "lensCenter"},       {offsetof(U, lensEnabled), 448, "lensEnabled"},
        {offsetof(U, lensAspect), 452, "lensAspect"},       {offsetof(U, lensRadius), 456, "lensRadius"},
        {offsetof(U, lensXray), 460, "lensXray"},           {offsetof(U, lensTfHuMin), 464, "lensTfHuMin"},
        {offsetof(U, lensTfHuMax), 468, "lensTfHuMax"},     {offsetof(U, lensSmoothLOD), 472, "lensSmoothLOD"},
        {offsetof(U, lensDetailLo), 476, "lensDetailLo"},   {offsetof(U, lensDetailHi), 480, "lensDetailHi"},
        {offsetof(U, lensMetalLOD), 484, "lensMetalLOD"},   {offsetof(U, lensMetalLo), 488, "lensMetalLo"},
        {offsetof(U, lensMetalHi), 492, "lensMetalHi"},     {offsetof(U, lensSurfaceMaterial), 496, "lensSurfaceMaterial"},
        {offsetof(U, teethMode), 500, "teethMode"},         {offsetof(U, teethLabel), 504, "teethLabel"},
        {offsetof(U, enamelTeethOnly), 508, "enamelTeethOnly"}, {offsetof(U, teethMaskMinMM), 512, "teethMaskMinMM"},
        {offsetof(U, teethMaskMaxMM), 528, "teethMaskMaxMM"}, {offsetof(U, teethBoxMinMM), 544, "teethBoxMinMM"},
        {offsetof(U, teethBoxMaxMM), 560, "teethBoxMaxMM"}, {offsetof(U, overlayDensityMap), 576, "overlayDensityMap"},
        {offsetof(U, airwayColor), 592, "airwayColor"},     {offsetof(U, xrayDensityCalib), 608, "xrayDensityCalib"},
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run lists every shifted field; the
    // first one listed is usually where the layout changed.
    for (const auto& field : fields)
        EXPECT_EQ(field.actual, field.expected) << field.name;
    // The last field starts at 608 and takes 16 bytes, which makes 624. A field appended at the
    // end passes the offset table and is caught only by this size.
    EXPECT_EQ(sizeof(U), 624u);
    // 76 is not a multiple of 16, so this block has no tail padding up to a 16-byte boundary.
    EXPECT_EQ(sizeof(MeshCameraUniforms), 76u);
}

VolumeCamera cameraFor(Float3 size)
{
    // Zoom and aspect of 1 without framing make both half extents 0.75 times the longest side,
    // which keeps the expected numbers easy to derive.
    return VolumeCamera::make(Float3x3::identity(), 1.0f, 1.0f, std::nullopt, size);
}

TEST(VolumeRaymarchUniformsTest, StepCount)
{
    // 601 is 300 / 0.5 + 1, where 300 mm is the depth range of the default camera for this size,
    // twice its distance of 150.
    EXPECT_EQ(VolumeRaymarchUniforms::stepCount({100, 80, 60}, 0.5f), 601);
    // The same sum would give 30001 steps here, so the upper limit of 8192 applies.
    EXPECT_EQ(VolumeRaymarchUniforms::stepCount({100, 80, 60}, 0.01f), 8192);
    // However small the volume, at least 2 steps remain.
    EXPECT_EQ(VolumeRaymarchUniforms::stepCount({0.01f, 0.01f, 0.01f}, 0.5f), 2);
    // A zero or negative step cannot be divided by sensibly; both get the upper limit instead of
    // an error or a negative count.
    EXPECT_EQ(VolumeRaymarchUniforms::stepCount({100, 80, 60}, 0.0f), 8192);
    EXPECT_EQ(VolumeRaymarchUniforms::stepCount({100, 80, 60}, -1.0f), 8192);
}

TEST(VolumeRaymarchUniformsTest, FillsTheMainPass)
{
    RaymarchVolumeFacts volume;
    volume.physicalSizeMM = {100, 80, 60};
    // Spacings that are powers of two have exact reciprocals, 4, 2 and 0.5, so the test can
    // compare them with plain equality.
    volume.voxelSpacingMM = {0.25f, 0.5f, 2.0f};
    volume.rescaleSlope = 2.0f;
    volume.rescaleIntercept = -1024.0f;
    RaymarchState state;
    // Not of unit length on purpose: the block must receive it normalised, as (0, 0, 1).
    state.clipNormalMM = {0, 0, 2};
    state.panX = 0.1f;
    state.xrayMode = VolumeXRayMode::legacy;
    const VolumeCamera camera = cameraFor(volume.physicalSizeMM);
    const auto u = VolumeRaymarchUniforms::make(volume, -1000, 3500, camera, state);
    // The centre is (50, 40, 30) and the distance 1.5 * 100 = 150, so z = 30 - 150 = -120. The
    // right and up axes arrive scaled by the half extent of 75.
    EXPECT_EQ(u.cameraPosMM, (Float3{50, 40, -120}));
    EXPECT_EQ(u.cameraRightMM, (Float3{75, 0, 0}));
    EXPECT_EQ(u.cameraUpMM, (Float3{0, -75, 0}));
    EXPECT_EQ(u.volumeMaxMM, volume.physicalSizeMM);
    EXPECT_EQ(u.invVoxelSpacing, (Float3{4, 2, 0.5f}));
    EXPECT_EQ(u.clipNormalMM, (Float3{0, 0, 1}));
    EXPECT_EQ(u.maxSteps, 601);
    EXPECT_EQ(u.rescaleIntercept, -1024.0f);
    EXPECT_EQ(u.tfHuMax, 3500.0f);
    EXPECT_EQ(u.panX, 0.1f);
    EXPECT_EQ(u.xrayMode, 1);
    EXPECT_FLOAT_EQ(u.depthScale, 1.0f / 300.0f);
    // make leaves the lens off with neutral values. Its upper HU limit stays 1 although the main
    // one is 3500; applyLens fills in these fields later.
    EXPECT_EQ(u.lensEnabled, 0);
    EXPECT_EQ(u.lensTfHuMax, 1.0f);
    EXPECT_EQ(u.lensAspect, 1.0f);

    state.clipNormalMM = {0, 0, 0};
    // A zero vector has no direction to normalise, so the x axis stands in and the block still
    // carries a unit normal.
    EXPECT_EQ(VolumeRaymarchUniforms::make(volume, 0, 1, camera, state).clipNormalMM, (Float3{1, 0, 0}));
}

TEST(VolumeRaymarchUniformsTest, OverlayAndSmoothing)
{
    RaymarchVolumeFacts volume;
    RaymarchState state;
    // Six different values, so that a swapped pair would show: the first arrives as smoothLOD, the
    // last as metalDetailHi.
    state.smoothing = {1, 2, 3, 4, 5, 6};
    Volume3DOverlayParams overlay;
    overlay.matrix.columns[3] = {5, 6, 7, 1};
    overlay.tint = {1, 0, 0};
    overlay.mix = 0.4f;
    overlay.densityMap = {300, 1, 2, 300};
    state.overlayParams = overlay;
    const VolumeCamera camera = cameraFor({10, 10, 10});

    // Parameters without an overlay volume: the overlay stays off.
    auto u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.overlayEnabled, 0u);
    // The density map from the parameters is held back as well, not just the enabled flag.
    EXPECT_EQ(u.overlayDensityMap, kIdentityDensityMap);
    EXPECT_EQ(u.smoothLOD, 1.0f);
    EXPECT_EQ(u.metalDetailHi, 6.0f);

    state.hasOverlayVolume = true;
    u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.overlayEnabled, 1u);
    EXPECT_EQ(u.overlayMatrix, overlay.matrix);
    EXPECT_EQ(u.overlayTint, (Float3{1, 0, 0}));
    EXPECT_EQ(u.overlayDensityMap, overlay.densityMap);
    EXPECT_EQ(u.smoothLOD, 0.0f); // no smoothing while an overlay volume is set
    EXPECT_EQ(u.metalDetailHi, 0.0f);

    // The reverse case: an overlay volume is set but has no parameters. Both are needed to switch
    // the overlay on, and the matrix and tint return to their defaults instead of keeping the
    // earlier values.
    state.overlayParams.reset();
    u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.overlayEnabled, 0u);
    EXPECT_EQ(u.overlayMatrix, Float4x4::identity());
    EXPECT_EQ(u.overlayTint, (Float3{0, 1, 1}));
}

TEST(VolumeRaymarchUniformsTest, DensityCalibrations)
{
    // The gain is the inverse of (1200 - 300) / 1700, about 1.89. The tolerance allows for float
    // rounding.
    EXPECT_NEAR(densityMapForDenseLevel(1200)[2], 1.0f / (900.0f / 1700.0f), 1e-5);
    // The same formula would give 1700 / 200 = 8.5 for a level of 500; the gain is limited to 5.
    EXPECT_EQ(densityMapForDenseLevel(500), (DensityMap{300, 1, 5, 300}));

    const VolumeCamera camera = cameraFor({10, 10, 10});
    RaymarchVolumeFacts volume;
    RaymarchState state;
    auto u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.densityCalib, kIdentityDensityMap);
    EXPECT_EQ(u.xrayDensityCalib, kIdentityDensityMap);

    // The two calibrations follow different sources: a level that is only measured changes the
    // X-ray map and leaves the main one at identity.
    volume.measuredDenseHU = 1400.0f; // measured but not applied
    u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.densityCalib, kIdentityDensityMap);
    EXPECT_EQ(u.xrayDensityCalib, densityMapForDenseLevel(1400));

    volume.appliedDenseHU = 1200.0f;
    // With the measurement gone, the X-ray map falls back to the applied level, so both maps
    // agree.
    volume.measuredDenseHU.reset();
    u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.densityCalib, densityMapForDenseLevel(1200));
    EXPECT_EQ(u.xrayDensityCalib, densityMapForDenseLevel(1200));

    // The switch overrides the levels: appliedDenseHU is still 1200, yet both maps return to
    // identity.
    state.calibrateDensity = false;
    u = VolumeRaymarchUniforms::make(volume, 0, 1, camera, state);
    EXPECT_EQ(u.densityCalib, kIdentityDensityMap);
    EXPECT_EQ(u.xrayDensityCalib, kIdentityDensityMap);
}

TEST(VolumeRaymarchUniformsTest, TeethFocusAndLens)
{
    const VolumeCamera camera = cameraFor({10, 10, 10});
    RaymarchState state;
    VolumeTeeth teeth;
    teeth.mask = 7;
    teeth.maskMinMM = {1, 2, 3};
    teeth.maskMaxMM = {4, 5, 6};
    // The outer braces build the Isolated wrapper, the inner ones the tooth in it: label 21, then
    // the minimum and maximum of its box. This box is separate from the mask box set above.
    teeth.focus = VolumeTeeth::Isolated{{21, {1, 1, 1}, {2, 2, 2}}};
    state.teeth = teeth;
    auto u = VolumeRaymarchUniforms::make({}, 0, 1, camera, state);
    EXPECT_EQ(u.teethMode, 2);
    EXPECT_EQ(u.teethLabel, 21u);
    EXPECT_EQ(u.teethBoxMaxMM, (Float3{2, 2, 2}));
    EXPECT_EQ(u.teethMaskMaxMM, (Float3{4, 5, 6}));

    // This changes the copy held by state; the local teeth variable keeps its isolated focus.
    state.teeth->focus = VolumeTeeth::None{};
    u = VolumeRaymarchUniforms::make({}, 0, 1, camera, state);
    EXPECT_EQ(u.teethMode, 0);
    // Without a focus the label and the tooth box go back to zero, so nothing of tooth 21 remains
    // in the block.
    EXPECT_EQ(u.teethLabel, 0u);
    EXPECT_EQ(u.teethBoxMinMM, Float3{});
    EXPECT_EQ(u.teethMaskMinMM, (Float3{1, 2, 3})); // the mask box is still sent

    VolumeLens lens;
    lens.centerUV = {0.25f, 0.75f};
    lens.radius = 0.2f;
    lens.xray = true;
    lens.smoothing.metalDetailHi = 9;
    lens.plastic = true;
    // The lens is written into a block that make has already filled, so it has to follow make:
    // building the block again would drop it. HU range and aspect are passed in separately because
    // the lens does not supply them here.
    u.applyLens(lens, -1000, 3500, 1.5f);
    // The field holds more than on and off: this lens gives 2, while a block without a lens has 0.
    EXPECT_EQ(u.lensEnabled, 2);
    EXPECT_EQ(u.lensCenter, (Float2{0.25f, 0.75f}));
    EXPECT_EQ(u.lensAspect, 1.5f);
    EXPECT_EQ(u.lensXray, 1);
    EXPECT_EQ(u.lensTfHuMin, -1000.0f);
    // The lens has smoothing of its own, copied into separate lens fields beside those of the main
    // pass.
    EXPECT_EQ(u.lensMetalHi, 9.0f);
    EXPECT_EQ(u.lensSurfaceMaterial, 1);
}

TEST(VolumeRenderParamsTest, EqualityRules)
{
    VolumeLens a;
    VolumeLens b;
    EXPECT_EQ(a, b);
    // A difference deep inside the nested smoothing must make the whole lens unequal.
    b.smoothing.metalDetailLo = 0.5f;
    EXPECT_NE(a, b);

    // Both hold the same tooth and box; only the kind of focus differs, and that alone has to make
    // them unequal.
    VolumeTeeth::Focus hover = VolumeTeeth::Hover{{3, {0, 0, 0}, {1, 1, 1}}};
    VolumeTeeth::Focus isolated = VolumeTeeth::Isolated{{3, {0, 0, 0}, {1, 1, 1}}};
    EXPECT_NE(hover, isolated);
    EXPECT_EQ(hover, (VolumeTeeth::Focus{VolumeTeeth::Hover{{3, {-0.0f, 0, 0}, {1, 1, 1}}}})); // 0 equals -0

    ExplodePartRaw p;
    ExplodePartRaw q;
    // Comparing the raw bytes would see this difference, so equality has to go field by field.
    q.pad0 = 5; // padding lanes never take part
    EXPECT_EQ(p, q);
    q.label = 2;
    EXPECT_NE(p, q);

    VolumeSmoothing nan;
    // Comparison follows float rules, under which NaN differs even from itself. Settings that
    // contain one therefore never compare equal, not even to an untouched copy.
    nan.lod = std::nanf("");
    EXPECT_NE(nan, nan);
}

} // namespace
} // namespace quor::render
