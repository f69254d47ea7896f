// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprRenderer.h"

#include "desktop/GpuContext.h"
#include "desktop/ImageFilterGpu.h"
#include "desktop/ShaderLibrary.h"
#include "platform/MemoryTier.h"
#include "render/MprUniforms.h"
#include "render/QuadPassGpu.h"
#include "render/RenderTarget.h"
#include "render/SizeKeyedPool.h"
#include "render/VolumeTexture.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quor::render {

// Turns MPR requests into images by drawing into pooled offscreen targets on the shared GPU
// context and reading the pixels back. A request that can be drawn becomes a cache key, which is
// looked for first among the cached images and then among the draws started ahead of time. Only
// when both miss does it become a DrawPlan that runs on the GPU while the caller waits. Prefetched
// and direct draws go through the same draw-and-read function, and only `render` puts images into
// the cache. The draw jobs share one set of programs and pools, so they must run one after
// another.
struct MprRenderer::Gpu {
    GLuint program = 0;      // "MPR": fs_mpr without the overlay, gray targets
    GLuint colorProgram = 0; // "MPRColor": fs_mpr with the overlay, colour targets
    QuadPassGpu pass;        // filter "MPRFilter" and "MPRColorFilter": one program, both formats
    SizeKeyedPool<RenderTarget> outputs{targetPoolCapacity};
    SizeKeyedPool<RenderTarget> colorOutputs{targetPoolCapacity};
    SizeKeyedPool<RenderTarget> filters{targetPoolCapacity};
    SizeKeyedPool<RenderTarget> colorFilters{targetPoolCapacity};

    // The colour program is left out on purpose of this test: without it gray images still draw,
    // and `makePlan` turns down the colour ones.
    bool isComplete() const { return program && pass.isComplete(); }

    void build(QOpenGLFunctions_4_5_Core& gl)
    {
        program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_mpr"),
                                                      QStringLiteral("MPR"), QByteArrayLiteral("#define MPR_WITH_OVERLAY 0"));
        colorProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_mpr"),
                                                           QStringLiteral("MPRColor"));
        pass.build(gl, sizeof(MprUniforms), QStringLiteral("MPRFilter"));
    }

    void release(QOpenGLFunctions_4_5_Core& gl)
    {
        const auto releaseTarget = [&gl](const RenderTarget& target) { target.release(gl); };
        for (auto* pool : {&outputs, &colorOutputs, &filters, &colorFilters})
            pool->clear(releaseTarget);
        // glDeleteProgram ignores 0, so a program that was never built needs no check here.
        gl.glDeleteProgram(program);
        gl.glDeleteProgram(colorProgram);
        pass.release(gl);
    }
};

namespace {

// Holds by value what a draw reads, so a queued job depends on neither the `VolumeTexture` objects
// nor the caller's request. The two texture members are plain GL names and own nothing.
struct DrawPlan {
    int width = 0;
    int height = 0;
    bool colour = false;
    MprUniforms uniforms{};
    desktop::ImageFilterParams filter{};
    GLuint mainTexture = 0;
    GLuint overlayTexture = 0;
};

std::optional<QImage> readImage(QOpenGLFunctions_4_5_Core& gl, const RenderTarget& target, bool colour)
{
    const int bytesPerPixel = colour ? 4 : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(target.width) * static_cast<std::size_t>(bytesPerPixel);
    std::vector<std::uint8_t> bytes(rowBytes * static_cast<std::size_t>(target.height));
    // The default alignment of 4 would pad gray rows: a 5-pixel row would take 8 bytes, while the
    // buffer counts 5 for it.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glGetTextureImage(target.texture, 0, colour ? GL_BGRA : GL_RED, GL_UNSIGNED_BYTE,
                         static_cast<GLsizei>(bytes.size()), bytes.data());
    // The error flags were emptied before the draw, so an error left behind by the draw ends here
    // as well as one from the readback.
    if (gl.glGetError() != GL_NO_ERROR)
        return std::nullopt;
    QImage image(target.width, target.height, colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    if (image.isNull())
        return std::nullopt;
    // QImage aligns each scan line to 4 bytes while the buffer is tightly packed, so rows are
    // copied singly: a gray row 5 pixels wide is 5 bytes here but 8 in the image. Texture row 0
    // becomes the top row, without a flip.
    for (int y = 0; y < target.height; ++y)
        std::memcpy(image.scanLine(y), bytes.data() + rowBytes * static_cast<std::size_t>(y), rowBytes);
    return image;
}

// Must run inside a GPU job. `gpu` is declared `auto&` because `Gpu` is a private type of
// `MprRenderer`, which a free function cannot name.
std::optional<QImage> drawMprAndRead(QOpenGLFunctions_4_5_Core& gl, MprRenderer::Request const& request,
                                  const DrawPlan& plan, auto& gpu)
{
    const QuadPassGpu& pass = gpu.pass;
    if (plan.width > pass.maximumTextureSize || plan.height > pass.maximumTextureSize)
        return std::nullopt;
    // glGetError reports one flag per call, so it is repeated until none is left; otherwise an
    // older error would make `readImage` reject a good image.
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    std::vector<RenderTarget> retired; // evicted targets, released after this draw
    const GLenum format = plan.colour ? GL_RGBA8 : GL_R8;
    const auto output =
        QuadPassGpu::acquire(gl, plan.colour ? gpu.colorOutputs : gpu.outputs, plan.width, plan.height, format,
                             plan.colour ? QByteArrayLiteral("MPR color offscreen ") : QByteArrayLiteral("MPR offscreen "),
                             retired);
    if (!output)
        return std::nullopt;

    pass.begin(gl, *output, &plan.uniforms, sizeof(MprUniforms));
    gl.glBindTextureUnit(0, plan.mainTexture);
    gl.glBindTextureUnit(1, plan.overlayTexture);
    gl.glBindSampler(0, pass.sampler);
    gl.glBindSampler(1, pass.sampler);
    pass.drawQuad(gl, output->framebuffer, plan.width, plan.height, plan.colour ? gpu.colorProgram : gpu.program);
    // Starts as the plain MPR output, which is what gets read when no filter mode is set.
    RenderTarget result = *output;
    if (request.filterMode != 0)
        result = pass.filter(gl, plan.colour ? gpu.colorFilters : gpu.filters, result, format,
                             plan.colour ? QByteArrayLiteral("MPR color filter ") : QByteArrayLiteral("MPR filter "),
                             plan.filter, retired);

    std::optional<QImage> image = readImage(gl, result, plan.colour);
    QuadPassGpu::finish(gl, {0U, 1U}, retired);
    return image;
}

} // namespace

std::size_t MprRenderer::defaultImageCacheLimit()
{
    return platform::memoryClass() == 0 ? 8 : 24;
}

namespace {

/// The shared instance once made (main thread only).
MprRenderer* g_mprShared = nullptr;

} // namespace

MprRenderer& MprRenderer::shared()
{
    static MprRenderer renderer(defaultImageCacheLimit());
    // Stays null until the first call, which lets `clearSharedCache` tell whether there is an
    // instance without making one.
    g_mprShared = &renderer;
    return renderer;
}

void MprRenderer::clearSharedCache()
{
    if (g_mprShared)
        g_mprShared->clearCache();
}

MprRenderer::MprRenderer(std::size_t imageCacheLimit)
    : m_cache(imageCacheLimit), m_gpu(buildOnSharedContext<Gpu>())
{
}

MprRenderer::~MprRenderer()
{
    releaseOnSharedContext(m_gpu);
}

void MprRenderer::clearCache()
{
    m_cache.clear();
    // Dropping these futures does not wait for the GPU: each job holds its own promise and sets a
    // result that nobody reads.
    m_pending.clear();
}

namespace {

/// What a draw of `request` needs; nothing when the colour program is missing.
std::optional<DrawPlan> makePlan(const VolumeTexture& volume, const VolumeTexture* overlayVolume,
                                 const MprRenderer::Request& request, bool hasColorProgram)
{
    DrawPlan plan;
    plan.width = request.widthPx;
    plan.height = request.heightPx;
    // Colour needs the overlay settings, an overlay volume and its texture together. If one is
    // absent the request is drawn in gray rather than refused.
    plan.colour = request.overlay && overlayVolume && overlayVolume->texture();
    if (plan.colour && !hasColorProgram)
        return std::nullopt;

    MprDrawInputs inputs;
    inputs.centerMM = request.centerMM;
    inputs.uMM = request.uMM;
    inputs.vMM = request.vMM;
    inputs.nMM = request.nMM;
    inputs.widthMM = request.widthPx * request.pixelMM;
    inputs.heightMM = request.heightPx * request.pixelMM;
    inputs.thicknessMM = request.thicknessMM;
    inputs.slabSampleCount = MprUniforms::slabSamplesFor(request.thicknessMM, request.pixelMM, volume.voxelSpacingMM);
    inputs.slabMode = request.slabMode;
    inputs.windowCenter = request.window.center;
    inputs.windowWidth = request.window.width;
    inputs.densityMap = request.densityMap;
    inputs.overlay = plan.colour ? &*request.overlay : nullptr;
    plan.uniforms = MprUniforms::make(inputs, {volume.voxelSpacingMM, volume.rescaleSlope, volume.rescaleIntercept,
                                               volume.isMonochrome1});
    // The first two values are the size of one pixel in texture coordinates, 1/512 for a width of
    // 512. `isDrawable` has already ruled out a zero size.
    plan.filter = {1.0F / static_cast<float>(plan.width), 1.0F / static_cast<float>(plan.height),
                   request.filterStrength, request.filterMode};
    plan.mainTexture = volume.texture();
    // A gray draw binds the main volume to the second unit too, so that unit is not left without a
    // texture.
    plan.overlayTexture = plan.colour ? overlayVolume->texture() : volume.texture();
    return plan;
}

// The overlay volume's ID enters the key whenever a volume is passed, even if the request has no
// overlay. A `prefetch` and its `render` must therefore pass the same volumes to meet.
MprRenderer::CacheKey keyOf(const VolumeTexture& volume, const VolumeTexture* overlayVolume,
                            const MprRenderer::Request& request)
{
    return {request, volume.cacheID,
            overlayVolume ? std::optional<core::Uuid>(overlayVolume->cacheID) : std::nullopt};
}

} // namespace

// The GPU's size limit is not tested here; `drawMprAndRead` tests it, so an oversized request
// passes this check and then gives no image.
bool MprRenderer::canDraw(const VolumeTexture& volume, const Request& request) const
{
    return desktop::GpuContext::shared() && m_gpu && m_gpu->isComplete() && request.isDrawable() && volume.texture();
}

// Removes the entry it returns, so a failed draw is not found again and the next `render` of that
// key starts a new one.
std::optional<MprRenderer::PendingImage> MprRenderer::takePending(const CacheKey& key)
{
    const auto found =
        std::find_if(m_pending.begin(), m_pending.end(), [&key](const auto& pending) { return pending.first == key; });
    if (found == m_pending.end())
        return std::nullopt;
    PendingImage image = std::move(found->second);
    m_pending.erase(found);
    return image;
}

std::optional<QImage> MprRenderer::render(const VolumeTexture& volume, const VolumeTexture* overlayVolume,
                                          const Request& request)
{
    if (!canDraw(volume, request))
        return std::nullopt;

    const CacheKey key = keyOf(volume, overlayVolume, request);
    if (auto cached = m_cache.find(key))
        return cached;

    std::optional<QImage> image;
    if (const std::optional<PendingImage> pending = takePending(key)) {
        try {
            // Blocks until the job has set its result. A failure is not retried within this call.
            image = pending->get();
        } catch (const std::future_error&) {
            // The context dropped the draw (it has no GL functions): as a failed draw.
        }
    } else {
        const std::optional<DrawPlan> plan = makePlan(volume, overlayVolume, request, m_gpu->colorProgram != 0);
        if (!plan)
            return std::nullopt;
        // The captures by reference hold because `render` waits here for the job to end.
        desktop::GpuContext::shared()->run(
            [&](QOpenGLFunctions_4_5_Core& gl) { image = drawMprAndRead(gl, request, *plan, *m_gpu); });
    }
    if (!image)
        return std::nullopt;
    m_cache.insert(key, *image);
    return image;
}

void MprRenderer::prefetch(const VolumeTexture& volume, const VolumeTexture* overlayVolume, const Request& request)
{
    if (!canDraw(volume, request))
        return;
    const CacheKey key = keyOf(volume, overlayVolume, request);
    const bool underWay =
        std::any_of(m_pending.begin(), m_pending.end(), [&key](const auto& pending) { return pending.first == key; });
    if (underWay || m_cache.contains(key))
        return;
    const std::optional<DrawPlan> plan = makePlan(volume, overlayVolume, request, m_gpu->colorProgram != 0);
    if (!plan)
        return;
    // A promise can only be moved, so sharing it keeps the job's lambda copyable. If the job is
    // destroyed without running, the last reference breaks the promise and `get` in `render`
    // throws the error caught there.
    auto promise = std::make_shared<std::promise<std::optional<QImage>>>();
    PendingImage image = promise->get_future().share();
    // Jobs run in order on the GPU thread, so the programs and targets are only ever used
    // by one draw at a time, and the release in the destructor comes after this draw.
    Gpu* gpu = m_gpu.get();
    // The request and plan are copied into the job, since it may run after this call has returned.
    const bool queued = desktop::GpuContext::shared()->submit(
        [promise, request, plan = *plan, gpu](QOpenGLFunctions_4_5_Core& gl) {
            promise->set_value(drawMprAndRead(gl, request, plan, *gpu));
        });
    // The future is dropped without an entry, so a later `render` draws the image itself.
    if (!queued)
        return;
    m_pending.emplace_back(key, std::move(image));
    // The list is over the limit only for a moment: a ninth entry pushes out the first, leaving
    // eight.
    if (m_pending.size() > pendingLimit)
        m_pending.erase(m_pending.begin());
}

} // namespace quor::render
