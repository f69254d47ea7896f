// SPDX-License-Identifier: LicenseRef-Quor
// Frame times of the 3-D renderers on llvmpipe or a real GPU (run under a display):
// ray marching a 512^3 phantom with the bone preset at 800 x 600, at full size and at
// the adaptive scale that a 16 ms budget gives, and a 2-million-triangle mesh frame.
#include "RayMarchBenchPhantom.h"

#include "desktop/GpuContext.h"
#include "render/AdaptiveRenderScale.h"
#include "render/AnatomyModel.h"
#include "render/TransferFunctionTexture.h"
#include "render/Volume3DRenderer.h"
#include "render/VolumeTFPreset.h"
#include "render/VolumeTexture.h"

#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace quor::bench {

namespace {

struct Scene {
    std::shared_ptr<const render::VolumeTexture> volume;
    std::shared_ptr<const render::TransferFunctionTexture> bone;
};

const Scene* scene()
{
    static const Scene made = [] {
        Scene s;
        if (!desktop::GpuContext::shared())
            return s;
        s.volume = render::VolumeTexture::make(rayMarchPhantom(), [] { return false; });
        const auto tf = render::VolumeTFPresets::transferFunction(render::VolumeTFPreset::bone, 400, 2000);
        s.bone = render::TransferFunctionTexture::make(
            tf.name, render::bakeTransferFunctionLUT(256, tf.points, tf.huMin, tf.huMax), tf.huMin, tf.huMax);
        return s;
    }();
    return made.volume && made.bone ? &made : nullptr;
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

} // namespace quor::bench

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
