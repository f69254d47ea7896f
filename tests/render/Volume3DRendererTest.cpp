// SPDX-License-Identifier: LicenseRef-Quor
// The 3-D renderers on a real GL context (llvmpipe under xvfb-run in CI), checked against
// what a phantom must look like rather than against stored pixels.
#include "anatomy/AnatomyTeethMap.h"
#include "core/FloatConversions.h"
#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"
#include "desktop/SlicePanePath.h"
#include "platform/Log.h"
#include "render/AnatomyModelRenderer.h"
#include "render/ByteVolumeTexture.h"
#include "render/IsolatedTooth.h"
#include "render/PlanMeshRenderer.h"
#include "render/TransferFunctionTexture.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTFPreset.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace quor::render {
namespace {

using planning::DentalImplant;
using planning::ImplantSafetyState;
using planning::NerveCanal;

// Returns null when there is no context, and the callers then skip. With QUOR_REQUIRE_GPU set, the
// failure recorded here outweighs the skip, so a machine that must have a GPU cannot pass by
// skipping its tests.
desktop::GpuContext* requireVolumeContext()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context && std::getenv("QUOR_REQUIRE_GPU"))
        ADD_FAILURE() << "no OpenGL 4.5 context although QUOR_REQUIRE_GPU is set";
    return context;
}

// A 64 mm cube at 1 mm; stored value s means HU s - 1000.
volume::Volume phantomVolume(const std::function<double(double, double, double)>& hu)
{
    // The function is sampled at voxel centres, so voxel 39 is asked for at 39.5. It must not
    // return less than -1000 HU, because the stored value is unsigned: -1000 is stored as 0 and
    // 2000 as 3000.
    volume::Volume v;
    v.cols = v.rows = v.slices = 64;
    std::vector<std::uint16_t> voxels;
    // x runs fastest, then y, then z, so the buffer holds row after row and slice after slice.
    for (int z = 0; z < 64; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                voxels.push_back(static_cast<std::uint16_t>(hu(x + 0.5, y + 0.5, z + 0.5) + 1000.0));
    v.data = volume::VoxelBuffer(std::move(voxels));
    // The 64 per-slice transforms and the volume-wide intercept both say -1000, so either one
    // turns a stored value back into the same HU.
    v.sliceRescaleTransforms.assign(64, volume::RescaleTransform{1.0, -1000.0});
    v.rescaleIntercept = -1000.0;
    v.hasOrientation = true;
    return v;
}

std::shared_ptr<const VolumeTexture> phantom(const std::function<double(double, double, double)>& hu)
{
    return VolumeTexture::make(phantomVolume(hu), [] { return false; });
}

double within(double x, double y, double z, double cx, double cy, double cz, double r)
{
    // Compares squared distances, so no root is needed, and a point exactly on the surface counts
    // as inside.
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r;
}

// A bone sphere of radius 16 at the centre, a small one at +x and one at +y.
std::shared_ptr<const VolumeTexture> spheres()
{
    return phantom([](double x, double y, double z) {
        // The big sphere covers 16 to 48 mm and the small ones begin at 52, which leaves a gap of
        // 4 mm. There is no partner at -x or -y, so a mirrored image fails the tests.
        if (within(x, y, z, 32, 32, 32, 16) || within(x, y, z, 56, 32, 32, 4) || within(x, y, z, 32, 56, 32, 4))
            return 2000.0;
        return -1000.0;
    });
}

// Bakes 256 entries of four bytes, the 1024 bytes that TransferFunctionTexture::make asks for. The
// same HU range goes to the baking and to the texture; with different ranges the lookup would read
// the wrong entries. The window 400 / 2000 shapes the grayscale preset.
std::shared_ptr<const TransferFunctionTexture> presetTexture(VolumeTFPreset preset)
{
    const auto tf = VolumeTFPresets::transferFunction(preset, 400, 2000);
    return TransferFunctionTexture::make(tf.name, bakeTransferFunctionLUT(256, tf.points, tf.huMin, tf.huMax),
                                         tf.huMin, tf.huMax);
}

// Channels are ints so that sums and differences cannot wrap. The sum runs from 0 to 765; the
// tests mostly take more than 90 as lit and less than 10 as black.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    int sum() const { return r + g + b; }
};

Rgb pixel(const QImage& image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// Extent of the lit pixels in one row / column through the image centre.
struct Span {
    // Both ends stay -1 when nothing is lit. width() then gives 1 and centre() gives -1, so a
    // caller that may meet a dark line has to check first before using them.
    int first = -1;
    int last = -1;
    double centre() const { return (first + last) / 2.0; }
    int width() const { return last - first + 1; }
};

// Finds the outermost lit pixels between from and to, with to excluded. Dark gaps in between count
// as part of the span, so a caller that wants one object must narrow the range to leave its
// neighbours out.
Span litSpan(const QImage& image, bool horizontal, int line, int from = 0, int to = -1)
{
    Span span;
    const int n = horizontal ? image.width() : image.height();
    // A negative end stands for the whole line.
    if (to < 0)
        to = n;
    for (int i = from; i < to; ++i) {
        const Rgb p = horizontal ? pixel(image, i, line) : pixel(image, line, i);
        if (p.sum() > 90) {
            if (span.first < 0)
                span.first = i;
            span.last = i;
        }
    }
    return span;
}

// 200 x 200 pixels show 96 mm (0.48 mm per pixel), the volume centre in the middle,
// volume +x to the right and +y downwards (up is minus the second rotation column).
constexpr int kSize = 200;
// About 2.08 pixels per mm. The centre of pixel p lies at 32 + (p + 0.5 - 100) / 2.08 mm in the
// volume, so the visible range is -16 to 80 mm.
constexpr double kPixelsPerMM = kSize / 96.0;

// Gives each test a fresh renderer with the sphere phantom and the bone preset. A test changes
// params() and calls frame(), often several times; settings stay in force from one frame to the
// next, so a test that goes on drawing must undo what it no longer wants.
class Volume3DRendererTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no test reaches the null
        // renderer.
        if (!requireVolumeContext())
            GTEST_SKIP() << "no GPU context";
        renderer = std::make_unique<Volume3DRenderer>();
        ASSERT_TRUE(renderer->isUsable());
        renderer->params().volume = spheres();
        ASSERT_TRUE(renderer->params().volume);
        renderer->params().transferFunction = presetTexture(VolumeTFPreset::bone);
        ASSERT_TRUE(renderer->params().transferFunction);
        // Tests compare frames pixel by pixel, some for exact equality, so jitter is kept out of
        // the picture.
        renderer->params().enableJitter = false;
    }

    // Draws synchronously and reads the result back. A fatal assertion cannot be used in a
    // function that returns a value, so after a failed draw the test goes on with whatever image
    // there is.
    QImage frame()
    {
        EXPECT_TRUE(renderer->draw(kSize, kSize));
        return renderer->readImage();
    }

    std::unique_ptr<Volume3DRenderer> renderer;
};

TEST_F(Volume3DRendererTest, SpherePhantomAtTheRightPlaceAndSize)
{
    const QImage image = frame();
    ASSERT_EQ(image.size(), QSize(kSize, kSize));
    // The big sphere ends near pixel 133 and the small one begins near 142, so stopping at 140
    // separates them.
    const Span row = litSpan(image, true, kSize / 2, 0, 140); // the big sphere, not the one at +x
    const Span column = litSpan(image, false, kSize / 2, 0, 140);
    // Pixel indices run from 0 to 199, which puts the middle at 99.5. The sphere is 32 mm wide,
    // about 67 pixels.
    EXPECT_NEAR(row.centre(), 99.5, 2.0);
    EXPECT_NEAR(column.centre(), 99.5, 2.0);
    EXPECT_NEAR(row.width(), 32 * kPixelsPerMM, 4.0);
    EXPECT_NEAR(column.width(), 32 * kPixelsPerMM, 4.0);
    // Small spheres: +x to the right, +y downwards; nothing on the other sides.
    const int offset = static_cast<int>(std::lround(24 * kPixelsPerMM));
    // 24 mm are 50 pixels, so the small spheres are centred near pixel 150, and the dark
    // counterparts are read at pixel 50.
    EXPECT_GT(pixel(image, 100 + offset, 100).sum(), 90);
    EXPECT_GT(pixel(image, 100, 100 + offset).sum(), 90);
    EXPECT_LT(pixel(image, 100 - offset, 100).sum(), 10);
    EXPECT_LT(pixel(image, 100, 100 - offset).sum(), 10);
    EXPECT_LT(pixel(image, 3, 3).sum(), 10); // background stays black
    // Bone preset: warm white (red >= green >= blue) in the lit centre.
    const Rgb centre = pixel(image, 100, 100);
    EXPECT_GE(centre.r, centre.g);
    EXPECT_GE(centre.g, centre.b);

    const auto snapshot = renderer->lastCameraSnapshot();
    ASSERT_TRUE(snapshot);
    // The view is 96 mm high over 200 pixels, so one pixel is 0.48 mm.
    EXPECT_FLOAT_EQ(snapshot->pixelToMM, 96.0f / kSize);
    EXPECT_TRUE(renderer->lastVolumePass());
}

TEST_F(Volume3DRendererTest, ZoomAndPanMoveTheImage)
{
    renderer->params().zoom = 2.0f;
    // Pan is measured in half views and is not multiplied by the zoom: 0.25 * 100 = 25 pixels also
    // at zoom 2, which puts the centre at 74.5.
    renderer->params().panX = 0.25f; // the view moves right: the sphere moves left by a quarter of the half width
    const QImage image = frame();
    // At zoom 2 the big sphere is 133 pixels wide and ends near 141, while the small one begins
    // near 158; 150 lies between them.
    const Span row = litSpan(image, true, kSize / 2, 0, 150); // left of the small +x sphere
    EXPECT_NEAR(row.width(), 32 * 2 * kPixelsPerMM, 6.0);
    EXPECT_NEAR(row.centre(), 99.5 - 0.25 * kSize / 2, 3.0);
}

TEST_F(Volume3DRendererTest, ThinStructuresSurviveEmptySpaceSkipping)
{
    // One-voxel plates on both sides of a block boundary (voxels 39 and 40) and a single
    // dense voxel: empty 8-voxel blocks are skipped, but nothing visible may be.
    renderer->params().volume = phantom([](double x, double y, double z) {
        // The phantom is sampled at voxel centres, so dropping the fraction gives back the voxel
        // index: 39.5 becomes 39.
        const int vx = static_cast<int>(x);
        const int vy = static_cast<int>(y);
        const int vz = static_cast<int>(z);
        // Voxel 39 is the last of the block 32 to 39 and voxel 40 the first of the block 40 to 47.
        // A skip that ends one voxel late or a block bound that misses its edge would lose one of
        // the plates.
        if (vy >= 10 && vy < 30 && ((vx >= 10 && vx < 30 && vz == 39) || (vx >= 34 && vx < 54 && vz == 40)))
            return 3000.0;
        // This voxel is the last of its block along x, y and z at once (47, 47 and 23), so it sits
        // in a block corner.
        if (vx == 47 && vy == 47 && vz == 23)
            return 3000.0;
        return -1000.0;
    });
    const QImage image = frame();
    const auto at = [&](double xMM, double yMM) {
        // The view begins at -16 mm, so 16 is added before scaling: 20 mm falls on pixel 75.
        return pixel(image, static_cast<int>((xMM + 16) * kPixelsPerMM), static_cast<int>((yMM + 16) * kPixelsPerMM));
    };
    EXPECT_GT(at(20, 20).sum(), 60);
    EXPECT_GT(at(44, 20).sum(), 60);
    EXPECT_GT(at(47.5, 47.5).sum(), 30);
    EXPECT_LT(at(44, 40).sum(), 10);
    // The plates are alike except for one voxel of depth, so they must be about equally bright on
    // both sides of the block boundary.
    EXPECT_LT(std::abs(at(20, 20).sum() - at(44, 20).sum()), 40);
}

TEST_F(Volume3DRendererTest, ClipPlaneRemovesTheHalfItPointsTo)
{
    renderer->params().clipEnabled = true;
    renderer->params().clipOriginMM = {32, 32, 32};
    // The normal has length 2, and the results below depend on its direction alone: the half with
    // x above 32 is removed.
    renderer->params().clipNormalMM = {2, 0, 0};
    const QImage image = frame();
    // The whole row is scanned this time, so a leftover of the small +x sphere would push the last
    // lit pixel past 101.
    const Span row = litSpan(image, true, kSize / 2);
    EXPECT_NEAR(row.first, 100 - 16 * kPixelsPerMM, 3.0);
    EXPECT_LE(row.last, 101); // nothing right of the plane, the small +x sphere included
    // Pixel 97 is about 1.2 mm left of the plane and therefore still in the half that stays.
    EXPECT_GT(pixel(image, 97, 100 + static_cast<int>(24 * kPixelsPerMM)).sum(), 90); // left half of the +y sphere
    // The point query must agree with the picture: x = 40 lies on the side the normal points to, x
    // = 20 on the other.
    EXPECT_TRUE(renderer->isClippedAway({40, 32, 32}));
    EXPECT_FALSE(renderer->isClippedAway({20, 32, 32}));
}

TEST_F(Volume3DRendererTest, CutawayRemovesItsQuadrant)
{
    renderer->params().fxCutaway = 1; // x and y above the centre
    const QImage image = frame();
    // 8 mm become 16 pixels, which keeps all four probes within the big sphere's outline of 33
    // pixels.
    const int d = static_cast<int>(8 * kPixelsPerMM);
    EXPECT_GT(pixel(image, 100 - d, 100 - d).sum(), 90);
    EXPECT_GT(pixel(image, 100 + d, 100 - d).sum(), 90);
    EXPECT_GT(pixel(image, 100 - d, 100 + d).sum(), 90);
    // The +x,+y quadrant is removed along the whole ray: dark, and nothing to pick there.
    EXPECT_LT(pixel(image, 100 + d, 100 + d).sum(), 10);
    // Pick coordinates run from -1 to 1 over the view with y pointing up, and half the view is 48
    // mm. So 8 / 48 and -8 / 48 stand for volume x = 40 and y = 40, in the removed quadrant.
    EXPECT_FALSE(renderer->pickPoint({8.0f / 48.0f, -8.0f / 48.0f}));
    EXPECT_TRUE(renderer->pickPoint({-8.0f / 48.0f, -8.0f / 48.0f}));
    // The cutaway looks at x and y alone; z = 20 makes no difference.
    EXPECT_TRUE(renderer->isClippedAway({40, 40, 20}));
    EXPECT_FALSE(renderer->isClippedAway({20, 40, 20}));
}

TEST_F(Volume3DRendererTest, IsolatedToothShowsAlone)
{
    // A two-texel label mask over the volume box: the +x half carries tooth 21, and so does
    // its share.
    const std::uint8_t shares[2] = {0, 255};
    // Normalised bytes are read as fractions, so 255 is a full share of 1.0, while the label
    // texture below keeps whole numbers.
    const auto share = ByteVolumeTexture::make(2, 1, 1, shares, ByteVolumeTexture::Format::normalized);
    ASSERT_TRUE(share);
    GLuint mask = 0;
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glCreateTextures(GL_TEXTURE_3D, 1, &mask);
        gl.glTextureStorage3D(mask, 1, GL_R8UI, 2, 1, 1);
        const std::uint8_t labels[2] = {0, 21};
        // A row is two bytes long, and the default unpack alignment of 4 expects rows padded to
        // four.
        gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // An integer texture must be filled with GL_RED_INTEGER; GL_RED with GL_R8UI is a GL
        // error.
        gl.glTextureSubImage3D(mask, 0, 0, 0, 0, 2, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_BYTE, labels);
    });
    ASSERT_NE(mask, 0u);
    VolumeTeeth teeth;
    teeth.mask = mask;
    teeth.maskMinMM = {0, 0, 0};
    teeth.maskMaxMM = {64, 64, 64};
    // The tooth's box spans the whole volume, so nothing is cut by the box and labels and shares
    // alone decide what shows. The focus gets just the texture handle, so share has to stay alive
    // until the frames are drawn.
    teeth.focus = VolumeTeeth::Isolated{{21, {0, 0, 0}, {64, 64, 64}}, share->texture()};
    renderer->params().teeth = teeth;
    const QImage isolated = frame();
    const int d = static_cast<int>(8 * kPixelsPerMM);
    EXPECT_LT(pixel(isolated, 100 - d, 100).sum(), 10); // label 0: hidden
    EXPECT_GT(pixel(isolated, 100 + d, 100).sum(), 90); // tooth 21: shown
    // The small sphere at +x lies in the labelled half as well and is shown along with it.
    EXPECT_GT(pixel(isolated, 100 + static_cast<int>(24 * kPixelsPerMM), 100).sum(), 90);

    // The mask stays set while the focus is removed; the label 0 half must come back, which shows
    // that the focus hid it.
    renderer->params().teeth->focus = VolumeTeeth::None{};
    const QImage all = frame();
    EXPECT_GT(pixel(all, 100 - d, 100).sum(), 90);
    // The texture was created by hand, so it is deleted by hand, with the context current and
    // after the last frame that uses it.
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) { gl.glDeleteTextures(1, &mask); });
}

TEST_F(Volume3DRendererTest, AnIsolatedToothShowsItsOwnCellsNotTheBoneAroundThem)
{
    // Tooth 11, a column of radius 6 mm, stands in bone that fills the slab around it; the
    // network's cells (1 mm, over the volume) hold the tooth where it is.
    const auto tooth = [](double x, double y) { return std::hypot(x - 32.0, y - 32.0) <= 6.0; };
    const volume::Volume head = phantomVolume([&](double x, double y, double z) {
        // Tooth and bone are both dense enough to be drawn, so the transfer function cannot
        // separate them; that is left to the labels and shares.
        if (z < 16 || z >= 48)
            return -1000.0;
        return tooth(x, y) && z >= 20 && z < 44 ? 2500.0 : 1500.0;
    });
    anatomy::SegmentationResult segmentation;
    // The class grid has 256 x 256 cells per slice regardless of how many are in use, hence 65536
    // per slice for 64 slices.
    segmentation.classes.assign(65536 * 64, 0);
    // The first two numbers are the cells in use across and down: 64 over 64 mm make cells of 1
    // mm.
    segmentation.field = {64, 64, 0, 0, 0, 64};
    // The index steps by 256 per row and 65536 per slice although 64 cells are used: cell (32, 32,
    // 20) is 32 + 8192 + 1310720 = 1318944.
    for (int z = 20; z < 44; ++z)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (tooth(x + 0.5, y + 0.5))
                    segmentation.classes[static_cast<std::size_t>(x + 256 * y + 65536 * z)] = 11;
    segmentation.pulp = anatomy::VoxelBits(65536 * 64);
    const auto map = anatomy::AnatomyTeethMap::build(segmentation, head);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->teeth.size(), 1U);
    // Owns the label texture whose handle goes into teeth.mask, so it must live until the last
    // frame of the test. The same holds for the isolated tooth made further down.
    const auto labels = ByteVolumeTexture::makeLabels(*map);
    ASSERT_TRUE(labels);
    renderer->params().volume = VolumeTexture::make(head, [] { return false; });
    renderer->params().transferFunction = presetTexture(VolumeTFPreset::teeth);
    VolumeTeeth teeth;
    teeth.mask = labels->texture();
    // The mask's box comes from the map and not from the volume, because the labels have to be
    // placed where the map's own grid lies.
    teeth.maskMinMM = core::toFloat3(map->originMM);
    teeth.maskMaxMM = core::toFloat3(map->maxCornerMM());
    const auto shown = IsolatedTooth::make(*map, map->teeth.front());
    ASSERT_TRUE(shown);
    teeth.focus = shown->focus;
    renderer->params().teeth = teeth;
    const QImage isolated = frame();
    // Reads the centre row at a distance in mm from the tooth's axis: 6.7 mm round to 14 pixels.
    const auto at = [&](double mm) { return pixel(isolated, 100 + static_cast<int>(std::lround(mm * kPixelsPerMM)), 100); };
    EXPECT_GT(at(0).sum(), 90);   // the tooth
    EXPECT_GT(at(5.0).sum(), 90); // near its edge
    // In the tooth's box, beyond the tooth: bone, in the ring of cells the tooth grew by.
    ASSERT_LT(6.7, shown->focus.boxMax.x - 32.0f);
    // The tooth ends at 6 mm. The assertion before this line makes sure that 6.7 mm is still
    // inside the box, so the darkness here comes from the share and not from the box.
    EXPECT_LT(at(6.7).sum(), 10);
    EXPECT_LT(at(7.6).sum(), 10);

    renderer->params().teeth->focus = VolumeTeeth::None{};
    // The same pixel is lit without the focus, so the bone was hidden there and not simply absent.
    EXPECT_GT(pixel(frame(), 100 + static_cast<int>(std::lround(6.7 * kPixelsPerMM)), 100).sum(), 90); // the bone is there
}

TEST_F(Volume3DRendererTest, AnIsolatedToothFollowsItsSlantedSideNotTheCoarseCells)
{
    // The network's cells are 4 mm across (four voxels) in the slice and a slice deep. A
    // tooth whose right side runs at a slant across them stands in bone, so seen along its
    // axis the isolated tooth's outline is where its share of the cells ends: that must run
    // along the side, not in steps of the cells.
    const auto side = [](double y) { return 36.0 + 0.25 * (y - 32.0); };
    // The right side moves from x = 30 at y = 8 to x = 42 at y = 56, which is 12 mm or three cells
    // over the length of the tooth.
    const auto tooth = [&](double x, double y) { return y >= 8 && y < 56 && x >= 12 && x < side(y); };
    const volume::Volume head = phantomVolume([&](double x, double y, double z) {
        if (z < 16 || z >= 48)
            return -1000.0;
        return tooth(x, y) && z >= 20 && z < 44 ? 2500.0 : 1500.0;
    });
    anatomy::SegmentationResult segmentation;
    segmentation.classes.assign(65536 * 64, 0);
    // 16 cells over 64 mm make cells of 4 mm; the strides in the class array stay 256 and 65536.
    segmentation.field = {16, 16, 0, 0, 0, 64};
    // A cell belongs to the tooth when its centre does. In the row centred at y = 34 the side is
    // at 36.5: the cell centred at x = 34 is in, the one at 38 is out, and the labelled part ends
    // at 36.
    for (int z = 20; z < 44; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (tooth(4 * x + 2, 4 * y + 2))
                    segmentation.classes[static_cast<std::size_t>(x + 256 * y + 65536 * z)] = 21;
    segmentation.pulp = anatomy::VoxelBits(65536 * 64);
    const auto map = anatomy::AnatomyTeethMap::build(segmentation, head);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->teeth.size(), 1U);
    const auto labels = ByteVolumeTexture::makeLabels(*map);
    ASSERT_TRUE(labels);
    renderer->params().volume = VolumeTexture::make(head, [] { return false; });
    renderer->params().transferFunction = presetTexture(VolumeTFPreset::teeth);
    VolumeTeeth teeth;
    teeth.mask = labels->texture();
    teeth.maskMinMM = core::toFloat3(map->originMM);
    teeth.maskMaxMM = core::toFloat3(map->maxCornerMM());
    const auto shown = IsolatedTooth::make(*map, map->teeth.front());
    ASSERT_TRUE(shown);
    teeth.focus = shown->focus;
    renderer->params().teeth = teeth;
    const QImage isolated = frame();
    // Turns a pixel index into the position of that pixel's centre; pixel 100 lies at 32.24 mm.
    const auto toMM = [](int pixel) { return 32.0 + (pixel + 0.5 - kSize / 2.0) / kPixelsPerMM; };
    double worst = 0.0;
    // Covers 16 mm to either side of the centre, y from 16 to 48, and so stays clear of the
    // tooth's ends at 8 and 56, where the outline is not the slanted side.
    for (int row = static_cast<int>(kSize / 2 - 16 * kPixelsPerMM); row <= kSize / 2 + 16 * kPixelsPerMM; ++row) {
        const Span span = litSpan(isolated, true, row);
        // A dark row would leave the span at -1 and turn into a meaningless position, so the test
        // stops here.
        ASSERT_GE(span.first, 0) << "row " << row;
        EXPECT_NEAR(toMM(span.first), 12.0, 1.5) << "row " << row; // the straight side on cell borders
        // toMM gives the centre of the last lit pixel. Half a pixel, 0.24 mm, is added to reach
        // its right edge, which is then compared with the side at the height of this row.
        worst = std::max(worst, std::abs(toMM(span.last) + 0.5 / kPixelsPerMM - side(toMM(row))));
    }
    // mm: the cells' steps stray 1.7 mm from the side, the smoothed share under 1 mm.
    EXPECT_LT(worst, 1.2);
}

TEST_F(Volume3DRendererTest, PresetColoursAppear)
{
    // Soft tissue (40 HU) of radius 20 around a bone core of radius 10.
    renderer->params().volume = phantom([](double x, double y, double z) {
        // The core is tested first, since its points also lie within the larger sphere.
        if (within(x, y, z, 32, 32, 32, 10))
            return 2000.0;
        return within(x, y, z, 32, 32, 32, 20) ? 40.0 : -1000.0;
    });
    renderer->params().transferFunction = presetTexture(VolumeTFPreset::skin);
    const QImage skin = frame();
    const Rgb skinCentre = pixel(skin, 100, 100);
    EXPECT_GT(skinCentre.r, 80);
    EXPECT_GT(skinCentre.r, skinCentre.g);
    EXPECT_GT(skinCentre.g, skinCentre.b);
    // The skin preset shows the outer sphere, 40 mm or about 83 pixels; the bone preset further
    // down shows just the core, 20 mm or about 42.
    EXPECT_NEAR(litSpan(skin, true, 100).width(), 40 * kPixelsPerMM, 5.0);

    renderer->params().transferFunction = presetTexture(VolumeTFPreset::bone);
    const QImage bone = frame();
    EXPECT_NEAR(litSpan(bone, true, 100).width(), 20 * kPixelsPerMM, 5.0); // soft tissue is clear
    const Rgb boneCentre = pixel(bone, 100, 100);
    EXPECT_GT(boneCentre.b, skinCentre.b + 20); // whiter than skin

    // The bone transfer function stays set; the mode alone changes the picture to a projection.
    renderer->params().xrayMode = VolumeXRayMode::projection;
    const QImage xray = frame();
    const Rgb xrayCentre = pixel(xray, 100, 100);
    EXPECT_EQ(xrayCentre.r, xrayCentre.g); // grey
    // At 15 mm from the centre a ray meets soft tissue but misses the core of radius 10, while the
    // central ray crosses 20 mm of bone.
    EXPECT_GT(xrayCentre.r, pixel(xray, 100, 100 + static_cast<int>(15 * kPixelsPerMM)).r); // denser is brighter
}

// Mean absolute difference per channel and the share of pixels where a channel differs by more than 8.
std::pair<double, double> frameDifference(const QImage& a, const QImage& b)
{
    // Both images must have the same size, since the loops take their bounds from the first. The
    // sum runs over three channels, whereas a pixel counts as changed once, however many of its
    // channels differ.
    double sum = 0;
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Rgb p = pixel(a, x, y);
            const Rgb q = pixel(b, x, y);
            const int d[3] = {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)};
            sum += d[0] + d[1] + d[2];
            changed += std::max({d[0], d[1], d[2]}) > 8 ? 1 : 0;
        }
    // Kept as a double so that both divisions below give fractions.
    const double pixels = static_cast<double>(a.width()) * a.height();
    return {sum / (3 * pixels), changed / pixels};
}

// The smoothing reads the lower mip levels; on a software renderer they are a narrow store of
// their own. Its frames must be those of the levels in the texture within a small fraction of
// a level, at every smoothing level the presets use (1, 1.5, 2 in metal slices) and between
// levels 0 and 1, while the smoothing itself moves the frame far more.
TEST_F(Volume3DRendererTest, NarrowLevelsDrawTheSmoothedFramesOfTheLevelsInTheTexture)
{
    const volume::Volume v = phantomVolume([](double x, double y, double z) {
        // Fine variation of up to 150 HU gives the smoothing something to flatten; on uniform
        // spheres it could act little beyond the edges.
        const double grain = 150.0 * std::sin(x * 1.7) * std::cos(y * 2.3) * std::sin(z * 1.1);
        // The metal lies inside the bone sphere, so it has to be tested before it.
        if (within(x, y, z, 32, 32, 24, 3))
            return 4500.0; // metal: 25 mm2 in its middle slices
        if (within(x, y, z, 32, 32, 32, 18))
            return 1200.0 + grain;
        return within(x, y, z, 32, 32, 32, 26) ? 40.0 + grain : -1000.0;
    });
    // One texture lets VolumeTexture choose where the lower levels live, the other forces them
    // into the texture. The choice must fall on the separate store exactly when the renderer is a
    // software one.
    const auto chosen = VolumeTexture::make(v, [] { return false; });
    const auto inTexture = VolumeTexture::make(v, [] { return false; }, VolumeTexture::LevelStore::inTexture);
    ASSERT_TRUE(chosen && inTexture);
    EXPECT_EQ(chosen->levels().apart, desktop::isSoftwareRenderer(desktop::GpuContext::rendererName()));
    struct Case {
        VolumeTFPreset preset;
        VolumeSmoothing smoothing;
    };
    const Case cases[] = {
        {VolumeTFPreset::bone, {1, 300, 700, 2, 400, 800}},
        {VolumeTFPreset::skin, {1.5f, 5000, 6000, 0, 0, 0}},
        {VolumeTFPreset::teeth, {0.5f, 700, 1300, 2, 900, 1400}},
    };
    // The three frames of a case differ by one step at a time: smoothing off, smoothing on with
    // the levels in the texture, then the same smoothing with the chosen store.
    for (const Case& c : cases) {
        renderer->params().transferFunction = presetTexture(c.preset);
        // Settings survive from the previous case, so the smoothing is cleared before the
        // reference frame.
        renderer->params().smoothing = {};
        renderer->params().volume = inTexture;
        const QImage unsmoothed = frame();
        renderer->params().smoothing = c.smoothing;
        const QImage levelsInTexture = frame();
        renderer->params().volume = chosen;
        const QImage narrow = frame();
        const auto [mean, changed] = frameDifference(levelsInTexture, narrow);
        const auto [smoothingMean, smoothingChanged] = frameDifference(levelsInTexture, unsmoothed);
        const int preset = VolumeTFPresets::rawValue(c.preset);
        EXPECT_LT(mean, 0.25) << preset;
        // 0.002 of 40000 pixels allows fewer than 80 to differ visibly.
        EXPECT_LT(changed, 0.002) << preset;
        // Guards against an empty success: if the smoothing did nothing, the two stores would
        // agree anyway. With a mean difference of 0.1 between them, smoothing has to move the
        // frame by more than 2.5.
        EXPECT_GT(smoothingMean, 20 * mean + 0.5) << preset;
        EXPECT_GT(smoothingChanged, 0.02) << preset;
    }
}

TEST_F(Volume3DRendererTest, PickPointFindsTheVisibleSurface)
{
    // A pick refers to the last drawn frame, so one has to be drawn first.
    frame();
    const auto front = renderer->pickPoint({0, 0});
    ASSERT_TRUE(front);
    EXPECT_NEAR(front->x, 32.0f, 0.5f);
    EXPECT_NEAR(front->y, 32.0f, 0.5f);
    // The front of the sphere is at 32 - 16 = 16 mm.
    EXPECT_NEAR(front->z, 16.0f, 1.0f); // the camera looks along +z
    const auto side = renderer->pickPoint({8.0f / 48.0f, 0});
    ASSERT_TRUE(side);
    EXPECT_NEAR(side->x, 40.0f, 0.5f);
    // 8 mm off the axis the surface lies further back: 32 - sqrt(256 - 64) = 18.1 mm.
    EXPECT_NEAR(side->z, 32.0f - std::sqrt(16.0f * 16.0f - 64.0f), 1.0f);

    // 0.9 of the half view is 43 mm off the centre in both directions, beyond the volume's 32 mm.
    EXPECT_FALSE(renderer->pickPoint({0.9f, 0.9f}));  // background
    EXPECT_FALSE(renderer->pickPoint({1.5f, 0.0f}));  // outside the view
    renderer->params().transferFunction = presetTexture(VolumeTFPreset::teeth);
    // The texture was exchanged without drawing again, so the picture on screen and the parameters
    // no longer match and the pick is refused.
    EXPECT_FALSE(renderer->pickPoint({0, 0})); // replaced after the frame

    // The ray needs no surface and is still given after the exchange.
    const auto ray = renderer->pickRay({0, 0});
    ASSERT_TRUE(ray);
    EXPECT_EQ(ray->direction, (Float3{0, 0, 1}));
}

// Makes an implant 5 mm thick and 10 mm long that stands upright in the image, its axis along y.
// The random id lets a pick tell two implants apart.
DentalImplant implant(core::Vec3 centre, ImplantSafetyState::Kind safety, bool miniscrew = false)
{
    DentalImplant i;
    i.id = core::Uuid::random();
    i.centerMM = centre;
    i.axisDirection = {0, 1, 0};
    i.diameter = 5;
    i.length = 10;
    i.safetyState.kind = safety;
    i.isMiniscrew = miniscrew;
    return i;
}

TEST_F(Volume3DRendererTest, ImplantsAndVolumeHideEachOtherByDepth)
{
    // Axes are drawn over the volume, so they would show even where the implant itself is hidden.
    renderer->params().showImplantAxes = false;
    const QImage plain = frame();
    // A red implant in front of the sphere shows at the centre.
    renderer->params().implants = {implant({32, 32, 8}, ImplantSafetyState::Kind::danger)};
    // At z = 8 with a radius of 2.5 the implant ends at 10.5, before the sphere begins at 16.
    const QImage inFront = frame();
    const Rgb red = pixel(inFront, 100, 100 + 3);
    EXPECT_GT(red.r, 2 * red.g);
    // Behind the sphere it is hidden ...
    renderer->params().implants = {implant({32, 32, 56}, ImplantSafetyState::Kind::danger)};
    // At z = 56 the implant begins at 53.5, behind the sphere's back at 48, so the pixel must
    // equal the plain frame exactly.
    const QImage behind = frame();
    EXPECT_EQ(pixel(behind, 100, 103).r, pixel(plain, 100, 103).r);
    EXPECT_EQ(pixel(behind, 100, 103).g, pixel(plain, 100, 103).g);
    // ... unless the plan is ghosted: then it shows through faintly.
    renderer->params().ghostPlan = true;
    const QImage ghost = frame();
    const Rgb through = pixel(ghost, 100, 103);
    const Rgb bone = pixel(plain, 100, 103);
    // The bone must still dominate while red gains on green: green falls by more than 10 and the
    // gap between red and green grows by more than 10.
    EXPECT_LT(through.g, bone.g - 10);
    EXPECT_GT(through.r - through.g, bone.r - bone.g + 10);
    // Beside the sphere (not occluded) it is fully visible; the miniscrew always shows through.
    renderer->params().ghostPlan = false;
    renderer->params().implants = {implant({6, 32, 32}, ImplantSafetyState::Kind::danger),
                          implant({32, 32, 56}, ImplantSafetyState::Kind::safe, true)};
    const QImage mixed = frame();
    // The implant at x = 6 is 26 mm left of the centre, past the sphere's edge at 16 mm.
    const Rgb beside = pixel(mixed, 100 - static_cast<int>(26 * kPixelsPerMM), 103);
    EXPECT_GT(beside.r, 2 * beside.g);
    // The miniscrew is behind the sphere and ghosting is off, yet the pixel changes.
    EXPECT_NE(pixel(mixed, 100, 103).b, pixel(plain, 100, 103).b);

    // -26 / 48 is the first implant's x in pick coordinates. The pick returns its id, which is
    // compared with the entry in params().
    const auto picked = renderer->pickImplant({-26.0f / 48.0f, 0});
    ASSERT_TRUE(picked);
    EXPECT_EQ(*picked, renderer->params().implants[0].id);
    EXPECT_FALSE(renderer->pickImplant({-0.9f, 0.9f}));
}

TEST_F(Volume3DRendererTest, ImplantAxesDrawOverEverything)
{
    // The implant reaches from 27 to 37 mm in y, well inside the sphere of radius 16.
    renderer->params().implants = {implant({32, 32, 32}, ImplantSafetyState::Kind::safe)};
    renderer->params().showImplantAxes = false;
    const QImage hidden = frame();
    renderer->params().showImplantAxes = true;
    const QImage shown = frame();
    // The implant sits inside the sphere; only its axis tube (neutral grey) reaches the image.
    EXPECT_GT(pixel(shown, 100, 100).b, pixel(hidden, 100, 100).b + 5);
    renderer->params().implants[0].isMiniscrew = true; // a miniscrew gets no axis
    renderer->params().ghostPlan = false;
    const QImage screw = frame();
    // Read 4 mm above the centre, still on the line of the axis. The tube made this pixel bluer,
    // so without it blue must drop.
    EXPECT_LT(pixel(screw, 100, 100 - static_cast<int>(4 * kPixelsPerMM)).b,
              pixel(shown, 100, 100 - static_cast<int>(4 * kPixelsPerMM)).b);
}

TEST_F(Volume3DRendererTest, CanalTubeInFrontOfTheVolume)
{
    NerveCanal canal;
    // The tube runs at z = 6 with radius 2 and ends at z = 8, in front of the sphere's first
    // surface at 16.
    canal.pointsMM = {{10, 32, 6}, {54, 32, 6}};
    canal.tubeRadiusMM = 2;
    renderer->params().nerveCanals = {canal};
    const QImage image = frame();
    const Rgb orange = pixel(image, 100, 100);
    EXPECT_GT(orange.r, orange.g);
    // Orange needs blue well below green; the bone's warm white has a much smaller gap.
    EXPECT_GT(orange.g, orange.b + 30);
    // Outside the tube the bone shows (warm white, no orange cast).
    const Rgb bone = pixel(image, 100, 100 + static_cast<int>(8 * kPixelsPerMM));
    EXPECT_LT(bone.r - bone.b, orange.r - orange.b);
}

// A square of side 2 * half from two triangles over four vertices, so valid indices are 0 to 3.
// The normals point to -z, towards a camera looking along +z. The bounds are computed from the
// vertices and must be computed again when those are moved.
ScanMesh quad(float z, float half)
{
    ScanMesh mesh;
    mesh.vertices = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
    mesh.normals.assign(4, Float3{0, 0, -1});
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.bounds = ScanMesh::boundsOf(mesh.vertices);
    return mesh;
}

TEST_F(Volume3DRendererTest, RegisteredScansDrawAndPick)
{
    IOSContourModel scan;
    scan.id = core::Uuid::random();
    scan.mesh = std::make_shared<const ScanMesh>(quad(0, 5));
    scan.transform.columns[3] = {32, 32, 4, 1}; // a green square in front of the sphere
    scan.color = {0, 1, 0, 1};
    // A renderer that has drawn frames without a scan draws one as it comes.
    const Rgb bone = pixel(frame(), 100, 100);
    EXPECT_LT(bone.g, 2 * bone.r);
    // One element, a copy of scan; the arguments are count and value.
    renderer->params().iosModels = std::make_shared<const std::vector<IOSContourModel>>(1, scan);
    const QImage image = frame();
    const Rgb green = pixel(image, 100, 100);
    EXPECT_GT(green.g, 2 * green.r);
    const auto hit = renderer->pickScanPoint(*renderer->params().iosModels, {0, 0});
    ASSERT_TRUE(hit);
    // The mesh lies at z = 0 and the transform moves it to 4, so the hit is reported in volume
    // coordinates.
    EXPECT_NEAR(hit->z, 4.0f, 1e-4f);

    IOSContourModel broken = scan;
    broken.id = core::Uuid::random();
    // The shared mesh is const, so the faulty index goes into a copy.
    ScanMesh pastItsVertices = *scan.mesh;
    pastItsVertices.indices = {0, 1, 7};
    broken.mesh = std::make_shared<const ScanMesh>(std::move(pastItsVertices));
    broken.transform.columns[3] = {12, 32, 4, 1};
    renderer->params().iosModels = std::make_shared<const std::vector<IOSContourModel>>(1, broken); // fails its check: skipped, never read past its vertices
    const QImage without = frame();
    // The square would cover x from 7 to 17, left of the big sphere. The probe at x = 12 is
    // therefore black background unless the broken scan is drawn.
    EXPECT_LT(pixel(without, 100 - static_cast<int>(20 * kPixelsPerMM), 100).g, 10);
}

TEST_F(Volume3DRendererTest, LensRendersItsCircleOverTheCachedImage)
{
    const QImage base = frame();
    VolumeLens lens;
    // The centre is given as a fraction of the image, so 0.5 is the middle.
    lens.centerUV = {0.5f, 0.5f};
    lens.radius = 0.1f;
    lens.xray = true;
    lens.inside = presetTexture(VolumeTFPreset::xray2);
    renderer->params().lens = lens;
    const QImage withLens = frame();
    EXPECT_TRUE(renderer->lensBaseValid());
    const Rgb inside = pixel(withLens, 100, 100);
    EXPECT_EQ(inside.r, inside.b); // grey x-ray look inside
    EXPECT_NE(inside.b, pixel(base, 100, 100).b);
    // This pixel is 30 below the centre, 0.15 of the image and thus beyond the radius of 0.1. It
    // must match to the bit, as it comes from the cached image.
    EXPECT_EQ(withLens.pixel(100, 130), base.pixel(100, 130)); // outside unchanged

    renderer->params().lens->centerUV = {3.0f, 3.0f}; // wholly outside: the cached image as it is
    const QImage outside = frame();
    EXPECT_EQ(outside, base);
    renderer->params().lens.reset();
    frame();
    // The cached image goes with the lens: the first frame without one leaves it invalid.
    EXPECT_FALSE(renderer->lensBaseValid());
}

TEST_F(Volume3DRendererTest, AnatomyModelReplacesTheVolumePass)
{
    auto assets = std::make_shared<AnatomyModelAssets>();
    AnatomyModelPart tooth{AnatomyModelPart::Kind::tooth, 11, quad(10, 8)};
    for (Float3& v : tooth.mesh.vertices)
        v = v + Float3{32, 32, 0};
    // The vertices were moved by (32, 32, 0), so the old bounds no longer enclose them.
    tooth.mesh.bounds = ScanMesh::boundsOf(tooth.mesh.vertices);
    AnatomyModelPart broken = tooth;
    // Three normals for four vertices make this part invalid. It follows the good one in the list
    // and must not keep that one from being drawn.
    broken.mesh.normals.pop_back();
    assets->parts = {tooth, broken};
    renderer->params().anatomyModel = assets;
    const QImage image = frame();
    EXPECT_FALSE(renderer->lastVolumePass());
    // With the model shown there is no volume pass, so there is no volume surface to pick.
    EXPECT_FALSE(renderer->pickPoint({0, 0}));
    const Rgb centre = pixel(image, 100, 100);
    EXPECT_GT(centre.sum(), 300);  // the ivory tooth surface
    const Rgb corner = pixel(image, 2, 2);
    EXPECT_GT(corner.sum(), 0);    // the backdrop, not the volume's black
    EXPECT_LT(corner.sum(), 200);
}

TEST_F(Volume3DRendererTest, NothingDrawnWithoutATransferFunction)
{
    renderer->params().transferFunction.reset();
    // A volume alone is not enough to draw. After reset() the volume is gone too and the renderer
    // waits for its first draw again.
    EXPECT_FALSE(renderer->draw(kSize, kSize));
    renderer->reset();
    EXPECT_TRUE(renderer->pendingInitialDraw());
    EXPECT_FALSE(renderer->params().volume);
}

// The shader's uniform blocks must sit where the host writes them.
TEST(ShaderBlockLayoutTest, BlocksMatchTheHostLayout)
{
    desktop::GpuContext* context = requireVolumeContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    struct Member {
        const char* name;
        int offset;
    };
    // Offsets in bytes. lightAzimuthRad ends at 232, but a matrix has to start at a multiple of
    // 16, so overlayMatrix is at 240, and its 64 bytes put overlayTint at 304. A member added or
    // moved in the shader shifts those after it and has to be changed here and on the host
    // together.
    const Member volumeMembers[] = {
        {"cameraPosMM", 0},        {"cameraRightMM", 16},     {"cameraUpMM", 32},       {"cameraForwardMM", 48},
        {"volumeMinMM", 64},       {"volumeMaxMM", 80},       {"invVoxelSpacing", 96},  {"clipOriginMM", 112},
        {"clipNormalMM", 128},     {"clipEnabled", 144},      {"rescaleSlope", 148},    {"rescaleIntercept", 152},
        {"stepMM", 156},           {"maxSteps", 160},         {"opacityScale", 164},    {"tfHuMin", 168},
        {"tfHuMax", 172},          {"enableShading", 176},    {"enableJitter", 180},    {"ambient", 184},
        {"panX", 188},             {"panY", 192},             {"depthScale", 196},      {"isMonochrome1", 200},
        {"xrayMode", 204},         {"transparentBG", 208},    {"cinematic", 212},       {"fxCutaway", 216},
        {"fxDepthHue", 220},       {"fxAirHighlight", 224},   {"lightAzimuthRad", 228}, {"overlayMatrix", 240},
        {"overlayTint", 304},      {"overlayMix", 320},       {"overlayRescaleSlope", 324},
        {"overlayRescaleIntercept", 328}, {"overlayEnabled", 332}, {"surfaceMaterial", 336},
        {"levelsApart", 340},      {"levelOffset", 344},      {"levelRange", 348},
        {"densityCalib", 352},     {"smoothLOD", 368},        {"smoothDetailLo", 372},  {"smoothDetailHi", 376},
        {"metalLOD", 380},         {"metalDetailLo", 384},    {"metalDetailHi", 388},   {"partCount", 392},
        {"rayBoxMinMM", 400},      {"rayBoxMaxMM", 416},      {"teethCount", 432},      {"groupCount", 436},
        {"lensCenter", 440},       {"lensEnabled", 448},      {"lensAspect", 452},      {"lensRadius", 456},
        {"lensXray", 460},         {"lensTfHuMin", 464},      {"lensTfHuMax", 468},     {"lensSmoothLOD", 472},
        {"lensDetailLo", 476},     {"lensDetailHi", 480},     {"lensMetalLOD", 484},    {"lensMetalLo", 488},
        {"lensMetalHi", 492},      {"lensSurfaceMaterial", 496}, {"teethMode", 500},    {"teethLabel", 504},
        {"enamelTeethOnly", 508},  {"teethMaskMinMM", 512},   {"teethMaskMaxMM", 528},  {"teethBoxMinMM", 544},
        {"teethBoxMaxMM", 560},    {"overlayDensityMap", 576}, {"airwayColor", 592},    {"xrayDensityCalib", 608},
    };
    const Member implantMembers[] = {{"model", 0},      {"cameraPos", 64}, {"cameraForward", 112}, {"panX", 128},
                                     {"depthScale", 136}, {"color", 144},  {"factors", 160}};
    const Member tubeMembers[] = {{"cameraPos", 0}, {"panX", 64}, {"depthScale", 72}, {"canalOpacity", 76}};
    const Member scanMembers[] = {{"model", 0},       {"cameraPos", 64}, {"panX", 128},  {"depthScale", 136},
                                  {"opacity", 140},    {"color", 144},    {"hasTexture", 160}};
    const Member anatomyMembers[] = {{"cameraPos", 0},     {"panX", 64},       {"depthScale", 72},
                                     {"clipFlag", 76},     {"colorOpacity", 80}, {"clipPlane", 112}};

    // Links the real shaders and asks the driver for the block's size and offsets, so the
    // comparison uses what the GPU will read. A fatal assertion leaves just the lambda, so the
    // other blocks are still checked.
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        const auto check = [&](const char* vs, const char* fs, const char* block, std::span<const Member> members,
                               int size) {
            const GLuint program = desktop::ShaderLibrary::makeProgram(gl, QString::fromLatin1(vs),
                                                                       QString::fromLatin1(fs), QStringLiteral("test"));
            ASSERT_NE(program, 0u) << fs;
            const GLuint blockIndex = gl.glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, block);
            ASSERT_NE(blockIndex, GL_INVALID_INDEX) << block;
            const GLenum sizeProperty = GL_BUFFER_DATA_SIZE;
            GLint dataSize = 0;
            gl.glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, blockIndex, 1, &sizeProperty, 1, nullptr, &dataSize);
            // Drivers may leave trailing padding out of the reported size, so up to 16 bytes less
            // is accepted: 608 to 624 for the volume block.
            EXPECT_GE(dataSize, size - 16) << block;
            EXPECT_LE(dataSize, size) << block;
            for (const Member& member : members) {
                // Members of a block with an instance name are listed under the block's name, as
                // in TubeUniforms.panX.
                const std::string name = std::string(block) + "." + member.name;
                const GLuint index = gl.glGetProgramResourceIndex(program, GL_UNIFORM, name.c_str());
                ASSERT_NE(index, GL_INVALID_INDEX) << name;
                const GLenum offsetProperty = GL_OFFSET;
                GLint offset = -1;
                gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &offsetProperty, 1, nullptr, &offset);
                EXPECT_EQ(offset, member.offset) << name;
            }
            gl.glDeleteProgram(program);
        };
        // The size covers the last member: xrayDensityCalib starts at 608 and takes 16 bytes.
        check("vs_quad", "fs_volume", "VolumeRaymarchUniforms", volumeMembers, 624);
        check("vs_implant", "fs_implant", "ImplantUniforms", implantMembers, 176);
        check("vs_tube", "fs_tube", "TubeUniforms", tubeMembers, 80);
        check("vs_ios_mesh", "fs_ios_mesh", "ScanUniforms", scanMembers, 176);
        check("vs_anatomy_model", "fs_anatomy_model", "AnatomyModelUniforms", anatomyMembers, 128);
        const Member gizmoMembers[] = {{"frame", 0}, {"cameraPos", 64}, {"depthScale", 136}, {"color", 144}};
        check("vs_gizmo", "fs_gizmo", "GizmoUniforms", gizmoMembers, 176);
    });
}

TEST(MeshRendererTest, CachesAndUploadsFollowTheirKeys)
{
    desktop::GpuContext* context = requireVolumeContext();
    if (!context)
        GTEST_SKIP() << "no GPU context";
    context->run([](QOpenGLFunctions_4_5_Core& gl) {
        PlanMeshRenderer plan(gl);
        ASSERT_TRUE(plan.isUsable());
        const auto* a = plan.implantMesh(gl, false, 4.0, 10.0);
        ASSERT_NE(a, nullptr);
        // Compares addresses: the same size must return the cached mesh and not build another.
        EXPECT_EQ(plan.implantMesh(gl, false, 4.0, 10.0), a); // shared by implants of one size
        EXPECT_NE(plan.implantMesh(gl, true, 4.0, 10.0), a);  // a miniscrew of that size is another mesh
        EXPECT_EQ(plan.implantCacheSize(), 2u);
        // Asks for 70 diameters from 3.00 to 3.69 mm. The cache is bounded, so meshes may be
        // dropped on the way; the pointer a is not used after this loop.
        for (int i = 0; i < 70; ++i)
            plan.implantMesh(gl, false, 3.0 + i * 0.01, 10.0);
        EXPECT_LE(plan.implantCacheSize(), 64u);

        NerveCanal canal;
        canal.pointsMM = {{0, 0, 0}, {10, 0, 0}};
        plan.updateTubes(gl, {canal});
        EXPECT_EQ(plan.tubeIndexCount(), 1200); // the canal tube and its safety-margin shell
        // With no margin the shell is left out and half of the indices remain.
        canal.safetyMarginMM = 0.0;
        plan.updateTubes(gl, {canal});
        EXPECT_EQ(plan.tubeIndexCount(), 600);
        canal.pointsMM = {{0, 0, 0}};
        plan.updateTubes(gl, {canal}); // one point: no tube, buffers released
        EXPECT_EQ(plan.tubeIndexCount(), 0);
        EXPECT_FALSE(plan.hasTubeBuffers());

        AnatomyModelRenderer anatomy(gl);
        ASSERT_TRUE(anatomy.isUsable());
        auto assets = std::make_shared<AnatomyModelAssets>();
        assets->parts.push_back({AnatomyModelPart::Kind::mandible, std::nullopt, quad(0, 1)});
        anatomy.rebuildParts(gl, assets);
        anatomy.rebuildParts(gl, assets);
        // The same assets object was passed twice, and the second call had nothing to upload.
        EXPECT_EQ(anatomy.uploadCount(), 1);
        EXPECT_EQ(anatomy.gpuParts().size(), 1u);
        auto copy = std::make_shared<AnatomyModelAssets>(*assets);
        anatomy.rebuildParts(gl, copy); // equal contents, another object: uploads again
        EXPECT_EQ(anatomy.uploadCount(), 2);

        // A part whose index runs past its vertices is skipped with a log line.
        std::vector<std::string> lines;
        // The sink refers to the local vector, so it is removed right after the rebuild, before an
        // assertion could leave the scope with the sink still installed.
        platform::setLogCaptureSink([&](const platform::LogRecord& record) { lines.push_back(record.message); });
        auto broken = std::make_shared<AnatomyModelAssets>(*assets);
        AnatomyModelPart bad{AnatomyModelPart::Kind::sinus, std::nullopt, quad(0, 1)};
        // Four vertices allow indices 0 to 3, so 4 is the first invalid one.
        bad.mesh.indices[2] = 4;
        // The bad part goes in front, so the mandible survives only if the loop carries on after a
        // skip.
        broken->parts.insert(broken->parts.begin(), bad);
        anatomy.rebuildParts(gl, broken);
        platform::setLogCaptureSink(nullptr);
        ASSERT_EQ(anatomy.gpuParts().size(), 1u);
        EXPECT_EQ(anatomy.gpuParts()[0].kind, AnatomyModelPart::Kind::mandible);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("index 4"), std::string::npos);
    });
}

TEST(PlanMeshRendererTest, KeysAndSignatures)
{
    // The key is made of the miniscrew flag, the diameter and the length, the three values that
    // tell meshes apart.
    EXPECT_EQ(PlanMeshRenderer::implantKey(false, 4.0, 11.5), "false-4.0x11.5");
    EXPECT_EQ(PlanMeshRenderer::implantKey(true, 1.6, 8.0), "true-1.6x8.0");
    NerveCanal canal;
    canal.pointsMM = {{0, 0, 0}, {10, 0, 0}};
    const auto signature = PlanMeshRenderer::tubeSignature({canal});
    canal.isFinalized = true;
    // Finalising a canal does not change its shape, so the signature stays and the tubes need not
    // be rebuilt.
    EXPECT_EQ(PlanMeshRenderer::tubeSignature({canal}), signature);
    canal.pointsMM[1].x = -0.0 + 10.0;
    EXPECT_EQ(PlanMeshRenderer::tubeSignature({canal}), signature);
    canal.pointsMM[0].x = -0.0;
    // The two zeros compare equal but have different bits; hashing raw bytes would call for a
    // rebuild without a visible change.
    EXPECT_EQ(PlanMeshRenderer::tubeSignature({canal}), signature); // 0.0 and -0.0 hash alike
    canal.pointsMM[1].y = 0.5;
    EXPECT_NE(PlanMeshRenderer::tubeSignature({canal}), signature);
}

TEST(AnatomyModelRendererTest, OpacityDecidesThePass)
{
    using L = AnatomyModelLayer;
    // With an empty map the layers fall back to their own defaults: teeth are opaque, mandible and
    // sinus translucent.
    const std::map<L, float> none;
    EXPECT_TRUE(AnatomyModelRenderer::drawsOpaque(L::teeth, none));
    EXPECT_FALSE(AnatomyModelRenderer::translucentOpacity(L::teeth, none));
    EXPECT_EQ(AnatomyModelRenderer::translucentOpacity(L::mandible, none), 0.35f);
    EXPECT_EQ(AnatomyModelRenderer::translucentOpacity(L::sinus, none), 0.55f);
    // The limits of the two passes: from 0.99 a layer is opaque, from 0.01 up to there it is
    // translucent, and below 0.01 neither pass draws it. A layer is never in both passes at once.
    const struct {
        float entry;
        bool opaque;
        std::optional<float> translucent;
    } cases[] = {{0.99f, true, std::nullopt}, {0.989f, false, 0.989f}, {0.0099f, false, std::nullopt},
                 {0.01f, false, 0.01f}};
    for (const auto& c : cases) {
        const std::map<L, float> opacity{{L::maxilla, c.entry}};
        EXPECT_EQ(AnatomyModelRenderer::drawsOpaque(L::maxilla, opacity), c.opaque) << c.entry;
        EXPECT_EQ(AnatomyModelRenderer::translucentOpacity(L::maxilla, opacity), c.translucent) << c.entry;
    }
    // Both jaws share one material, so they look alike.
    EXPECT_EQ(AnatomyModelRenderer::material(AnatomyModelPart::Kind::maxilla),
              AnatomyModelRenderer::material(AnatomyModelPart::Kind::mandible));
}

TEST(GpuDisabled3DTest, RenderersFallBackWithoutAContext)
{
    // The counterpart of the other GPU tests: it runs just where they skip.
    if (desktop::GpuContext::shared())
        GTEST_SKIP() << "a GPU context exists";
    // The table has its full 1024 bytes, so the missing context is what makes this fail.
    EXPECT_FALSE(TransferFunctionTexture::make("x", std::vector<std::uint8_t>(1024, 0), 0, 1));
    // The constructor has to cope without a context, and the calls after it answer with false,
    // nothing or a null image instead of reaching for GL.
    Volume3DRenderer renderer;
    EXPECT_FALSE(renderer.isUsable());
    EXPECT_FALSE(renderer.draw(10, 10));
    EXPECT_FALSE(renderer.pickPoint({0, 0}));
    EXPECT_TRUE(renderer.readImage().isNull());
}

TEST(TransferFunctionTextureTest, NeedsAFullTable)
{
    if (!requireVolumeContext())
        GTEST_SKIP() << "no GPU context";
    // 1020 bytes are 255 entries, one short of the 256 that are needed.
    EXPECT_FALSE(TransferFunctionTexture::make("short", std::vector<std::uint8_t>(1020, 0), 0, 1));
    const auto made = TransferFunctionTexture::make("ok", std::vector<std::uint8_t>(1024, 7), -5, 5);
    ASSERT_TRUE(made);
    EXPECT_NE(made->texture(), 0u);
    EXPECT_EQ(made->huMin(), -5.0f);
    EXPECT_EQ(made->name(), "ok");

    // Lenses compare their inside textures by identity, not by contents.
    const auto twin = TransferFunctionTexture::make("ok", std::vector<std::uint8_t>(1024, 7), -5, 5);
    VolumeLens a;
    a.inside = made;
    VolumeLens b = a;
    // The copy holds the same texture object, so the lenses are equal. Exchanging it for the twin
    // makes them differ although the bytes match, so code that rebuilds its texture each time
    // would see a changed lens.
    EXPECT_EQ(a, b);
    b.inside = twin;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace quor::render
