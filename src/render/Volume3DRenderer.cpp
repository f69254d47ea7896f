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

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quor::render {

using planning::DentalImplant;
using planning::NerveCanal;

namespace {

// The registered-scan block (176 bytes): model matrix, camera block, opacity, colour.
struct ScanUniforms {
    Float4x4 model;
    MeshCameraUniforms camera;
    float opacity = 1;
    Float4 color;
    std::int32_t hasTexture = 0;
    float pad[3] = {0, 0, 0};
};
static_assert(sizeof(ScanUniforms) == 176 && offsetof(ScanUniforms, opacity) == 140 &&
              offsetof(ScanUniforms, color) == 144 && offsetof(ScanUniforms, hasTexture) == 160);

// The implant-axis block: the layout of the implant block of the plan meshes.
struct AxisUniforms {
    Float4x4 frame;
    MeshCameraUniforms camera;
    float pad0 = 0;
    Float4 color{0.95f, 0.95f, 0.95f, 0.0f};
    float factors[2] = {0, 0};
    float pad1[2] = {0, 0};
};
static_assert(sizeof(AxisUniforms) == 176 && offsetof(AxisUniforms, color) == 144);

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
    const int levels = mipmapped ? static_cast<int>(std::floor(std::log2(smallest))) + 1 : 1;
    gl.glTextureStorage2D(texture, levels, GL_RGBA8, rgba.width(), rgba.height());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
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

void deleteFramebuffer(QOpenGLFunctions_4_5_Core& gl, unsigned int& framebuffer)
{
    if (framebuffer)
        gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
}

using GpuBuffer::deleteTexture;
using GpuBuffer::makeSampler;
using GpuBuffer::restoreSharedState;

} // namespace

Volume3DRenderer::Volume3DRenderer()
{
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) { initialise(gl); });
}

Volume3DRenderer::~Volume3DRenderer()
{
    if (desktop::GpuContext* context = desktop::GpuContext::shared())
        context->run([this](QOpenGLFunctions_4_5_Core& gl) { release(gl); });
}

void Volume3DRenderer::initialise(QOpenGLFunctions_4_5_Core& gl)
{
    m_volumeProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_volume"),
                                                          QStringLiteral("Volume3D"));
    m_iosProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_ios_mesh"), QStringLiteral("fs_ios_mesh"),
                                                       QStringLiteral("RegisteredIOSMesh"));
    m_gizmoProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_gizmo"), QStringLiteral("fs_gizmo"),
                                                         QStringLiteral("Gizmo3D"));
    gl.glCreateVertexArrays(1, &m_vertexArray);
    m_volSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    // Unit 7 reads the volume's mip levels for the smoothing; level 0 stays on the cheaper sampler.
    m_levelSampler = makeSampler(gl, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_BORDER);
    m_lutSampler = makeSampler(gl, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    m_maskSampler = makeSampler(gl, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE); // integer labels
    m_iosSampler = makeSampler(gl, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    QImage white(1, 1, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    m_iosFallbackTexture = makeRgbaTexture(gl, white, false);
    m_emptyMaskTexture = desktop::GpuContext::makeEmptyMaskTexture(gl);
    m_emptyAirTexture = desktop::GpuContext::makeEmptyAirTexture(gl);
    const float zeroWeight[1] = {0.0f};
    m_emptySliceTexture = VolumeTexture::makeSliceWeightTexture(gl, zeroWeight);
    m_uniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(VolumeRaymarchUniforms), "Volume3D uniforms");
    m_meshUniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(ScanUniforms), "Volume3D mesh uniforms");
    // "fs_volume" declares the explode tables at their full size; a bound block must cover
    // it, although this renderer never explodes (partCount 0).
    const std::vector<ExplodePartRaw> parts(static_cast<std::size_t>(kExplodeMaxParts));
    const std::vector<ExplodeGroupRaw> groups(static_cast<std::size_t>(kExplodeMaxGroups));
    m_explodePartsBuffer = GpuBuffer::make(gl, std::as_bytes(std::span(parts)), "Explode parts");
    m_explodeGroupsBuffer = GpuBuffer::make(gl, std::as_bytes(std::span(groups)), "Explode groups");
    m_skip.initialise(gl);
    m_skipBuffer = GpuBuffer::makeDynamic(gl, 16, "Volume3D skipping");
    m_planMeshes = std::make_unique<PlanMeshRenderer>(gl);
    m_modelMeshes = std::make_unique<AnatomyModelRenderer>(gl);
}

void Volume3DRenderer::updateSkipping(QOpenGLFunctions_4_5_Core& gl)
{
    m_skip.update(gl, m_params.volume, m_params.transferFunction);
}

void Volume3DRenderer::release(QOpenGLFunctions_4_5_Core& gl)
{
    m_planMeshes.reset();
    m_modelMeshes.reset();
    releaseScanMeshes(gl);
    for (unsigned int program : {m_volumeProgram, m_iosProgram, m_gizmoProgram})
        if (program)
            gl.glDeleteProgram(program);
    gl.glDeleteVertexArrays(1, &m_vertexArray);
    for (unsigned int sampler : {m_volSampler, m_levelSampler, m_lutSampler, m_maskSampler, m_iosSampler})
        if (sampler)
            gl.glDeleteSamplers(1, &sampler);
    for (unsigned int* texture : {&m_iosFallbackTexture, &m_emptyMaskTexture, &m_emptyAirTexture,
                                  &m_emptySliceTexture, &m_drawable.color, &m_drawable.depth, &m_lensBase.color})
        deleteTexture(gl, *texture);
    deleteFramebuffer(gl, m_drawable.framebuffer);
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

RaymarchState Volume3DRenderer::raymarchState() const
{
    RaymarchState s;
    s.clipEnabled = m_params.clipEnabled;
    s.clipOriginMM = m_params.clipOriginMM;
    s.clipNormalMM = m_params.clipNormalMM;
    s.stepMM = m_params.stepMM;
    s.opacityScale = m_params.opacityScale;
    s.enableShading = m_params.enableShading;
    s.xrayMode = m_params.xrayMode;
    s.enableJitter = m_params.enableJitter;
    s.ambient = m_params.ambient;
    s.cinematic = m_params.cinematic;
    s.fxCutaway = m_params.fxCutaway;
    s.fxDepthHue = m_params.fxDepthHue;
    s.fxAirHighlight = m_params.fxAirHighlight;
    s.airwayColor = m_params.airwayColor;
    s.lightAzimuthRad = m_params.lightAzimuthRad;
    s.plastic = m_params.plastic;
    s.calibrateDensity = m_params.calibrateDensity;
    s.smoothing = m_params.smoothing;
    s.overlayParams = m_params.overlayParams;
    s.hasOverlayVolume = m_params.overlayVolume != nullptr;
    s.teeth = m_params.teeth;
    s.panX = m_params.panX;
    s.panY = m_params.panY;
    return s;
}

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
    if (volumeTexture.densityCalibration)
        facts.appliedDenseHU = volumeTexture.densityCalibration->dense;
    if (volumeTexture.measuredDensity)
        facts.measuredDenseHU = volumeTexture.measuredDensity->dense;
    return VolumeRaymarchUniforms::make(facts, transfer.huMin(), transfer.huMax(), camera, raymarchState());
}

std::optional<Float3> Volume3DRenderer::physicalSize() const
{
    if (!m_params.volume)
        return std::nullopt;
    return core::toFloat3(m_params.volume->physicalSizeMM);
}

void Volume3DRenderer::drawableSizeChanged(int width, int height)
{
    m_aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    m_viewSizePx = {static_cast<float>(width), static_cast<float>(height)};
}

bool Volume3DRenderer::draw(int width, int height)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!m_params.volume || !m_params.transferFunction || !context || width < 1 || height < 1)
        return false;
    bool drawn = false;
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        if (!ensureDrawable(gl, width, height))
            return;
        // The pane waits for its frame anyway, so the time until the GPU is done is the
        // frame's cost (timer queries are unreliable on software rasterisers).
        gl.glFinish();
        const auto start = std::chrono::steady_clock::now();
        drawn = encodeFrame(gl);
        restoreSharedState(gl);
        gl.glFinish();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (drawn)
            m_frameClock.record(0.0, elapsed.count());
    });
    return drawn;
}

bool Volume3DRenderer::ensureDrawable(QOpenGLFunctions_4_5_Core& gl, int width, int height)
{
    if (m_drawable.framebuffer && m_drawable.width == width && m_drawable.height == height)
        return true;
    deleteTexture(gl, m_drawable.color);
    deleteTexture(gl, m_drawable.depth);
    deleteFramebuffer(gl, m_drawable.framebuffer);
    m_drawable = {};
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &m_drawable.color);
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &m_drawable.depth);
    gl.glCreateFramebuffers(1, &m_drawable.framebuffer);
    if (!m_drawable.color || !m_drawable.depth || !m_drawable.framebuffer)
        return false;
    gl.glTextureStorage2D(m_drawable.color, 1, GL_RGBA8, width, height);
    gl.glTextureStorage2D(m_drawable.depth, 1, GL_DEPTH_COMPONENT32F, width, height);
    gl.glNamedFramebufferTexture(m_drawable.framebuffer, GL_COLOR_ATTACHMENT0, m_drawable.color, 0);
    gl.glNamedFramebufferTexture(m_drawable.framebuffer, GL_DEPTH_ATTACHMENT, m_drawable.depth, 0);
    if (gl.glCheckNamedFramebufferStatus(m_drawable.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    const QByteArray label = "Volume3D drawable " + QByteArray::number(width) + "×" + QByteArray::number(height);
    gl.glObjectLabel(GL_TEXTURE, m_drawable.color, static_cast<GLsizei>(label.size()), label.constData());
    m_drawable.width = width;
    m_drawable.height = height;
    return true;
}

bool Volume3DRenderer::encodeFrame(QOpenGLFunctions_4_5_Core& gl)
{
    // Check before anything is cleared: a frame that cannot be drawn keeps the last image.
    if (!m_volumeProgram || !m_iosProgram || !m_volSampler || !m_lutSampler || !m_iosSampler ||
        !m_iosFallbackTexture || !m_params.volume || !m_params.transferFunction)
        return false;
    const GLfloat black[4] = {0, 0, 0, 1};
    const GLfloat farDepth = 1.0f;
    const int width = m_drawable.width;
    const int height = m_drawable.height;
    gl.glDisable(GL_SCISSOR_TEST);
    if (!m_params.lens) {
        m_lensBaseValid = false;
        gl.glClearNamedFramebufferfv(m_drawable.framebuffer, GL_COLOR, 0, black);
        gl.glClearNamedFramebufferfv(m_drawable.framebuffer, GL_DEPTH, 0, &farDepth);
        return encodeScene(gl, m_drawable.framebuffer, width, height);
    }
    const bool reusable = m_lensBaseValid && m_lensBase.framebuffer && m_lensBase.width == width &&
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
        gl.glNamedFramebufferTexture(m_lensBase.framebuffer, GL_DEPTH_ATTACHMENT, m_drawable.depth, 0);
        if (gl.glCheckNamedFramebufferStatus(m_lensBase.framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
        gl.glClearNamedFramebufferfv(m_lensBase.framebuffer, GL_COLOR, 0, black);
        gl.glClearNamedFramebufferfv(m_lensBase.framebuffer, GL_DEPTH, 0, &farDepth);
        if (!encodeScene(gl, m_lensBase.framebuffer, width, height))
            return false;
        m_lensBaseValid = true;
    }
    gl.glBlitNamedFramebuffer(m_lensBase.framebuffer, m_drawable.framebuffer, 0, 0, width, height, 0, 0, width, height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return encodeLensPass(gl);
}

void Volume3DRenderer::drawVolumePass(QOpenGLFunctions_4_5_Core& gl, const VolumeRaymarchUniforms& uniforms,
                                      unsigned int lensTexture)
{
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
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, m_explodePartsBuffer);
    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 2, m_explodeGroupsBuffer);
    const GLuint textures[9] = {m_params.volume->texture(),
                                m_params.transferFunction->texture(),
                                m_params.teeth && m_params.teeth->mask ? m_params.teeth->mask : m_emptyMaskTexture,
                                m_params.overlayVolume ? m_params.overlayVolume->texture() : m_params.volume->texture(),
                                m_params.airMask ? m_params.airMask : m_emptyAirTexture,
                                m_params.volume->metalSlices() ? m_params.volume->metalSlices() : m_emptySliceTexture,
                                lensTexture,
                                m_params.volume->texture(),
                                skipping ? m_skip.texture() : m_emptyAirTexture};
    gl.glBindTextures(0, 9, textures);
    const GLuint samplers[9] = {m_volSampler, m_lutSampler,   m_maskSampler, m_volSampler, m_volSampler,
                                m_lutSampler, m_lutSampler, m_levelSampler, m_maskSampler};
    gl.glBindSamplers(0, 9, samplers);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool Volume3DRenderer::encodeScene(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, int width, int height)
{
    if (!m_volumeProgram || !m_iosProgram || !m_volSampler || !m_lutSampler || !m_iosSampler ||
        !m_iosFallbackTexture || !m_params.volume || !m_params.transferFunction)
        return false;
    if (height > 0) {
        m_aspect = static_cast<float>(width) / static_cast<float>(height);
        m_viewSizePx = {static_cast<float>(width), static_cast<float>(height)};
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, width, height);
    const VolumeCamera camera = makeCamera(m_params.rotation, m_params.zoom, m_aspect, m_params.framing, core::toFloat3(m_params.volume->physicalSizeMM));
    const VolumeRaymarchUniforms uniforms = makeUniforms(*m_params.volume, *m_params.transferFunction, camera);
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_params.panX, m_params.panY);
    AnatomyModelFrame frame{meshCamera, m_params.lightAzimuthRad, std::nullopt, m_params.modelOpacity};
    if (m_params.clipEnabled)
        frame.clip = std::pair{m_params.clipOriginMM, m_params.clipNormalMM};

    if (m_params.anatomyModel) {
        m_lastVolumePass.reset();
        m_modelMeshes->drawOpaque(gl, m_params.anatomyModel, frame);
    } else {
        m_lastVolumePass = VolumePassSnapshot{m_params.volume.get(), m_params.transferFunction.get(), uniforms};
        drawVolumePass(gl, uniforms, m_params.transferFunction->texture());
    }

    syncScanMeshes(gl);
    drawScans(gl, camera);

    float canalOpacity = 0.95f;
    bool showCanals = true;
    if (m_params.anatomyModel) {
        if (const auto found = m_params.modelOpacity.find(AnatomyModelLayer::canal); found != m_params.modelOpacity.end()) {
            canalOpacity = found->second;
            showCanals = canalOpacity >= 0.01f;
        }
    }
    static const std::vector<NerveCanal> noCanals;
    m_planMeshes->draw(gl, showCanals ? m_params.nerveCanals : noCanals, m_params.implants, meshCamera, m_params.ghostPlan, std::nullopt,
                       canalOpacity, {});
    if (m_params.anatomyModel)
        m_modelMeshes->drawTranslucent(gl, m_params.anatomyModel, frame);
    drawImplantAxes(gl, camera);

    GizmoCameraSnapshot snapshot;
    snapshot.cameraPos = camera.position();
    snapshot.cameraRight = camera.right;
    snapshot.cameraUp = camera.up;
    snapshot.cameraForward = camera.forward;
    snapshot.halfWidth = camera.halfWidth;
    snapshot.halfHeight = camera.halfHeight;
    snapshot.panX = m_params.panX;
    snapshot.panY = m_params.panY;
    snapshot.pixelToMM = m_viewSizePx.x > 0 ? 2.0f * camera.halfWidth / m_viewSizePx.x : 1.0f;
    snapshot.viewWidthPx = m_viewSizePx.x;
    snapshot.viewHeightPx = m_viewSizePx.y;
    snapshot.lpsToVoxel = m_params.lpsToVoxel;
    m_lastCameraSnapshot = snapshot;
    return true;
}

bool Volume3DRenderer::encodeLensPass(QOpenGLFunctions_4_5_Core& gl)
{
    if (!m_volumeProgram || !m_volSampler || !m_lutSampler || !m_params.volume || !m_params.transferFunction)
        return false;
    const VolumeLens& activeLens = *m_params.lens;
    const int width = m_drawable.width;
    const int height = m_drawable.height;
    const float cx = static_cast<float>(width) * activeLens.centerUV.x;
    const float cy = static_cast<float>(height) * activeLens.centerUV.y; // from the top
    const float r = static_cast<float>(height) * activeLens.radius;
    const int x0 = std::max(static_cast<int>(std::floor(cx - r)) - 1, 0);
    const int y0 = std::max(static_cast<int>(std::floor(cy - r)) - 1, 0);
    const int x1 = std::min(static_cast<int>(std::ceil(cx + r)) + 1, width);
    const int y1 = std::min(static_cast<int>(std::ceil(cy + r)) + 1, height);
    if (x0 >= x1 || y0 >= y1)
        return true;

    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_drawable.framebuffer);
    gl.glViewport(0, 0, width, height);
    const GLfloat farDepth = 1.0f;
    gl.glClearNamedFramebufferfv(m_drawable.framebuffer, GL_DEPTH, 0, &farDepth);
    gl.glEnable(GL_SCISSOR_TEST);
    gl.glScissor(x0, height - y1, x1 - x0, y1 - y0); // GL counts rows from the bottom

    const VolumeCamera camera = makeCamera(m_params.rotation, m_params.zoom, m_aspect, m_params.framing, core::toFloat3(m_params.volume->physicalSizeMM));
    VolumeRaymarchUniforms uniforms = makeUniforms(*m_params.volume, *m_params.transferFunction, camera);
    const auto& inside = activeLens.inside ? activeLens.inside : m_params.transferFunction;
    uniforms.applyLens(activeLens, inside->huMin(), inside->huMax(), m_aspect);
    drawVolumePass(gl, uniforms, inside->texture());
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_params.panX, m_params.panY);
    m_planMeshes->draw(gl, m_params.nerveCanals, m_params.implants, meshCamera, m_params.ghostPlan,
                       PlanMeshRenderer::LensCircle{cx, static_cast<float>(height) - cy, r}, 0.95f, {});
    gl.glDisable(GL_SCISSOR_TEST);
    return true;
}

void Volume3DRenderer::releaseScanMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    for (IOSGPUMesh& mesh : m_iosGPUModels) {
        GpuBuffer::release(gl, mesh.vertices);
        GpuBuffer::release(gl, mesh.indices);
        deleteTexture(gl, mesh.texture);
    }
    m_iosGPUModels.clear();
}

void Volume3DRenderer::syncScanMeshes(QOpenGLFunctions_4_5_Core& gl)
{
    std::vector<core::Uuid> ids;
    for (const IOSContourModel& model : modelsOf(m_params.iosModels))
        ids.push_back(model.id);
    if (ids == m_iosGPUModelIDs)
        return;
    m_iosGPUModelIDs = ids;
    releaseScanMeshes(gl);
    for (const IOSContourModel& model : modelsOf(m_params.iosModels)) {
        const ScanMesh& mesh = model.mesh;
        if (mesh.vertices.empty() || mesh.indices.empty())
            continue;
        if (const auto problem = mesh.problem()) {
            platform::Log::volume().error("registered scan skipped: " + *problem);
            continue;
        }
        std::vector<float> packed;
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
        if (!gpu.vertices || !gpu.indices) {
            GpuBuffer::release(gl, gpu.vertices);
            GpuBuffer::release(gl, gpu.indices);
            continue;
        }
        gpu.indexCount = static_cast<int>(mesh.indices.size());
        if (model.textureURL) {
            const QImage image(QString::fromStdString(model.textureURL->string()));
            if (!image.isNull())
                gpu.texture = makeRgbaTexture(gl, image, true);
        }
        m_iosGPUModels.push_back(gpu);
    }
}

void Volume3DRenderer::drawScans(QOpenGLFunctions_4_5_Core& gl, const VolumeCamera& camera)
{
    if (m_iosGPUModels.empty())
        return;
    gl.glUseProgram(m_iosProgram);
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessWrite);
    GpuBuffer::setBlending(gl, true);
    gl.glBindSampler(0, m_iosSampler);
    for (const IOSGPUMesh& mesh : m_iosGPUModels) {
        const auto& models = modelsOf(m_params.iosModels);
        const auto model = std::ranges::find(models, mesh.id, &IOSContourModel::id);
        if (model == models.end())
            continue;
        ScanUniforms block;
        block.model = model->transform;
        block.camera = MeshCameraUniforms::make(camera, m_params.panX, m_params.panY);
        block.color = Float4(model->color.xyz(), 0);
        block.opacity = std::clamp(m_params.iosOpacity, 0.0f, 1.0f);
        block.hasTexture = mesh.texture ? 1 : 0;
        GpuBuffer::bindUniforms(gl, m_meshUniformBuffer, 1, &block, sizeof block);
        gl.glBindTextureUnit(0, mesh.texture ? mesh.texture : m_iosFallbackTexture);
        gl.glVertexArrayElementBuffer(m_vertexArray, mesh.indices);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, mesh.vertices);
        gl.glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
    }
    GpuBuffer::setBlending(gl, false);
}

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
    if (m_params.implants.empty() || !m_params.showImplantAxes || !m_gizmoProgram)
        return;
    const float s = m_viewSizePx.x > 0 ? 2.0f * (2.0f * camera.halfWidth / m_viewSizePx.x) : 2.0f;
    makeAxisMesh(gl);
    if (!m_gizmoAxisLineVerts || !m_gizmoAxisLineIdx || m_gizmoAxisLineCount < 1)
        return;
    gl.glUseProgram(m_gizmoProgram);
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::alwaysNoWrite);
    GpuBuffer::setBlending(gl, false);
    gl.glVertexArrayElementBuffer(m_vertexArray, m_gizmoAxisLineIdx);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, m_gizmoAxisLineVerts);
    const MeshCameraUniforms meshCamera = MeshCameraUniforms::make(camera, m_params.panX, m_params.panY);
    for (const DentalImplant& implant : m_params.implants) {
        if (implant.isMiniscrew)
            continue;
        const Float3 a = core::toFloat3(implant.axisDirection).normalized();
        const Float3 h = std::abs(a.y) < 0.99f ? Float3{0, 1, 0} : Float3{1, 0, 0};
        const Float3 side1 = a.cross(h).normalized();
        const Float3 side2 = a.cross(side1);
        AxisUniforms block;
        block.frame.columns = {Float4(side1 * s, 0), Float4(a * static_cast<float>(implant.length / 2.0), 0),
                               Float4(side2 * s, 0), Float4(core::toFloat3(implant.centerMM), 1)};
        block.camera = meshCamera;
        GpuBuffer::bindUniforms(gl, m_meshUniformBuffer, 1, &block, sizeof block);
        gl.glDrawElements(GL_TRIANGLES, m_gizmoAxisLineCount, GL_UNSIGNED_INT, nullptr);
    }
    gl.glDepthMask(GL_TRUE);
}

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
    m_iosGPUModelIDs.clear();
    m_params.selectedImplantID.reset();
    m_pendingInitialDraw = true;
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return;
    context->run([this](QOpenGLFunctions_4_5_Core& gl) {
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
}

QImage Volume3DRenderer::readImage() const
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_drawable.color)
        return {};
    QImage image(m_drawable.width, m_drawable.height, QImage::Format_RGBA8888);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glGetTextureImage(m_drawable.color, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(image.sizeInBytes()),
                             image.bits());
    });
    return image.mirrored(false, true); // GL rows run bottom-up
}

std::vector<float> Volume3DRenderer::readDepth() const
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context || !m_drawable.depth)
        return {};
    const auto width = static_cast<std::size_t>(m_drawable.width);
    const auto height = static_cast<std::size_t>(m_drawable.height);
    std::vector<float> bottomUp(width * height);
    context->run([&](QOpenGLFunctions_4_5_Core& gl) {
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glGetTextureImage(m_drawable.depth, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                             static_cast<GLsizei>(bottomUp.size() * sizeof(float)), bottomUp.data());
    });
    std::vector<float> topDown(bottomUp.size());
    for (std::size_t row = 0; row < height; ++row)
        std::copy_n(bottomUp.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * width), width,
                    topDown.begin() + static_cast<std::ptrdiff_t>(row * width));
    return topDown;
}

std::optional<PickRay> Volume3DRenderer::pickRay(Float2 position) const
{
    if (!m_lastCameraSnapshot)
        return std::nullopt;
    return VolumePicking::pickRay(*m_lastCameraSnapshot, position);
}

std::optional<Float3> Volume3DRenderer::pickPoint(Float2 position)
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!(std::abs(position.x) <= 1.0f && std::abs(position.y) <= 1.0f) || !m_lastVolumePass || !context ||
        !m_volumeProgram || !m_volSampler || !m_lutSampler || !m_params.volume || !m_params.transferFunction)
        return std::nullopt;
    if (m_lastVolumePass->volumeID != m_params.volume.get() || m_lastVolumePass->transferFunctionID != m_params.transferFunction.get())
        return std::nullopt;
    VolumeRaymarchUniforms uniforms = m_lastVolumePass->uniforms;
    uniforms.panX += position.x;
    uniforms.panY += position.y;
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
                drawVolumePass(gl, uniforms, m_params.transferFunction->texture());
                gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
                gl.glGetTextureImage(depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, sizeof depth, &depth);
                completed = gl.glGetError() == GL_NO_ERROR;
                restoreSharedState(gl);
            }
        }
        deleteFramebuffer(gl, framebuffer);
        deleteTexture(gl, color);
        deleteTexture(gl, depthTexture);
    });
    if (!completed)
        return std::nullopt;
    return VolumePicking::pointFromDepth(m_lastVolumePass->uniforms, position, depth);
}

std::optional<core::Uuid> Volume3DRenderer::pickImplant(Float2 position) const
{
    if (!m_lastCameraSnapshot || m_params.implants.empty())
        return std::nullopt;
    const auto index = VolumePicking::pickImplant(*m_lastCameraSnapshot, m_params.implants, position);
    if (!index)
        return std::nullopt;
    return m_params.implants[*index].id;
}

std::optional<Float3> Volume3DRenderer::pickScanPoint(const std::vector<IOSContourModel>& models,
                                                      Float2 position) const
{
    const auto ray = pickRay(position);
    if (!ray)
        return std::nullopt;
    return VolumePicking::pickScanPoint(models, *ray);
}

bool Volume3DRenderer::isClippedAway(Float3 point) const
{
    return VolumePicking::isClippedAway(point, m_params.clipEnabled, m_params.clipOriginMM, m_params.clipNormalMM, m_params.fxCutaway, physicalSize());
}

} // namespace quor::render
