// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PanoramaRenderer.h"

#include "desktop/GpuContext.h"
#include "desktop/ImageFilterGpu.h"
#include "desktop/ShaderLibrary.h"
#include "platform/MemoryTier.h"
#include "render/PanoramaUniforms.h"
#include "render/QuadPassGpu.h"
#include "render/RenderTarget.h"
#include "render/SizeKeyedPool.h"
#include "render/VolumeTexture.h"
#include "volume/PanoramicCurve.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <cmath>

namespace quor::render {

// Renders a panorama on the GPU and keeps the finished images in a cache. The public render packs
// a curve into an Arch; the second render checks the numbers, looks in the cache, and only on a
// miss resamples the arch and fills a PanoramaPlan. drawPanoramaAndRead then runs as a job on the
// shared context: it draws, filters if asked, and reads the pixels back. The programs and pooled
// targets here are built by the constructor and released by the destructor, both through the
// shared context.
struct PanoramaRenderer::Gpu {
    GLuint program = 0; // "Panorama"
    QuadPassGpu pass;   // filter "PanoramaFilter"
    SizeKeyedPool<RenderTarget> outputs{targetPoolCapacity};
    SizeKeyedPool<RenderTarget> filters{targetPoolCapacity};

    bool isComplete() const { return program && pass.isComplete(); }

    void build(QOpenGLFunctions_4_5_Core& gl)
    {
        program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_panorama"),
                                                      QStringLiteral("Panorama"));
        pass.build(gl, sizeof(PanoramaUniforms), QStringLiteral("PanoramaFilter"));
    }

    // The pools are emptied through a callback because their targets own GL objects, which need
    // this context to be deleted.
    void release(QOpenGLFunctions_4_5_Core& gl)
    {
        const auto releaseTarget = [&gl](const RenderTarget& target) { target.release(gl); };
        outputs.clear(releaseTarget);
        filters.clear(releaseTarget);
        gl.glDeleteProgram(program);
        pass.release(gl);
    }
};

namespace {

struct PanoramaPlan {
    PanoramaUniforms uniforms{};
    desktop::ImageFilterParams filter{};
    // Borrowed from a local of render, so the plan must not outlive that call.
    const std::vector<std::array<float, 4>>* samples = nullptr;
    GLuint volumeTexture = 0;
};

std::optional<core::GrayImage> drawPanoramaAndRead(QOpenGLFunctions_4_5_Core& gl, const PanoramaPlan& plan, auto& gpu)
{
    const QuadPassGpu& pass = gpu.pass;
    const int width = plan.uniforms.imageWidth;
    const int height = plan.uniforms.imageHeight;
    // Errors left over from earlier GL work are drained here; otherwise the checks below would
    // blame them on this draw.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    std::vector<RenderTarget> retired;
    const auto output =
        QuadPassGpu::acquire(gl, gpu.outputs, width, height, GL_R8, QByteArrayLiteral("Panorama offscreen "), retired);
    if (!output)
        return std::nullopt;

    GLuint sampleBuffer = 0;
    gl.glCreateBuffers(1, &sampleBuffer);
    const auto sampleBytes = static_cast<GLsizei>(plan.samples->size() * sizeof(std::array<float, 4>));
    // Each sample takes 16 bytes: x, y and the two direction components. The flags of 0 make the
    // storage fixed after this upload, which suits a buffer that lives for one draw.
    gl.glNamedBufferStorage(sampleBuffer, sampleBytes, plan.samples->data(), 0);
    if (!sampleBuffer || gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteBuffers(1, &sampleBuffer);
        for (const RenderTarget& target : retired)
            target.release(gl);
        return std::nullopt;
    }

    pass.begin(gl, *output, &plan.uniforms, sizeof(PanoramaUniforms));
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sampleBuffer);
    gl.glBindTextureUnit(0, plan.volumeTexture);
    gl.glBindSampler(0, pass.sampler);
    pass.drawQuad(gl, output->framebuffer, width, height, gpu.program);
    // Filter mode 0 reads back the drawn target itself; other modes read what the filter pass
    // returns.
    RenderTarget result = *output;
    if (plan.filter.mode != 0)
        result = pass.filter(gl, gpu.filters, result, GL_R8, QByteArrayLiteral("Panorama filter "), plan.filter,
                             retired);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Rows are packed without gaps to match width x height bytes. The default alignment of 4 would
    // pad a row of 5 pixels to 8 bytes.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTextureImage(result.texture, 0, GL_RED, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes.size()),
                         bytes.data());
    // Read after the transfer, so an error in the draw, the filter or the readback counts. The
    // failure return waits until the buffer is unbound and deleted, so both outcomes clean up
    // alike.
    const bool failed = gl.glGetError() != GL_NO_ERROR;

    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, 0);
    gl.glDeleteBuffers(1, &sampleBuffer);
    QuadPassGpu::finish(gl, {0U}, retired);
    if (failed)
        return std::nullopt;
    return core::GrayImage(width, height, std::move(bytes));
}

} // namespace

std::size_t PanoramaRenderer::defaultImageCacheLimit()
{
    return platform::memoryClass() == 0 ? 4 : 8;
}

namespace {

/// The shared instance once made (main thread only).
PanoramaRenderer* g_panoramaShared = nullptr;

} // namespace

PanoramaRenderer& PanoramaRenderer::shared()
{
    static PanoramaRenderer renderer(defaultImageCacheLimit());
    // Lets clearSharedCache reach the instance without creating it.
    g_panoramaShared = &renderer;
    return renderer;
}

void PanoramaRenderer::clearSharedCache()
{
    if (g_panoramaShared)
        g_panoramaShared->clearCache();
}

PanoramaRenderer::PanoramaRenderer(std::size_t imageCacheLimit)
    : m_cache(imageCacheLimit), m_gpu(buildOnSharedContext<Gpu>())
{
}

PanoramaRenderer::~PanoramaRenderer()
{
    releaseOnSharedContext(m_gpu);
}

std::optional<core::GrayImage> PanoramaRenderer::render(const VolumeTexture& volume,
                                                        const volume::PanoramicCurve& curve, std::int32_t filterMode,
                                                        double pixelMM, double thicknessMM, double windowCenter,
                                                        double windowWidth, float filterStrength)
{
    Arch arch;
    for (const core::Vec2& point : curve.controlPoints) {
        arch.controlPointCoordinates.push_back(point.x);
        arch.controlPointCoordinates.push_back(point.y);
    }
    arch.lengthMM = curve.length();
    // Captures the curve by reference, which holds because the resampling happens inside the
    // render call below. On a cache hit it does not run at all.
    arch.resample = [&curve](double spacingMM) {
        const volume::PanoramicCurve::Samples samples = curve.resampleByArcLength(spacingMM);
        std::vector<std::array<float, 4>> packed;
        packed.reserve(samples.points.size());
        // Stops at the shorter of the two lists, so a point without a direction is left out.
        for (std::size_t i = 0; i < samples.points.size() && i < samples.directions.size(); ++i)
            packed.push_back({static_cast<float>(samples.points[i].x), static_cast<float>(samples.points[i].y),
                              static_cast<float>(samples.directions[i].x), static_cast<float>(samples.directions[i].y)});
        return packed;
    };
    return render(volume, arch, filterMode, pixelMM, thicknessMM, windowCenter, windowWidth, filterStrength);
}

void PanoramaRenderer::clearCache()
{
    m_cache.clear();
}

std::optional<core::GrayImage> PanoramaRenderer::render(const VolumeTexture& volume, const Arch& arch,
                                                        std::int32_t filterMode, double pixelMM, double thicknessMM,
                                                        double windowCenter, double windowWidth,
                                                        float filterStrength)
{
    // The negated comparisons also turn away NaN, which fails every ordered comparison.
    if (!(pixelMM > 0.0) || !(windowWidth > 0.0))
        return std::nullopt;
    const auto key = PanoramaCacheKey::make(volume.cacheID, arch.controlPointCoordinates, pixelMM, thicknessMM,
                                            windowCenter, windowWidth, volume.isMonochrome1, filterMode,
                                            filterStrength);
    if (!key)
        return std::nullopt;
    // Looked up before the GPU checks, so a cached image is returned even when no context is
    // available.
    if (auto cached = m_cache.find(*key))
        return cached;

    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_gpu || !m_gpu->isComplete() || !volume.texture() || !arch.resample)
        return std::nullopt;
    const int maximumSide = m_gpu->pass.maximumTextureSize;
    // Refuse before resampling: a tiny pixel size on a long arch would ask for
    // millions of samples.
    if (!(arch.lengthMM / pixelMM <= static_cast<double>(maximumSide) - 2.0))
        return std::nullopt;
    const std::vector<std::array<float, 4>> samples = arch.resample(pixelMM);
    // The length test above is an estimate; the actual sample count becomes the image width, so it
    // is checked against the limit too.
    if (samples.empty() || samples.size() > static_cast<std::size_t>(maximumSide))
        return std::nullopt;
    const auto rows =
        PanoramaUniforms::rowCount(static_cast<double>(volume.physicalSizeMM[2]), pixelMM, maximumSide);
    if (!rows)
        return std::nullopt;

    PanoramaPlan plan;
    const int k = PanoramaUniforms::slabSamplesFor(thicknessMM, pixelMM);
    plan.uniforms.inverseSpacing = {1.0F / volume.voxelSpacingMM[0], 1.0F / volume.voxelSpacingMM[1],
                                    1.0F / volume.voxelSpacingMM[2], 0.0F};
    plan.uniforms.imageWidth = static_cast<std::int32_t>(samples.size());
    plan.uniforms.imageHeight = *rows;
    plan.uniforms.slabSampleCount = k;
    plan.uniforms.pixelMM = static_cast<float>(pixelMM);
    // K samples have K - 1 gaps between them. A 1 mm slab at 0.2 mm per pixel takes 5 samples,
    // which reach 0.4 mm to either side of the arch.
    plan.uniforms.halfSlabMM = static_cast<float>(pixelMM * (k - 1) / 2.0);
    plan.uniforms.rescaleSlope = volume.rescaleSlope;
    plan.uniforms.rescaleIntercept = volume.rescaleIntercept;
    plan.uniforms.windowCenter = static_cast<float>(windowCenter);
    plan.uniforms.windowWidth = static_cast<float>(windowWidth);
    plan.uniforms.isMonochrome1 = volume.isMonochrome1 ? 1U : 0U;
    plan.filter = {1.0F / static_cast<float>(samples.size()), 1.0F / static_cast<float>(*rows), filterStrength,
                   filterMode};
    plan.samples = &samples;
    plan.volumeTexture = volume.texture();

    std::optional<core::GrayImage> image;
    // The job borrows the plan, the samples and the result by reference, so it has to finish
    // before run returns.
    context->run([&](QOpenGLFunctions_4_5_Core& gl) { image = drawPanoramaAndRead(gl, plan, *m_gpu); });
    if (!image)
        return std::nullopt;
    // Failures return before this point, so the next request with the same key tries again.
    m_cache.insert(*key, *image);
    return image;
}

} // namespace quor::render
