// SPDX-License-Identifier: LicenseRef-Quor
#include "render/MprPaneRenderer.h"

#include "desktop/ImageFilterGpu.h"
#include "desktop/ShaderLibrary.h"
#include "render/MprUniforms.h"
#include "render/VolumeTexture.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <mutex>

namespace quor::render {

namespace {

// The process-wide live pipeline set, made once on the first draw: all four or
// none. Programs and samplers are shared by every context of the share group.
struct LivePipelines {
    GLuint program = 0;       // "MPRLive": fs_mpr without the overlay
    GLuint filterProgram = 0; // "MPRLiveFilter"
    GLuint sampler = 0;
    GLuint filterSampler = 0;
    // OpenGL never uses 0 as the name of a program or sampler, so a zero marks a part that could
    // not be made.
    bool isComplete() const { return program && filterProgram && sampler && filterSampler; }
};

// Needs a current context. The result may be incomplete, so callers check isComplete() before
// using it.
const LivePipelines& livePipelines(QOpenGLFunctions_4_5_Core& gl)
{
    static LivePipelines pipelines;
    static std::once_flag once;
    // Builds into a local set and publishes it only when whole. After a failure the shared set
    // stays all zero and is not tried again, so every live pane stays black for the rest of the
    // process.
    std::call_once(once, [&gl] {
        LivePipelines made;
        made.program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_mpr"),
                                                           QStringLiteral("MPRLive"),
                                                           QByteArrayLiteral("#define MPR_WITH_OVERLAY 0"));
        made.filterProgram = desktop::ShaderLibrary::makeProgram(
            gl, QStringLiteral("vs_quad"), QStringLiteral("fs_imageFilter"), QStringLiteral("MPRLiveFilter"));
        made.sampler = RenderTarget::makeClampToZeroSampler(gl);
        made.filterSampler = RenderTarget::makeEdgeSampler(gl);
        if (made.isComplete()) {
            pipelines = made;
            return;
        }
        // OpenGL ignores the name 0 in these calls, so a partly built set needs no separate
        // checks.
        gl.glDeleteProgram(made.program);
        gl.glDeleteProgram(made.filterProgram);
        gl.glDeleteSamplers(1, &made.sampler);
        gl.glDeleteSamplers(1, &made.filterSampler);
    });
    return pipelines;
}

// "MPRLiveOverlay" (fs_mpr with the overlay), linked once when a pane first shows an overlay:
// a linked program keeps its compiled form in memory, and most studies never show one.
GLuint liveOverlayProgram(QOpenGLFunctions_4_5_Core& gl)
{
    static GLuint program = 0;
    static std::once_flag once;
    // A failed link is remembered too: program stays 0, and draw() shows black for panes with an
    // overlay while those without one still work.
    std::call_once(once, [&gl] {
        program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_quad"), QStringLiteral("fs_mpr"),
                                                      QStringLiteral("MPRLiveOverlay"));
    });
    return program;
}

void clearToBlack(QOpenGLFunctions_4_5_Core& gl, GLuint framebuffer)
{
    const GLfloat black[4] = {0.0F, 0.0F, 0.0F, 1.0F};
    gl.glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
}

// Draws four vertices as a strip over the whole target. The core profile needs a vertex array
// bound even though the pane's array has no attributes set up. Blending, depth and scissor are
// switched off explicitly, since state left by other drawing in this context could hide or mix the
// image.
void drawQuad(QOpenGLFunctions_4_5_Core& gl, GLuint framebuffer, QSize size, GLuint program, GLuint vertexArray)
{
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.glViewport(0, 0, size.width(), size.height());
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glUseProgram(program);
    gl.glBindVertexArray(vertexArray);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace

// Stores the new inputs and tells the pane how to redraw. An active pane redraws on the next
// display; an inactive one takes inputs only for its initial draw and afterwards keeps its old
// image until it is active again or the viewer detaches.
MprPaneRenderer::Outcome MprPaneRenderer::update(const Inputs& inputs, bool gpuAvailable, int drawableWidthPx)
{
    // Dropping the inputs lets go of the volumes and marks the next draw as initial again.
    if (!inputs.viewerActive) {
        m_attached = false;
        reset();
        return Outcome::detached;
    }
    // Without a GPU the pane stays unattached, so draw() only clears. When a context appears
    // later, this makes the next inputs count as initial, even for an inactive pane.
    if (!m_attached && gpuAvailable) {
        m_attached = true;
        m_pendingInitialDraw = true;
    }
    if (!inputs.active && !m_pendingInitialDraw)
        return Outcome::ignored;

    // Must be worked out before the fields below are overwritten. The test of m_params comes
    // before its dereference. Parameters holding a NaN never equal themselves and so count as
    // changed on every call.
    const bool due = m_pendingInitialDraw || m_volume != inputs.volume || !m_params ||
                     !(*m_params == inputs.params) || m_overlayVolume != inputs.overlayVolume;
    m_volume = inputs.volume;
    m_overlayVolume = inputs.overlayVolume;
    m_params = inputs.params;
    m_pendingInitialDraw = false;
    if (!due)
        return Outcome::unchanged;
    if (inputs.active)
        return Outcome::redrawOnDisplay;
    // A drawable at most one pixel wide has nothing to show yet. The inputs are stored already, so
    // a later repaint draws them.
    return drawableWidthPx > 1 ? Outcome::drawNow : Outcome::unchanged;
}

// Drops inputs only and needs no context; the GPU objects stay until releaseGpu.
void MprPaneRenderer::reset()
{
    m_volume.reset();
    m_overlayVolume.reset();
    m_params.reset();
    m_pendingInitialDraw = true;
}

// Needs the pane's context current. Names are zeroed after deletion, so a repeated call does
// nothing and a later draw() creates the buffers again.
void MprPaneRenderer::releaseGpu(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_offscreen)
        m_offscreen->release(gl);
    m_offscreen.reset();
    if (m_uniformBuffer)
        gl.glDeleteBuffers(1, &m_uniformBuffer);
    if (m_filterBuffer)
        gl.glDeleteBuffers(1, &m_filterBuffer);
    m_uniformBuffer = 0;
    m_filterBuffer = 0;
}

void MprPaneRenderer::draw(QOpenGLFunctions_4_5_Core& gl, unsigned int framebuffer, QSize drawable,
                           unsigned int vertexArray)
{
    // Clearing first means that each early return below leaves a black pane rather than stale
    // content.
    clearToBlack(gl, framebuffer);
    if (!m_attached || !m_volume || !m_params || !m_params->isDrawable() || !m_volume->texture() || !vertexArray)
        return;
    const LivePipelines& pipelines = livePipelines(gl);
    if (!pipelines.isComplete())
        return;
    // Both buffers are created together, so testing one is enough. Their storage has a fixed size,
    // and the dynamic flag is what permits the glNamedBufferSubData updates on each draw.
    if (!m_uniformBuffer) {
        gl.glCreateBuffers(1, &m_uniformBuffer);
        gl.glNamedBufferStorage(m_uniformBuffer, sizeof(MprUniforms), nullptr, GL_DYNAMIC_STORAGE_BIT);
        gl.glCreateBuffers(1, &m_filterBuffer);
        gl.glNamedBufferStorage(m_filterBuffer, sizeof(desktop::ImageFilterParams), nullptr, GL_DYNAMIC_STORAGE_BIT);
    }

    const MprLiveParams& params = *m_params;
    const VolumeTexture& volume = *m_volume;
    // An overlay needs its parameters, its volume and a texture; if one is missing, the pane shows
    // the plain image instead of nothing.
    const bool withOverlay = params.overlay && m_overlayVolume && m_overlayVolume->texture();
    const GLuint program = withOverlay ? liveOverlayProgram(gl) : pipelines.program;
    if (!program)
        return;
    MprDrawInputs inputs;
    inputs.centerMM = params.centerMM;
    inputs.uMM = params.uMM;
    // The window's first row is its bottom: flipping the vertical axis puts the
    // image's top row at the top of the pane.
    inputs.vMM = -params.vMM;
    inputs.nMM = params.nMM;
    inputs.widthMM = params.widthMM;
    inputs.heightMM = params.heightMM;
    inputs.thicknessMM = params.thicknessMM;
    // The sample count takes the drawable's width into account, so it is worked out anew on each
    // draw, as the adaptive scale changes that width.
    inputs.slabSampleCount =
        MprUniforms::liveSlabSamplesFor(params.thicknessMM, params.widthMM, drawable.width(), volume.voxelSpacingMM);
    inputs.slabMode = params.slabMode;
    inputs.windowCenter = params.windowCenter;
    inputs.windowWidth = params.windowWidth;
    inputs.densityMap = params.densityMap;
    // Points into m_params, which does not change during this call.
    inputs.overlay = withOverlay ? &*params.overlay : nullptr;
    const MprUniforms uniforms = MprUniforms::make(
        inputs, {volume.voxelSpacingMM, volume.rescaleSlope, volume.rescaleIntercept, volume.isMonochrome1});
    gl.glNamedBufferSubData(m_uniformBuffer, 0, sizeof uniforms, &uniforms);

    // The filter path draws through an offscreen target of the drawable's size.
    GLuint passOneTarget = framebuffer;
    // Filter mode 0 draws straight into the pane. The size test also keeps the divisions for the
    // filter's pixel step away from zero.
    if (params.filterMode != 0 && drawable.width() >= 1 && drawable.height() >= 1) {
        // The target must match the drawable exactly, so a change of render scale, say from 1000
        // to 700 pixels wide, replaces it.
        if (m_offscreen && (m_offscreen->width != drawable.width() || m_offscreen->height != drawable.height())) {
            m_offscreen->release(gl);
            m_offscreen.reset();
        }
        if (!m_offscreen)
            m_offscreen = RenderTarget::make(gl, drawable.width(), drawable.height(), GL_RGBA8,
                                             QByteArrayLiteral("MPRLive offscreen "));
        // If the target cannot be made, passOneTarget remains the pane's framebuffer and the image
        // appears unfiltered.
        if (m_offscreen) {
            passOneTarget = m_offscreen->framebuffer;
            clearToBlack(gl, passOneTarget);
        }
    }

    gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_uniformBuffer);
    gl.glBindTextureUnit(0, volume.texture());
    // Without an overlay the second unit gets the main volume, so a real volume texture is bound
    // there in either case.
    gl.glBindTextureUnit(1, withOverlay ? m_overlayVolume->texture() : volume.texture());
    gl.glBindSampler(0, pipelines.sampler);
    gl.glBindSampler(1, pipelines.sampler);
    drawQuad(gl, passOneTarget, drawable, program, vertexArray);

    if (passOneTarget != framebuffer) {
        // The first two values are the size of one pixel in texture coordinates: 1/800 = 0.00125
        // across for a drawable 800 pixels wide.
        const desktop::ImageFilterParams filter{1.0F / static_cast<float>(drawable.width()),
                                                1.0F / static_cast<float>(drawable.height()), params.filterStrength,
                                                params.filterMode};
        gl.glNamedBufferSubData(m_filterBuffer, 0, sizeof filter, &filter);
        // The filter pass reuses binding 0 and texture unit 0, so these may be replaced only after
        // the first pass has been drawn.
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_filterBuffer);
        gl.glBindTextureUnit(0, m_offscreen->texture);
        gl.glBindSampler(0, pipelines.filterSampler);
        drawQuad(gl, framebuffer, drawable, pipelines.filterProgram, vertexArray);
    }
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    // A bound sampler overrides the texture's own settings, so leaving one here would affect
    // whatever this context draws next with these units.
    for (GLuint unit : {0U, 1U}) {
        gl.glBindSampler(unit, 0);
        gl.glBindTextureUnit(unit, 0);
    }
    gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

} // namespace quor::render
