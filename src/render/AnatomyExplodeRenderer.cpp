// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyExplodeRenderer.h"

#include "core/FloatConversions.h"
#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"
#include "render/ByteVolumeTexture.h"
#include "render/GpuBuffer.h"
#include "render/PlanMeshRenderer.h"
#include "render/TransferFunctionTexture.h"
#include "render/VolumeTFPreset.h"
#include "render/VolumeTexture.h"
#include "volume/Volume.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <chrono>
#include <utility>

namespace quor::render {

namespace {

constexpr GLfloat kBackground[4] = {0.04f, 0.05f, 0.06f, 1.0f};
// How long a frame waits for the view's copy of the texture it is about to draw into: the
// copy is a single blit, so this is only a bound that keeps a lost fence from stalling the
// GPU thread.
constexpr GLuint64 kShownCopyWaitNS = 1'000'000'000;

// Fences are kept and passed on as void*, and this turns one back into the GL handle at the calls
// that wait on it or delete it.
GLsync asSync(void* fence)
{
    return static_cast<GLsync>(fence);
}

// Makes a single-level texture with immutable storage, so its size is fixed for life and a resize
// needs a new texture. Returns 0 when no name could be made; the caller owns the result.
unsigned int makeTexture2D(QOpenGLFunctions_4_5_Core& gl, GLenum format, int width, int height)
{
    GLuint texture = 0;
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (!texture)
        return 0;
    gl.glTextureStorage2D(texture, 1, format, width, height);
    return texture;
}

using GpuBuffer::deleteTexture;
using GpuBuffer::makeSampler;
using GpuBuffer::restoreSharedState;

} // namespace

// GL work runs as jobs on the GPU thread, and run returns once its job is done, so the object is
// set up when the constructor ends. Without a shared context nothing is created, and canDraw later
// refuses every frame.
AnatomyExplodeRenderer::AnatomyExplodeRenderer()
{
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) { initialise(gl); });
}

AnatomyExplodeRenderer::~AnatomyExplodeRenderer()
{
    // The job runs after a frame under way, whose hand-back then finds this renderer gone.
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) {
            release(gl);
            // A fence is still held here when the view reported a copy through frameShown and no
            // later frame took it over in makeRun.
            if (m_shownFence)
                gl.glDeleteSync(asSync(std::exchange(m_shownFence, nullptr)));
        });
}

// Nothing is checked here: the handles are tested where they are used. Without the composite
// program encodeFrame draws nothing, without the bright or blur program encodeBloom returns early,
// and without a block program updatePartBlocks turns skipping off.
void AnatomyExplodeRenderer::initialise(QOpenGLFunctions_4_5_Core& gl)
{
    m_partProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_volume"),
                                                        QStringLiteral("ExplodePart"));
    m_brightProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_explode_fs"),
                                                          QStringLiteral("fs_explode_bright"), QStringLiteral("ExplodeBright"));
    m_blurProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_explode_fs"), QStringLiteral("fs_explode_blur"),
                                                        QStringLiteral("ExplodeBlur"));
    m_compositeProgram = desktop::ShaderLibrary::makeProgram(
        gl, QStringLiteral("vs_explode_fs"), QStringLiteral("fs_explode_composite"), QStringLiteral("ExplodeComposite"));
    // Core-profile draws need a vertex array bound even when no vertex attributes are set, as in
    // the full-screen passes here.
    gl.glCreateVertexArrays(1, &m_vertexArray);
    // Sampler objects override the filter and wrap settings of the texture on their unit. With
    // border clamping, a lookup outside the volume yields the border colour instead of repeating
    // the outermost voxels.
    m_volSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    m_levelSampler = makeSampler(gl, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    m_lutSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    m_maskSampler = makeSampler(gl, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE); // integer labels, read by texelFetch
    m_screenSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    m_emptyMask = desktop::GpuContext::makeEmptyMaskTexture(gl);
    m_emptyAir = desktop::GpuContext::makeEmptyAirTexture(gl);
    const float zeroWeight[1] = {0.0f};
    // A single slice weight of 0, bound in encodeScene when the volume has no metalSlices texture
    // of its own.
    m_emptySlices = VolumeTexture::makeSliceWeightTexture(gl, zeroWeight);
    m_uniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(VolumeRaymarchUniforms), "Explode uniforms");
    m_partsBuffer = GpuBuffer::makeDynamic(gl, sizeof(ExplodePartRaw) * kExplodeMaxParts, "Explode parts");
    m_groupsBuffer = GpuBuffer::makeDynamic(gl, sizeof(ExplodeGroupRaw) * kExplodeMaxGroups, "Explode groups");
    // 16 bytes is exactly the block encodeScene uploads here (a float, an int and two floats of
    // padding). The screen buffer below has the same size for the four floats of a blur step or of
    // the composite parameters.
    m_skipBuffer = GpuBuffer::makeDynamic(gl, 16, "Explode skipping");
    m_screenBuffer = GpuBuffer::makeDynamic(gl, 16, "Explode screen parameters");
    m_planMeshes = std::make_unique<PlanMeshRenderer>(gl);
    m_skip.initialise(gl);
    m_partBlocksProgram = desktop::ShaderLibrary::makeComputeProgram(gl, QStringLiteral("cs_explodePartBlocks"));
    m_partRegionsProgram = desktop::ShaderLibrary::makeComputeProgram(gl, QStringLiteral("cs_explodePartRegions"));
}

// Must run on the GPU thread, as the deletions need the context current. The program and sampler
// loops walk over copies, so those members keep their old ids afterwards; this is for the
// destructor, while releaseResources frees just what a later frame can rebuild.
void AnatomyExplodeRenderer::release(QOpenGLFunctions_4_5_Core& gl)
{
    m_planMeshes.reset();
    releaseTargets(gl);
    m_skip.release(gl);
    releasePartBlocks(gl);
    for (unsigned int program : {m_partProgram, m_brightProgram, m_blurProgram, m_compositeProgram, m_partBlocksProgram,
                                  m_partRegionsProgram})
        if (program)
            gl.glDeleteProgram(program);
    if (m_vertexArray)
        gl.glDeleteVertexArrays(1, &m_vertexArray);
    for (unsigned int sampler : {m_volSampler, m_levelSampler, m_lutSampler, m_maskSampler, m_screenSampler})
        if (sampler)
            gl.glDeleteSamplers(1, &sampler);
    for (unsigned int* texture : {&m_emptyMask, &m_emptyAir, &m_emptySlices})
        deleteTexture(gl, *texture);
    for (unsigned int* buffer : {&m_uniformBuffer, &m_partsBuffer, &m_groupsBuffer, &m_skipBuffer, &m_screenBuffer})
        GpuBuffer::release(gl, *buffer);
}

// Works on an empty target too. The final reset also clears the size and the framebuffer id, so
// ensureTargets sees the target as not yet made.
void AnatomyExplodeRenderer::releaseTarget(QOpenGLFunctions_4_5_Core& gl, Target& target)
{
    if (target.framebuffer)
        gl.glDeleteFramebuffers(1, &target.framebuffer);
    deleteTexture(gl, target.color);
    deleteTexture(gl, target.depth);
    target = {};
}

void AnatomyExplodeRenderer::releaseTargets(QOpenGLFunctions_4_5_Core& gl)
{
    for (Target* target : {&m_scene, &m_bloomA, &m_bloomB, &m_back, &m_front})
        releaseTarget(gl, *target);
}

// Built on the first call and kept until the program ends, so callers may hold the reference. It
// is the teeth preset with just its name replaced.
const TransferFunctionDefinition& AnatomyExplodeRenderer::explodeDefaultTransferFunction()
{
    static const TransferFunctionDefinition definition = [] {
        TransferFunctionDefinition teeth = VolumeTFPresets::transferFunction(VolumeTFPreset::teeth, 0.0, 1.0);
        teeth.name = "Зубы";
        return teeth;
    }();
    return definition;
}

Float3x3 AnatomyExplodeRenderer::volumeOrientationFloat(const volume::Volume& volume)
{
    Float3x3 m;
    for (std::size_t c = 0; c < 3; ++c) {
        const core::Vec3& column = volume.voxelToLPS.columns[c];
        m.columns[c] = {static_cast<float>(column.x), static_cast<float>(column.y), static_cast<float>(column.z)};
    }
    return m;
}

void AnatomyExplodeRenderer::drawableSizeChanged(int width, int height)
{
    // A height of 0 gives an aspect of 1 instead of a division by zero; 1600 by 800 gives 2.
    m_aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
}

// Runs on the GPU thread and so reads m_frameInputs, the copy made for this frame, not m_inputs,
// which the main thread may change meanwhile. The volume and the transfer function must be set;
// encodeFrame tests both before it gets here.
ExplodeSceneInputs AnatomyExplodeRenderer::sceneInputs(float displayExplode, int width, int height) const
{
    ExplodeSceneInputs in;
    const VolumeTexture& volume = *m_frameInputs.volume;
    in.physicalSizeMM = core::toFloat3(volume.physicalSizeMM);
    in.voxelSpacingMM = core::toFloat3(volume.voxelSpacingMM);
    in.rescaleSlope = volume.rescaleSlope;
    in.rescaleIntercept = volume.rescaleIntercept;
    in.isMonochrome1 = volume.isMonochrome1;
    // Without a calibration, denseHU keeps the default it has in ExplodeSceneInputs.
    if (volume.densityCalibration)
        in.denseHU = volume.densityCalibration->dense;
    in.tfHuMin = m_frameInputs.transferFunction->huMin();
    in.tfHuMax = m_frameInputs.transferFunction->huMax();
    in.rotation = m_frameInputs.rotation;
    in.zoom = m_frameInputs.zoom;
    in.panNDC = m_frameInputs.panNDC;
    in.aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    in.framing = m_frameInputs.framing;
    in.enableShading = m_frameInputs.enableShading;
    in.smoothing = m_frameInputs.smoothing;
    in.hasMask = m_frameInputs.segMask != nullptr;
    in.maskTeeth = m_frameInputs.maskTeeth;
    in.maskUp = m_frameInputs.maskUp;
    in.displayExplode = displayExplode;
    return in;
}

// Condenses the inputs into one number that encodeFrame compares with the last one, to decide
// whether the ray march and the bloom must run again. An input added to the scene has to be added
// here as well, or a change to it alone leaves the old picture standing.
std::int64_t AnatomyExplodeRenderer::sceneSignature(float displayExplode, int width, int height)
{
    // The plan is compared with the one signed last, and a difference raises a counter that goes
    // into the signature in its place. If an implant moves while the revision is 4, it becomes 5
    // and the signature is built from other values; an unchanged plan leaves it at 4.
    if (m_frameInputs.planCanals != m_signedCanals || m_frameInputs.planImplants != m_signedImplants ||
        m_frameInputs.implantUpper != m_signedUpper) {
        m_signedCanals = m_frameInputs.planCanals;
        m_signedImplants = m_frameInputs.planImplants;
        m_signedUpper = m_frameInputs.implantUpper; // sorted by the id's text form, as a map is
        ++m_planRevision;
    }
    SceneSignature sig;
    for (const Float3& column : m_frameInputs.rotation.columns)
        sig.add(column.x).add(column.y).add(column.z);
    sig.add(m_frameInputs.zoom).add(m_frameInputs.panNDC.x).add(m_frameInputs.panNDC.y).add(displayExplode);
    sig.add(m_frameInputs.enableShading).add(width).add(height);
    sig.add(m_frameInputs.segMask != nullptr);
    if (m_frameInputs.segMask)
        sig.add(static_cast<const void*>(m_frameInputs.segMask.get()));
    // The volume counts by its cache ID, so another texture object with the same ID does not by
    // itself cause a redraw. The mask and the transfer function count by the address of their
    // object.
    if (m_frameInputs.volume)
        sig.add(static_cast<std::uint64_t>(std::hash<std::string>{}(m_frameInputs.volume->cacheID.toString())));
    sig.add(static_cast<const void*>(m_frameInputs.transferFunction.get()));
    sig.add(static_cast<std::uint64_t>(m_frameInputs.maskTeeth.size())).add(m_frameInputs.maskUp.z);
    // Whether a framing is set is added first, so that having none differs from having one with
    // zero values.
    sig.add(m_frameInputs.framing.has_value());
    if (m_frameInputs.framing)
        sig.add(m_frameInputs.framing->center.x).add(m_frameInputs.framing->halfVertical).add(m_frameInputs.framing->radiusHorizontal);
    sig.add(m_planRevision);
    return sig.value();
}

// drawFrame and startFrame use GpuContext::shared() without testing it again and rely on this
// check. It looks at the main thread's inputs; encodeFrame tests the frame's own copy once more.
bool AnatomyExplodeRenderer::canDraw(int width, int height) const
{
    return m_inputs.volume && m_inputs.transferFunction && desktop::GpuContext::shared() && width >= 1 && height >= 1;
}

// Gathers on the main thread what the GPU thread needs, so that a frame under way does not see
// later changes to m_inputs. Call it after the spring has stepped, as it takes the displayed
// position. The pending fence moves into the run, and drawRun waits on it and deletes it.
std::shared_ptr<AnatomyExplodeRenderer::FrameRun> AnatomyExplodeRenderer::makeRun(int width, int height)
{
    auto run = std::make_shared<FrameRun>();
    run->inputs = m_inputs;
    run->displayExplode = m_spring.display;
    run->width = width;
    run->height = height;
    run->epoch = m_epoch;
    run->shownFence = std::exchange(m_shownFence, nullptr);
    return run;
}

// The GPU-thread half of a frame, shared by drawFrame and startFrame. It leaves its result in
// m_slot and does not touch the main thread's own state; takeFinishedFrame does the rest there.
void AnatomyExplodeRenderer::drawRun(QOpenGLFunctions_4_5_Core& gl, FrameRun& run)
{
    FrameOutcome outcome;
    outcome.epoch = run.epoch;
    if (run.shownFence) {
        // The back drawable was the view's front one: its copy must be done first.
        gl.glClientWaitSync(asSync(run.shownFence), 0, kShownCopyWaitNS);
        gl.glDeleteSync(asSync(run.shownFence));
    }
    m_frameInputs = std::move(run.inputs);
    // Timer queries are unreliable on software rasterisers: the frame's cost is the time
    // until the GPU is done with it, measured here on the GPU thread, where nothing else
    // waits for it.
    gl.glFinish();
    // The glFinish before this drains work left by earlier jobs, so the span covers this frame
    // alone. Without the second one, after the drawing, the clock would show little more than the
    // time taken to issue the commands.
    const auto start = std::chrono::steady_clock::now();
    outcome.drawn = encodeFrame(gl, run.displayExplode, run.width, run.height, outcome);
    restoreSharedState(gl);
    gl.glFinish();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    outcome.seconds = elapsed.count();
    // Size and state of the targets travel as values, so the main thread need not read fields that
    // the GPU thread writes.
    outcome.targetSize = {m_texWidth, m_texHeight};
    outcome.hasTargets = m_scene.color != 0;
    // The copy shares its textures with the main thread's inputs; the next frame takes its own.
    m_frameInputs = {};
    std::lock_guard lock(m_slot->mutex);
    m_slot->outcome = std::move(outcome);
}

// The main-thread half of a frame. It returns true just when a new picture has become the front
// one. With an empty slot nothing changes; a frame that was not drawn updates the target details
// but leaves the old front picture in place.
bool AnatomyExplodeRenderer::takeFinishedFrame()
{
    std::optional<FrameOutcome> outcome;
    {
        std::lock_guard lock(m_slot->mutex);
        // The swap empties the slot, so one outcome is taken in once, even when both
        // finishFrameUnderWay and the queued callback of startFrame come for it.
        outcome.swap(m_slot->outcome);
    }
    if (!outcome)
        return false;
    // Cleared before the epoch is compared, so that a frame dropped as outdated does not keep
    // startFrame refusing new ones.
    m_frameUnderWay = false;
    // A frame started before a release drew for resources that are gone.
    if (outcome->epoch != m_epoch)
        return false;
    m_targetSize = outcome->targetSize;
    m_hasTargets = outcome->hasTargets;
    if (!outcome->drawn)
        return false;
    // The GPU thread draws into m_back, so the two may change places only between frames: this one
    // is done, and the next has not been started yet.
    std::swap(m_front, m_back);
    // A scene is present only when encodeFrame ray-marched anew. A frame that reused the stored
    // scene keeps m_lastScene and is not counted as a scene pass.
    if (outcome->scene) {
        m_lastScene = std::move(outcome->scene);
        ++m_scenePasses;
    }
    m_frameClock.record(0.0, outcome->seconds);
    return true;
}

// Blocks until the frame begun by startFrame is done, then takes it in. The callback queued for
// that frame still arrives later and, if it finds the slot empty, reports that nothing was drawn.
bool AnatomyExplodeRenderer::finishFrameUnderWay()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!m_frameUnderWay || !context)
        return false;
    // The frame is one job: an empty job queued after it returns once it is done.
    context->run([](QOpenGLFunctions_4_5_Core&) {});
    return takeFinishedFrame();
}

// The blocking way to draw: an earlier frame is taken in first, so its outcome cannot be mistaken
// for this one's and the buffers have been swapped before the next drawing starts.
AnatomyExplodeRenderer::FrameResult AnatomyExplodeRenderer::drawFrame(double nowSeconds, int width, int height)
{
    finishFrameUnderWay();
    if (!canDraw(width, height))
        return {};
    const bool settled = m_spring.step(nowSeconds, m_inputs.targetExplode);
    m_isAnimating = !settled;
    const std::shared_ptr<FrameRun> run = makeRun(width, height);
    m_frameUnderWay = true;
    if (!desktop::GpuContext::shared()->run([this, run](QOpenGLFunctions_4_5_Core& gl) { drawRun(gl, *run); })) {
        m_frameUnderWay = false;
        return {};
    }
    if (!takeFinishedFrame())
        return {};
    return {true, settled};
}

// The non-blocking way to draw. While a frame is under way it refuses before stepping the spring,
// so the animation does not move on without a picture. `finished` is called later from the event
// loop, and only if this returned true and both the receiver and the renderer still exist.
bool AnatomyExplodeRenderer::startFrame(double nowSeconds, int width, int height, QObject* receiver,
                                        std::function<void(FrameResult)> finished)
{
    if (m_frameUnderWay || !canDraw(width, height))
        return false;
    const bool settled = m_spring.step(nowSeconds, m_inputs.targetExplode);
    m_isAnimating = !settled;
    const std::shared_ptr<FrameRun> run = makeRun(width, height);
    // The QPointer turns null when the receiver is destroyed, and the weak pointer expires with
    // the renderer. Both are tested on the main thread before `this` is used, since the queued
    // call can outlive either object.
    const QPointer<QObject> target(receiver);
    const std::weak_ptr<int> alive = m_alive;
    // Back on the main thread the frame is taken in (unless this renderer or the receiver
    // went). The application object lives on that thread for the whole run.
    std::function<void()> done = [this, target, alive, settled, finished = std::move(finished)] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, target, alive, settled, finished] {
                if (!target || alive.expired())
                    return;
                const bool drawn = takeFinishedFrame();
                // Settled is reported only together with a drawn picture. If the spring came to
                // rest on a frame that was then dropped, the caller gets false for both and does
                // not take the final position as shown.
                finished({drawn, drawn && settled});
            },
            Qt::QueuedConnection);
    };
    const bool queued =
        desktop::GpuContext::shared()->submit([this, run, done = std::move(done)](QOpenGLFunctions_4_5_Core& gl) {
            // The outcome has to be in the slot before `done` posts the callback that collects it.
            drawRun(gl, *run);
            done();
        });
    if (!queued && run->shownFence)
        m_shownFence = run->shownFence; // still owed to the next frame
    // Setting this after submit is early enough: the callback that clears it is queued to the main
    // thread's event loop and cannot run before this method returns there.
    m_frameUnderWay = queued;
    return queued;
}

// To be called with the view's own context after it has copied the front picture. Once swapped,
// that texture becomes the back one, and the fence keeps drawRun from overwriting it during the
// copy. The member is changed without a lock, so call this on the thread that starts frames.
void AnatomyExplodeRenderer::frameShown(QOpenGLFunctions_4_5_Core& gl)
{
    // One fence stands for every copy before it: the view's commands complete in order.
    if (m_shownFence)
        gl.glDeleteSync(asSync(m_shownFence));
    m_shownFence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Another context waits on it: it must reach the GPU.
    gl.glFlush();
}

// Brings the targets to the wanted size. `reallocated` tells encodeFrame that the stored scene and
// bloom are gone and must be drawn again even if the signature is the same. The front target is
// left alone here, as the view may still be showing it.
bool AnatomyExplodeRenderer::ensureTargets(QOpenGLFunctions_4_5_Core& gl, int width, int height, bool& reallocated)
{
    reallocated = false;
    const auto makeTarget = [&gl](Target& target, GLenum format, int w, int h, bool withDepth) {
        target.color = makeTexture2D(gl, format, w, h);
        if (withDepth)
            target.depth = makeTexture2D(gl, GL_DEPTH_COMPONENT32F, w, h);
        gl.glCreateFramebuffers(1, &target.framebuffer);
        if (!target.color || !target.framebuffer || (withDepth && !target.depth))
            return;
        gl.glNamedFramebufferTexture(target.framebuffer, GL_COLOR_ATTACHMENT0, target.color, 0);
        if (withDepth)
            gl.glNamedFramebufferTexture(target.framebuffer, GL_DEPTH_ATTACHMENT, target.depth, 0);
        if (gl.glCheckNamedFramebufferStatus(target.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // The zero left in color marks the failure for the final test of this method, which
            // then makes encodeFrame draw nothing.
            deleteTexture(gl, target.color);
            deleteTexture(gl, target.depth);
            return;
        }
        target.width = w;
        target.height = h;
    };
    // The drawable drawn into was the shown one before the last frame and may be of an
    // older size.
    if (m_back.color && (m_back.width != width || m_back.height != height))
        releaseTarget(gl, m_back);
    if (width != m_texWidth || height != m_texHeight) {
        for (Target* target : {&m_scene, &m_bloomA, &m_bloomB})
            releaseTarget(gl, *target);
        m_texWidth = width;
        m_texHeight = height;
        reallocated = true;
        // Bloom runs at half size, rounded down but at least 1, as a texture cannot have a side of
        // 0: 801 gives 400, and 1 stays 1.
        const int bw = width < 2 ? 1 : width / 2;
        const int bh = height < 2 ? 1 : height / 2;
        makeTarget(m_scene, GL_RGBA16F, width, height, true);
        makeTarget(m_bloomA, GL_RGBA16F, bw, bh, false);
        makeTarget(m_bloomB, GL_RGBA16F, bw, bh, false);
    }
    if (!m_back.color)
        makeTarget(m_back, GL_RGBA8, width, height, false);
    return m_scene.color && m_scene.depth && m_bloomA.color && m_bloomB.color && m_back.color;
}

// Scene and bloom stay in their textures from frame to frame and are drawn again only when the
// signature or the size changed. The composite runs each time, because after a swap the back
// target holds an older picture.
bool AnatomyExplodeRenderer::encodeFrame(QOpenGLFunctions_4_5_Core& gl, float displayExplode, int width, int height,
                                         FrameOutcome& outcome)
{
    if (!m_compositeProgram || !m_frameInputs.volume || !m_frameInputs.transferFunction)
        return false;
    bool reallocated = false;
    if (!ensureTargets(gl, width, height, reallocated))
        return false;
    const std::int64_t signature = sceneSignature(displayExplode, width, height);
    if (reallocated || signature != m_lastSig) {
        m_lastSig = signature;
        if (m_partProgram && m_volSampler && m_lutSampler) {
            ExplodeScene scene = makeExplodeScene(sceneInputs(displayExplode, width, height));
            encodeScene(gl, scene);
            outcome.scene = std::move(scene);
        }
        encodeBloom(gl);
    }
    encodeComposite(gl);
    return true;
}

void AnatomyExplodeRenderer::releasePartBlocks(QOpenGLFunctions_4_5_Core& gl)
{
    deleteTexture(gl, m_partBlocks);
    deleteTexture(gl, m_partRegions);
    m_partBlocksMaskID = nullptr;
    m_partBlocksMask.reset();
}

// Builds, per block of the skip texture, a table of the parts with something visible in it, and a
// coarser one over regions of 4 by 4 by 4 blocks. Returns whether the ray march may use them; on
// false encodeScene binds placeholders and marches without them.
bool AnatomyExplodeRenderer::updatePartBlocks(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene)
{
    if (!m_partBlocksProgram || !m_partRegionsProgram || !m_skip.texture() || !m_frameInputs.segMask) {
        releasePartBlocks(gl);
        return false;
    }
    if (scene.parts.empty()) // closed: kept for the next opening
        return false;
    // Without a lowest visible HU every block with a part's cell counts.
    const float visibleHU = m_skip.visibleHU().value_or(-std::numeric_limits<float>::max());
    const ByteVolumeTexture* mask = m_frameInputs.segMask.get();
    // The tables are reused while everything they were made from is the same. The mask is held
    // weakly, so the cache does not keep it alive. Comparing the locked pointer as well catches a
    // new mask placed at the address of a freed one: lock then yields null, and the tables are
    // rebuilt.
    if (m_partBlocks && m_partBlocksSkip == m_skip.revision() && m_partBlocksVisibleHU == visibleHU &&
        m_partBlocksCalib == scene.uniforms.densityCalib && m_partBlocksMaskID == mask &&
        m_partBlocksMask.lock() == m_frameInputs.segMask)
        return true;
    releasePartBlocks(gl);
    m_partBlocksSkip = m_skip.revision();
    m_partBlocksVisibleHU = visibleHU;
    m_partBlocksCalib = scene.uniforms.densityCalib;
    m_partBlocksMaskID = mask;
    m_partBlocksMask = m_frameInputs.segMask;
    GLint blocks[3] = {0, 0, 0};
    // The skip texture has one texel per block, so its size gives the size of the table.
    gl.glGetTextureLevelParameteriv(m_skip.texture(), 0, GL_TEXTURE_WIDTH, &blocks[0]);
    gl.glGetTextureLevelParameteriv(m_skip.texture(), 0, GL_TEXTURE_HEIGHT, &blocks[1]);
    gl.glGetTextureLevelParameteriv(m_skip.texture(), 0, GL_TEXTURE_DEPTH, &blocks[2]);
    if (blocks[0] < 1 || blocks[1] < 1 || blocks[2] < 1)
        return false;
    gl.glCreateTextures(GL_TEXTURE_3D, 1, &m_partBlocks);
    gl.glTextureStorage3D(m_partBlocks, 1, GL_RG32UI, blocks[0], blocks[1], blocks[2]);
    const VolumeRaymarchUniforms& u = scene.uniforms;
    // The ray march's own block edge: eight voxels of 1 / invVoxelSpacing.
    const auto blockEdge = [](float inverse) { return 8.0f / std::max(inverse, 1e-6f); };
    gl.glProgramUniform3f(m_partBlocksProgram, 0, blockEdge(u.invVoxelSpacing.x), blockEdge(u.invVoxelSpacing.y),
                          blockEdge(u.invVoxelSpacing.z));
    gl.glProgramUniform3f(m_partBlocksProgram, 1, u.volumeMaxMM.x, u.volumeMaxMM.y, u.volumeMaxMM.z);
    gl.glProgramUniform2f(m_partBlocksProgram, 2, u.rescaleSlope, u.rescaleIntercept);
    gl.glProgramUniform4fv(m_partBlocksProgram, 3, 1, u.densityCalib.data());
    gl.glProgramUniform1f(m_partBlocksProgram, 4, visibleHU);
    gl.glUseProgram(m_partBlocksProgram);
    gl.glBindTextureUnit(0, m_skip.texture());
    gl.glBindSampler(0, 0);
    gl.glBindTextureUnit(1, mask->texture());
    gl.glBindSampler(1, m_maskSampler); // integer texels want nearest filtering
    // The layered flag (GL_TRUE) binds the whole 3D image; without it the shader could write a
    // single slice.
    gl.glBindImageTexture(0, m_partBlocks, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RG32UI);
    // One work group for every four blocks along a side, rounded up so that the rest is covered:
    // 65 blocks give (65 + 3) / 4 = 17 groups, where plain division would give 16 and leave out
    // the last block.
    gl.glDispatchCompute(static_cast<GLuint>((blocks[0] + 3) / 4), static_cast<GLuint>((blocks[1] + 3) / 4),
                         static_cast<GLuint>((blocks[2] + 3) / 4));
    // Image writes are not visible to later texture reads by themselves. The region pass below
    // samples this table, so the barrier must stand between the two dispatches.
    gl.glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);

    const auto regions = [](GLint side) { return (side + 3) / 4; };
    const GLint r[3] = {regions(blocks[0]), regions(blocks[1]), regions(blocks[2])};
    gl.glCreateTextures(GL_TEXTURE_3D, 1, &m_partRegions);
    gl.glTextureStorage3D(m_partRegions, 1, GL_RG32UI, r[0], r[1], r[2]);
    gl.glUseProgram(m_partRegionsProgram);
    gl.glBindTextureUnit(0, m_partBlocks);
    // Integer textures cannot be filtered linearly, and a texture's default minifying filter
    // expects mipmaps, so the nearest sampler is needed to read the block table.
    gl.glBindSampler(0, m_maskSampler);
    gl.glBindImageTexture(0, m_partRegions, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RG32UI);
    gl.glDispatchCompute(static_cast<GLuint>((r[0] + 3) / 4), static_cast<GLuint>((r[1] + 3) / 4),
                         static_cast<GLuint>((r[2] + 3) / 4));
    gl.glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    gl.glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RG32UI);
    gl.glUseProgram(0);
    // On an error both tables go, and with them the key, so the picture is still drawn, just
    // without skipping, and the next scene pass tries again.
    if (gl.glGetError() != GL_NO_ERROR) {
        releasePartBlocks(gl);
        return false;
    }
    return true;
}

void AnatomyExplodeRenderer::encodeScene(QOpenGLFunctions_4_5_Core& gl, const ExplodeScene& scene)
{
    // Every part skips the blocks of its own undisplaced volume where none of its visible
    // cells lies ("fs_volume" knows how); first, as making the tables runs compute programs.
    m_skip.update(gl, m_frameInputs.volume, m_frameInputs.transferFunction);
    const bool skipping = updatePartBlocks(gl, scene);
    // The scene starts fully transparent: with the blending below, the first colour written over
    // zero stays as it is. The depth starts at the far plane, so the first surface passes the
    // test.
    const GLfloat clear[4] = {0, 0, 0, 0};
    const GLfloat farDepth = 1.0f;
    gl.glClearNamedFramebufferfv(m_scene.framebuffer, GL_COLOR, 0, clear);
    gl.glClearNamedFramebufferfv(m_scene.framebuffer, GL_DEPTH, 0, &farDepth);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_scene.framebuffer);
    gl.glViewport(0, 0, m_scene.width, m_scene.height);
    gl.glDisable(GL_SCISSOR_TEST);

    // Premultiplied alpha over what is there.
    gl.glEnable(GL_BLEND);
    gl.glBlendEquation(GL_FUNC_ADD);
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessEqualWrite);
    gl.glUseProgram(m_partProgram);
    gl.glBindVertexArray(m_vertexArray);
    // A copy, because the scene is constant and the smoothing-level values come from the volume
    // texture, not from makeExplodeScene.
    VolumeRaymarchUniforms uniforms = scene.uniforms;
    const VolumeTexture::Levels& levels = m_frameInputs.volume->levels();
    uniforms.levelsApart = levels.apart ? 1 : 0;
    uniforms.levelOffset = levels.offset;
    uniforms.levelRange = levels.range;
    GpuBuffer::bindUniforms(gl, m_uniformBuffer, 0, &uniforms, sizeof uniforms);
    // The tables keep their full size; unused entries are zero.
    std::vector<ExplodePartRaw> parts(static_cast<std::size_t>(kExplodeMaxParts));
    // A list longer than the table is cut off at the table's size instead of running past its end.
    std::copy_n(scene.parts.begin(), std::min<std::size_t>(scene.parts.size(), parts.size()), parts.begin());
    std::vector<ExplodeGroupRaw> groups(static_cast<std::size_t>(kExplodeMaxGroups));
    std::copy_n(scene.groups.begin(), std::min<std::size_t>(scene.groups.size(), groups.size()), groups.begin());
    GpuBuffer::bindUniforms(gl, m_partsBuffer, 1, parts.data(), parts.size() * sizeof(ExplodePartRaw));
    GpuBuffer::bindUniforms(gl, m_groupsBuffer, 2, groups.data(), groups.size() * sizeof(ExplodeGroupRaw));
    const struct {
        float visibleHU;
        std::int32_t enabled;
        float pad[2];
    } skip{m_skip.visibleHU().value_or(0.0f), skipping ? 1 : 0, {0, 0}};
    GpuBuffer::bindUniforms(gl, m_skipBuffer, 3, &skip, sizeof skip);

    const VolumeTexture& volume = *m_frameInputs.volume;
    const GLuint transfer = m_frameInputs.transferFunction->texture();
    // The index in this array is the texture unit, and the sampler array below pairs with it entry
    // by entry. A texture added here needs its sampler at the same place and both counts raised.
    // Units without real data get a small placeholder texture.
    const GLuint textures[11] = {volume.texture(),
                                transfer,
                                m_frameInputs.segMask ? m_frameInputs.segMask->texture() : m_emptyMask,
                                volume.texture(),
                                m_emptyAir,
                                volume.metalSlices() ? volume.metalSlices() : m_emptySlices,
                                transfer,
                                volume.levels().texture, // the smoothing levels
                                m_emptyAir, // the block maxima: only the unexploded volume reads them
                                skipping ? m_partBlocks : m_emptyMask,
                                skipping ? m_partRegions : m_emptyMask};
    gl.glBindTextures(0, 11, textures);
    const GLuint samplers[11] = {m_volSampler,  m_lutSampler,  m_maskSampler,  m_volSampler,
                                 m_volSampler,  m_lutSampler,  m_lutSampler,   m_levelSampler,
                                 m_maskSampler, m_maskSampler, m_maskSampler};
    gl.glBindSamplers(0, 11, samplers);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glDisable(GL_BLEND);

    // The plan, depth-tested against the ray-marched depth; canals go with the lower jaw.
    if (m_planMeshes) {
        const MeshCameraUniforms camera = MeshCameraUniforms::make(scene.camera, m_frameInputs.panNDC.x, m_frameInputs.panNDC.y);
        // Canals shift against maskUp by the plan amount: with a = 12 and maskUp (0, 0, 1) the
        // offset is (0, 0, -12). The implants get the amount and the direction separately,
        // together with the table saying which of them are upper.
        const float a = scene.planAmountMM;
        m_planMeshes->drawExploded(gl, m_frameInputs.planCanals, m_frameInputs.planImplants, camera, false, 0.95f,
                                   m_frameInputs.maskUp * -a, m_frameInputs.maskUp, a, m_frameInputs.implantUpper);
    }
}

// Extracts into A, blurs across into B, then down back into A, where the composite reads the
// result. Two targets are needed because a pass must not sample the texture it is drawing into.
void AnatomyExplodeRenderer::encodeBloom(QOpenGLFunctions_4_5_Core& gl)
{
    if (!m_brightProgram || !m_blurProgram)
        return;
    const auto bw = static_cast<float>(m_bloomA.width);
    const auto bh = static_cast<float>(m_bloomA.height);
    struct Pass {
        const Target* target;
        unsigned int program;
        unsigned int source;
        std::optional<std::array<float, 4>> step;
    };
    const Pass passes[] = {{&m_bloomA, m_brightProgram, m_scene.color, std::nullopt},
                           {&m_bloomB, m_blurProgram, m_bloomA.color, std::array<float, 4>{1.0f / bw, 0, 0, 0}},
                           {&m_bloomA, m_blurProgram, m_bloomB.color, std::array<float, 4>{0, 1.0f / bh, 0, 0}}};
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::alwaysNoWrite);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glBindVertexArray(m_vertexArray);
    for (const Pass& pass : passes) {
        // The old content is not needed: every pixel is written.
        const GLenum attachment = GL_COLOR_ATTACHMENT0;
        gl.glInvalidateNamedFramebufferData(pass.target->framebuffer, 1, &attachment);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, pass.target->framebuffer);
        gl.glViewport(0, 0, pass.target->width, pass.target->height);
        gl.glUseProgram(pass.program);
        if (pass.step)
            GpuBuffer::bindUniforms(gl, m_screenBuffer, 0, pass.step->data(), sizeof(float) * 4);
        gl.glBindTextureUnit(0, pass.source);
        gl.glBindSampler(0, m_screenSampler);
        gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // Depth clears obey the depth mask, so with writes left off the next scene's depth clear could
    // have no effect.
    gl.glDepthMask(GL_TRUE);
}

void AnatomyExplodeRenderer::encodeComposite(QOpenGLFunctions_4_5_Core& gl)
{
    gl.glClearNamedFramebufferfv(m_back.framebuffer, GL_COLOR, 0, kBackground);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_back.framebuffer);
    gl.glViewport(0, 0, m_back.width, m_back.height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_BLEND);
    gl.glUseProgram(m_compositeProgram);
    gl.glBindVertexArray(m_vertexArray);
    const float parameters[4] = {0.7f, 0.5f, 1.05f, 0.0f};
    // Shares buffer and slot with the blur steps, so the parameters must be uploaded again before
    // this draw.
    GpuBuffer::bindUniforms(gl, m_screenBuffer, 0, parameters, sizeof parameters);
    gl.glBindTextureUnit(0, m_scene.color);
    gl.glBindTextureUnit(1, m_bloomA.color);
    gl.glBindSampler(0, m_screenSampler);
    gl.glBindSampler(1, m_screenSampler);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Frees what depends on the loaded volume and the view size but keeps programs, samplers and
// buffers, so drawing can resume once new inputs are set. The frame under way is finished first;
// raising the epoch then makes takeFinishedFrame drop an outcome from before the release.
void AnatomyExplodeRenderer::releaseResources()
{
    finishFrameUnderWay();
    ++m_epoch;
    m_frameUnderWay = false;
    m_inputs.volume.reset();
    m_inputs.transferFunction.reset();
    m_targetSize = {0, 0};
    m_hasTargets = false;
    m_spring.lastTime = 0.0;
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) {
            if (m_planMeshes)
                m_planMeshes->reset(gl);
            releaseTargets(gl);
            // With the size back at 0, the next ensureTargets makes the targets anew even if the
            // view has not changed its size.
            m_texWidth = 0;
            m_texHeight = 0;
            m_lastSig = std::numeric_limits<std::int64_t>::min();
            m_frameInputs = {};
            m_skip.releaseTexture(gl);
            releasePartBlocks(gl);
        });
}

// Reads back the front picture, first waiting for a frame under way, which may swap a newer one
// in; hence the const_cast. The image is empty when nothing has been drawn yet or there is no GPU
// context.
QImage AnatomyExplodeRenderer::readImage() const
{
    const_cast<AnatomyExplodeRenderer*>(this)->finishFrameUnderWay();
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_front.color)
        return {};
    QImage image(m_front.width, m_front.height, QImage::Format_RGBA8888);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        // Rows of four-byte pixels are multiples of 4 bytes long, so this alignment matches
        // QImage's row layout without padding: 101 pixels take 404 bytes in both.
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glGetTextureImage(m_front.color, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.sizeInBytes()),
                             image.bits());
    });
    return image.mirrored(false, true); // GL rows run bottom-up
}

} // namespace quor::render
