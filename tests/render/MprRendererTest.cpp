// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprRenderer.h"

#include "RenderTestSupport.h"
#include "core/GrayImageFilter.h"
#include "desktop/ShaderLibrary.h"
#include "render/MprUniforms.h"
#include "render/VolumeTexture.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <limits>

namespace quor::render {
namespace {

using test::compareGray;
using test::requireContext;
using test::smoothPhantom;

// Draws slices and slabs of synthetic volumes on the GPU and compares them, within small
// tolerances, with the same pictures computed on the CPU. requestThrough() turns a Plane into a 32
// x 24 request, the renderer draws it from the fixture's texture, and cpuImage() samples the
// volume at the same points as the reference. Further tests use image identities and counters to
// see which draws are reused, prefetched or refused, and the last one holds the shader's uniform
// block against the host struct. The three spacings differ, so a mixed-up axis shows in the
// picture.
const core::Vec3 kMprSpacing{0.5, 0.4, 0.6};

// Where the phantom's blob peaks, in mm.
core::Vec3 blobCentreMM(int side)
{
    // For side 48, c is 23.5, so the blob sits at voxel (23.5, 18.8, 25.85), which is (11.75,
    // 7.52, 15.51) mm. The factors 0.8 and 1.1 keep it off the volume's diagonal, so swapped axes
    // move the peak.
    const double c = (side - 1) / 2.0;
    return {c * kMprSpacing.x, c * 0.8 * kMprSpacing.y, c * 1.1 * kMprSpacing.z};
}

// A pure scaling without an offset: voxel 0 has its centre at 0 mm. That is why cpuImage() can use
// it for positions and for step vectors alike.
core::Vec3 toVoxel(const core::Vec3& mm)
{
    return {mm.x / kMprSpacing.x, mm.y / kMprSpacing.y, mm.z / kMprSpacing.z};
}

// The CPU reference of one request: the volume engine's oblique slab rows (or,
// for MinIP, its trilinear sampler) at the same sample positions, then the CPU
// window/level. Samples sit at the centres of equal parts of the slab.
std::vector<std::uint8_t> cpuImage(const volume::Volume& v, const MprRequest& r, int samples)
{
    const int w = r.widthPx;
    const int h = r.heightPx;
    // The centre of pixel (0, 0), not the image corner. With 32 pixels of 0.25 mm it lies 15.5
    // pixels, or 3.875 mm, back along u from the centre; the 24 rows give 2.875 mm along v.
    core::Vec3 originMM = r.centerMM - r.uMM * (r.pixelMM * (w / 2.0 - 0.5)) - r.vMM * (r.pixelMM * (h / 2.0 - 0.5));
    const double t = r.thicknessMM;
    // Moves from the slab's middle to its first sample. For 3 mm and 12 samples that is -1.5 +
    // 0.125 = -1.375 mm; with steps of 0.25 mm the last sample lands at +1.375 mm, so the samples
    // lie symmetrically about the plane.
    if (samples > 1)
        originMM += r.nMM * (-t / 2.0 + t / (2.0 * samples));
    // A single sample stays on the plane, so its step is zero.
    const core::Vec3 slabStep = toVoxel(r.nMM * (samples > 1 ? t / samples : 0.0));
    const core::Vec3 columnStep = toVoxel(r.uMM * r.pixelMM);
    const core::Vec3 rowStep = toVoxel(r.vMM * r.pixelMM);
    const core::Vec3 origin = toVoxel(originMM);
    // Stored values in row order, with pixel (c, row) at row * w + c. Rescale and window come
    // afterwards, so a slab is combined in stored values, not in gray levels.
    std::vector<std::int32_t> values(static_cast<std::size_t>(w * h));
    for (int row = 0; row < h; ++row) {
        // The flag passed to obliqueSlabRow() tells average from MIP and has no setting for the
        // minimum, so MinIP takes the sampling loop below.
        if (r.slabMode != MprSlabMode::minip) {
            v.obliqueSlabRow(row, w, samples, std::nullopt, r.slabMode == MprSlabMode::average, origin, rowStep,
                             columnStep, slabStep, values);
            continue;
        }
        for (int c = 0; c < w; ++c) {
            // Starts at the largest value so that the first sample replaces it. This needs at
            // least one sample; with none the maximum itself would be windowed.
            std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
            for (int k = 0; k < samples; ++k) {
                const core::Vec3 p = origin + rowStep * row + columnStep * c + slabStep * k;
                lowest = std::min(lowest, v.sampleTrilinear(p.x, p.y, p.z));
            }
            values[static_cast<std::size_t>(row * w + c)] = lowest;
        }
    }
    std::vector<std::uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        bytes[i] = volume::SliceRenderer::mapSample(values[i], v.rescaleSlope, v.rescaleIntercept, v.isMonochrome1,
                                                    r.window);
    return bytes;
}

// An image's axes in mm space: u runs along a row, v down the rows and n through the slab. All
// three must be unit vectors, because cpuImage() multiplies them directly by pixel size and
// thickness.
struct Plane {
    core::Vec3 u;
    core::Vec3 v;
    core::Vec3 n;
};

Plane axialPlane()
{
    return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

Plane obliquePlane()
{
    // Tilted against all three axes, so sample positions fall between voxels in x, y and z and the
    // interpolation is really exercised.
    const core::Vec3 n = core::Vec3{0.3, -0.4, 1.0}.normalized();
    // The y axis is not perpendicular to n, so the cross product is shorter than 1 and has to be
    // normalized. n.cross(u) needs no such step, as its two factors are perpendicular unit
    // vectors. For n along z the same recipe would give axialPlane().
    const core::Vec3 u = core::Vec3{0.0, 1.0, 0.0}.cross(n).normalized();
    return {u, n.cross(u), n};
}

// Centres an 8 x 6 mm image on the blob. Thickness, slab mode, overlay, filter and density map
// keep their defaults, and tests change just what they examine.
MprRequest requestThrough(const Plane& plane, int side)
{
    MprRequest r;
    r.centerMM = blobCentreMM(side);
    r.uMM = plane.u;
    r.vMM = plane.v;
    r.nMM = plane.n;
    r.widthPx = 32;
    r.heightPx = 24;
    r.pixelMM = 0.25;
    // Centre 500 and width 1800 span roughly -400 to 1400 HU, so the peak of about 941 HU is not
    // clipped to white.
    r.window = {500.0, 1800.0};
    return r;
}

// Gives each test its own phantom and a texture made from it. Skipping or failing in SetUp() keeps
// the test body from running, so the bodies dereference the texture without checking it.
class MprRendererTest : public ::testing::Test {
protected:
    static constexpr int side = 48;

    void SetUp() override
    {
        if (!requireContext())
            GTEST_SKIP() << "no GPU context";
        phantom = smoothPhantom(side, kMprSpacing);
        texture = VolumeTexture::make(phantom, [] { return false; });
        ASSERT_TRUE(texture);
    }

    volume::Volume phantom;
    std::shared_ptr<const VolumeTexture> texture;
};

TEST_F(MprRendererTest, MatchesTheCpuReferenceForSlicesAndSlabs)
{
    struct Case {
        const char* name;
        Plane plane;
        double thicknessMM;
        MprSlabMode mode;
    };
    const Case cases[] = {
        {"axial slice", axialPlane(), 0.0, MprSlabMode::average},
        {"oblique slice", obliquePlane(), 0.0, MprSlabMode::average},
        {"oblique average slab", obliquePlane(), 3.0, MprSlabMode::average},
        {"oblique MIP slab", obliquePlane(), 3.0, MprSlabMode::mip},
        {"oblique MinIP slab", obliquePlane(), 3.0, MprSlabMode::minip},
    };
    MprRenderer renderer(8);
    for (const Case& c : cases) {
        MprRequest r = requestThrough(c.plane, side);
        r.thicknessMM = c.thicknessMM;
        r.slabMode = c.mode;
        const auto image = renderer.render(*texture, nullptr, r);
        ASSERT_TRUE(image) << c.name;
        ASSERT_EQ(image->format(), QImage::Format_Grayscale8);
        ASSERT_EQ(image->size(), QSize(32, 24));
        // The reference has to use as many samples as the draw, or the slabs would differ by
        // sampling alone. Zero thickness gives 1; 3 mm at 0.25 mm per pixel gives 12.
        const int samples = MprUniforms::slabSamplesFor(r.thicknessMM, r.pixelMM, texture->voxelSpacingMM);
        const auto cpu = cpuImage(phantom, r, samples);
        const auto difference = compareGray(*image, cpu, 32, 0, 0, 32, 24);
        // Two limits for two kinds of error: single pixels may be off by two levels through
        // rounding and interpolation, but a shift of the whole image by one level would pass here
        // and fail the mean.
        EXPECT_LE(difference.largest, 2) << c.name;
        EXPECT_LE(difference.mean, 0.5) << c.name;
    }
}

TEST_F(MprRendererTest, TheBlobAppearsWhereTheGeometrySaysAndMonochrome1Inverts)
{
    MprRenderer renderer(8);
    MprRequest r = requestThrough(axialPlane(), side);
    // Centre the image 2 mm left of and 1 mm above the blob: the peak moves to
    // pixel (16 + 8, 12 + 4) - 0.5.
    r.centerMM = blobCentreMM(side) - core::Vec3{2.0, 1.0, 0.0};
    const auto image = renderer.render(*texture, nullptr, r);
    ASSERT_TRUE(image);
    // The strict comparison keeps the first of equally bright pixels in row order. The peak lies
    // between two pixels on both axes, so the tolerance of 1.0 accepts column 23 or 24 and row 15
    // or 16.
    int bestX = 0;
    int bestY = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            if (qGray(image->pixel(x, y)) > qGray(image->pixel(bestX, bestY))) {
                bestX = x;
                bestY = y;
            }
    EXPECT_NEAR(bestX, 23.5, 1.0);
    EXPECT_NEAR(bestY, 15.5, 1.0);

    // The inversion flag belongs to the volume, so it is set on a copy and a second texture is
    // made from that; the fixture's phantom stays as it was.
    volume::Volume inverted = phantom;
    inverted.isMonochrome1 = true;
    const auto invertedTexture = VolumeTexture::make(inverted, [] { return false; });
    const auto mono = renderer.render(*invertedTexture, nullptr, r);
    ASSERT_TRUE(mono);
    // The request is a plain slice, hence one sample per pixel in the reference.
    const auto difference = compareGray(*mono, cpuImage(inverted, r, 1), 32, 0, 0, 32, 24);
    EXPECT_LE(difference.largest, 2);
    // The densest point (about 941 HU) is now the darkest, mirrored about the centre.
    const int mirrored = volume::SliceRenderer::mapSample(2 * 500.0 - 941.0, 1.0, 0.0, false, r.window);
    EXPECT_NEAR(qGray(mono->pixel(bestX, bestY)), mirrored, 3);
    // The corner lies farther from the blob, so after the inversion it must be the brighter of the
    // two.
    EXPECT_LT(qGray(mono->pixel(bestX, bestY)), qGray(mono->pixel(0, 0)));
}

TEST_F(MprRendererTest, DensityMapRemapsHuBeforeTheWindow)
{
    MprRenderer renderer(8);
    MprRequest plain = requestThrough(axialPlane(), side);
    // A copy of the plain request, so the two draws differ in the density map alone.
    MprRequest halved = plain;
    // Above 0 HU the values are halved about the pivot; below they stay.
    halved.densityMap = {0.0F, 1.0F, 0.5F, 0.0F};
    const auto a = renderer.render(*texture, nullptr, plain);
    const auto b = renderer.render(*texture, nullptr, halved);
    ASSERT_TRUE(a && b);
    // Slope 1 and intercept 0 let mapSample() take HU directly instead of stored values.
    const auto grayOf = [&](double hu) {
        return volume::SliceRenderer::mapSample(hu, 1.0, 0.0, false, plain.window);
    };
    // The blob's peak (about 1500 + 300 + 6 x 23.5 - 1000 = 941 HU) shows as about 470 HU.
    EXPECT_NEAR(qGray(a->pixel(16, 12)), grayOf(941.0), 6);
    // Halving moves the peak by about 470 HU, or some 67 gray levels in a window of 1800, so a
    // tolerance of 6 cannot hide a map that was ignored. Pixel (16, 12) is one of the four around
    // the image centre, half a pixel from the peak on both axes.
    EXPECT_NEAR(qGray(b->pixel(16, 12)), grayOf(470.5), 6);
}

TEST_F(MprRendererTest, OverlayDrawsInColourThroughItsMatrixAndWindow)
{
    // The overlay is another phantom on the same grid; its matrix maps main mm to
    // its texture coordinates.
    const volume::Volume second = test::makeVolume(side, side, side, kMprSpacing, [](int x, int y, int z) {
        // A linear ramp with another slope on each axis: trilinear interpolation reproduces it up
        // to rounding, and exchanged axes change the value. Near the image centre it gives about
        // 841, or -159 HU, well inside the overlay window.
        return static_cast<std::uint16_t>(500 + 10 * y + 5 * z + x);
    });
    const auto overlayTexture = VolumeTexture::make(second, [] { return false; });
    ASSERT_TRUE(overlayTexture);
    MprOverlayParams overlay;
    // Column by column, with the translation in elements 12 to 14. The half texel puts 0 mm on the
    // centre of the first voxel: x = 0.5 mm becomes 1/48 + 0.5/48 = 1.5/48, the centre of the
    // second.
    overlay.matrix = {static_cast<float>(1.0 / (kMprSpacing.x * side)), 0, 0, 0, 0,
                      static_cast<float>(1.0 / (kMprSpacing.y * side)), 0, 0, 0, 0,
                      static_cast<float>(1.0 / (kMprSpacing.z * side)), 0, 0.5F / side, 0.5F / side, 0.5F / side, 1};
    overlay.windowCenter = 0.0;
    overlay.windowWidth = 1000.0;
    overlay.rescaleSlope = 1.0F;
    overlay.rescaleIntercept = -1000.0F;
    // Pure red, so the red channel carries the overlay's gray level and the other two must stay 0.
    overlay.tint = {1.0F, 0.0F, 0.0F};
    // Solo leaves the main volume out of the picture, which lets the overlay be compared with a
    // reference of its own.
    overlay.solo = true;

    MprRenderer renderer(8);
    MprRequest r = requestThrough(obliquePlane(), side);
    r.overlay = overlay;
    const auto solo = renderer.render(*texture, overlayTexture.get(), r);
    ASSERT_TRUE(solo);
    ASSERT_EQ(solo->format(), QImage::Format_RGB32);
    // The reference draws the overlay's volume as if it were the main one: same geometry, no
    // overlay, and the overlay's window. cpuImage() reads slope and intercept from the volume, so
    // these must agree with the 1 and -1000 given to the overlay above.
    MprRequest overlayAlone = r;
    overlayAlone.overlay.reset();
    overlayAlone.window = {0.0, 1000.0};
    const auto expected = cpuImage(second, overlayAlone, 1);
    int worst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = solo->pixel(x, y);
            worst = std::max(worst, std::abs(qRed(pixel) - expected[static_cast<std::size_t>(y * 32 + x)]));
            EXPECT_EQ(qGreen(pixel), 0);
            EXPECT_EQ(qBlue(pixel), 0);
        }
    EXPECT_LE(worst, 2);

    // The filter pass filters a colour image per channel.
    MprRequest filteredRequest = r;
    filteredRequest.filterMode = 2;
    filteredRequest.filterStrength = 0.9F;
    const auto filtered = renderer.render(*texture, overlayTexture.get(), filteredRequest);
    ASSERT_TRUE(filtered);
    std::vector<std::uint8_t> red;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            red.push_back(static_cast<std::uint8_t>(qRed(solo->pixel(x, y))));
    // Filters the red channel of the GPU's own unfiltered picture, not the CPU reference.
    // Differences in sampling thus drop out, and the limit can be one level instead of two.
    const core::GrayImage redFiltered = core::filterGrayImage(core::GrayImage(32, 24, red), 2, 0.9F);
    int filterWorst = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            filterWorst = std::max(filterWorst, std::abs(qRed(filtered->pixel(x, y)) - redFiltered.pixel(x, y)));
            EXPECT_EQ(qGreen(filtered->pixel(x, y)), 0);
        }
    EXPECT_LE(filterWorst, 1);

    // Without opacity the colour image is the gray image in all three channels.
    r.overlay->solo = false;
    r.overlay->opacity = 0.0F;
    const auto blended = renderer.render(*texture, overlayTexture.get(), r);
    // Copied after solo and opacity were changed, so apart from the overlay both requests are the
    // same. The comparison below is exact, without a tolerance.
    MprRequest grayRequest = r;
    grayRequest.overlay.reset();
    const auto gray = renderer.render(*texture, nullptr, grayRequest);
    ASSERT_TRUE(blended && gray);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb pixel = blended->pixel(x, y);
            EXPECT_EQ(qRed(pixel), qGray(gray->pixel(x, y)));
            EXPECT_EQ(qGreen(pixel), qRed(pixel));
            EXPECT_EQ(qBlue(pixel), qRed(pixel));
        }

    // Overlay parameters without an overlay volume draw gray.
    const auto noVolume = renderer.render(*texture, nullptr, r);
    ASSERT_TRUE(noVolume);
    EXPECT_EQ(noVolume->format(), QImage::Format_Grayscale8);
}

TEST_F(MprRendererTest, FilterPassMatchesTheCpuFilterOfTheUnfilteredImage)
{
    MprRenderer renderer(8);
    MprRequest r = requestThrough(obliquePlane(), side);
    // Has to be drawn before the loop sets a filter on r, since it is the input for both CPU
    // references.
    const auto plain = renderer.render(*texture, nullptr, r);
    ASSERT_TRUE(plain);
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            bytes.push_back(static_cast<std::uint8_t>(qGray(plain->pixel(x, y))));
    const core::GrayImage unfiltered(32, 24, bytes);
    for (std::int32_t mode : {1, 2}) {
        // r is changed in place; mode and strength are part of the request, so the second pass
        // does not get the first one's cached image.
        r.filterMode = mode;
        r.filterStrength = 0.8F;
        const auto filtered = renderer.render(*texture, nullptr, r);
        ASSERT_TRUE(filtered);
        const core::GrayImage reference = core::filterGrayImage(unfiltered, mode, 0.8F);
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                worst = std::max(worst, std::abs(qGray(filtered->pixel(x, y)) - reference.pixel(x, y)));
        EXPECT_LE(worst, 1) << "mode " << mode;
    }
}

TEST_F(MprRendererTest, CachesExactRequestsLeastRecentlyUsedFirst)
{
    MprRenderer renderer(8);
    const MprRequest first = requestThrough(axialPlane(), side);
    const auto a = renderer.render(*texture, nullptr, first);
    const auto again = renderer.render(*texture, nullptr, first);
    ASSERT_TRUE(a && again);
    // Copies of a QImage share their cacheKey() until one is modified, and separately made images
    // have different keys. Equal keys therefore prove a cache hit, which equal pixels would not.
    EXPECT_EQ(a->cacheKey(), again->cacheKey()); // the very same image
    EXPECT_EQ(renderer.cachedImageCount(), 1u);

    MprRequest moved = first;
    // Kept by a double but lost in a float near 500, so this fails if the key is built from the
    // narrowed values.
    moved.window.center += 1e-9;
    const auto movedImage = renderer.render(*texture, nullptr, moved);
    ASSERT_TRUE(movedImage);
    EXPECT_NE(movedImage->cacheKey(), a->cacheKey());

    // Eight images fit; touching the first keeps it when a ninth arrives.
    for (int i = 2; i < 8; ++i) {
        MprRequest other = first;
        other.window.center += i;
        renderer.render(*texture, nullptr, other);
    }
    EXPECT_EQ(renderer.cachedImageCount(), 8u);
    // A hit counts as a use. Without this call the first request would be the oldest and the ninth
    // would push it out instead of the moved one.
    EXPECT_EQ(renderer.render(*texture, nullptr, first)->cacheKey(), a->cacheKey());
    MprRequest ninth = first;
    ninth.window.center += 100;
    renderer.render(*texture, nullptr, ninth);
    EXPECT_EQ(renderer.cachedImageCount(), 8u);
    EXPECT_EQ(renderer.render(*texture, nullptr, first)->cacheKey(), a->cacheKey());
    // The least recently used one was evicted and is drawn anew.
    EXPECT_NE(renderer.render(*texture, nullptr, moved)->cacheKey(), movedImage->cacheKey());

    // A texture of the same volume made again has a new identity: no stale hit.
    const auto remade = VolumeTexture::make(phantom, [] { return false; });
    EXPECT_NE(renderer.render(*remade, nullptr, first)->cacheKey(), a->cacheKey());

    renderer.clearCache();
    EXPECT_EQ(renderer.cachedImageCount(), 0u);
    EXPECT_NE(renderer.render(*texture, nullptr, first)->cacheKey(), a->cacheKey());
}

TEST_F(MprRendererTest, APrefetchedDrawGivesTheSameImageAndIsTakenOnce)
{
    // Room for 12 images, enough for all the requests below, so no eviction disturbs the counts.
    // The direct renderer never prefetches and supplies the comparison.
    MprRenderer direct(12);
    MprRenderer early(12);
    std::vector<MprRequest> requests;
    // Two more than may be pending, so two prefetched draws are dropped and render() has to draw
    // those requests from scratch.
    for (std::size_t i = 0; i < MprRenderer::pendingLimit + 2; ++i) {
        MprRequest r = requestThrough(axialPlane(), side);
        r.window.center += 100.0 * static_cast<double>(i);
        requests.push_back(r);
    }
    for (const MprRequest& r : requests)
        early.prefetch(*texture, nullptr, r);
    EXPECT_EQ(early.pendingCount(), MprRenderer::pendingLimit); // the oldest forgotten
    for (const MprRequest& r : requests) {
        const auto drawn = direct.render(*texture, nullptr, r);
        const auto taken = early.render(*texture, nullptr, r);
        ASSERT_TRUE(drawn && taken);
        // Compares pixels, not cacheKey(): the images come from two renderers and are never the
        // same object.
        EXPECT_EQ(*taken, *drawn) << r.window.center; // pixel for pixel
    }
    // render() takes a pending draw out of the queue and caches its image, so the count falls to 0
    // while the cache holds all the requests.
    EXPECT_EQ(early.pendingCount(), 0u);
    EXPECT_EQ(early.cachedImageCount(), requests.size());

    // Cached, already under way or undrawable: nothing more is started.
    early.prefetch(*texture, nullptr, requests[0]);
    EXPECT_EQ(early.pendingCount(), 0u);
    MprRequest fresh = requests[0];
    // A new window width makes a request that is neither cached nor pending. Prefetching it twice
    // must count once, and the variant with zero width not at all, which leaves 1.
    fresh.window.width += 7;
    early.prefetch(*texture, nullptr, fresh);
    early.prefetch(*texture, nullptr, fresh);
    MprRequest undrawable = fresh;
    undrawable.widthPx = 0;
    early.prefetch(*texture, nullptr, undrawable);
    EXPECT_EQ(early.pendingCount(), 1u);

    // Clearing forgets the draw under way; a later render draws it anew.
    early.clearCache();
    EXPECT_EQ(early.pendingCount(), 0u);
    EXPECT_EQ(*early.render(*texture, nullptr, fresh), *direct.render(*texture, nullptr, fresh));
}

TEST_F(MprRendererTest, UndrawableRequestsGiveNothingAndLeaveTheCacheAlone)
{
    MprRenderer renderer(8);
    const MprRequest good = requestThrough(axialPlane(), side);
    // Leaves one image in the cache, so the count of 1 further down shows both that no refused
    // request was stored and that none emptied the cache.
    ASSERT_TRUE(renderer.render(*texture, nullptr, good));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Six copies of a good request with one fault each, so a refusal can be put down to that
    // fault.
    std::vector<MprRequest> bad(6, good);
    bad[0].widthPx = 0;
    bad[1].heightPx = 0;
    bad[2].pixelMM = nan;
    bad[3].centerMM.x = nan;
    bad[4].window.width = 0.0;
    bad[5].widthPx = 1 << 20; // beyond any GPU's 2-D limit
    for (const MprRequest& r : bad)
        EXPECT_FALSE(renderer.render(*texture, nullptr, r).has_value());
    EXPECT_EQ(renderer.cachedImageCount(), 1u);

    // A seventh target size evicts a pooled one and still draws correctly.
    for (int w = 1; w <= 8; ++w) {
        MprRequest sized = good;
        sized.widthPx = w;
        sized.heightPx = 3;
        const auto image = renderer.render(*texture, nullptr, sized);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(w, 3));
    }
}

TEST_F(MprRendererTest, ShaderBlockMatchesTheHostLayout)
{
    // The queries run inside the callback because they need the GL functions of the shared
    // context. A failed ASSERT leaves the lambda, not the test function.
    desktop::GpuContext::shared()->run([](QOpenGLFunctions_4_5_Core& gl) {
        const GLuint program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"),
                                                                   QStringLiteral("fs_mpr"), QStringLiteral("layout"));
        ASSERT_NE(program, 0u);
        const GLuint block = gl.glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, "MPRUniforms");
        const GLenum sizeProperty = GL_BUFFER_DATA_SIZE;
        GLint size = 0;
        gl.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, block, 1, &sizeProperty, 1, nullptr, &size);
        // 17 rows of 16 bytes. A member added on one side alone changes this total or shifts the
        // offsets checked below.
        EXPECT_EQ(size, 272);
        // Members of a block with an instance name are looked up under the block's name, hence the
        // prefix. The list takes samples throughout the struct, and a shift before any of them
        // shows in its offset.
        const std::pair<const char*, std::size_t> members[] = {
            {"MPRUniforms.centerMM", offsetof(MprUniforms, centerMM)},
            {"MPRUniforms.nMM", offsetof(MprUniforms, nMM)},
            {"MPRUniforms.inverseSpacing", offsetof(MprUniforms, inverseSpacing)},
            {"MPRUniforms.sizeThicknessWindowCenter", offsetof(MprUniforms, sizeThicknessWindowCenter)},
            {"MPRUniforms.windowWidth", offsetof(MprUniforms, windowWidth)},
            {"MPRUniforms.slabSampleCount", offsetof(MprUniforms, slabSampleCount)},
            {"MPRUniforms.slabMode", offsetof(MprUniforms, slabMode)},
            {"MPRUniforms.isMonochrome1", offsetof(MprUniforms, isMonochrome1)},
            {"MPRUniforms.overlayMatrix", offsetof(MprUniforms, overlayMatrix)},
            {"MPRUniforms.overlayTint", offsetof(MprUniforms, overlayTint)},
            {"MPRUniforms.overlayOpacity", offsetof(MprUniforms, overlayOpacity)},
            {"MPRUniforms.overlayRescaleIntercept", offsetof(MprUniforms, overlayRescaleIntercept)},
            {"MPRUniforms.overlaySolo", offsetof(MprUniforms, overlaySolo)},
            {"MPRUniforms.densityMap", offsetof(MprUniforms, densityMap)},
            {"MPRUniforms.overlayDensityMap", offsetof(MprUniforms, overlayDensityMap)},
        };
        for (const auto& [name, offset] : members) {
            const GLuint index = gl.glGetProgramResourceIndex(program, GL_UNIFORM, name);
            ASSERT_NE(index, GL_INVALID_INDEX) << name;
            const GLenum offsetProperty = GL_OFFSET;
            // No block member has offset -1, so a query that writes nothing fails the comparison
            // instead of passing as offset 0.
            GLint glOffset = -1;
            gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &offsetProperty, 1, nullptr, &glOffset);
            EXPECT_EQ(glOffset, static_cast<GLint>(offset)) << name;
        }
        gl.glDeleteProgram(program);
    });
}

} // namespace
} // namespace quor::render
