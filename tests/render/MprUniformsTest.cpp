// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprLiveParams.h"
#include "render/MprUniforms.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

namespace quor::render {
namespace {

// Checks the arithmetic and the value types behind an MPR draw without needing a GPU. The first
// tests cover the number of slab samples and the conversion of draw inputs, in doubles, to the
// float block the shader reads. The others cover which requests and live parameters count as
// drawable, and how requests compare and hash as cache keys. Equality is exact throughout.
constexpr std::array<float, 3> kUniformSpacing{0.4F, 0.5F, 0.3F};

TEST(MprUniformsTest, SlabSampleCounts)
{
    struct Case {
        double thickness;
        double pixel;
        int count;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The step is the larger of the pixel size and half the finest spacing, here 0.15 mm.
    // Thickness over step is rounded and kept within 2 and 256; zero or negative thickness gives
    // 1. So 0.1 / 0.2 = 0.5 is raised to 2 and 100 / 0.15 = 667 is cut to 256. The last two
    // quotients do not fit an int, so the limit has to apply before the conversion.
    for (const Case& c : {Case{0.0, 0.2, 1}, Case{-1.0, 0.2, 1}, Case{0.1, 0.2, 2}, Case{100.0, 0.1, 256},
                          Case{1.0, 0.2, 5}, Case{1.0, 0.01, 7}, // step = 0.3 / 2: 6.67 rounds to 7
                          Case{0.25, 0.1, 2}, Case{inf, 0.2, 256}, Case{1e300, 1e-300, 256}})
        EXPECT_EQ(MprUniforms::slabSamplesFor(c.thickness, c.pixel, kUniformSpacing), c.count)
            << c.thickness << " mm at " << c.pixel;
}

TEST(MprUniformsTest, LiveSlabSampleCounts)
{
    // Pixel size = width / drawable width; a thin slice or an empty width gives 1.
    EXPECT_EQ(MprUniforms::liveSlabSamplesFor(0.0, 100.0, 500, kUniformSpacing), 1);
    EXPECT_EQ(MprUniforms::liveSlabSamplesFor(5.0, 0.0, 500, kUniformSpacing), 1);
    // 100 mm over 500 pixels is 0.2 mm per pixel, above the 0.15 mm floor, so 5 / 0.2 = 25.
    EXPECT_EQ(MprUniforms::liveSlabSamplesFor(5.0, 100.0, 500, kUniformSpacing), 25); // step 0.2
    EXPECT_EQ(MprUniforms::liveSlabSamplesFor(5.0, 100.0, 0, kUniformSpacing), 2);    // one pixel of 100 mm
    // The tiny spacing takes away the floor: 10 / 4000 = 0.0025 mm would need 8000 samples.
    EXPECT_EQ(MprUniforms::liveSlabSamplesFor(20.0, 10.0, 4000, {1e-9F, 1e-9F, 1e-9F}), 256);
}

TEST(MprUniformsTest, FillsTheBlockWithNeutralOverlayFields)
{
    MprDrawInputs inputs;
    inputs.centerMM = {1.0, 2.0, 3.0};
    inputs.uMM = {1.0, 0.0, 0.0};
    inputs.vMM = {0.0, 1.0, 0.0};
    inputs.nMM = {0.0, 0.0, 1.0};
    inputs.widthMM = 51.2;
    inputs.heightMM = 25.6;
    inputs.thicknessMM = 2.0;
    inputs.slabSampleCount = 7;
    inputs.slabMode = MprSlabMode::minip;
    inputs.windowCenter = 40.0;
    inputs.windowWidth = 400.0;
    // The volume's values are spacing, slope, intercept and the inversion flag. The spacings are
    // powers of two, so their reciprocals 2, 4 and 0.5 are exact in float.
    const MprUniforms u = MprUniforms::make(inputs, {{0.5F, 0.25F, 2.0F}, 1.5F, -1024.0F, true});
    EXPECT_EQ(u.centerMM, (std::array<float, 4>{1.0F, 2.0F, 3.0F, 0.0F}));
    EXPECT_EQ(u.inverseSpacing, (std::array<float, 4>{2.0F, 4.0F, 0.5F, 0.0F}));
    // The window centre travels in the fourth component, beside width, height and thickness.
    EXPECT_EQ(u.sizeThicknessWindowCenter, (std::array<float, 4>{51.2F, 25.6F, 2.0F, 40.0F}));
    EXPECT_EQ(u.windowWidth, 400.0F);
    EXPECT_EQ(u.rescaleSlope, 1.5F);
    EXPECT_EQ(u.rescaleIntercept, -1024.0F);
    EXPECT_EQ(u.slabSampleCount, 7);
    // The shader sees the mode as a bare number, so reordering the enum would change its meaning
    // there.
    EXPECT_EQ(u.slabMode, 2u);
    EXPECT_EQ(u.isMonochrome1, 1u);
    // Without an overlay its fields hold fixed defaults, and overlayPresent is 0.
    EXPECT_EQ(u.overlayMatrix, MprOverlayParams{}.matrix);
    EXPECT_EQ(u.overlayTint, (std::array<float, 4>{0.0F, 1.0F, 1.0F, 0.0F}));
    EXPECT_EQ(u.overlayOpacity, 0.0F);
    EXPECT_EQ(u.overlayWindowCenter, 0.0F);
    EXPECT_EQ(u.overlayWindowWidth, 1.0F);
    EXPECT_EQ(u.overlayRescaleSlope, 1.0F);
    EXPECT_EQ(u.overlayRescaleIntercept, 0.0F);
    EXPECT_EQ(u.overlayPresent, 0u);
    EXPECT_EQ(u.densityMap, kIdentityDensityMap);
    EXPECT_EQ(u.overlayDensityMap, kIdentityDensityMap);
}

TEST(MprUniformsTest, OverlayFieldsAndTheNarrowWindowRaisedToOne)
{
    MprOverlayParams overlay;
    overlay.matrix[12] = 0.25F;
    overlay.tint = {1.0F, 0.5F, 0.0F};
    overlay.opacity = 0.7F;
    overlay.windowCenter = 300.0;
    // Narrower than 1, so the block must carry 1.0 instead; the other values arrive unchanged.
    overlay.windowWidth = 0.5;
    overlay.rescaleSlope = 2.0F;
    overlay.rescaleIntercept = -500.0F;
    overlay.isMonochrome1 = true;
    overlay.solo = true;
    overlay.densityMap = {300.0F, 1.0F, 0.5F, 300.0F};
    MprDrawInputs inputs;
    // The inputs hold a pointer, so the overlay must live until make() has read it.
    inputs.overlay = &overlay;
    const MprUniforms u = MprUniforms::make(inputs, {});
    EXPECT_EQ(u.overlayMatrix[12], 0.25F);
    EXPECT_EQ(u.overlayTint, (std::array<float, 4>{1.0F, 0.5F, 0.0F, 0.0F}));
    EXPECT_EQ(u.overlayOpacity, 0.7F);
    EXPECT_EQ(u.overlayWindowCenter, 300.0F);
    EXPECT_EQ(u.overlayWindowWidth, 1.0F);
    EXPECT_EQ(u.overlayRescaleSlope, 2.0F);
    EXPECT_EQ(u.overlayRescaleIntercept, -500.0F);
    EXPECT_EQ(u.overlayPresent, 1u);
    EXPECT_EQ(u.overlayIsMonochrome1, 1u);
    EXPECT_EQ(u.overlaySolo, 1u);
    EXPECT_EQ(u.overlayDensityMap, overlay.densityMap);
}

MprRequest sampleRequest()
{
    MprRequest r;
    r.centerMM = {10.0, 20.0, 30.0};
    r.widthPx = 64;
    r.heightPx = 32;
    r.pixelMM = 0.25;
    r.window = {40.0, 400.0};
    return r;
}

TEST(MprRequestTest, DrawableRequests)
{
    EXPECT_TRUE(sampleRequest().isDrawable());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each entry spoils one field of an otherwise drawable request: sizes, pixel size, geometry,
    // window, density map and overlay.
    std::vector<std::function<void(MprRequest&)>> breakers = {
        [](MprRequest& r) { r.widthPx = 0; },
        [](MprRequest& r) { r.heightPx = -3; },
        [](MprRequest& r) { r.pixelMM = 0.0; },
        [=](MprRequest& r) { r.pixelMM = nan; },
        [=](MprRequest& r) { r.centerMM.y = nan; },
        [](MprRequest& r) { r.nMM.z = std::numeric_limits<double>::infinity(); },
        [=](MprRequest& r) { r.thicknessMM = nan; },
        [](MprRequest& r) { r.window.width = 0.0; },
        [=](MprRequest& r) { r.window.center = nan; },
        [](MprRequest& r) { r.densityMap[2] = std::nanf(""); },
        [](MprRequest& r) {
            // The sample request has no overlay, so one is put in before its matrix is spoiled.
            r.overlay = MprOverlayParams{};
            r.overlay->matrix[5] = std::numeric_limits<float>::infinity();
        },
    };
    for (std::size_t i = 0; i < breakers.size(); ++i) {
        // A fresh request for each case; otherwise the first fault would make all later cases
        // pass.
        MprRequest r = sampleRequest();
        breakers[i](r);
        EXPECT_FALSE(r.isDrawable()) << "case " << i;
    }
}

TEST(MprRequestTest, CacheKeysAreExact)
{
    const core::Uuid volume = core::Uuid::random();
    const MprCacheKey a{sampleRequest(), volume, std::nullopt};
    MprCacheKey b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(MprCacheKeyHash{}(a), MprCacheKeyHash{}(b));
    // The smallest possible step in a double, so a comparison with a tolerance would fail here.
    b.request.window.center = std::nextafter(40.0, 41.0);
    EXPECT_NE(a, b);
    MprCacheKey negativeZero = a;
    negativeZero.request.centerMM = {10.0, 20.0, 30.0};
    // -0.0 equals 0.0 but has other bits. Equal keys must hash alike, so a hash over the raw bytes
    // would break lookups.
    negativeZero.request.uMM.y = -0.0;
    EXPECT_EQ(a, negativeZero);
    EXPECT_EQ(MprCacheKeyHash{}(a), MprCacheKeyHash{}(negativeZero));
    MprCacheKey withOverlayVolume = a;
    withOverlayVolume.overlayVolumeID = core::Uuid::random();
    EXPECT_NE(a, withOverlayVolume);

    std::unordered_set<std::size_t> hashes;
    for (int i = 0; i < 50; ++i) {
        MprCacheKey k = a;
        // Multiples of 0.125 are exact, so these are 50 different centres, from 10 to 16.125 mm.
        k.request.centerMM.x += i * 0.125;
        hashes.insert(MprCacheKeyHash{}(k));
    }
    // Stricter than a hash table requires, where unequal keys may collide; it catches a hash that
    // ignores the centre or mixes it poorly.
    EXPECT_EQ(hashes.size(), 50u);
}

TEST(MprLiveParamsTest, DrawableParams)
{
    MprLiveParams p;
    // Only the size has to be set; the remaining defaults are drawable already.
    p.widthMM = 80.0;
    p.heightMM = 60.0;
    EXPECT_TRUE(p.isDrawable());
    MprLiveParams empty = p;
    empty.widthMM = 0.0;
    EXPECT_FALSE(empty.isDrawable());
    MprLiveParams nan = p;
    nan.centerMM.x = std::nan("");
    EXPECT_FALSE(nan.isDrawable());
    MprLiveParams flat = p;
    flat.windowWidth = -1.0;
    EXPECT_FALSE(flat.isDrawable());
}

} // namespace
} // namespace quor::render
