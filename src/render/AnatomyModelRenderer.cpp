// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AnatomyModelRenderer.h"

#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"
#include "platform/Log.h"
#include "render/GpuBuffer.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cstddef>

namespace quor::render {

namespace {

// The 128-byte block of one part's draw: the camera block, the clip flag, then
// colour and opacity, light azimuth with the material, and the clip plane.
struct AnatomyModelUniforms {
    MeshCameraUniforms camera;
    // Fills the last four bytes before the 16-byte boundary at 80; at 0 the plane below stays
    // unused zeros, and drawPart sets 1 when the frame has a clip.
    float clipFlag = 0.0f;
    Float4 colorOpacity;
    Float4 lightMaterial;
    // Unit normal in the first three components, its dot product with a point of the plane in the
    // fourth.
    Float4 clipPlane;
};
static_assert(sizeof(AnatomyModelUniforms) == 128 && offsetof(AnatomyModelUniforms, clipFlag) == 76 &&
              offsetof(AnatomyModelUniforms, colorOpacity) == 80 && offsetof(AnatomyModelUniforms, clipPlane) == 112);

struct AnatomyModelVertex {
    Float3 position;
    // Pads the three floats to 16 bytes, so the normal starts at 16 and one vertex takes 32 bytes
    // in the storage buffer.
    float pad0 = 0.0f;
    Float3 normal;
    float pad1 = 0.0f;
};
static_assert(sizeof(AnatomyModelVertex) == 32);

// Compares against a live object, not a remembered address: once the old model is gone nothing
// matches it, even a new one allocated in the same place. Null assets never match either.
bool sameObject(const std::weak_ptr<const AnatomyModelAssets>& remembered,
                const std::shared_ptr<const AnatomyModelAssets>& assets)
{
    const auto locked = remembered.lock();
    return locked && locked == assets;
}

} // namespace

AnatomyModelRenderer::AnatomyModelRenderer(QOpenGLFunctions_4_5_Core& gl)
{
    m_program = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_anatomy_model"),
                                                    QStringLiteral("fs_anatomy_model"), QStringLiteral("AnatomyModel"));
    m_backdropProgram = desktop::ShaderLibrary::makeProgram(
        gl, QStringLiteral("vs_quad"), QStringLiteral("fs_anatomy_backdrop"), QStringLiteral("AnatomyModelBackdrop"));
    // Carries no vertex attributes; vertices come from storage buffer 0 and only the index buffer
    // is attached, per part. The core profile still needs a vertex array bound for the backdrop's
    // four vertices.
    gl.glCreateVertexArrays(1, &m_vertexArray);
    m_uniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(AnatomyModelUniforms), "AnatomyModel uniforms");
}

AnatomyModelRenderer::~AnatomyModelRenderer()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return;
    // The job reads members through `this`, so it has to finish before the destructor returns.
    context->run([this](QOpenGLFunctions_4_5_Core& gl) {
        releaseParts(gl);
        gl.glDeleteProgram(m_program);
        gl.glDeleteProgram(m_backdropProgram);
        gl.glDeleteVertexArrays(1, &m_vertexArray);
        GpuBuffer::release(gl, m_uniformBuffer);
    });
}

AnatomyModelRenderer::Material AnatomyModelRenderer::material(AnatomyModelPart::Kind kind)
{
    using K = AnatomyModelPart::Kind;
    switch (kind) {
    case K::tooth: return {{0.94f, 0.92f, 0.86f}, 0.45f, 48};
    case K::prosthesis: return {{0.70f, 0.73f, 0.78f}, 0.80f, 90};
    case K::mandible:
    case K::maxilla: return {{0.66f, 0.66f, 0.64f}, 0.15f, 16};
    case K::sinus: return {{0.30f, 0.62f, 0.92f}, 0.25f, 24};
    case K::nose: return {{0.22f, 0.70f, 0.72f}, 0.25f, 24};
    case K::palate: return {{0.86f, 0.56f, 0.60f}, 0.20f, 20};
    case K::pharynx: return {{0.17f, 0.38f, 0.75f}, 0.25f, 24};
    }
    return {};
}

// Splits the layers with translucentOpacity so that none is drawn in both passes: 0.99 and up is
// opaque, 0.01 up to 0.99 translucent, and below 0.01 hidden. A layer missing from the map counts
// as opaque for teeth and prosthesis, whose default is 1, and as translucent at its default
// otherwise.
bool AnatomyModelRenderer::drawsOpaque(AnatomyModelLayer layer, const std::map<AnatomyModelLayer, float>& opacity)
{
    if (const auto found = opacity.find(layer); found != opacity.end())
        return found->second >= 0.99f;
    return layer == AnatomyModelLayer::teeth || layer == AnatomyModelLayer::prosthesis;
}

std::optional<float> AnatomyModelRenderer::translucentOpacity(AnatomyModelLayer layer,
                                                              const std::map<AnatomyModelLayer, float>& opacity)
{
    if (const auto found = opacity.find(layer); found != opacity.end()) {
        if (found->second >= 0.01f && found->second < 0.99f)
            return found->second;
        return std::nullopt;
    }
    if (layer == AnatomyModelLayer::teeth || layer == AnatomyModelLayer::prosthesis)
        return std::nullopt;
    return AnatomyModelLayers::defaultOpacity(layer);
}

void AnatomyModelRenderer::releaseParts(QOpenGLFunctions_4_5_Core& gl)
{
    for (GPUPart& part : m_gpuParts) {
        GpuBuffer::release(gl, part.vertices);
        GpuBuffer::release(gl, part.indices);
    }
    m_gpuParts.clear();
}

// Forgets the model as well as its buffers, so the next drawOpaque uploads again even for the same
// object.
void AnatomyModelRenderer::reset(QOpenGLFunctions_4_5_Core& gl)
{
    releaseParts(gl);
    m_builtFrom.reset();
    m_hasBuilt = false;
}

void AnatomyModelRenderer::rebuildParts(QOpenGLFunctions_4_5_Core& gl,
                                        const std::shared_ptr<const AnatomyModelAssets>& assets)
{
    // Null assets never pass this test; they fall through, drop what was uploaded and leave
    // nothing built.
    if (m_hasBuilt && sameObject(m_builtFrom, assets))
        return;
    releaseParts(gl);
    m_builtFrom = assets;
    m_hasBuilt = assets != nullptr;
    if (!assets)
        return;
    ++m_uploadCount;
    std::vector<AnatomyModelVertex> vertices;
    for (const AnatomyModelPart& part : assets->parts) {
        const ScanMesh& mesh = part.mesh;
        // Must come before the copy below, which reads one normal for every vertex.
        if (const auto problem = mesh.problem()) {
            platform::Log::volume().error("anatomy part skipped: " + *problem);
            continue;
        }
        if (mesh.vertices.empty() || mesh.indices.empty())
            continue;
        vertices.assign(mesh.vertices.size(), {});
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
            vertices[i].position = mesh.vertices[i];
            vertices[i].normal = mesh.normals[i];
        }
        GPUPart gpu;
        gpu.vertices = GpuBuffer::make(gl, std::as_bytes(std::span(vertices)), "AnatomyModel vertices");
        gpu.indices = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.indices)), "AnatomyModel indices");
        // Frees whichever of the two buffers was made and leaves the part out; the remaining parts
        // still upload. The model already counts as built, so the part is tried again only after a
        // reset or with another object.
        if (!gpu.vertices || !gpu.indices) {
            GpuBuffer::release(gl, gpu.vertices);
            GpuBuffer::release(gl, gpu.indices);
            continue;
        }
        gpu.indexCount = static_cast<int>(mesh.indices.size());
        gpu.kind = part.kind;
        gpu.material = material(part.kind);
        gpu.center = boxCenter(mesh.bounds.minimum, mesh.bounds.maximum);
        m_gpuParts.push_back(gpu);
    }
}

// Expects the caller to have bound the vertex array and program and set blending and depth; it
// sets only what differs between parts.
void AnatomyModelRenderer::drawPart(QOpenGLFunctions_4_5_Core& gl, const GPUPart& part, float opacity,
                                    const AnatomyModelFrame& frame)
{
    AnatomyModelUniforms block;
    block.camera = frame.camera;
    block.colorOpacity = Float4(part.material.color, opacity);
    block.lightMaterial = {frame.lightAzimuthRad, part.material.specular, part.material.shininess, 0.0f};
    if (frame.clip) {
        const auto& [origin, normal] = *frame.clip;
        // A normal too short to normalise falls back to +x. With normal (0, 0, 2) and origin (5,
        // 5, 10), n is (0, 0, 1) and the plane's last component is 10.
        const Float3 n = normal.length() > 0.000001f ? normal.normalized() : Float3{1, 0, 0};
        block.clipPlane = Float4(n, n.dot(origin));
        block.clipFlag = 1.0f;
    }
    GpuBuffer::bindUniforms(gl, m_uniformBuffer, 1, &block, sizeof block);
    gl.glVertexArrayElementBuffer(m_vertexArray, part.indices);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, part.vertices);
    gl.glDrawElements(GL_TRIANGLES, part.indexCount, GL_UNSIGNED_INT, nullptr);
}

void AnatomyModelRenderer::drawOpaque(QOpenGLFunctions_4_5_Core& gl,
                                      const std::shared_ptr<const AnatomyModelAssets>& assets,
                                      const AnatomyModelFrame& frame)
{
    if (!m_program || !m_backdropProgram)
        return;
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::setBlending(gl, false);
    // The backdrop leaves the depth buffer untouched, so parts drawn after it are never hidden by
    // it.
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::alwaysNoWrite);
    gl.glUseProgram(m_backdropProgram);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // The only place that uploads meshes, so this pass has to run before drawTranslucent with the
    // same assets. With null assets just the backdrop appears.
    rebuildParts(gl, assets);
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessWrite);
    gl.glUseProgram(m_program);
    for (const GPUPart& part : m_gpuParts)
        if (drawsOpaque(AnatomyModelPart::layerOf(part.kind), frame.modelOpacity))
            drawPart(gl, part, 1.0f, frame);
}

void AnatomyModelRenderer::drawTranslucent(QOpenGLFunctions_4_5_Core& gl,
                                           const std::shared_ptr<const AnatomyModelAssets>& assets,
                                           const AnatomyModelFrame& frame)
{
    if (!m_program || !m_hasBuilt || !sameObject(m_builtFrom, assets))
        return; // this pass never uploads
    struct Selected {
        // Points into m_gpuParts, which nothing in this pass changes.
        const GPUPart* part;
        float opacity;
        float depth;
    };
    const Float3 eye = frame.camera.cameraPos.xyz();
    const Float3 forward = frame.camera.cameraForward.xyz();
    std::vector<Selected> selected;
    for (const GPUPart& part : m_gpuParts)
        if (const auto opacity = translucentOpacity(AnatomyModelPart::layerOf(part.kind), frame.modelOpacity))
            selected.push_back({&part, *opacity, forward.dot(part.center - eye)});
    if (selected.empty())
        return;
    // Farthest first, since blending depends on order: depths 40, 90 and 65 are drawn as 90, 65,
    // 40.
    std::ranges::sort(selected, [](const Selected& a, const Selected& b) { return a.depth > b.depth; });
    gl.glBindVertexArray(m_vertexArray);
    GpuBuffer::setBlending(gl, true);
    // Opaque parts in front still hide translucent ones, but translucent parts write no depth and
    // so cannot cut each other out.
    GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessNoWrite);
    gl.glUseProgram(m_program);
    for (const Selected& s : selected)
        drawPart(gl, *s.part, s.opacity, frame);
    GpuBuffer::setBlending(gl, false);
    // A depth clear obeys this mask, so leaving it off would make a later clear of the depth
    // buffer do nothing.
    gl.glDepthMask(GL_TRUE);
}

} // namespace quor::render
