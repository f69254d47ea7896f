// SPDX-License-Identifier: LicenseRef-Quor
#include "render/PlanMeshRenderer.h"

#include "desktop/GpuContext.h"
#include "desktop/ShaderLibrary.h"
#include "planning/ImplantMesh.h"
#include "planning/TubeMesh.h"
#include "render/GpuBuffer.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace quor::render {

using planning::DentalImplant;
using planning::NerveCanal;

namespace {

// The implant block: model matrix, camera block, colour and two material factors.
struct ImplantUniforms {
    Float4x4 model;
    MeshCameraUniforms camera;
    // Fills the gap after the camera so that the colour starts at byte 144. TubeUniforms keeps its
    // opacity in the place after the camera instead.
    float pad0 = 0.0f;
    Float4 color;
    float factors[2] = {0, 0};
    float pad1[2] = {0, 0};
};
// The block is uploaded as raw bytes, so its offsets have to agree with the shader's block. A
// change to the camera struct that shifts them stops the build here.
static_assert(sizeof(ImplantUniforms) == 176 && offsetof(ImplantUniforms, color) == 144 &&
              offsetof(ImplantUniforms, factors) == 160);

struct TubeUniforms {
    MeshCameraUniforms camera;
    float canalOpacity = 0.95f;
};
static_assert(sizeof(TubeUniforms) == 80);

// The colour and the two factors of one implant part; drawImplant copies a into factors[0] and b
// into factors[1].
struct Material {
    Float4 color;
    float a;
    float b;
};

constexpr Float4 kImplantCollar{0.815686f, 0.843137f, 0.870588f, 0.0f};
constexpr Float4 kMiniscrew{0.870588f, 0.890196f, 0.917647f, 0.0f};

Material collarMaterial(bool miniscrew)
{
    return miniscrew ? Material{kMiniscrew, 0.52f, 0.32f} : Material{kImplantCollar, 0.95f, 0.18f};
}

Material bodyMaterial(const DentalImplant& implant)
{
    // A miniscrew keeps its own material whatever its colour level is.
    if (implant.isMiniscrew)
        return {kMiniscrew, 0.48f, 0.64f};
    switch (implant.colorLevel()) {
    case 1: return {{1.0f, 0.784314f, 0.0f, 0.0f}, 0.6f, 0.55f};
    case 2: return {{0.862745f, 0.196078f, 0.196078f, 0.0f}, 0.55f, 0.5f};
    default: return {{0.698039f, 0.717647f, 0.737255f, 0.0f}, 0.8f, 0.62f};
    }
}

// Each step depends on the hash so far, so the same values in another order give a different
// result in general.
std::uint64_t mix(std::uint64_t hash, std::uint64_t value)
{
    hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    return hash;
}

// Hashes the bit pattern, so the smallest change of a coordinate counts. The two zeros compare
// equal but differ in bits, hence the addition.
std::uint64_t mixDouble(std::uint64_t hash, double value)
{
    return mix(hash, std::bit_cast<std::uint64_t>(value + 0.0)); // -0.0 + 0.0 is +0.0
}

std::string shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // A whole number gets a decimal part: 4 becomes "4.0", while 3.5 stays "3.5". Text with an
    // exponent, "inf" and "nan" contains one of the searched letters and is left as it is.
    if (text.find_first_of(".eni") == std::string::npos)
        text += ".0";
    return text;
}

template <typename Vertex>
bool upload(QOpenGLFunctions_4_5_Core& gl, const planning::IndexedMesh<Vertex>& mesh, unsigned int& vertices,
            unsigned int& indices, const QByteArray& label)
{
    // Both buffers are attempted even if the first fails, so on a false result the caller has to
    // release whichever one was made.
    vertices = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.vertices)), label + " vertices");
    indices = GpuBuffer::make(gl, std::as_bytes(std::span(mesh.indices)), label + " indices");
    return vertices && indices;
}

} // namespace

PlanMeshRenderer::PlanMeshRenderer(QOpenGLFunctions_4_5_Core& gl)
{
    m_tubeProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_tube"), QStringLiteral("fs_tube"),
                                                        QStringLiteral("PlanTube"));
    m_implantProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_implant"),
                                                           QStringLiteral("fs_implant"), QStringLiteral("PlanImplant"));
    gl.glCreateVertexArrays(1, &m_vertexArray);
    // Sized for the implant block, the larger of the two, because tubes and implants take turns in
    // this buffer. Each draw therefore uploads its block anew.
    m_uniformBuffer = GpuBuffer::makeDynamic(gl, sizeof(ImplantUniforms), "PlanMesh uniforms");
    m_lensBuffer = GpuBuffer::makeDynamic(gl, 16, "PlanMesh lens");
}

PlanMeshRenderer::~PlanMeshRenderer()
{
    desktop::GpuContext* context = desktop::GpuContext::shared();
    if (!context)
        return;
    // GL objects can be deleted only with a context current, so the work goes to the shared one.
    // The cached meshes go first through reset, then the programs and fixed buffers.
    context->run([this](QOpenGLFunctions_4_5_Core& gl) {
        reset(gl);
        gl.glDeleteProgram(m_tubeProgram);
        gl.glDeleteProgram(m_implantProgram);
        gl.glDeleteVertexArrays(1, &m_vertexArray);
        GpuBuffer::release(gl, m_uniformBuffer);
        GpuBuffer::release(gl, m_lensBuffer);
    });
}

// Covers what shapes the tubes along with the id and side of each canal. Opacity and offset are
// left out because they reach the shader as uniforms, so changing them uploads no new mesh.
std::uint64_t PlanMeshRenderer::tubeSignature(const std::vector<NerveCanal>& canals)
{
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const NerveCanal& canal : canals) {
        for (std::uint8_t byte : canal.id.bytes())
            hash = mix(hash, byte);
        for (const char c : NerveCanal::sideName(canal.side))
            hash = mix(hash, static_cast<std::uint8_t>(c));
        // Hashing the count before the points marks where one canal ends, so moving a point from
        // one canal to the next alters the sequence.
        hash = mix(hash, canal.pointsMM.size());
        hash = mixDouble(hash, canal.tubeRadiusMM);
        hash = mixDouble(hash, canal.safetyMarginMM);
        for (const core::Vec3& p : canal.pointsMM)
            hash = mixDouble(mixDouble(mixDouble(hash, p.x), p.y), p.z);
    }
    return hash;
}

// A regular implant of diameter 4 and length 10 gives "false-4.0x10.0". Position and colour are
// not part of the key, so implants of one size share a mesh and differ in their uniforms.
std::string PlanMeshRenderer::implantKey(bool isMiniscrew, double diameter, double length)
{
    return std::string(isMiniscrew ? "true" : "false") + "-" + shortest(diameter) + "x" + shortest(length);
}

void PlanMeshRenderer::releaseTubes(QOpenGLFunctions_4_5_Core& gl)
{
    GpuBuffer::release(gl, m_tubeVertexBuf);
    GpuBuffer::release(gl, m_tubeIndexBuf);
    // With a count of 0, drawPlan skips the tubes until a later upload succeeds.
    m_tubeIndexCount = 0;
}

// Pointers handed out by implantMesh are invalid after this, since the entries they point to are
// erased.
void PlanMeshRenderer::releaseImplants(QOpenGLFunctions_4_5_Core& gl)
{
    for (auto& [key, mesh] : m_implantMeshCache) {
        GpuBuffer::release(gl, mesh.collarVerts);
        GpuBuffer::release(gl, mesh.collarIdx);
        GpuBuffer::release(gl, mesh.bodyVerts);
        GpuBuffer::release(gl, mesh.bodyIdx);
    }
    m_implantMeshCache.clear();
}

void PlanMeshRenderer::reset(QOpenGLFunctions_4_5_Core& gl)
{
    releaseTubes(gl);
    m_tubeSignature = 0;
    releaseImplants(gl);
}

void PlanMeshRenderer::updateTubes(QOpenGLFunctions_4_5_Core& gl, const std::vector<NerveCanal>& canals)
{
    const std::uint64_t signature = tubeSignature(canals);
    // An unchanged signature is not enough: after a reset or a failed upload there is no buffer,
    // and the tubes are built again.
    if (signature == m_tubeSignature && m_tubeVertexBuf)
        return;
    m_tubeSignature = signature;
    std::vector<planning::TubeVertex> vertices;
    std::vector<std::uint32_t> indices;
    for (const NerveCanal& canal : canals) {
        if (canal.pointsMM.size() < 2)
            continue;
        const planning::IndexedMesh<planning::TubeVertex> tube = planning::tubeMesh(canal, 10, 10);
        if (vertices.size() + tube.vertices.size() >= std::numeric_limits<std::uint32_t>::max())
            break; // the indices are 32-bit: later canals would not be addressable
        // The canals are merged into one pair of buffers and drawn by one call, so the indices of
        // each tube move up by the vertices before it. If 500 vertices are present, index 3
        // becomes 503.
        const auto base = static_cast<std::uint32_t>(vertices.size());
        vertices.insert(vertices.end(), tube.vertices.begin(), tube.vertices.end());
        for (std::uint32_t index : tube.indices)
            indices.push_back(index + base);
    }
    // Released even when nothing replaces them, so the tubes of removed canals disappear.
    releaseTubes(gl);
    if (vertices.empty() || indices.empty())
        return;
    m_tubeVertexBuf = GpuBuffer::make(gl, std::as_bytes(std::span(vertices)), "NerveTube vertices");
    m_tubeIndexBuf = GpuBuffer::make(gl, std::as_bytes(std::span(indices)), "NerveTube indices");
    // One buffer without the other cannot be drawn, so a partial upload is dropped as a whole.
    if (!m_tubeVertexBuf || !m_tubeIndexBuf) {
        releaseTubes(gl);
        return;
    }
    m_tubeIndexCount = static_cast<int>(indices.size());
}

// Returns the cached mesh for this size or builds and uploads it, and null when that fails. The
// pointer is for immediate use: a later call may empty the cache to make room.
const PlanMeshRenderer::ImplantGPUMesh* PlanMeshRenderer::implantMesh(QOpenGLFunctions_4_5_Core& gl,
                                                                      bool isMiniscrew, double diameter,
                                                                      double length)
{
    const std::string key = implantKey(isMiniscrew, diameter, length);
    if (const auto found = m_implantMeshCache.find(key); found != m_implantMeshCache.end())
        return &found->second;
    planning::IndexedMesh<planning::ImplantVertex> collar;
    planning::IndexedMesh<planning::ImplantVertex> body;
    if (isMiniscrew) {
        planning::ImplantMesh::MiniscrewMeshes screw = planning::ImplantMesh::miniscrewBody(diameter, length);
        collar = std::move(screw.headAndNeck);
        body = std::move(screw.shank);
    } else {
        // The implant is centred on 0. For length 10, half is 5: the collar gets 3 and 5, the body
        // gets 3, -3 and -5, so the two parts share the level 3.
        const double half = length / 2.0;
        collar = planning::ImplantMesh::collar(half - 2.0, half, diameter / 2.0);
        body = planning::ImplantMesh::threadedBody(half - 2.0, 2.0 - half, -half, diameter / 2.0);
    }
    // The cache holds at most 64 sizes. The 65th clears it completely, and sizes still in use are
    // rebuilt when they are next drawn.
    if (m_implantMeshCache.size() > 63)
        releaseImplants(gl);
    if (collar.vertices.empty() || collar.indices.empty() || body.vertices.empty() || body.indices.empty())
        return nullptr;
    ImplantGPUMesh mesh;
    // Two separate results keep the second upload from being skipped when the first fails. The
    // cleanup below covers all four buffers either way.
    const bool collarMade = upload(gl, collar, mesh.collarVerts, mesh.collarIdx, "Implant collar");
    const bool bodyMade = upload(gl, body, mesh.bodyVerts, mesh.bodyIdx, "Implant body");
    if (!collarMade || !bodyMade) {
        for (unsigned int* buffer : {&mesh.collarVerts, &mesh.collarIdx, &mesh.bodyVerts, &mesh.bodyIdx})
            GpuBuffer::release(gl, *buffer);
        return nullptr;
    }
    // The counts are set before the mesh is copied into the cache, as the cached copy is the one
    // that gets drawn.
    mesh.collarCount = static_cast<int>(collar.indices.size());
    mesh.bodyCount = static_cast<int>(body.indices.size());
    return &m_implantMeshCache.emplace(key, mesh).first->second;
}

void PlanMeshRenderer::setLens(QOpenGLFunctions_4_5_Core& gl, std::optional<LensCircle> lens, float alphaFactor)
{
    // Without a lens the centre and radius are 0. The last lane carries the alpha factor, 0.38 in
    // the ghost passes and 1 in the visible ones.
    const float block[4] = {lens ? lens->x : 0.0f, lens ? lens->y : 0.0f, lens ? lens->radius : 0.0f, alphaFactor};
    GpuBuffer::bindUniforms(gl, m_lensBuffer, 2, block, sizeof block);
}

void PlanMeshRenderer::drawTubes(QOpenGLFunctions_4_5_Core& gl, const MeshCameraUniforms& camera, float canalOpacity,
                                 Float3 tubeOffset)
{
    TubeUniforms block{camera, canalOpacity};
    // Subtracting the offset from the camera position shifts the tube by +offset relative to the
    // camera, with the vertices left as they are. A camera at x = 10 and an offset of 2 give 8.
    block.camera.cameraPos = Float4(camera.cameraPos.xyz() - tubeOffset, 0.0f);
    GpuBuffer::bindUniforms(gl, m_uniformBuffer, 1, &block, sizeof block);
    gl.glUseProgram(m_tubeProgram);
    // The vertex array is shared by all meshes, so the index buffer is attached again before each
    // draw. Vertices come from storage buffer 0, not from vertex attributes.
    gl.glVertexArrayElementBuffer(m_vertexArray, m_tubeIndexBuf);
    gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, m_tubeVertexBuf);
    gl.glDrawElements(GL_TRIANGLES, m_tubeIndexCount, GL_UNSIGNED_INT, nullptr);
}

// Expects the implant program and the vertex array to be bound already, which drawPlan does before
// its loops. An implant without a mesh is skipped.
void PlanMeshRenderer::drawImplant(QOpenGLFunctions_4_5_Core& gl, const DentalImplant& implant,
                                   const MeshCameraUniforms& camera, Float3 offset)
{
    const ImplantGPUMesh* mesh = implantMesh(gl, implant.isMiniscrew, implant.diameter, implant.length);
    if (!mesh)
        return;
    ImplantUniforms block;
    block.model = implant.modelMatrix();
    block.camera = camera;
    block.camera.cameraPos = Float4(camera.cameraPos.xyz() - offset, 0.0f);
    // Model and camera stay the same for both parts; the colour and factors are replaced and the
    // whole block is uploaded again before each part is drawn.
    const auto drawPart = [&](const Material& material, unsigned int vertices, unsigned int indices, int count) {
        if (count < 1)
            return;
        block.color = material.color;
        block.factors[0] = material.a;
        block.factors[1] = material.b;
        GpuBuffer::bindUniforms(gl, m_uniformBuffer, 1, &block, sizeof block);
        gl.glVertexArrayElementBuffer(m_vertexArray, indices);
        gl.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, vertices);
        gl.glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    };
    drawPart(collarMaterial(implant.isMiniscrew), mesh->collarVerts, mesh->collarIdx, mesh->collarCount);
    drawPart(bodyMaterial(implant), mesh->bodyVerts, mesh->bodyIdx, mesh->bodyCount);
}

// Draws the hidden passes before the visible ones, so that they are tested against the depth of
// earlier drawing and not against the plan's own surfaces. implantOffsets must hold an entry for
// each implant, in the same order.
void PlanMeshRenderer::drawPlan(QOpenGLFunctions_4_5_Core& gl, const std::vector<NerveCanal>& canals,
                                const std::vector<DentalImplant>& implants, const MeshCameraUniforms& camera,
                                bool ghostPlan, std::optional<LensCircle> lens, float canalOpacity, Float3 tubeOffset,
                                const std::vector<Float3>& implantOffsets)
{
    gl.glBindVertexArray(m_vertexArray);
    const auto canDrawTubes = [this] { return m_tubeVertexBuf && m_tubeIndexBuf && m_tubeIndexCount >= 1; };

    // 1. Canals hidden behind other surfaces, faintly.
    if (ghostPlan && !canals.empty() && m_tubeProgram) {
        // Run here and again in the visible pass, because this pass is skipped without ghostPlan.
        // When both run, the second call normally stops at the signature test.
        updateTubes(gl, canals);
        if (canDrawTubes()) {
            GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::greaterNoWrite);
            GpuBuffer::setBlending(gl, true);
            setLens(gl, lens, 0.38f);
            drawTubes(gl, camera, canalOpacity, tubeOffset);
        }
    }
    // 2. Hidden implants: every implant with ghostPlan, miniscrews always.
    std::vector<std::size_t> ghosts;
    // Indices are collected instead of implants, so each ghost still finds its own offset.
    for (std::size_t i = 0; i < implants.size(); ++i)
        if (ghostPlan || implants[i].isMiniscrew)
            ghosts.push_back(i);
    if (!ghosts.empty() && m_implantProgram) {
        GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::greaterNoWrite);
        GpuBuffer::setBlending(gl, true);
        gl.glUseProgram(m_implantProgram);
        setLens(gl, lens, 0.38f);
        for (std::size_t i : ghosts)
            drawImplant(gl, implants[i], camera, implantOffsets[i]);
    }
    // 3. Visible canals.
    if (!canals.empty() && m_tubeProgram) {
        updateTubes(gl, canals);
        if (canDrawTubes()) {
            GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessWrite);
            // Blending stays on for canals, which have an opacity of their own, and is turned off
            // for the implants that follow.
            GpuBuffer::setBlending(gl, true);
            setLens(gl, lens, 1.0f);
            drawTubes(gl, camera, canalOpacity, tubeOffset);
        }
    }
    // 4. Visible implants.
    if (!implants.empty() && m_implantProgram) {
        GpuBuffer::setDepth(gl, GpuBuffer::DepthMode::lessWrite);
        GpuBuffer::setBlending(gl, false);
        gl.glUseProgram(m_implantProgram);
        setLens(gl, lens, 1.0f);
        for (std::size_t i = 0; i < implants.size(); ++i)
            drawImplant(gl, implants[i], camera, implantOffsets[i]);
    }
    // Leaves blending off and depth writing on for whatever is drawn next. A depth clear also
    // obeys the mask, so it would do nothing with writing disabled.
    GpuBuffer::setBlending(gl, false);
    gl.glDepthMask(GL_TRUE);
}

void PlanMeshRenderer::draw(QOpenGLFunctions_4_5_Core& gl, const std::vector<NerveCanal>& canals,
                            const std::vector<DentalImplant>& implants, const MeshCameraUniforms& camera,
                            bool ghostPlan, std::optional<LensCircle> lens, float canalOpacity, Float3 tubeOffset)
{
    // One default offset per implant satisfies the size that drawPlan expects.
    drawPlan(gl, canals, implants, camera, ghostPlan, lens, canalOpacity, tubeOffset,
             std::vector<Float3>(implants.size()));
}

void PlanMeshRenderer::drawExploded(QOpenGLFunctions_4_5_Core& gl, const std::vector<NerveCanal>& canals,
                                    const std::vector<DentalImplant>& implants, const MeshCameraUniforms& camera,
                                    bool ghostPlan, float canalOpacity, Float3 tubeOffset, Float3 up, float amount,
                                    const std::map<std::string, bool>& upperJaw)
{
    // Built in the order of the implants, since drawPlan matches the two by index. No lens is
    // passed on in this view.
    std::vector<Float3> offsets;
    for (const DentalImplant& implant : implants)
        offsets.push_back(implantExplodeOffset(implant, upperJaw, up, amount));
    drawPlan(gl, canals, implants, camera, ghostPlan, std::nullopt, canalOpacity, tubeOffset, offsets);
}

Float3 implantExplodeOffset(const DentalImplant& implant, const std::map<std::string, bool>& upperJaw, Float3 up,
                            float amount)
{
    const auto found = upperJaw.find(implant.id.toString());
    // An implant whose id is not in the map is treated like a lower one. With up = (0, 0, 1) and
    // amount 12, upper implants move by +12 in z and the others by -12.
    const bool upper = found != upperJaw.end() && found->second;
    return upper ? up * amount : up * -amount;
}

} // namespace quor::render
