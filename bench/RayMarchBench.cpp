// SPDX-License-Identifier: LicenseRef-Quor
// Frame times of the 3-D renderers on llvmpipe or a real GPU (run under a display):
// ray marching a 512^3 phantom with the bone preset at 800 x 600, at full size and at
// the adaptive scale that a 16 ms budget gives, the bone preset with the 3-D view's smoothing
// on the volume's mip levels in the texture itself, on the narrow store of its own that a
// software renderer gets, and on its base level alone (what a texture without mips would
// draw; for both, how far the picture lies from the first), the upload of the volume with
// either store of its levels, a redraw of the phantom's explode scene
// with 30 teeth apart, and a 2-million-triangle mesh frame.
#include "RayMarchBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "anatomy/ExplodeSplit.h"
#include "render/AdaptiveRenderScale.h"
#include "render/AnatomyExplodeRenderer.h"
#include "render/ByteVolumeTexture.h"
#include "render/AnatomyModel.h"
#include "render/TransferFunctionTexture.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTFPreset.h"
#include "render/VolumeTexture.h"
#include "view3d/Volume3DModel.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quor::bench {

namespace {

struct Scene {
    std::shared_ptr<const render::VolumeTexture> volume;
    /// The same volume with its lower levels in the texture itself, whatever the renderer.
    std::shared_ptr<const render::VolumeTexture> levelsInTexture;
    std::shared_ptr<const render::TransferFunctionTexture> bone;
};

const Scene* scene()
{
    static const Scene made = [] {
        Scene s;
        if (!desktop::GpuContext::shared())
            return s;
        s.volume = render::VolumeTexture::make(rayMarchPhantom(), [] { return false; });
        s.levelsInTexture = render::VolumeTexture::make(rayMarchPhantom(), [] { return false; },
                                                        render::VolumeTexture::LevelStore::inTexture);
        const auto tf = render::VolumeTFPresets::transferFunction(render::VolumeTFPreset::bone, 400, 2000);
        s.bone = render::TransferFunctionTexture::make(
            tf.name, render::bakeTransferFunctionLUT(256, tf.points, tf.huMin, tf.huMax), tf.huMin, tf.huMax);
        return s;
    }();
    return made.volume && made.levelsInTexture && made.bone ? &made : nullptr;
}

std::unique_ptr<render::Volume3DRenderer> boneRenderer(benchmark::State& state)
{
    const Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GPU context or volume texture");
        return nullptr;
    }
    auto renderer = std::make_unique<render::Volume3DRenderer>();
    renderer->params().volume = s->volume;
    renderer->params().transferFunction = s->bone;
    renderer->params().stepMM = static_cast<float>(kStepMM);
    return renderer;
}

void rayMarch(benchmark::State& state, int width, int height, render::Volume3DRenderer& renderer)
{
    // One frame outside the timing: the driver compiles the shaders and meshes upload on first use.
    renderer.draw(width, height);
    for (auto _ : state) {
        if (!renderer.draw(width, height)) {
            state.SkipWithError("frame not drawn");
            return;
        }
    }
    state.counters["gpu_ms"] = renderer.frameClock().lastMS();
    state.counters["pixels"] = static_cast<double>(width) * height;
}

} // namespace

/// The render scale the adaptive scaler settles on for one full frame and a 16 ms budget.
double adaptiveScale()
{
    static const double scale = [] {
        const Scene* s = scene();
        if (!s)
            return 1.0;
        render::Volume3DRenderer renderer;
        renderer.params().volume = s->volume;
        renderer.params().transferFunction = s->bone;
        renderer.draw(kFrameWidth, kFrameHeight);
        return render::AdaptiveRenderScale::scaleForBudget(renderer.frameClock().lastMS(), 16.0);
    }();
    return scale;
}

static void BM_RayMarchBoneFull(benchmark::State& state)
{
    auto renderer = boneRenderer(state);
    if (renderer)
        rayMarch(state, kFrameWidth, kFrameHeight, *renderer);
}
BENCHMARK(BM_RayMarchBoneFull)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RayMarchBoneAdaptive(benchmark::State& state)
{
    auto renderer = boneRenderer(state);
    if (!renderer)
        return;
    const double scale = adaptiveScale();
    state.counters["scale"] = scale;
    rayMarch(state, static_cast<int>(std::lround(kFrameWidth * scale)),
             static_cast<int>(std::lround(kFrameHeight * scale)), *renderer);
}
BENCHMARK(BM_RayMarchBoneAdaptive)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

/// Limits the volume texture to its first `levels` levels: sampling it then draws what a
/// texture made with only those would.
void limitLevels(const render::VolumeTexture& volume, int levels)
{
    desktop::GpuContext::shared()->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glTextureParameteri(volume.texture(), GL_TEXTURE_MAX_LEVEL, levels - 1);
        gl.glFinish();
    });
}

/// Mean absolute difference of two same-sized RGBA frames per channel (0-255), and the share
/// of pixels where some channel differs by more than 8.
std::pair<double, double> frameDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return {-1.0, -1.0};
    double sum = 0.0;
    std::size_t changed = 0;
    const auto pixels = static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
    for (int y = 0; y < a.height(); ++y) {
        const uchar* p = a.constScanLine(y);
        const uchar* q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x) {
            int largest = 0;
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(int{p[4 * x + c]} - int{q[4 * x + c]});
                sum += d;
                largest = std::max(largest, d);
            }
            changed += largest > 8 ? 1 : 0;
        }
    }
    return {sum / (4.0 * static_cast<double>(pixels)), static_cast<double>(changed) / static_cast<double>(pixels)};
}

} // namespace

/// The bone preset with the 3-D view's smoothing for it (which samples mip levels 1 and 2):
/// on the levels in the volume texture itself (0), on its base level alone (1) and on the
/// store the renderer chose (2: a narrow texture of its own on a software renderer, else as
/// 0). The last two report how far their frame lies from the first.
static void BM_RayMarchBoneSmoothed(benchmark::State& state)
{
    auto renderer = boneRenderer(state);
    if (!renderer)
        return;
    const render::VolumeTexture& inTexture = *scene()->levelsInTexture;
    renderer->params().volume = scene()->levelsInTexture;
    renderer->params().smoothing = view3d::Volume3DModel::smoothingRow(render::VolumeTFPreset::bone);
    const int variant = static_cast<int>(state.range(0));
    QImage allLevels;
    if (variant != 0) {
        renderer->draw(kFrameWidth, kFrameHeight);
        allLevels = renderer->readImage();
    }
    if (variant == 1)
        limitLevels(inTexture, 1);
    if (variant == 2)
        renderer->params().volume = scene()->volume;
    rayMarch(state, kFrameWidth, kFrameHeight, *renderer);
    state.counters["mipLevels"] = variant == 1 ? 1 : inTexture.mipLevels();
    state.counters["levelsApart"] = renderer->params().volume->levels().apart ? 1 : 0;
    if (variant != 0) {
        const auto [meanDifference, changedShare] = frameDifference(allLevels, renderer->readImage());
        state.counters["meanAbsDiff"] = meanDifference;
        state.counters["changedPixelShare"] = changedShare;
    }
    if (variant == 1)
        limitLevels(inTexture, inTexture.mipLevels());
}
BENCHMARK(BM_RayMarchBoneSmoothed)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("levels_inTexture0_baseOnly1_chosen2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// The upload of the 512^3 phantom with its lower levels in the texture itself (0, the peer)
/// and in the store the renderer chose (1: on a software renderer the narrow one, which takes a
/// pass for the volume's range first).
static void BM_VolumeUpload(benchmark::State& state)
{
    if (!scene()) {
        state.SkipWithError("no GPU context or volume texture");
        return;
    }
    const auto store = state.range(0) == 0 ? render::VolumeTexture::LevelStore::inTexture
                                           : render::VolumeTexture::LevelStore::automatic;
    bool apart = false;
    for (auto _ : state) {
        const auto made = render::VolumeTexture::make(rayMarchPhantom(), [] { return false; }, store);
        if (!made) {
            state.SkipWithError("no volume texture");
            return;
        }
        apart = made->levels().apart;
    }
    state.counters["levelsApart"] = apart ? 1 : 0;
}
BENCHMARK(BM_VolumeUpload)->Arg(0)->Arg(1)->ArgName("chosenStore")->Unit(benchmark::kMillisecond)->UseRealTime();

// A sphere of about 2 million triangles drawn as an opaque anatomy surface.
static void BM_MeshRenderer2MTriangles(benchmark::State& state)
{
    auto renderer = boneRenderer(state);
    if (!renderer)
        return;
    constexpr int rings = 1000;
    constexpr int segments = 1000;
    auto assets = std::make_shared<render::AnatomyModelAssets>();
    render::AnatomyModelPart part;
    part.kind = render::AnatomyModelPart::Kind::tooth;
    const render::Float3 centre{76.8f, 76.8f, 76.8f};
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double theta = std::numbers::pi * i / rings;
            const double phi = 2.0 * std::numbers::pi * j / segments;
            const render::Float3 n{static_cast<float>(std::sin(theta) * std::cos(phi)),
                                   static_cast<float>(std::sin(theta) * std::sin(phi)),
                                   static_cast<float>(std::cos(theta))};
            part.mesh.vertices.push_back(centre + n * 50.0f);
            part.mesh.normals.push_back(n);
        }
    for (std::uint32_t i = 0; i < rings; ++i)
        for (std::uint32_t j = 0; j < segments; ++j) {
            const std::uint32_t a = i * segments + j;
            const std::uint32_t b = i * segments + (j + 1) % segments;
            part.mesh.indices.insert(part.mesh.indices.end(), {a, a + segments, b, b, a + segments, b + segments});
        }
    part.mesh.bounds = render::ScanMesh::boundsOf(part.mesh.vertices);
    assets->parts.push_back(std::move(part));
    renderer->params().anatomyModel = assets;
    rayMarch(state, kFrameWidth, kFrameHeight, *renderer);
    state.counters["triangles"] = rings * segments * 2.0;
}
BENCHMARK(BM_MeshRenderer2MTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

/// A 128^3 explode mask over the phantom's box that puts the tooth labels on its dense
/// horseshoe: every cell holding a tooth voxel of the phantom belongs to one of 30 teeth, 15 a
/// jaw, one for each of the phantom's tooth segments along the arch (the sliver past the last
/// one joins it); lower teeth lie below the horseshoe's middle slice and upper above, where the
/// mask's jaw split lies too. Each tooth's box is its labelled cells' bounds.
anatomy::ToothSegMask phantomExplodeMask(double extentMM)
{
    constexpr int side = 128;
    constexpr int n = kRayMarchSide;
    constexpr int cellVoxels = n / side;
    constexpr int biteCell = static_cast<int>(0.36 * n) / cellVoxels;
    anatomy::ToothSegMask mask;
    mask.size = mask.height = mask.depth = side;
    mask.labels.assign(static_cast<std::size_t>(side) * side * side, 1);
    const double cell = extentMM / side;
    for (int z = biteCell; z < side; ++z)
        std::fill_n(mask.labels.begin() + static_cast<std::ptrdiff_t>(z) * side * side, side * side, 2);

    // The phantom's own rule for its teeth: the arch index of a dense tooth voxel, -1 elsewhere
    // (indices 0 ... 14 from the patient's right to the left).
    const auto archIndex = [](int x, int y, int z) {
        const double c = n / 2.0;
        const double ax = (x - c) / (0.25 * n);
        const double ay = (y - 0.35 * n) / (0.3 * n);
        if (!(z > 0.3 * n && z < 0.42 * n && std::abs(ay - ax * ax) < 0.08 && ay > 0.0 && ay < 1.0) ||
            std::fmod(std::abs(ax) * 8.0, 1.0) >= 0.8)
            return -1;
        const int segment = std::min(static_cast<int>(std::abs(ax) * 8.0), 7);
        return ax < 0.0 ? 7 + segment : 7 - segment;
    };
    struct Box {
        std::array<int, 3> low{side, side, side};
        std::array<int, 3> high{-1, -1, -1};
    };
    std::array<std::array<Box, 15>, 2> boxes{};
    for (int z = static_cast<int>(0.3 * n) / cellVoxels; z <= static_cast<int>(0.42 * n) / cellVoxels; ++z)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::array<int, 15> votes{};
                for (int k = 0; k < cellVoxels * cellVoxels * cellVoxels; ++k) {
                    const int index =
                        archIndex(x * cellVoxels + k % cellVoxels, y * cellVoxels + k / cellVoxels % cellVoxels,
                                  z * cellVoxels + k / (cellVoxels * cellVoxels));
                    if (index >= 0)
                        ++votes[static_cast<std::size_t>(index)];
                }
                const auto most = std::ranges::max_element(votes);
                if (*most == 0)
                    continue;
                const int i = static_cast<int>(most - votes.begin());
                const bool upper = z >= biteCell;
                const int quadrant = upper ? (i < 8 ? 1 : 2) : (i < 8 ? 4 : 3);
                mask.labels[static_cast<std::size_t>(x) +
                            side * (static_cast<std::size_t>(y) + side * static_cast<std::size_t>(z))] =
                    anatomy::toothLabel(quadrant * 10 + (i < 8 ? 8 - i : i - 6));
                Box& box = boxes[upper ? 1 : 0][static_cast<std::size_t>(i)];
                const std::array<int, 3> at{x, y, z};
                for (std::size_t a = 0; a < 3; ++a) {
                    box.low[a] = std::min(box.low[a], at[a]);
                    box.high[a] = std::max(box.high[a], at[a]);
                }
            }
    for (const bool upper : {false, true})
        for (int i = 0; i < 15; ++i) {
            const Box& box = boxes[upper ? 1 : 0][static_cast<std::size_t>(i)];
            if (box.high[0] < 0)
                continue;
            const int quadrant = upper ? (i < 8 ? 1 : 2) : (i < 8 ? 4 : 3);
            anatomy::ExplodeTooth tooth;
            tooth.fdi = quadrant * 10 + (i < 8 ? 8 - i : i - 6);
            tooth.label = anatomy::toothLabel(tooth.fdi);
            tooth.upper = upper;
            for (std::size_t a = 0; a < 3; ++a) {
                tooth.boxMinMM[a] = static_cast<float>(box.low[a] * cell);
                tooth.boxMaxMM[a] = static_cast<float>((box.high[a] + 1) * cell);
                tooth.centerMM[a] = (tooth.boxMinMM[a] + tooth.boxMaxMM[a]) / 2.0f;
            }
            mask.teeth.push_back(tooth);
        }
    return mask;
}

// One redraw of the explode scene (ray march of the displaced parts, plan, bloom, composite)
// of the phantom fully apart, at 800 x 600; the camera's zoom alternates so that every frame
// has a new signature.
static void BM_ExplodeSceneRedraw(benchmark::State& state)
{
    const Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GPU context or volume texture");
        return;
    }
    const double extent = kRayMarchSide * kRayMarchSpacingMM;
    const anatomy::ToothSegMask mask = phantomExplodeMask(extent);
    render::AnatomyExplodeRenderer renderer;
    const auto& teeth = render::AnatomyExplodeRenderer::explodeDefaultTransferFunction();
    render::ExplodeRendererInputs& in = renderer.inputs();
    in.volume = s->volume;
    in.transferFunction = render::TransferFunctionTexture::make(
        teeth.name, render::bakeTransferFunctionLUT(256, teeth.points, teeth.huMin, teeth.huMax), teeth.huMin, teeth.huMax);
    in.segMask = render::ByteVolumeTexture::makeLabels(mask);
    in.maskTeeth = mask.teeth;
    in.smoothing = render::VolumeSmoothing{1, 700, 1300, 2, 900, 1400};
    in.rotation.columns = {render::Float3{1, 0, 0}, render::Float3{0, 0, -1}, render::Float3{0, 1, 0}};
    in.targetExplode = 1.0f;
    double now = 1.0;
    for (int i = 0; i < 400 && !renderer.drawFrame(now += 1.0 / 30.0, 8, 6).settled; ++i) {
    }
    renderer.drawFrame(now += 0.1, kFrameWidth, kFrameHeight); // shaders compile, targets are made
    bool alternate = false;
    for (auto _ : state) {
        in.zoom = alternate ? 1.0001f : 1.0f;
        alternate = !alternate;
        if (!renderer.drawFrame(now += 0.1, kFrameWidth, kFrameHeight).drawn) {
            state.SkipWithError("frame not drawn");
            return;
        }
    }
    state.counters["gpu_ms"] = renderer.frameClock().lastMS();
    state.counters["teeth"] = static_cast<double>(mask.teeth.size());
}
BENCHMARK(BM_ExplodeSceneRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace quor::bench
