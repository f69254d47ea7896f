// SPDX-License-Identifier: LicenseRef-Quor
#include "render/Volume3DRenderer.h"

#include "core/FloatConversions.h"
#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"
#include "planning/ImplantMesh.h"
#include "platform/Log.h"
#include "render/AnatomyModelRenderer.h"
#include "render/ExplodeScene.h"
#include "render/GpuBuffer.h"
#include "render/PlanMeshRenderer.h"
#include "render/TransferFunctionTexture.h"
#include "render/VolumeTexture.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>

namespace quor::render {

using planning::DentalImplant;
using planning::NerveCanal;

namespace {

// The registered-scan block (176 bytes): model matrix, camera block, opacity, colour.
struct ScanUniforms {
    // The matrix takes 64 bytes and the camera block ends at 140, so opacity fills the last word
    // before the colour's 16-byte boundary at 144. A new field has to keep those offsets, or the
    // shader reads its neighbours.
    Float4x4 model;
    MeshCameraUniforms camera;
    float opacity = 1;
    Float4 color;
    std::int32_t hasTexture = 0;
    // Rounds the block up to 176 bytes, a multiple of 16: hasTexture ends at 164 and three floats
    // fill the rest.
    float pad[3] = {0, 0, 0};
};
// The struct is copied to the uniform buffer as raw bytes, so a shift in the C++ layout would show
// up as wrong colours or transforms rather than as a compile error. These checks turn it into one.
static_assert(sizeof(ScanUniforms) == 176 && offsetof(ScanUniforms, opacity) == 140 &&
              offsetof(ScanUniforms, color) == 144 && offsetof(ScanUniforms, hasTexture) == 160);

// The implant-axis block: the layout of the implant block of the plan meshes.
struct AxisUniforms {
    Float4x4 frame;
    MeshCameraUniforms camera;
    // Takes the place opacity has in ScanUniforms, so that the colour starts at byte 144 here too.
    float pad0 = 0;
    Float4 color{0.95f, 0.95f, 0.95f, 0.0f};
    float factors[2] = {0, 0};
    float pad1[2] = {0, 0};
};
// The size equals that of ScanUniforms on purpose: the axes are uploaded through
// m_meshUniformBuffer, which initialise creates with the size of the scan block.
static_assert(sizeof(AxisUniforms) == 176 && offsetof(AxisUniforms, color) == 144);

// Uploads an image as an RGBA8 texture the caller owns and has to delete. An image that is null or
// has no pixels, a texture name that cannot be created, and a GL error all give 0, which drawScans
// reads as "no texture".
unsigned int makeRgbaTexture(QOpenGLFunctions_4_5_Core& gl, const QImage& image, bool mipmapped)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull() || rgba.width() < 1 || rgba.height() < 1)
        return 0;
    GLuint texture = 0;
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (!texture)
        return 0;
    const int smallest = std::min(rgba.width(), rgba.height());
    // The chain ends when the shorter side reaches one texel. A 1024 by 256 image gets
    // floor(log2(256)) + 1 = 9 levels, the last being 4 by 1. The shorter side is at least 1 here,
    // so the logarithm is never taken of zero.
    const int levels = mipmapped ? static_cast<int>(std::floor(std::log2(smallest))) + 1 : 1;
    gl.glTextureStorage2D(texture, levels, GL_RGBA8, rgba.width(), rgba.height());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL counts the row length in pixels while QImage reports bytes, and an RGBA8888 pixel has
    // four bytes. The value is set back to 0 after the upload because it is context state and
    // would skew later uploads by other code.
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rgba.bytesPerLine() / 4));
    gl.glTextureSubImage2D(texture, 0, 0, 0, rgba.width(), rgba.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (levels > 1)
        gl.glGenerateTextureMipmap(texture);
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

// Zeroes the caller's name after deleting, so a second call on the same field does nothing and
// code that tests the name sees that it is gone.
void deleteFramebuffer(QOpenGLFunctions_4_5_Core& gl, unsigned int& framebuffer)
{
    if (framebuffer)
        gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

// A frame expected to take longer than this is drawn in bands of rows, one GPU job each.
constexpr double kBandBudgetMS = 50.0;
// Also bounds the waiting loop in finishFrameUnderWay, which needs about one turn per band.
// Raising it makes that loop longer as well.
constexpr int kMaxBands = 16;
// Before the first frame its cost is unknown (a software rasteriser takes seconds).
constexpr double kFirstFrameBands = 8.0;

using GpuBuffer::deleteTexture;
using GpuBuffer::makeSampler;
using GpuBuffer::restoreSharedState;

} // namespace

// Without a shared context no GL object is made. canDraw asks for the context again before each
// frame, so draw and startFrame then refuse instead of using names that were never created.
Volume3DRenderer::Volume3DRenderer()
{
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) { initialise(gl); });
}

Volume3DRenderer::~Volume3DRenderer()
{
    // The bands of a frame under way stop at the next one, before the GPU objects go.
    m_cancelEpoch.store(m_cancelEpoch.load() + 1);
    // Queued bands capture a bare `this`, so they have to run out before the members go. The
    // completion callback is covered separately: it finds m_alive expired and returns.
    finishFrameUnderWay();
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) { release(gl); });
}

// Creates the GL objects each frame needs, as a job on the shared context. What fails here stays
// zero, and encodeFrame checks the essential names before it clears anything.
void Volume3DRenderer::initialise(QOpenGLFunctions_4_5_Core& gl)
{
    m_volumeProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_volume"),
                                                          QStringLiteral("Volume3D"));
    // The vertex array carries no attributes. The volume pass draws four vertices without a vertex
    // buffer, and the scan and axis passes read vertices from storage buffer 0 and attach just
    // their index buffer to it.
    gl.glCreateVertexArrays(1, &m_vertexArray);
    // Clamping to the border makes a sample outside the volume read the border colour. Clamping to
    // the edge would smear the outermost voxels outwards along the ray.
    m_volSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    // Unit 7 reads the volume's mip levels for the smoothing; level 0 stays on the cheaper sampler.
    m_levelSampler = makeSampler(gl, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    m_lutSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    m_maskSampler = makeSampler(gl, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE); // integer labels
    m_iosSampler = makeSampler(gl, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    QImage white(1, 1, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    // A single white texel, bound for scans without an image so that unit 0 holds a complete
    // texture whichever scan is drawn.
    m_iosFallbackTexture = makeRgbaTexture(gl, white, false);
    // This texture and the two after it stand in for optional inputs. drawVolumePass binds one
    // when the mask, air or slice texture is absent, so the shader's units are filled for any
    // combination of features.
    m_emptyMaskTexture = desktop::GpuContext::makeEmptyMaskTexture(gl);
    m_emptyAirTexture = desktop::GpuContext::makeEmptyAirTexture(gl);
    const float zeroWeight[1] = {0.0f};
    m_emptySliceTexture = VolumeTexture::makeSliceWeightTexture(gl, zeroWeight);
    m_uniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(VolumeRaymarchUniforms), "Volume3D uniforms");
    // Shared by the scans and the implant axes. Both blocks are 176 bytes and both passes bind the
    // buffer at point 1.
    m_meshUniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(ScanUniforms), "Volume3D mesh uniforms");
    // "fs_volume" declares the explode tables at their full size; a bound block must cover
    // it, although this renderer never explodes (partCount 0).
    const std::vector<ExplodePartRaw> parts(static_cast<std::size_t>(kExplodeMaxParts));
    const std::vector<ExplodeGroupRaw> groups(static_cast<std::size_t>(kExplodeMaxGroups));
    m_explodePartsBuffer = GpuBuffer::make(gl, std::as_bytes(std::span(parts)), "Explode parts");
    m_explodeGroupsBuffer = GpuBuffer::make(gl, std::as_bytes(std::span(groups)), "Explode groups");
    m_skip.initialise(gl);
    // The 16 bytes match the small struct in drawVolumePass: one float, one integer and two floats
    // of padding.
    m_skipBuffer = GpuBuffer::makeDynamic(gl, 16, "Volume3D skipping");
    // The plan and model renderers come with the first frame that shows a plan or a model:
    // a linked program keeps its compiled form in memory, and many studies show neither.
}

namespace {

// What the plan pass leaves behind, drawn or not: the next frame's depth clear needs
// depth writes on.
void leaveStateOfPlanPass(QOpenGLFunctions_4_5_Core& gl)
{
    GpuBuffer::setBlending(gl, false);
    gl.glDepthMask(GL_TRUE);
}

} // namespace

PlanMeshRenderer& Volume3DRenderer::planMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    // Once made, the renderer stays until release. reset merely empties it, so a later study does
    // not pay for the programs again.
    if (!m_planMeshes)
        m_planMeshes = std::make_unique<PlanMeshRenderer>(gl);
    return *m_planMeshes;
}

AnatomyModelRenderer& Volume3DRenderer::modelMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    if (!m_modelMeshes)
        m_modelMeshes = std::make_unique<AnatomyModelRenderer>(gl);
    return *m_modelMeshes;
}

// Registered scans and implant axes are drawn by few studies, and a linked program keeps its
// compiled form in memory: both programs come with the first frame that shows one.
unsigned int Volume3DRenderer::scanProgram(QOpenGLFunctions_4_5_Core& gl)
{
    // The optional records that creation was tried. Whatever makeProgram returned is kept, zero
    // included, so a program that fails is not built again on each frame; drawScans skips its pass
    // on zero.
    if (!m_iosProgram)
        m_iosProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_ios_mesh"), QStringLiteral("fs_ios_mesh"),
                                                           QStringLiteral("RegisteredIOSMesh"));
    return *m_iosProgram;
}

unsigned int Volume3DRenderer::axisProgram(QOpenGLFunctions_4_5_Core& gl)
{
    // Same scheme as scanProgram: a zero is remembered, and drawImplantAxes leaves when it gets
    // one.
    if (!m_gizmoProgram)
        m_gizmoProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_gizmo"), QStringLiteral("fs_gizmo"),
                                                             QStringLiteral("Gizmo3D"));
    return *m_gizmoProgram;
}

void Volume3DRenderer::updateSkipping(QOpenGLFunctions_4_5_Core& gl)
{
    // Reads the frame's copy of the parameters, not the main thread's. During a pick that copy is
    // swapped for the current parameters, so the skipping data follows whichever volume and
    // transfer function are about to be drawn.
    m_skip.update(gl, m_frameParams.volume, m_frameParams.transferFunction);
}

// Runs as a GL job from the destructor, after the last band has ended. The helper renderers are
// destroyed inside the job so that their own GL objects go while the context is current.
void Volume3DRenderer::release(QOpenGLFunctions_4_5_Core& gl)
{
    m_planMeshes.reset();
    m_modelMeshes.reset();
    releaseScanMeshes(gl);
    // value_or(0) covers the two programs made on demand: one that was never asked for counts as
    // zero and is passed over.
    for (unsigned int program : {m_volumeProgram, m_iosProgram.value_or(0), m_gizmoProgram.value_or(0)})
        if (program)
            gl.glDeleteProgram(program);
    m_iosProgram.reset();
    m_gizmoProgram.reset();
    gl.glDeleteVertexArrays(1, &m_vertexArray);
    for (unsigned int sampler : {m_volSampler, m_levelSampler, m_lutSampler, m_maskSampler, m_iosSampler})
        if (sampler)
            gl.glDeleteSamplers(1, &sampler);
    for (unsigned int* texture : {&m_iosFallbackTexture, &m_emptyMaskTexture, &m_emptyAirTexture,
                                  &m_emptySliceTexture, &m_lensBase.color})
        deleteTexture(gl, *texture);
    releaseDrawable(gl, m_back);
    releaseDrawable(gl, m_front);
    deleteFramebuffer(gl, m_lensBase.framebuffer);
    m_skip.release(gl);
    for (unsigned int* buffer : {&m_skipBuffer, &m_uniformBuffer, &m_meshUniformBuffer, &m_explodePartsBuffer,
                                 &m_explodeGroupsBuffer, &m_gizmoAxisLineVerts, &m_gizmoAxisLineIdx})
        GpuBuffer::release(gl, *buffer);
}

VolumeCamera Volume3DRenderer::makeCamera(const Float3x3& rotation, float zoom, float aspect,
                                          const std::optional<VolumeFraming>& framing, Float3 physicalSizeMM)
{
    return VolumeCamera::make(rotation, zoom, aspect, framing, physicalSizeMM);
}

// Copies the switches of the frame being drawn. It has to read m_frameParams, because this runs on
// the GPU thread while the main thread may already be changing m_params.
RaymarchState Volume3DRenderer::raymarchState() const
{
    RaymarchState s;
    s.clipEnabled = m_frameParams.clipEnabled;
    s.clipOriginMM = m_frameParams.clipOriginMM;
    s.clipNormalMM = m_frameParams.clipNormalMM;
    s.stepMM = m_frameParams.stepMM;
    s.opacityScale = m_frameParams.opacityScale;
    s.enableShading = m_frameParams.enableShading;
    s.xrayMode = m_frameParams.xrayMode;
    s.enableJitter = m_frameParams.enableJitter;
    s.ambient = m_frameParams.ambient;
    s.cinematic = m_frameParams.cinematic;
    s.fxCutaway = m_frameParams.fxCutaway;
    s.fxDepthHue = m_frameParams.fxDepthHue;
    s.fxAirHighlight = m_frameParams.fxAirHighlight;
    s.airwayColor = m_frameParams.airwayColor;
    s.lightAzimuthRad = m_frameParams.lightAzimuthRad;
    s.plastic = m_frameParams.plastic;
    s.calibrateDensity = m_frameParams.calibrateDensity;
    s.smoothing = m_frameParams.smoothing;
    s.overlayParams = m_frameParams.overlayParams;
    // Passes on just the fact that there is an overlay. The texture itself is bound by
    // drawVolumePass, which puts the main volume in its place when there is none.
    s.hasOverlayVolume = m_frameParams.overlayVolume != nullptr;
    s.teeth = m_frameParams.teeth;
    s.panX = m_frameParams.panX;
    s.panY = m_frameParams.panY;
    return s;
}

// Joins three sources into one uniform block: facts about the volume, the transfer function's HU
// range, and the switches from raymarchState. The lens pass starts from the same block and then
// alters it with applyLens.
VolumeRaymarchUniforms Volume3DRenderer::makeUniforms(const VolumeTexture& volumeTexture,
                                                      const TransferFunctionTexture& transfer,
                                                      const VolumeCamera& camera) const
{
    RaymarchVolumeFacts facts;
    facts.physicalSizeMM = core::toFloat3(volumeTexture.physicalSizeMM);
    facts.voxelSpacingMM = core::toFloat3(volumeTexture.voxelSpacingMM);
    facts.rescaleSlope = volumeTexture.rescaleSlope;
    facts.rescaleIntercept = volumeTexture.rescaleIntercept;
    facts.isMonochrome1 = volumeTexture.isMonochrome1;
    // The two densities are independent and optional. A volume without one leaves that field at
    // its default instead of reading through an empty optional.
    if (volumeTexture.densityCalibration)
        facts.appliedDenseHU = volumeTexture.densityCalibration->dense;
    if (volumeTexture.measuredDensity)
        facts.measuredDenseHU = volumeTexture.measuredDensity->dense;
    facts.levelsApart = volumeTexture.levels().apart;
    facts.levelOffset = volumeTexture.levels().offset;
    facts.levelRange = volumeTexture.levels().range;
    return VolumeRaymarchUniforms::make(facts, transfer.huMin(), transfer.huMax(), camera, raymarchState());
}

// Reads the main thread's parameters, not the frame's copy, and serves isClippedAway. Without a
// volume there is no size to give.
std::optional<Float3> Volume3DRenderer::physicalSize() const
{
    if (!m_params.volume)
        return std::nullopt;
    return core::toFloat3(m_params.volume->physicalSizeMM);
}

void Volume3DRenderer::drawableSizeChanged(int width, int height)
{
    // A pane of 1600 by 800 gives 2. A height of zero, as during layout, gives 1 instead of a
    // division by zero. Frames being drawn work from m_frameAspect, which encodeScene derives from
    // the size of its target.
    m_aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

// The gate for draw and startFrame. Both use the shared context without another null test, and
// bandCount relies on the height being at least 1.
bool Volume3DRenderer::canDraw(int width, int height) const
{
    return m_params.volume && m_params.transferFunction && desktop::GpuContext::shared() && width >= 1 &&
           height >= 1;
}

int Volume3DRenderer::bandCount(int height) const
{
    // The lens pass reuses a cached whole image; it is drawn in one go.
    if (m_params.lens)
        return 1;
    const double lastMS = m_frameClock.lastMS();
    // A last frame of 180 ms gives ceil(180 / 50) = 4 bands, one of 30 ms gives 1, and one of 2000
    // ms asks for 40 and is held to 16. With no time recorded yet the answer is 8.
    const double wanted = lastMS > 0.0 ? std::ceil(lastMS / kBandBudgetMS) : kFirstFrameBands;
    // The height is part of the upper limit so that no band is left without rows: a pane five rows
    // high gets at most five bands. The limit must not fall below 1, which canDraw ensures.
    return static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(std::min(kMaxBands, height))));
}

// Packs what a frame needs into an object of its own. The copy of m_params lets the main thread go
// on changing its parameters while bands are drawn, and shared ownership keeps the run alive from
// one queued job to the next.
std::shared_ptr<Volume3DRenderer::FrameRun> Volume3DRenderer::makeRun(int width, int height, int bands)
{
    auto run = std::make_shared<FrameRun>();
    run->params = m_params;
    // The epochs are stamped now and compared later: drawBand stops when the study's epoch is no
    // longer current, and takeFinishedFrame drops a result whose study or lens base has since
    // changed.
    run->input.epoch = m_epoch;
    run->input.lensEpoch = m_lensEpoch;
    run->input.lensBaseValid = m_lensBaseValid;
    run->width = width;
    run->height = height;
    run->bands = bands;
    run->readBack = m_readsBackFrames;
    run->slot = m_slot;
    return run;
}

// Draws one band and returns true when the frame is over, whether complete, failed or cancelled.
// In each of those cases the result has been handed over, so the caller must not queue another
// band.
bool Volume3DRenderer::drawBand(QOpenGLFunctions_4_5_Core& gl, FrameRun& run, int band)
{
    // The first band sets up the GPU thread's working state, which the later bands go on using.
    // That is why two frames must not be in progress at once: they would share m_frameParams,
    // m_frameResult and m_back.
    if (band == 0) {
        m_frameParams = run.params;
        m_frameResult = run.input;
        // Resizing touches just the back drawable. The front one keeps the last finished image
        // until takeFinishedFrame swaps them.
        m_frameUsable = ensureDrawable(gl, m_back, run.width, run.height);
    }
    // Read again for each band because reset and the destructor raise the epoch from the main
    // thread while a frame is running.
    const bool cancelled = run.input.epoch != m_cancelEpoch.load();
    if (m_frameUsable && !cancelled) {
        // Timer queries are unreliable on software rasterisers: a band's cost is the time
        // until the GPU is done with it, and each band is finished before the job ends so
        // the next job on the GPU thread waits for no more than one band.
        gl.glFinish();
        const auto start = std::chrono::steady_clock::now();
        // Multiplying before dividing makes neighbouring bands meet exactly. With 100 rows and 3
        // bands the edges are 0, 33, 66 and 100: no row is left out or drawn twice, and the last
        // band takes the remainder.
        const int top = run.height * band / run.bands;
        const int bottom = run.height * (band + 1) / run.bands;
        const std::optional<QRect> rows =
            run.bands > 1 ? std::optional(QRect(0, top, run.width, bottom - top)) : std::nullopt;
        const bool drawn = encodeFrame(gl, rows);
        // The first band sets the flag and the later ones can only lower it, so a frame counts as
        // drawn when all of its bands were.
        m_frameResult.drawn = (band == 0 || m_frameResult.drawn) && drawn;
        restoreSharedState(gl);
        gl.glFinish();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Adds up over the bands, so the total is the cost of the whole frame. bandCount needs
        // that figure, not the cost of one band.
        m_frameResult.seconds += elapsed.count();
    }
    // A frame that cannot go on ends here too. It still has to be handed over, because the main
    // thread keeps m_frameUnderWay set until it finds a result.
    const bool last = band + 1 >= run.bands || !m_frameUsable || cancelled;
    if (!last)
        return false;
    if (run.readBack && !cancelled && m_frameUsable && m_frameResult.drawn)
        m_frameResult.image = readBackImage(gl);
    handOver(run, !cancelled);
    return true;
}

// Ends a frame by moving its result to the slot shared with the main thread. With `complete` false
// the result is marked as not drawn, so takeFinishedFrame clears its flag but shows nothing.
void Volume3DRenderer::handOver(FrameRun& run, bool complete)
{
    if (!complete)
        m_frameResult.drawn = false;
    // The copy's textures and meshes are shared with the main thread's parameters; the
    // next frame takes its own copy.
    m_frameParams = {};
    std::lock_guard lock(run.slot->mutex);
    // The lock covers the one place where both threads meet: this write and the swap in
    // takeFinishedFrame. The rest of the frame state belongs to the GPU thread while the frame
    // runs.
    run.slot->result = m_frameResult;
    m_frameResult.image = QImage(); // the main thread holds the only reference
}

QImage Volume3DRenderer::readBackImage(QOpenGLFunctions_4_5_Core& gl) const
{
    // Four bytes per pixel leave no padding at the end of a row, so the image's size in bytes is
    // what the tightly packed GL read fills.
    QImage image(m_back.width, m_back.height, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // Little-endian BGRA bytes are Format_RGB32's 0xAARRGGBB words.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.glGetTextureImage(m_back.color, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                         static_cast<GLsizei>(image.sizeInBytes()), image.bits());
    // GL rows run bottom-up. A GL pane ignores the frame's alpha when the window is composed;
    // Format_RGB32 promises 0xff there.
    image.mirror(false, true);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xff000000U;
    }
    return image;
}

// Draws one band and queues the next, so the call for `band + 1` starts from the queue and not
// from inside this one. `finished` runs once per frame, on whichever of the two ending paths is
// taken.
void Volume3DRenderer::runBands(QOpenGLFunctions_4_5_Core& gl, std::shared_ptr<FrameRun> run, int band,
                                std::function<void()> finished)
{
    if (drawBand(gl, *run, band)) {
        finished();
        return;
    }
    // The next band goes to the back of the queue, so work the main thread asked for
    // meanwhile runs between two bands instead of after the whole frame.
    desktop::GpuContext* context = desktop::GpuContext::shared();
    // The job holds the run by shared pointer but this object by a bare one. The destructor
    // therefore waits for the bands before it lets the object go.
    const bool queued = context && context->submit([this, run, band, finished](QOpenGLFunctions_4_5_Core& next) {
        runBands(next, run, band + 1, finished);
    });
    if (!queued) { // the context is stopping: the frame ends unfinished
        handOver(*run, false);
        finished();
    }
}

// The main thread's side of handOver: takes in a result if one is waiting, and returns true when a
// new image is now in front. Called with nothing waiting it changes nothing.
bool Volume3DRenderer::takeFinishedFrame()
{
    std::optional<FrameResult> result;
    {
        std::lock_guard lock(m_slot->mutex);
        // Swapping with an empty optional both takes the result and clears the slot, so one frame
        // cannot be taken in twice.
        result.swap(m_slot->result);
    }
    if (!result)
        return false;
    // Cleared before the result is judged. A dropped or failed frame must also make way for the
    // next one, or startFrame would go on refusing.
    m_frameUnderWay = false;
    // A frame started before `reset` belongs to the study that went.
    if (!result->drawn || result->epoch != m_epoch)
        return false;
    // The frame has ended and its last drawn band waited for glFinish, so nothing is writing to
    // the back drawable. The old front becomes the target of the next frame.
    std::swap(m_front, m_back);
    m_frontImage = std::move(result->image);
    // The snapshots change together with the image, so picking works against the camera of the
    // frame on screen and not against parameters that have not been drawn yet.
    m_lastCameraSnapshot = result->cameraSnapshot;
    m_lastVolumePass = result->volumePass;
    // If the lens base was invalidated while this frame was drawn, the epochs differ and the main
    // thread's own flag stands. Taking the frame's flag then would bring a stale base back into
    // use.
    if (result->lensEpoch == m_lensEpoch)
        m_lensBaseValid = result->lensBaseValid;
    // Feeds the clock from which bandCount takes the cost of the last frame.
    m_frameClock.record(0.0, result->seconds);
    return true;
}

// Waits on the main thread until the frame under way has been taken in, and returns whether a new
// image came to the front. With no frame running the loop is not entered.
bool Volume3DRenderer::finishFrameUnderWay()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    bool drawn = false;
    // Each empty job lets at least one more band through: the bands queue themselves one by one.
    for (int turn = 0; m_frameUnderWay && context && turn <= kMaxBands; ++turn) {
        // run waits for its job, and the jobs ahead of it in the queue go first. When the context
        // no longer accepts jobs there is nothing left to wait for, and the loop ends.
        if (!context->run([](QOpenGLFunctions_4_5_Core&) {}))
            break;
        drawn = takeFinishedFrame() || drawn;
    }
    return drawn;
}

// Draws one frame and waits for it; true means the new image is in front. Use startFrame where the
// main thread must not block.
bool Volume3DRenderer::draw(int width, int height)
{
    if (!canDraw(width, height))
        return false;
    // Needed first because there is one back drawable and one set of frame state: a second frame
    // started alongside would overwrite both.
    finishFrameUnderWay();
    // Set before the job runs, as takeFinishedFrame expects a frame under way. If the job is
    // refused no result will ever arrive, so the flag is taken back.
    m_frameUnderWay = true;
    const std::shared_ptr<FrameRun> run = makeRun(width, height, 1);
    if (!desktop::GpuContext::shared()->run([this, run](QOpenGLFunctions_4_5_Core& gl) { drawBand(gl, *run, 0); })) {
        m_frameUnderWay = false;
        return false;
    }
    return takeFinishedFrame();
}

// Queues a frame and returns at once. On false nothing was queued and `finished` is not called. On
// true it is called later on the main thread, provided this object and the receiver still exist,
// and told whether a new image is in front.
bool Volume3DRenderer::startFrame(int width, int height, QObject* receiver, std::function<void(bool)> finished,
                                  FrameJobs jobs)
{
    if (m_frameUnderWay || !canDraw(width, height))
        return false;
    const std::shared_ptr<FrameRun> run =
        makeRun(width, height, jobs == FrameJobs::whole ? 1 : bandCount(height));
    const QPointer<QObject> target(receiver);
    const std::weak_ptr<int> alive = m_alive;
    // Back on the main thread the frame is taken in (unless this object or the receiver went).
    // The application object lives on that thread for the whole run; the receiver is only
    // looked at there.
    std::function<void()> done = [this, target, alive, finished = std::move(finished)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, target, alive, finished] {
                if (!target || alive.expired())
                    return;
                finished(takeFinishedFrame());
            },
            Qt::QueuedConnection);
    };
    const bool queued = desktop::GpuContext::shared()->submit(
        [this, run, done = std::move(done)](QOpenGLFunctions_4_5_Core& gl) { runBands(gl, run, 0, done); });
    // Setting the flag after submitting loses nothing. The flag is used on the main thread, and
    // the completion is posted to that thread's event loop, so it cannot run before this function
    // returns.
    m_frameUnderWay = queued;
    return queued;
}

void Volume3DRenderer::releaseDrawable(QOpenGLFunctions_4_5_Core& gl, Drawable& drawable)
{
    deleteTexture(gl, drawable.color);
    deleteTexture(gl, drawable.depth);
    deleteFramebuffer(gl, drawable.framebuffer);
    // Clears the size along with the names, so ensureDrawable does not take the emptied drawable
    // for one that already fits.
    drawable = {};
}

// Makes the drawable fit the size and reuses it when it already does. The storage made by
// glTextureStorage2D cannot be resized, so another size means new textures and a new framebuffer.
bool Volume3DRenderer::ensureDrawable(QOpenGLFunctions_4_5_Core& gl, Drawable& drawable, int width, int height)
{
    if (drawable.framebuffer && drawable.width == width && drawable.height == height)
        return true;
    releaseDrawable(gl, drawable);
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &drawable.color);
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &drawable.depth);
    gl.glCreateFramebuffers(1, &drawable.framebuffer);
    if (!drawable.color || !drawable.depth || !drawable.framebuffer)
        return false;
    gl.glTextureStorage2D(drawable.color, 1, GL_RGBA8, width, height);
    gl.glTextureStorage2D(drawable.depth, 1, GL_DEPTH_COMPONENT32F, width, height);
    gl.glNamedFramebufferTexture(drawable.framebuffer, GL_COLOR_ATTACHMENT0, drawable.color, 0);
    gl.glNamedFramebufferTexture(drawable.framebuffer, GL_DEPTH_ATTACHMENT, drawable.depth, 0);
    if (gl.glCheckNamedFramebufferStatus(drawable.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    const QByteArray label = "Volume3D drawable " + QByteArray::number(width) + "×" + QByteArray::number(height);
    gl.glObjectLabel(GL_TEXTURE, drawable.color, static_cast<GLsizei>(label.size()), label.constData());
    // The size is written last. If an earlier step fails it is not recorded, and the next frame
    // tries again instead of accepting a half-built drawable.
    drawable.width = width;
    drawable.height = height;
    return true;
}

// Draws one frame, or one band of it, into the back drawable. Without a lens the scene goes
// straight there. With a lens it goes to a cached base image that is copied over, after which just
// the circle is drawn again.
bool Volume3DRenderer::encodeFrame(QOpenGLFunctions_4_5_Core& gl, std::optional<QRect> rows)
{
    // Check before anything is cleared: a frame that cannot be drawn keeps the last image.
    if (!m_volumeProgram || !m_volSampler || !m_lutSampler || !m_iosSampler ||
        !m_iosFallbackTexture || !m_frameParams.volume || !m_frameParams.transferFunction)
        return false;
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat farDepth = 1.0f;
    const int width = m_back.width;
    const int height = m_back.height;
    // Clears and blits obey the scissor test, so one left on by an earlier job would confine them
    // to its rectangle.
    gl.glDisable(GL_SCISSOR_TEST);
    if (!m_frameParams.lens) {
        // This path does not touch the base image, which would be out of date the next time a lens
        // appears.
        m_frameResult.lensBaseValid = false;
        if (rows) {
            // One band of rows, counted from the top: everything below, clears included, stays inside it.
            gl.glEnable(GL_SCISSOR_TEST);
            // Bands count rows from the top, GL from the bottom. In a frame 100 rows high, the
            // band at row 33 with 33 rows starts at 100 - 33 - 33 = 34 in GL's count.
            gl.glScissor(rows->x(), height - rows->y() - rows->height(), rows->width(), rows->height());
        }
        gl.glClearNamedFramebufferfv(m_back.framebuffer, GL_COLOR, 0, black);
        gl.glClearNamedFramebufferfv(m_back.framebuffer, GL_DEPTH, 0, &farDepth);
        return encodeScene(gl, m_back.framebuffer, width, height);
    }
    // The flag says that the content still holds, the other tests that the image exists and fits.
    // While all of them are true, a moving lens costs a copy and a redraw of the circle instead of
    // a full scene.
    const bool reusable = m_frameResult.lensBaseValid && m_lensBase.framebuffer && m_lensBase.width == width &&
                          m_lensBase.height == height;
    if (!reusable) {
        if (!m_lensBase.framebuffer || m_lensBase.width != width || m_lensBase.height != height) {
            deleteTexture(gl, m_lensBase.color);
            deleteFramebuffer(gl, m_lensBase.framebuffer);
            m_lensBase = {};
            gl.glCreateTextures(GL_TEXTURE_2D, 1, &m_lensBase.color);
            gl.glCreateFramebuffers(1, &m_lensBase.framebuffer);
            if (!m_lensBase.color || !m_lensBase.framebuffer)
                return false;
            gl.glTextureStorage2D(m_lensBase.color, 1, GL_RGBA8, width, height);
            m_lensBase.width = width;
            m_lensBase.height = height;
        }
        gl.glNamedFramebufferTexture(m_lensBase.framebuffer, GL_COLOR_ATTACHMENT0, m_lensBase.color, 0);
        // The base borrows the back drawable's depth texture. That texture changes when the front
        // and back swap or the pane is resized, so it has to be attached again each time the base
        // is drawn.
        gl.glNamedFramebufferTexture(m_lensBase.framebuffer, GL_DEPTH_ATTACHMENT, m_back.depth, 0);
        if (gl.glCheckNamedFramebufferStatus(m_lensBase.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        gl.glClearNamedFramebufferfv(m_lensBase.framebuffer, GL_COLOR, 0, black);
        gl.glClearNamedFramebufferfv(m_lensBase.framebuffer, GL_DEPTH, 0, &farDepth);
        if (!encodeScene(gl, m_lensBase.framebuffer, width, height))
            return false;
        m_frameResult.lensBaseValid = true;
    }
    // Copies colour alone, as the lens pass starts from a cleared depth buffer. Both images have
    // the same size, so nearest filtering moves texels one to one.
    gl.glBlitNamedFramebuffer(m_lensBase.framebuffer, m_back.framebuffer, 0, 0, width, height, 0, 0, width, height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return encodeLensPass(gl);
}

// Ray-marches the volume into whatever framebuffer, viewport and scissor the caller has bound; the
// scene, the lens pass and pickPoint all use it. It leaves blending off and depth writes on, and
// its depth is what later meshes are tested against and what pickPoint reads.
void Volume3DRenderer::drawVolumePass(QOpenGLFunctions_4_5_Core& gl, const VolumeRaymarchUniforms& uniforms,
                                      unsigned int lensTexture)
{
    // Has to come first, because usable, visibleHU and texture below are asked about the volume
    // and transfer function of this pass.
    updateSkipping(gl);
    const bool skipping = m_skip.usable();
    const struct {
        float visibleHU;
        std::int32_t enabled;
        float pad[2];
    } skip{m_skip.visibleHU().value_or(0.0f), skipping ? 1 : 0, {0, 0}};
    GpuBuffer::bindUniforms(gl, m_skipBuffer, 3, &skip, sizeof skip);
    GpuBuffer::setBlending(gl, false);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessEqualWrite);
    gl.glUseProgram(m_volumeProgram);
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::bindUniforms(gl, m_uniformBuffer, 0, &uniforms, sizeof uniforms);
    // Bound on each pass, not once at start-up: the scan and axis passes put their own block at
    // point 1.
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, m_explodePartsBuffer);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 2, m_explodeGroupsBuffer);
    // The position in this array is the texture unit, and the sampler array below follows the same
    // order, so an entry added to one needs its partner in the other. Missing inputs get a neutral
    // texture, or the main volume in the case of the overlay.
    const GLuint textures[9] = {m_frameParams.volume->texture(),
                                m_frameParams.transferFunction->texture(),
                                m_frameParams.teeth && m_frameParams.teeth->mask ? m_frameParams.teeth->mask : m_emptyMaskTexture,
                                m_frameParams.overlayVolume ? m_frameParams.overlayVolume->texture() : m_frameParams.volume->texture(),
                                m_frameParams.airMask ? m_frameParams.airMask : m_emptyAirTexture,
                                m_frameParams.volume->metalSlices() ? m_frameParams.volume->metalSlices() : m_emptySliceTexture,
                                lensTexture,
                                m_frameParams.volume->levels().texture,
                                skipping ? m_skip.texture() : m_emptyAirTexture};
    gl.glBindTextures(0, 9, textures);
    const GLuint samplers[9] = {m_volSampler, m_lutSampler,   m_maskSampler, m_volSampler, m_volSampler,
                                m_lutSampler, m_lutSampler, m_levelSampler, m_maskSampler};
    gl.glBindSamplers(0, 9, samplers);
    const auto* isolated = m_frameParams.teeth ? std::get_if<VolumeTeeth::Isolated>(&m_frameParams.teeth->focus) : nullptr;
    // Unit 11 lies outside the nine units bound above and is set by itself. It carries the share
    // texture when a tooth is isolated and the empty air texture otherwise, so no texture of an
    // earlier pass stays there.
    gl.glBindTextureUnit(11, isolated && isolated->share ? isolated->share : m_emptyAirTexture);
    gl.glBindSampler(11, m_volSampler);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Draws the whole scene into a framebuffer the caller has cleared. The order matters: the volume
// or opaque model lays down depth first, scans and plan meshes follow, translucent model parts
// come over them, and the axes come last because they ignore depth.
bool Volume3DRenderer::encodeScene(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, int width, int height)
{
    if (!m_volumeProgram || !m_volSampler || !m_lutSampler || !m_iosSampler ||
        !m_iosFallbackTexture || !m_frameParams.volume || !m_frameParams.transferFunction)
        return false;
    if (height > 0) {
        // Kept as members because drawImplantAxes and the lens pass need them as well. A lens
        // frame that reuses its base skips this function; its size is unchanged then, so the
        // stored values still hold.
        m_frameAspect = static_cast<float>(width) / static_cast<float>(height);
        m_frameSizePx = {static_cast<float>(width), static_cast<float>(height)};
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
    const VolumeCamera camera = makeCamera(m_frameParams.rotation, m_frameParams.zoom, m_frameAspect, m_frameParams.framing, core::toFloat3(m_frameParams.volume->physicalSizeMM));
    const VolumeRaymarchUniforms uniforms = makeUniforms(*m_frameParams.volume, *m_frameParams.transferFunction, camera);
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_frameParams.panX, m_frameParams.panY);
    AnatomyModelFrame frame{meshCamera, m_frameParams.lightAzimuthRad, std::nullopt, m_frameParams.modelOpacity};
    if (m_frameParams.clipEnabled)
        frame.clip = std::pair{m_frameParams.clipOriginMM, m_frameParams.clipNormalMM};

    if (m_frameParams.anatomyModel) {
        // The model takes the volume's place, so there is no volume pass to repeat. With the
        // snapshot empty, pickPoint returns nothing instead of a point on a volume that is not on
        // screen.
        m_frameResult.volumePass.reset();
        modelMeshes(gl).drawOpaque(gl, m_frameParams.anatomyModel, frame);
    } else {
        // The raw pointers serve as identities for pickPoint to compare. The uniforms are kept so
        // that a pick can repeat this very pass.
        m_frameResult.volumePass = VolumePassSnapshot{m_frameParams.volume.get(), m_frameParams.transferFunction.get(), uniforms};
        drawVolumePass(gl, uniforms, m_frameParams.transferFunction->texture());
    }

    syncScanMeshes(gl);
    drawScans(gl, camera);

    float canalOpacity = 0.95f;
    bool showCanals = true;
    if (m_frameParams.anatomyModel) {
        // With a model shown, the canal layer's opacity replaces the 0.95 used otherwise. At 0.4
        // the canals are drawn at 0.4; at 0.005 they are below the 0.01 limit and left out
        // altogether.
        if (const auto found = m_frameParams.modelOpacity.find(AnatomyModelLayer::canal); found != m_frameParams.modelOpacity.end()) {
            canalOpacity = found->second;
            showCanals = canalOpacity >= 0.01f;
        }
    }
    static const std::vector<NerveCanal> noCanals;
    const std::vector<NerveCanal>& canals = showCanals ? m_frameParams.nerveCanals : noCanals;
    // Once the plan renderer exists it is called for an empty plan too. Before that, an empty plan
    // does not create it, and the GL state the pass would leave is set by hand.
    if (m_planMeshes || !canals.empty() || !m_frameParams.implants.empty())
        planMeshes(gl).draw(gl, canals, m_frameParams.implants, meshCamera, m_frameParams.ghostPlan, std::nullopt,
                            canalOpacity, {});
    else
        leaveStateOfPlanPass(gl);
    if (m_frameParams.anatomyModel)
        modelMeshes(gl).drawTranslucent(gl, m_frameParams.anatomyModel, frame);
    drawImplantAxes(gl, camera);

    GizmoCameraSnapshot snapshot;
    snapshot.cameraPos = camera.position();
    snapshot.cameraRight = camera.right;
    snapshot.cameraUp = camera.up;
    snapshot.cameraForward = camera.forward;
    snapshot.halfWidth = camera.halfWidth;
    snapshot.halfHeight = camera.halfHeight;
    snapshot.panX = m_frameParams.panX;
    snapshot.panY = m_frameParams.panY;
    // Millimetres per pixel at the current zoom: a half width of 80 mm over 800 pixels gives 2 *
    // 80 / 800 = 0.2.
    snapshot.pixelToMM = m_frameSizePx.x > 0 ? 2.0f * camera.halfWidth / m_frameSizePx.x : 1.0f;
    snapshot.viewWidthPx = m_frameSizePx.x;
    snapshot.viewHeightPx = m_frameSizePx.y;
    snapshot.lpsToVoxel = m_frameParams.lpsToVoxel;
    // Goes into the result and not into m_lastCameraSnapshot, which the main thread may be reading
    // for a pick at this moment.
    m_frameResult.cameraSnapshot = snapshot;
    return true;
}

// Draws the volume again inside the lens circle with the lens's settings, and the plan meshes on
// top. Scans, anatomy model and implant axes are not repeated here; they are part of the base
// image already copied.
bool Volume3DRenderer::encodeLensPass(QOpenGLFunctions_4_5_Core& gl)
{
    if (!m_volumeProgram || !m_volSampler || !m_lutSampler || !m_frameParams.volume || !m_frameParams.transferFunction)
        return false;
    const VolumeLens& activeLens = *m_frameParams.lens;
    const int width = m_back.width;
    const int height = m_back.height;
    const float cx = static_cast<float>(width) * activeLens.centerUV.x;
    const float cy = static_cast<float>(height) * activeLens.centerUV.y; // from the top
    const float r = static_cast<float>(height) * activeLens.radius;
    // The radius is a fraction of the height on both axes, which keeps the lens round in a wide
    // pane. At 800 by 600 with the centre at 0.5, 0.5 and a radius of 0.25, the circle has r = 150
    // around 400, 300, and the box with its one-pixel margin runs from 249, 149 to 551, 451.
    const int x0 = std::max(static_cast<int>(std::floor(cx - r)) - 1, 0);
    const int y0 = std::max(static_cast<int>(std::floor(cy - r)) - 1, 0);
    const int x1 = std::min(static_cast<int>(std::ceil(cx + r)) + 1, width);
    const int y1 = std::min(static_cast<int>(std::ceil(cy + r)) + 1, height);
    // A lens wholly outside the pane is no failure: the copied base image is already the finished
    // frame.
    if (x0 >= x1 || y0 >= y1)
        return true;

    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_back.framebuffer);
    gl.glViewport(0, 0, width, height);
    const GLfloat farDepth = 1.0f;
    // Cleared before the scissor is switched on, so the whole depth buffer is reset. Depth left by
    // the base scene would otherwise hide surfaces that lie deeper but are visible through the
    // lens.
    gl.glClearNamedFramebufferfv(m_back.framebuffer, GL_DEPTH, 0, &farDepth);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(x0, height - y1, x1 - x0, y1 - y0); // GL counts rows from the bottom

    const VolumeCamera camera = makeCamera(m_frameParams.rotation, m_frameParams.zoom, m_frameAspect, m_frameParams.framing, core::toFloat3(m_frameParams.volume->physicalSizeMM));
    VolumeRaymarchUniforms uniforms = makeUniforms(*m_frameParams.volume, *m_frameParams.transferFunction, camera);
    // A lens without a transfer function of its own shows the frame's. The frame's table stays
    // bound at unit 1 in either case, and the one chosen here goes to unit 6.
    const auto& inside = activeLens.inside ? activeLens.inside : m_frameParams.transferFunction;
    uniforms.applyLens(activeLens, inside->huMin(), inside->huMax(), m_frameAspect);
    drawVolumePass(gl, uniforms, inside->texture());
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_frameParams.panX, m_frameParams.panY);
    if (m_planMeshes || !m_frameParams.nerveCanals.empty() || !m_frameParams.implants.empty())
        planMeshes(gl).draw(gl, m_frameParams.nerveCanals, m_frameParams.implants, meshCamera,
                            m_frameParams.ghostPlan, PlanMeshRenderer::LensCircle{cx, static_cast<float>(height) - cy, r},
                            0.95f, {});
    else
        leaveStateOfPlanPass(gl);
    gl.glDisable(GL_SCISSOR_TEST);
    return true;
}

// Frees the uploaded scans but leaves m_iosGPUModelIDs alone. A caller that wants them uploaded
// again has to change or clear that list.
void Volume3DRenderer::releaseScanMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    for (IOSGPUMesh& mesh : m_iosGPUModels) {
        GpuBuffer::release(gl, mesh.vertices);
        GpuBuffer::release(gl, mesh.indices);
        deleteTexture(gl, mesh.texture);
    }
    m_iosGPUModels.clear();
}

// Uploads the scans when the list of ids, order included, differs from the last one. Transform,
// colour and opacity are not part of the upload; drawScans reads them from the frame's parameters,
// so moving a scan costs nothing here.
void Volume3DRenderer::syncScanMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    std::vector<core::Uuid> ids;
    for (const IOSContourModel& model : modelsOf(m_frameParams.iosModels))
        ids.push_back(model.id);
    if (ids == m_iosGPUModelIDs)
        return;
    // Stored before the upload, so a scan that is skipped below is not tried and logged again on
    // each frame.
    m_iosGPUModelIDs = ids;
    releaseScanMeshes(gl);
    for (const IOSContourModel& model : modelsOf(m_frameParams.iosModels)) {
        const ScanMesh& mesh = *model.mesh;
        if (mesh.vertices.empty() || mesh.indices.empty())
            continue;
        // The loop below reads a normal, and where present a texture coordinate, for each vertex
        // by index. A mesh that reports a problem is therefore skipped before it gets there, and
        // the other scans still load.
        if (const auto problem = mesh.problem()) {
            platform::Log::volume().error("registered scan skipped: " + *problem);
            continue;
        }
        std::vector<float> packed;
        // Eight floats per vertex: position, normal and texture coordinate, 32 bytes in all. A
        // scan without coordinates gets default ones so that the stride stays the same for the
        // shader.
        packed.reserve(mesh.vertices.size() * 8);
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            const Float3 p = mesh.vertices[i];
            const Float3 n = mesh.normals[i];
            const Float2 t = mesh.textureCoordinates ? (*mesh.textureCoordinates)[i] : Float2{};
            packed.insert(packed.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
        }
        IOSGPUMesh gpu;
        gpu.id = model.id;
        gpu.vertices = GpuBuffer::make(gl, std::as_bytes(std::span(packed)), "Registered scan vertices");
        gpu.indices = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.indices)), "Registered scan indices");
        // One buffer without the other cannot be drawn. The one that was made is released here
        // because the mesh never enters the list that releaseScanMeshes walks.
        if (!gpu.vertices || !gpu.indices) {
            GpuBuffer::release(gl, gpu.vertices);
            GpuBuffer::release(gl, gpu.indices);
            continue;
        }
        gpu.indexCount = static_cast<int>(mesh.indices.size());
        if (model.textureURL) {
            const QImage image(QString::fromStdString(model.textureURL->string()));
            // An image that cannot be read does not cost the scan: it is drawn without a texture.
            if (!image.isNull())
                gpu.texture = makeRgbaTexture(gl, image, true);
        }
        m_iosGPUModels.push_back(gpu);
    }
}

void Volume3DRenderer::drawScans(QOpenGLFunctions_4_5_Core& gl, const VolumeCamera& camera)
{
    // The program is asked for after the list is known to hold a scan, so studies without scans
    // never link it.
    const unsigned int program = m_iosGPUModels.empty() ? 0 : scanProgram(gl);
    if (!program)
        return;
    gl.glUseProgram(program);
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessWrite);
    GpuBuffer::setBlending(gl, true);
    gl.glBindSampler(0, m_iosSampler);
    for (const IOSGPUMesh& mesh : m_iosGPUModels) {
        const auto& models = modelsOf(m_frameParams.iosModels);
        // The GPU mesh keeps just its id, and the rest comes from the frame's parameters. A scan
        // that is no longer listed there is passed over.
        const auto model = std::ranges::find(models, mesh.id, &IOSContourModel::id);
        if (model == models.end())
            continue;
        ScanUniforms block;
        block.model = model->transform;
        block.camera = MeshCameraUniforms::make(camera, m_frameParams.panX, m_frameParams.panY);
        block.color = Float4(model->color.xyz(), 0);
        block.opacity = std::clamp(m_frameParams.iosOpacity, 0.0f, 1.0f);
        block.hasTexture = mesh.texture ? 1 : 0;
        GpuBuffer::bindUniforms(gl, m_meshUniformBuffer, 1, &block, sizeof block);
        gl.glBindTextureUnit(0, mesh.texture ? mesh.texture : m_iosFallbackTexture);
        // The index buffer belongs to the vertex array's state, which all mesh passes share, so it
        // has to be set again for each mesh.
        gl.glVertexArrayElementBuffer(m_vertexArray, mesh.indices);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, mesh.vertices);
        gl.glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    GpuBuffer::setBlending(gl, false);
}

// Builds the line mesh once and keeps it for all implants, each of which scales it through its own
// frame matrix. After reset has released the buffers, the next frame with axes builds it again.
void Volume3DRenderer::makeAxisMesh(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_gizmoAxisLineVerts && m_gizmoAxisLineIdx)
        return;
    const planning::IndexedMesh<planning::GizmoVertex> mesh = planning::GizmoVertex::axisLineMesh();
    m_gizmoAxisLineVerts = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.vertices)), "Implant axis vertices");
    m_gizmoAxisLineIdx = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.indices)), "Implant axis indices");
    m_gizmoAxisLineCount = static_cast<int>(mesh.indices.size());
}

void Volume3DRenderer::drawImplantAxes(QOpenGLFunctions_4_5_Core& gl, const VolumeCamera& camera)
{
    // The program is tested last, so it is not linked for frames that have no implants or hide
    // their axes.
    if (m_frameParams.implants.empty() || !m_frameParams.showImplantAxes || !axisProgram(gl))
        return;
    // Two pixels expressed in millimetres, so the line keeps its width on screen at any zoom. With
    // a half width of 80 mm over 800 pixels a pixel is 0.2 mm and s is 0.4.
    const float s = m_frameSizePx.x > 0 ? 2.0f * (2.0f * camera.halfWidth / m_frameSizePx.x) : 2.0f;
    makeAxisMesh(gl);
    if (!m_gizmoAxisLineVerts || !m_gizmoAxisLineIdx || m_gizmoAxisLineCount < 1)
        return;
    gl.glUseProgram(*m_gizmoProgram);
    gl.glBindVertexArray(m_vertexArray);
    // Axes show through bone and implants: the depth test passes everywhere, and nothing is
    // written that would disturb the depth of the scene.
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::alwaysNoWrite);
    GpuBuffer::setBlending(gl, false);
    gl.glVertexArrayElementBuffer(m_vertexArray, m_gizmoAxisLineIdx);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, m_gizmoAxisLineVerts);
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_frameParams.panX, m_frameParams.panY);
    for (const DentalImplant& implant : m_frameParams.implants) {
        if (implant.isMiniscrew)
            continue;
        const Float3 a = core::toFloat3(implant.axisDirection).normalized();
        // The cross product needs a helper that is not parallel to the axis. For an axis of (0, 1,
        // 0) the helper becomes (1, 0, 0), which gives side1 = (0, 0, -1) and side2 = (-1, 0, 0).
        // With y as the helper the product would be zero and could not be normalised.
        const Float3 h = std::abs(a.y) < 0.99f ? Float3{0, 1, 0} : Float3{1, 0, 0};
        const Float3 side1 = a.cross(h).normalized();
        const Float3 side2 = a.cross(side1);
        AxisUniforms block;
        // The second column is the axis scaled to half the implant's length and the last is its
        // centre. For a 10 mm implant, a mesh point at y = 1 lands 5 mm from the centre.
        block.frame.columns = {Float4(side1 * s, 0), Float4(a * static_cast<float>(implant.length / 2.0), 0),
                               Float4(side2 * s, 0), Float4(core::toFloat3(implant.centerMM), 1)};
        block.camera = meshCamera;
        GpuBuffer::bindUniforms(gl, m_meshUniformBuffer, 1, &block, sizeof block);
        gl.glDrawElements(GL_TRIANGLES, m_gizmoAxisLineCount, GL_UNSIGNED_INT, nullptr);
    }
    // The depth mode above switched depth writes off, and a depth clear obeys that mask. Left off,
    // the next frame would keep the old depth.
    gl.glDepthMask(GL_TRUE);
}

// Forgets the current study: parameters, snapshots, images and GPU meshes. Programs, samplers and
// uniform buffers stay for the next study. The epoch is raised before the GL job so that bands of
// the old study stop early.
void Volume3DRenderer::reset()
{
    m_lensBaseValid = false;
    m_params.volume.reset();
    m_params.transferFunction.reset();
    m_params.teeth.reset();
    m_params.anatomyModel.reset();
    m_lastCameraSnapshot.reset();
    m_lastVolumePass.reset();
    m_params.nerveCanals.clear();
    m_params.implants.clear();
    m_params.iosModels.reset();
    m_params.selectedImplantID.reset();
    m_pendingInitialDraw = true;
    ++m_epoch; // a frame under way shows the study that goes: it stops at its next band and is dropped
    m_cancelEpoch.store(m_epoch);
    m_frontImage = QImage();
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return;
    context->run([this](QOpenGLFunctions_4_5_Core& gl) {
        // The last frame goes too: a later study must not show it while its first frame is drawn.
        releaseDrawable(gl, m_front);
        // Has to go together with the meshes. If the list stayed, reopening the same scans would
        // look unchanged to syncScanMeshes and nothing would be uploaded.
        m_iosGPUModelIDs.clear();
        deleteTexture(gl, m_lensBase.color);
        deleteFramebuffer(gl, m_lensBase.framebuffer);
        m_lensBase = {};
        if (m_planMeshes)
            m_planMeshes->reset(gl);
        if (m_modelMeshes)
            m_modelMeshes->reset(gl);
        GpuBuffer::release(gl, m_gizmoAxisLineVerts);
        GpuBuffer::release(gl, m_gizmoAxisLineIdx);
        m_gizmoAxisLineCount = 0;
        releaseScanMeshes(gl);
    });
    // If the cancelled frame has already handed over its result, this takes it and clears the flag
    // at once. Its epoch is out of date, so its image is not shown.
    takeFinishedFrame();
}

// Returns the last finished frame with row 0 at the top, or a null image when there is none. Any
// frame under way is finished first, which may bring a new image to the front; that explains the
// const_cast.
QImage Volume3DRenderer::readImage() const
{
    const_cast<Volume3DRenderer*>(this)->finishFrameUnderWay();
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_front.color)
        return {};
    QImage image(m_front.width, m_front.height, QImage::Format_RGBA8888);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glGetTextureImage(m_front.color, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.sizeInBytes()),
                             image.bits());
    });
    return image.mirrored(false, true); // GL rows run bottom-up
}

// Returns the front image's depth as width * height floats, row by row from the top, with 1 where
// nothing was drawn. It is empty without a finished frame. Like readImage, it waits for a frame
// under way.
std::vector<float> Volume3DRenderer::readDepth() const
{
    const_cast<Volume3DRenderer*>(this)->finishFrameUnderWay();
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_front.depth)
        return {};
    const auto width = static_cast<std::size_t>(m_front.width);
    const auto height = static_cast<std::size_t>(m_front.height);
    std::vector<float> bottomUp(width * height);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glGetTextureImage(m_front.depth, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                             static_cast<GLsizei>(bottomUp.size() * sizeof(float)), bottomUp.data());
    });
    std::vector<float> topDown(bottomUp.size());
    // Reverses the row order. With three rows, output row 0 is read from GL row 2, row 1 from row
    // 1 and row 2 from row 0.
    for (std::size_t row = 0; row < height; ++row)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * width), width,
                    topDown.begin() + static_cast<std::ptrdiff_t>(row * width));
    return topDown;
}

// Builds the ray from the camera of the image on screen, so a click matches what the user sees
// even if the parameters have changed since. Before the first frame there is no ray.
std::optional<PickRay> Volume3DRenderer::pickRay(Float2 position) const
{
    if (!m_lastCameraSnapshot)
        return std::nullopt;
    return VolumePicking::pickRay(*m_lastCameraSnapshot, position);
}

// Finds the surface under a position by drawing the last volume pass again into a single pixel and
// turning its depth into a point. It waits for the GPU job and leaves the front and back drawables
// untouched.
std::optional<Float3> Volume3DRenderer::pickPoint(Float2 position)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    // Written as a negated range test so that a NaN coordinate, for which both comparisons are
    // false, is refused along with positions outside -1 to 1.
    if (!(std::abs(position.x) <= 1.0f && std::abs(position.y) <= 1.0f) || !m_lastVolumePass || !context ||
        !m_volumeProgram || !m_volSampler || !m_lutSampler || !m_params.volume || !m_params.transferFunction)
        return std::nullopt;
    // The depth would not belong to the picture on screen if the volume or transfer function had
    // been replaced since. The stored pointers are just compared, never followed.
    if (m_lastVolumePass->volumeID != m_params.volume.get() || m_lastVolumePass->transferFunctionID != m_params.transferFunction.get())
        return std::nullopt;
    VolumeRaymarchUniforms uniforms = m_lastVolumePass->uniforms;
    // The single pixel looks along the centre of the view, so the pan is shifted to bring the
    // wanted position there. A pick at (0.5, -0.25) adds those amounts to panX and panY.
    uniforms.panX += position.x;
    uniforms.panY += position.y;
    // Jitter moves the start of the ray, which would make the same click give slightly different
    // depths.
    uniforms.enableJitter = 0;
    float depth = 1.0f;
    bool completed = false;
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        GLuint color = 0;
        GLuint depthTexture = 0;
        GLuint framebuffer = 0;
        gl.glCreateTextures(GL_TEXTURE_2D, 1, &color);
        gl.glCreateTextures(GL_TEXTURE_2D, 1, &depthTexture);
        gl.glCreateFramebuffers(1, &framebuffer);
        if (color && depthTexture && framebuffer) {
            gl.glTextureStorage2D(color, 1, GL_RGBA8, 1, 1);
            gl.glTextureStorage2D(depthTexture, 1, GL_DEPTH_COMPONENT32F, 1, 1);
            gl.glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
            gl.glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, depthTexture, 0);
            if (gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
                while (gl.glGetError() != GL_NO_ERROR) {
                } // an earlier job's error must not fail this pick
                const GLfloat farDepth = 1.0f;
                gl.glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &farDepth);
                gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
                gl.glViewport(0, 0, 1, 1);
                gl.glDisable(GL_SCISSOR_TEST);
                // The main thread waits for this job; a frame under way keeps its own parameters.
                Volume3DParams frame = std::exchange(m_frameParams, m_params);
                drawVolumePass(gl, uniforms, m_frameParams.transferFunction->texture());
                // Puts back the parameters of the frame whose bands may still be queued; without
                // this its next band would draw from the pick's parameters.
                m_frameParams = std::move(frame);
                gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
                gl.glGetTextureImage(depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof depth, &depth);
                completed = gl.glGetError() == GL_NO_ERROR;
                restoreSharedState(gl);
            }
        }
        // Runs on each path through the job, including those where the framebuffer could not be
        // completed, so a failed pick leaves no GL objects behind.
        deleteFramebuffer(gl, framebuffer);
        deleteTexture(gl, color);
        deleteTexture(gl, depthTexture);
    });
    if (!completed)
        return std::nullopt;
    // Takes the unshifted uniforms together with the position. The shifted copy would count the
    // position twice.
    return VolumePicking::pointFromDepth(m_lastVolumePass->uniforms, position, depth);
}

// Tests the current implants against the camera of the last shown frame and returns the id of the
// one hit, as an index would no longer fit once the list changes.
std::optional<core::Uuid> Volume3DRenderer::pickImplant(Float2 position) const
{
    if (!m_lastCameraSnapshot || m_params.implants.empty())
        return std::nullopt;
    const auto index = VolumePicking::pickImplant(*m_lastCameraSnapshot, m_params.implants, position);
    if (!index)
        return std::nullopt;
    return m_params.implants[*index].id;
}

// Searches the scans the caller passes in, which need not be those in m_params. Without a finished
// frame there is no ray and hence no point.
std::optional<Float3> Volume3DRenderer::pickScanPoint(const std::vector<IOSContourModel>& models,
                                                      Float2 position) const
{
    const auto ray = pickRay(position);
    if (!ray)
        return std::nullopt;
    return VolumePicking::pickScanPoint(models, *ray);
}

// Judges by the current clipping parameters and not by those of the last frame, unlike the pick
// functions, which use its camera.
bool Volume3DRenderer::isClippedAway(Float3 point) const
{
    return VolumePicking::isClippedAway(point, m_params.clipEnabled, m_params.clipOriginMM, m_params.clipNormalMM, m_params.fxCutaway, physicalSize());
}

} // namespace quor::render
