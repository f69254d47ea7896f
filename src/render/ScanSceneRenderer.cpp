// SPDX-License-Identifier: LicenseRef-Quor
#include "render/ScanSceneRenderer.h"

#include "desktop/ShaderLibrary.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QOpenGLContext>
#include <QtGui/QPainter>
#include <QtGui/QQuaternion>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace quor::render {

namespace {

// Labels are drawn at this pixel size and shown at their font size in millimetres.
constexpr float kTextPixels = 64.0f;
// Transparent border of a text picture, in its own pixels. textPicture adds it twice to the width
// and height and once to the baseline, so a change here moves both the painted text and its
// layout.
constexpr int kTextPadding = 4;

using core::Float3;
using core::Float4;

// Five packed floats, 20 bytes. The attribute formats in initialize rely on this order: position
// at byte 0, texture coordinates at byte 12.
struct ShapeVertex {
    float x, y, z, u, v;
};

// Unit sphere around the origin as a grid of 17 rows by 25 columns, 425 vertices. The last column
// repeats the first, so the triangles need no wrap-around at the seam. The texture coordinates
// stay zero.
std::vector<ShapeVertex> sphereVertices(std::vector<std::uint32_t>& indices)
{
    constexpr int rings = 16;
    constexpr int segments = 24;
    std::vector<ShapeVertex> vertices;
    for (int r = 0; r <= rings; ++r) {
        const float phi = std::numbers::pi_v<float> * static_cast<float>(r) / rings;
        for (int s = 0; s <= segments; ++s) {
            const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / segments;
            vertices.push_back({std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta), 0, 0});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // Here a is the vertex at ring r and segment s, and b is its neighbour one ring
            // further, 25 vertices later. For r = 1 and s = 2 that is 27 and 52, giving the
            // triangles 27, 52, 28 and 28, 52, 53.
            const auto a = static_cast<std::uint32_t>(r * (segments + 1) + s);
            const auto b = a + segments + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    return vertices;
}

/// A unit cylinder along +y from -0.5 to 0.5, closed at both ends.
std::vector<ShapeVertex> cylinderVertices(std::vector<std::uint32_t>& indices)
{
    constexpr int segments = 20;
    std::vector<ShapeVertex> vertices;
    // Each step adds a bottom and a top vertex, so bottoms sit at the even index 2s and tops at
    // the odd index 2s + 1. The side and cap indices below depend on this pairing, and the final
    // pair closes the seam.
    for (int s = 0; s <= segments; ++s) {
        const float theta = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / segments;
        vertices.push_back({std::cos(theta), -0.5f, std::sin(theta), 0, 0});
        vertices.push_back({std::cos(theta), 0.5f, std::sin(theta), 0, 0});
    }
    for (std::uint32_t s = 0; s < segments; ++s) {
        const std::uint32_t a = 2 * s;
        indices.insert(indices.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
    }
    // The cap centres follow the 21 pairs, so the bottom centre is vertex 42 and the top centre
    // 43. Each cap is a fan from its centre to the ring vertices already used by the side.
    const auto bottom = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({0, -0.5f, 0, 0, 0});
    vertices.push_back({0, 0.5f, 0, 0, 0});
    for (std::uint32_t s = 0; s < segments; ++s) {
        indices.insert(indices.end(), {bottom, 2 * s, 2 * s + 2});
        indices.insert(indices.end(), {bottom + 1, 2 * s + 3, 2 * s + 1});
    }
    return vertices;
}

/// The unit square; image row 0 (the top) at y = 1.
std::vector<ShapeVertex> quadVertices(std::vector<std::uint32_t>& indices)
{
    indices = {0, 1, 2, 2, 1, 3};
    // Here v runs against y, because uploadTexture stores image row 0 at v = 0: the two corners at
    // y = 1 carry v = 0, and the picture stands upright.
    return {{0, 0, 0, 0, 1}, {1, 0, 0, 1, 1}, {0, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
}

/// The whole frame in clip coordinates, image row 0 at the top.
std::vector<ShapeVertex> screenVertices(std::vector<std::uint32_t>& indices)
{
    indices = {0, 1, 2, 2, 1, 3};
    return {{-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}};
}

// Copies through row and column accessors on both sides, so the result doesn't depend on how
// either matrix type stores its elements.
QMatrix4x4 toQt(const core::Float4x4& m)
{
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q(r, c) = m.at(r, c);
    return q;
}

QVector3D toQt(Float3 v)
{
    return {v.x, v.y, v.z};
}

// Creates a texture that the caller owns and must delete. The minification filter also decides
// whether a mipmap chain is made. The image must not be empty, since the level count takes the
// logarithm of its longer side.
unsigned int uploadTexture(QOpenGLFunctions_4_5_Core& gl, const QImage& image, GLenum minFilter)
{
    // One fixed layout lets a single upload call serve every source. It also turns the
    // premultiplied alpha of the pictures from textFor into straight alpha.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    // A full chain down to one pixel needs 1 + floor(log2(longest side)) levels: a 300 x 72
    // picture gives 1 + 8 = 9. Immutable storage has to be told this number up front.
    const int levels = minFilter == GL_LINEAR_MIPMAP_LINEAR
        ? 1 + static_cast<int>(std::floor(std::log2(std::max(rgba.width(), rgba.height()))))
        : 1;
    unsigned int texture = 0;
    gl.glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl.glTextureStorage2D(texture, levels, GL_RGBA8, rgba.width(), rgba.height());
    // Unpack settings belong to the context and may have been left otherwise by earlier uploads.
    // Four bytes a pixel make each row a multiple of 4, so these values match the image's memory
    // exactly.
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.glTextureSubImage2D(texture, 0, 0, 0, rgba.width(), rgba.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    if (levels > 1)
        gl.glGenerateTextureMipmap(texture);
    gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

/// A buffer of `bytes`; 0 when they are more than one buffer call can take here.
unsigned int makeBuffer(QOpenGLFunctions_4_5_Core& gl, const void* data, std::size_t bytes)
{
    if (bytes > static_cast<std::size_t>(std::numeric_limits<GLsizei>::max()))
        return 0;
    unsigned int buffer = 0;
    gl.glCreateBuffers(1, &buffer);
    // Storage of zero bytes is a GL error, so an empty array gets one unset byte and still a valid
    // name; callers can therefore read 0 as too large. With flags 0 the contents can't be
    // rewritten from the CPU, so changed data needs a new buffer.
    gl.glNamedBufferStorage(buffer, static_cast<GLsizei>(std::max<std::size_t>(bytes, 1)), bytes ? data : nullptr, 0);
    return buffer;
}

void attribute(QOpenGLFunctions_4_5_Core& gl, unsigned int vao, unsigned int location, unsigned int buffer, int size,
               int stride, int offset = 0)
{
    // The attribute location doubles as the binding index, which gives each attribute a buffer of
    // its own. Two attributes at one location would replace each other.
    gl.glVertexArrayVertexBuffer(vao, location, buffer, offset, stride);
    gl.glVertexArrayAttribFormat(vao, location, size, GL_FLOAT, GL_FALSE, 0);
    gl.glVertexArrayAttribBinding(vao, location, location);
    gl.glEnableVertexArrayAttrib(vao, location);
}

int uniform(QOpenGLFunctions_4_5_Core& gl, unsigned int program, const char* name)
{
    return gl.glGetUniformLocation(program, name);
}

QFont labelFont(bool bold)
{
    QFont font;
    // A pixel size, not a point size, keeps the picture independent of the screen's resolution.
    // Measuring and painting both take their font from here; if they differed, the text would no
    // longer fit its picture.
    font.setPixelSize(static_cast<int>(kTextPixels));
    font.setWeight(bold ? QFont::Bold : QFont::DemiBold);
    return font;
}

/// The text's picture: its pixel size and where the baseline starts from the top left.
struct TextPicture {
    int width = 1;
    int height = 1;
    QPointF baseline;
    float descent = 0.0f;
};

TextPicture textPicture(const QString& text, bool bold)
{
    const QFontMetricsF metrics(labelFont(bold));
    TextPicture p;
    // The advance is rounded up before the border is added: 100.3 pixels become 101 + 8 = 109.
    // Empty text still gives a valid size.
    p.width = std::max(1, static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 2 * kTextPadding);
    p.height = std::max(1, static_cast<int>(std::ceil(metrics.ascent() + metrics.descent())) + 2 * kTextPadding);
    p.baseline = QPointF(kTextPadding, kTextPadding + metrics.ascent());
    // Measured from the baseline to the picture's lower edge, so it includes the lower border and
    // the rounding. With ascent 60.5 and descent 15.2 the height is 76 + 8 = 84, the baseline lies
    // at 64.5 and this is 19.5.
    p.descent = static_cast<float>(p.height) - static_cast<float>(p.baseline.y());
    return p;
}

} // namespace

ScanLabelLayout scanLabelLayout(const ScanSceneOverlay& label)
{
    const TextPicture p = textPicture(QString::fromStdString(label.text), label.bold);
    // Millimetres for one picture pixel. A label of size 3.2 gives 3.2 / 64 = 0.05, so a picture
    // 109 pixels wide becomes 5.45 mm wide.
    const float mm = label.size / kTextPixels;
    // The last two values locate the start of the baseline from the picture's left and lower
    // edges. drawOverlay shifts the quad back by them to put that point on the anchor.
    return {static_cast<float>(p.width) * mm, static_cast<float>(p.height) * mm,
            static_cast<float>(p.baseline.x()) * mm, p.descent * mm};
}

// The CT case wins when both flags are set. With neither set, ambient, exponent and rim keep the
// defaults of ScanShading.
ScanShading scanShadingFor(bool ctSurface, bool textured)
{
    ScanShading s;
    if (ctSurface) {
        s.ambient = 0.34f;
        s.exponent = 0.55f;
        s.rim = 0.025f;
    } else if (textured) {
        s.ambient = 0.76f;
        s.rim = 0.0f;
    }
    // Derived last, so that ambient and facing add up to 1 whichever branch ran: 0.34 goes with
    // 0.66, and 0.76 with 0.24.
    s.facing = 1.0f - s.ambient;
    return s;
}

// Maps a distance d to a colour for the threshold t. A zero alpha means nothing to show.
Float4 occlusionColor(float d, float t)
{
    // The negated comparison also rejects a threshold that is NaN, so the division below has a
    // positive divisor.
    if (!std::isfinite(d) || !(t > 0.0f) || d > t)
        return {0, 0, 0, 0};
    // Negative distances share one flat colour, however large they are; the ramp below covers only
    // 0 to t.
    if (d < 0.0f)
        return {0.78f, 0.17f, 0.95f, 0.99f};
    // The share of the threshold picks one of three bands, split at 0.45 and 0.75. Neighbouring
    // bands meet in the same colour at each split, so the ramp has no visible step; a changed end
    // value must be changed in both bands.
    const float r = d / t;
    auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    if (r < 0.45f) {
        const float s = unit(r / 0.45f);
        return {1.0f, 0.14f * s, 0.0f, 0.99f - 0.01f * s};
    }
    if (r < 0.75f) {
        // For d = 0.3 and t = 0.5, r is 0.6 and s is 0.5, which gives green 0.14 + 0.74 * 0.5 =
        // 0.51 and alpha 0.97.
        const float s = unit((r - 0.45f) / 0.3f);
        return {1.0f, 0.14f + (0.88f - 0.14f) * s, 0.0f, 0.98f + (0.96f - 0.98f) * s};
    }
    // Stretches the last quarter to 0..1: r = 0.75 gives the yellow that ended the band before,
    // and r = 1 gives the green (0, 0.82, 0.16) with alpha 0.93.
    const float c = unit((r - 0.75f) * 4.0f);
    return {1.0f - c, 0.88f - 0.06f * c, 0.16f * c, 0.96f - 0.03f * c};
}

// Builds one colour for each mesh vertex and the list of triangles worth drawing. Because the
// colours keep the vertex order, contactFor can pair them with the position buffer the model
// already has.
std::optional<ScanContactGeometry> makeContactGeometry(const scans::ScanMesh& mesh, const std::vector<float>& distances,
                                                       float threshold)
{
    const std::size_t count = mesh.vertices.size();
    // The distances are read by vertex index, so their count must match exactly.
    if (distances.size() != count || !(threshold > 0.0f))
        return std::nullopt;
    ScanContactGeometry g;
    g.colors.reserve(count);
    for (const float d : distances)
        g.colors.push_back(occlusionColor(d, threshold));
    const auto& idx = mesh.indices;
    for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
        const std::uint32_t a = idx[i], b = idx[i + 1], c = idx[i + 2];
        // An index beyond the vertices would read past the distances here and past the position
        // buffer in the draw, so the triangle is left out.
        if (a >= count || b >= count || c >= count)
            continue;
        // A corner that is not a number never counts as near.
        const float nearest = std::min({distances[a], distances[b], distances[c]},
                                       [](float x, float y) { return std::isnan(y) || x < y; });
        // One near corner keeps the whole triangle. With threshold 0.5 and distances 0.4, 0.9 and
        // 1.2 it is kept; the two far corners have alpha 0, so the colour can fade out across it
        // instead of ending in a jagged edge.
        if (nearest <= threshold)
            g.indices.insert(g.indices.end(), {a, b, c});
    }
    if (g.indices.empty())
        return std::nullopt;
    return g;
}

// Buffers of one uploaded mesh. The source address, vertex count and texture path identify the
// upload; the address is only compared, never read through, and the contents of the arrays are not
// compared.
struct ScanSceneRenderer::GpuModel {
    const void* source = nullptr;
    std::size_t vertexCount = 0;
    std::optional<std::filesystem::path> textureURL;
    unsigned int vao = 0;
    unsigned int buffers[5] = {0, 0, 0, 0, 0}; // positions, normals, colours, uv, indices
    unsigned int texture = 0;
    int indexCount = 0;
    bool colored = false;
    // Cleared for all cached entries at the start of a frame and set again on lookup; whatever is
    // still clear at the end is deleted by dropUnused.
    bool used = false;
};

// Colours and triangle list of one contact map. The position buffer belongs to the model and must
// not be deleted with the map; its name also shows whether the map still fits the current upload.
struct ScanSceneRenderer::GpuContact {
    unsigned int positions = 0; // the model's buffer it was made over
    const void* distances = nullptr;
    std::size_t distanceCount = 0;
    float threshold = 0.0f;
    unsigned int vao = 0;
    unsigned int colors = 0;
    unsigned int indices = 0;
    int indexCount = 0;
    bool used = false;
};

struct ScanSceneRenderer::GpuShape {
    unsigned int vao = 0;
    unsigned int vertices = 0;
    unsigned int indices = 0;
    int indexCount = 0;
};

// One painted text. Size and colour are not part of it: the layout scales the quad and the colour
// goes in as a uniform, so labels with the same text and weight share a picture.
struct ScanSceneRenderer::GpuText {
    unsigned int texture = 0;
    bool used = false;
};

ScanSceneRenderer::ScanSceneRenderer() = default;

ScanSceneRenderer::~ScanSceneRenderer()
{
    // GPU objects need the pane's context: the owner calls release while it is current.
}

// Needs the pane's context to be current, as do release and render.
bool ScanSceneRenderer::initialize(QOpenGLFunctions_4_5_Core& gl)
{
    // Stored before anything can fail, so that release can still delete a program made before a
    // false return.
    m_gl = &gl;
    m_modelProgram = desktop::ShaderLibrary::makeProgram(gl, QStringLiteral("vs_scan_model"),
                                                         QStringLiteral("fs_scan_model"), QStringLiteral("ScanModel"));
    m_overlayProgram = desktop::ShaderLibrary::makeProgram(
        gl, QStringLiteral("vs_scan_overlay"), QStringLiteral("fs_scan_overlay"), QStringLiteral("ScanOverlay"));
    if (!m_modelProgram || !m_overlayProgram)
        return false;
    auto makeShape = [&gl](std::vector<ShapeVertex> (*build)(std::vector<std::uint32_t>&)) {
        std::vector<std::uint32_t> indices;
        const std::vector<ShapeVertex> vertices = build(indices);
        auto shape = std::make_unique<GpuShape>();
        shape->vertices = makeBuffer(gl, vertices.data(), vertices.size() * sizeof(ShapeVertex));
        shape->indices = makeBuffer(gl, indices.data(), indices.size() * sizeof(std::uint32_t));
        shape->indexCount = static_cast<int>(indices.size());
        gl.glCreateVertexArrays(1, &shape->vao);
        // Shape vertices are interleaved, so both attributes read from binding 0 and differ only
        // in their offset, unlike the one-buffer-each scheme of attribute().
        gl.glVertexArrayVertexBuffer(shape->vao, 0, shape->vertices, 0, sizeof(ShapeVertex));
        gl.glVertexArrayAttribFormat(shape->vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        gl.glVertexArrayAttribFormat(shape->vao, 1, 2, GL_FLOAT, GL_FALSE, 12);
        gl.glVertexArrayAttribBinding(shape->vao, 0, 0);
        gl.glVertexArrayAttribBinding(shape->vao, 1, 0);
        gl.glEnableVertexArrayAttrib(shape->vao, 0);
        gl.glEnableVertexArrayAttrib(shape->vao, 1);
        gl.glVertexArrayElementBuffer(shape->vao, shape->indices);
        return shape;
    };
    m_sphere = makeShape(&sphereVertices);
    m_cylinder = makeShape(&cylinderVertices);
    m_quad = makeShape(&quadVertices);
    m_screen = makeShape(&screenVertices);
    return true;
}

// Must run with the context current. A second call returns at once because m_gl is null by then.
// GL ignores the name 0 in delete calls, so models without a texture or colours need no special
// case.
void ScanSceneRenderer::release()
{
    if (!m_gl)
        return;
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    for (auto& [id, model] : m_models) {
        gl.glDeleteBuffers(5, model->buffers);
        gl.glDeleteVertexArrays(1, &model->vao);
        gl.glDeleteTextures(1, &model->texture);
    }
    m_models.clear();
    for (auto& [id, contact] : m_contacts) {
        gl.glDeleteBuffers(1, &contact->colors);
        gl.glDeleteBuffers(1, &contact->indices);
        gl.glDeleteVertexArrays(1, &contact->vao);
    }
    m_contacts.clear();
    for (auto& [key, text] : m_texts)
        gl.glDeleteTextures(1, &text->texture);
    m_texts.clear();
    for (auto* shape : {&m_sphere, &m_cylinder, &m_quad, &m_screen})
        if (*shape) {
            gl.glDeleteBuffers(1, &(*shape)->vertices);
            gl.glDeleteBuffers(1, &(*shape)->indices);
            gl.glDeleteVertexArrays(1, &(*shape)->vao);
            shape->reset();
        }
    gl.glDeleteTextures(1, &m_backdropTexture);
    m_backdropTexture = 0;
    m_backdropKey = 0;
    // This uses m_gl as well, so it has to come before the pointer is cleared.
    releaseTarget();
    gl.glDeleteProgram(m_modelProgram);
    gl.glDeleteProgram(m_overlayProgram);
    m_modelProgram = m_overlayProgram = 0;
    m_gl = nullptr;
}

// Clears the recorded size and sample counts with the names, so the next ensureTarget starts from
// nothing. It needs m_gl to be set, and it is harmless when there is no target.
void ScanSceneRenderer::releaseTarget()
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    gl.glDeleteFramebuffers(1, &m_framebuffer);
    gl.glDeleteRenderbuffers(1, &m_colorBuffer);
    gl.glDeleteRenderbuffers(1, &m_depthBuffer);
    m_framebuffer = m_colorBuffer = m_depthBuffer = 0;
    m_targetSize = {};
    m_targetSamples = -1;
    m_framebufferSamples = 0;
}

void ScanSceneRenderer::ensureTarget(QSize size)
{
    // A change of quality takes effect at the next frame: the own framebuffer is remade with
    // the new sample count.
    if (m_framebuffer && m_targetSize == size && m_targetSamples == m_samples)
        return;
    releaseTarget();
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    gl.glCreateRenderbuffers(1, &m_colorBuffer);
    gl.glCreateRenderbuffers(1, &m_depthBuffer);
    // Colour and depth must have the same sample count, or the framebuffer would be incomplete.
    if (m_samples > 0) {
        gl.glNamedRenderbufferStorageMultisample(m_colorBuffer, m_samples, GL_RGBA8, size.width(), size.height());
        gl.glNamedRenderbufferStorageMultisample(m_depthBuffer, m_samples, GL_DEPTH_COMPONENT24, size.width(),
                                                 size.height());
    } else {
        gl.glNamedRenderbufferStorage(m_colorBuffer, GL_RGBA8, size.width(), size.height());
        gl.glNamedRenderbufferStorage(m_depthBuffer, GL_DEPTH_COMPONENT24, size.width(), size.height());
    }
    gl.glCreateFramebuffers(1, &m_framebuffer);
    gl.glNamedFramebufferRenderbuffer(m_framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorBuffer);
    gl.glNamedFramebufferRenderbuffer(m_framebuffer, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer);
    // On failure nothing half-made is kept. The name stays 0, which makes render draw straight
    // into the caller's target, and the next frame tries again.
    if (gl.glCheckNamedFramebufferStatus(m_framebuffer, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        releaseTarget();
        return;
    }
    m_targetSize = size;
    // Keeps the requested count, not the one obtained. If 3 were asked for and the driver gave 4,
    // comparing with 4 would rebuild the target on every frame.
    m_targetSamples = m_samples;
    GLint samples = 0;
    // A driver may allocate more samples than requested, so the real number is read back.
    gl.glGetNamedRenderbufferParameteriv(m_colorBuffer, GL_RENDERBUFFER_SAMPLES, &samples);
    m_framebufferSamples = samples;
}

void ScanSceneRenderer::render(const ScanSceneFrame& frame, QSize size, unsigned int target)
{
    if (!m_gl || !m_modelProgram || size.isEmpty())
        return;
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    ensureTarget(size);
    const unsigned int drawInto = m_framebuffer ? m_framebuffer : target;
    gl.glBindFramebuffer(GL_FRAMEBUFFER, drawInto);
    gl.glViewport(0, 0, size.width(), size.height());
    // Both the scissor test and the depth mask restrict glClear, so they are set before the clear;
    // a mask left off would keep the old depth values.
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glDepthMask(GL_TRUE);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClearDepth(1.0);
    gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (frame.backdrop && !frame.backdrop->isNull())
        drawBackdrop(*frame.backdrop);

    const float halfHeight = frame.orthoScale;
    // orthoScale is half the visible height, and the width follows from the aspect ratio: a scale
    // of 30 in an 800 x 600 frame shows 40 to each side.
    const float halfWidth = halfHeight * static_cast<float>(size.width()) / static_cast<float>(size.height());
    QMatrix4x4 projection;
    projection.ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.01f, 10000.0f);

    // All marks are cleared before the passes, which set them again for what this frame needs.
    for (auto& [id, model] : m_models)
        model->used = false;
    for (auto& [id, contact] : m_contacts)
        contact->used = false;
    for (auto& [key, text] : m_texts)
        text->used = false;

    // Opaque models with the markers hidden behind them, then the see-through models, the
    // contact maps over their models, and last the markers drawn over everything by order.
    gl.glEnable(GL_DEPTH_TEST);
    // Contact maps redraw triangles of their model at the same depth. GL_LESS would reject them
    // against the depth an opaque model has written.
    gl.glDepthFunc(GL_LEQUAL);
    drawModels(frame, projection, false);
    drawOverlays(frame, projection, true);
    gl.glEnable(GL_BLEND);
    // Alpha has its own factors so that the frame stays opaque: over the cleared alpha of 1, a
    // source alpha of 0.5 gives 0.5 + 1 * 0.5 = 1.
    gl.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // From here on the depth buffer is only read, so a see-through model can't hide another one or
    // a contact map behind it. Opaque models still hide them.
    gl.glDepthMask(GL_FALSE);
    drawModels(frame, projection, true);
    drawContactMaps(frame, projection);
    gl.glDisable(GL_DEPTH_TEST);
    drawOverlays(frame, projection, false);
    gl.glDepthMask(GL_TRUE);
    gl.glDisable(GL_BLEND);
    gl.glBindVertexArray(0);
    gl.glUseProgram(0);
    // Comes after all passes, because each of them may still mark entries as used.
    dropUnused();

    if (m_framebuffer) {
        // Copies the finished colours and, with multisampling, resolves them to one value a pixel.
        // A multisample blit needs source and destination rectangles of equal size, so the target
        // must match the frame size.
        gl.glBlitNamedFramebuffer(m_framebuffer, target, 0, 0, size.width(), size.height(), 0, 0, size.width(),
                                  size.height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, target);
    }
}

void ScanSceneRenderer::drawBackdrop(const QImage& image)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    // The cache key of a QImage changes when its pixels do, so an unchanged backdrop is uploaded
    // once and reused from frame to frame.
    if (!m_backdropTexture || m_backdropKey != image.cacheKey()) {
        gl.glDeleteTextures(1, &m_backdropTexture);
        m_backdropTexture = uploadTexture(gl, image, GL_LINEAR);
        m_backdropKey = image.cacheKey();
    }
    // With the depth test off, depth isn't written either; the buffer keeps its cleared value and
    // the whole scene draws in front of the backdrop.
    gl.glDisable(GL_DEPTH_TEST);
    gl.glUseProgram(m_overlayProgram);
    gl.glUniform1i(uniform(gl, m_overlayProgram, "backdrop"), 1);
    gl.glUniform1i(uniform(gl, m_overlayProgram, "mode"), 2);
    gl.glBindTextureUnit(0, m_backdropTexture);
    gl.glBindVertexArray(m_screen->vao);
    gl.glDrawElements(GL_TRIANGLES, m_screen->indexCount, GL_UNSIGNED_INT, nullptr);
    // Uniforms stay with the program after the draw, so the flag is taken back before markers use
    // the same program.
    gl.glUniform1i(uniform(gl, m_overlayProgram, "backdrop"), 0);
}

// Finds a current upload without ever creating one, which is what lets keepHidden ask about a
// model at no cost. A hit marks the entry as used; a change in address, count or texture path
// counts as a miss. The model must have a mesh.
ScanSceneRenderer::GpuModel* ScanSceneRenderer::uploadedModel(const ScanSceneModel& model)
{
    const scans::ScanMesh& mesh = *model.mesh;
    auto it = m_models.find(model.id);
    if (it == m_models.end() || it->second->source != mesh.vertices.data()
        || it->second->vertexCount != mesh.vertices.size() || it->second->textureURL != model.textureURL)
        return nullptr;
    it->second->used = true;
    return it->second.get();
}

void ScanSceneRenderer::keepHidden(const ScanSceneModel& model)
{
    // A hidden model is uploaded when it is first shown; what went up while it was shown
    // stays, with its contact map, so that showing it again costs nothing.
    GpuModel* base = uploadedModel(model);
    if (!base)
        return;
    // A map made over an earlier position buffer is left unmarked, so dropUnused removes it.
    if (auto it = m_contacts.find(model.id); it != m_contacts.end() && it->second->positions == base->buffers[0])
        it->second->used = true;
}

// Returns the current upload or makes a new one; nullptr means that the model can't be drawn. A
// refused mesh isn't remembered, so it is checked again at the next call.
ScanSceneRenderer::GpuModel* ScanSceneRenderer::modelFor(const ScanSceneModel& model)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    const scans::ScanMesh& mesh = *model.mesh;
    if (GpuModel* uploaded = uploadedModel(model))
        return uploaded;
    auto it = m_models.find(model.id);
    // The outdated upload goes before the new mesh is checked, so a refused mesh doesn't leave old
    // geometry on screen.
    if (it != m_models.end()) {
        gl.glDeleteBuffers(5, it->second->buffers);
        gl.glDeleteVertexArrays(1, &it->second->vao);
        gl.glDeleteTextures(1, &it->second->texture);
        m_models.erase(it);
    }
    // The vertex array reads one normal for each position, so fewer normals would be read past
    // their end.
    if (mesh.indices.size() < 3 || mesh.normals.size() != mesh.vertices.size())
        return nullptr;
    auto gpu = std::make_unique<GpuModel>();
    gpu->source = mesh.vertices.data();
    gpu->vertexCount = mesh.vertices.size();
    gpu->textureURL = model.textureURL;
    gpu->used = true;
    // The mesh arrays go up as they are: positions, normals, 4-float colours, 2-float
    // texture coordinates and 32-bit indices.
    gpu->buffers[0] = makeBuffer(gl, mesh.vertices.data(), mesh.vertices.size() * sizeof(Float3));
    gpu->buffers[1] = makeBuffer(gl, mesh.normals.data(), mesh.normals.size() * sizeof(Float3));
    gpu->buffers[4] = makeBuffer(gl, mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t));
    // Rounds down to whole triangles: 7 indices give 7 / 3 * 3 = 6.
    gpu->indexCount = static_cast<int>(mesh.indices.size() / 3 * 3);
    // Checked before the vertex array exists, so only buffers have to be cleaned up here; zeros
    // among the five names are ignored.
    if (!gpu->buffers[0] || !gpu->buffers[1] || !gpu->buffers[4]) {
        gl.glDeleteBuffers(5, gpu->buffers);
        return nullptr;
    }
    gl.glCreateVertexArrays(1, &gpu->vao);
    attribute(gl, gpu->vao, 0, gpu->buffers[0], 3, sizeof(Float3));
    attribute(gl, gpu->vao, 1, gpu->buffers[1], 3, sizeof(Float3));
    // Colours of the wrong length are passed over, and the model is then drawn in its base colour.
    if (mesh.colors && mesh.colors->size() == mesh.vertices.size()) {
        gpu->buffers[2] = makeBuffer(gl, mesh.colors->data(), mesh.colors->size() * sizeof(Float4));
        attribute(gl, gpu->vao, 2, gpu->buffers[2], 4, sizeof(Float4));
        gpu->colored = true;
    }
    // A texture image that cannot be read leaves the model in its colours.
    if (mesh.textureCoordinates && mesh.textureCoordinates->size() == mesh.vertices.size() && model.textureURL) {
        const QImage image(QString::fromStdString(model.textureURL->string()));
        if (!image.isNull()) {
            gpu->buffers[3] = makeBuffer(gl, mesh.textureCoordinates->data(),
                                         mesh.textureCoordinates->size() * sizeof(scans::Float2));
            attribute(gl, gpu->vao, 3, gpu->buffers[3], 2, sizeof(scans::Float2));
            // Texture coordinates count v from the bottom; image rows run from the top.
            gpu->texture = uploadTexture(gl, image.mirrored(), GL_LINEAR_MIPMAP_LINEAR);
        }
    }
    gl.glVertexArrayElementBuffer(gpu->vao, gpu->buffers[4]);
    GpuModel* raw = gpu.get();
    // The map takes ownership. The raw pointer stays good because the object itself doesn't move,
    // and it lasts until the entry is replaced or dropped.
    m_models[model.id] = std::move(gpu);
    return raw;
}

ScanSceneRenderer::GpuContact* ScanSceneRenderer::contactFor(const ScanSceneModel& model, float threshold)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    // The model comes first: if its mesh changed, it gets new buffers, and the comparison below
    // then sees what the map was built over.
    GpuModel* base = modelFor(model);
    if (!base || !model.occlusionDistances)
        return nullptr;
    const auto& distances = *model.occlusionDistances;
    auto it = m_contacts.find(model.id);
    // The map is reused only while the position buffer, the distance array's address and length,
    // and the threshold are all the same. Moving the threshold therefore rebuilds the map.
    if (it != m_contacts.end() && it->second->positions == base->buffers[0]
        && it->second->distances == distances.data() && it->second->distanceCount == distances.size()
        && it->second->threshold == threshold) {
        it->second->used = true;
        return it->second->indexCount > 0 ? it->second.get() : nullptr;
    }
    if (it != m_contacts.end()) {
        gl.glDeleteBuffers(1, &it->second->colors);
        gl.glDeleteBuffers(1, &it->second->indices);
        gl.glDeleteVertexArrays(1, &it->second->vao);
        m_contacts.erase(it);
    }
    auto gpu = std::make_unique<GpuContact>();
    gpu->positions = base->buffers[0];
    gpu->distances = distances.data();
    gpu->distanceCount = distances.size();
    gpu->threshold = threshold;
    gpu->used = true;
    // A map without a triangle within the threshold is remembered as empty, not rebuilt.
    if (const auto geometry = makeContactGeometry(*model.mesh, distances, threshold)) {
        gpu->colors = makeBuffer(gl, geometry->colors.data(), geometry->colors.size() * sizeof(Float4));
        gpu->indices = makeBuffer(gl, geometry->indices.data(), geometry->indices.size() * sizeof(std::uint32_t));
        gpu->indexCount = static_cast<int>(geometry->indices.size());
        gl.glCreateVertexArrays(1, &gpu->vao);
        // Positions and colours use the same locations, 0 and 2, as in modelFor, because the model
        // program draws both. Location 1 for normals stays disabled.
        attribute(gl, gpu->vao, 0, gpu->positions, 3, sizeof(Float3));
        attribute(gl, gpu->vao, 2, gpu->colors, 4, sizeof(Float4));
        gl.glVertexArrayElementBuffer(gpu->vao, gpu->indices);
    }
    GpuContact* raw = gpu.get();
    m_contacts[model.id] = std::move(gpu);
    return raw->indexCount > 0 ? raw : nullptr;
}

// Runs twice a frame, and each run draws only the models on its side of the opacity limit. Both
// look up every visible model, so the first run already uploads the see-through ones.
void ScanSceneRenderer::drawModels(const ScanSceneFrame& frame, const QMatrix4x4& projection, bool translucent)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    const unsigned int p = m_modelProgram;
    gl.glUseProgram(p);
    gl.glUniformMatrix4fv(uniform(gl, p, "projection"), 1, GL_FALSE, projection.constData());
    gl.glUniform4f(uniform(gl, p, "clipPlane"), frame.clipPlane.x, frame.clipPlane.y, frame.clipPlane.z,
                   frame.clipPlane.w);
    gl.glUniform1i(uniform(gl, p, "contactMap"), 0);
    for (const ScanSceneModel& model : frame.models) {
        if (!model.mesh)
            continue;
        if (!model.visible) {
            keepHidden(model);
            continue;
        }
        GpuModel* gpu = modelFor(model);
        // A model with opacity below 0.999 writes no depth: it is drawn with the see-through ones.
        const float opacity = std::clamp(model.opacity, 0.0f, 1.0f);
        // For opacity 0.5 the comparison is true, so the model is skipped in the opaque run and
        // drawn in the translucent one.
        if (!gpu || (opacity < 0.999f) != translucent)
            continue;
        const bool textured = gpu->texture != 0;
        const ScanShading shading = scanShadingFor(model.ctSurface, textured);
        // The model's transform applies first and the view second, giving camera space, where the
        // normals are needed too.
        const QMatrix4x4 modelView = frame.view * toQt(model.transform);
        gl.glUniformMatrix4fv(uniform(gl, p, "modelView"), 1, GL_FALSE, modelView.constData());
        // The inverse transpose keeps normals perpendicular to the surface when the transform
        // scales the axes unequally.
        gl.glUniformMatrix3fv(uniform(gl, p, "normalToCamera"), 1, GL_FALSE, modelView.normalMatrix().constData());
        gl.glUniform1i(uniform(gl, p, "textured"), textured ? 1 : 0);
        gl.glUniform1i(uniform(gl, p, "vertexColored"), gpu->colored ? 1 : 0);
        gl.glUniform3f(uniform(gl, p, "baseColor"), model.color.x, model.color.y, model.color.z);
        gl.glUniform4f(uniform(gl, p, "shading"), shading.ambient, shading.facing, shading.exponent, shading.rim);
        gl.glUniform1f(uniform(gl, p, "opacity"), opacity);
        gl.glBindTextureUnit(0, gpu->texture);
        gl.glBindVertexArray(gpu->vao);
        gl.glDrawElements(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr);
    }
}

// Draws over the models with the same program and matrices, so the positions come out at the same
// depth.
void ScanSceneRenderer::drawContactMaps(const ScanSceneFrame& frame, const QMatrix4x4& projection)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    const unsigned int p = m_modelProgram;
    gl.glUseProgram(p);
    gl.glUniformMatrix4fv(uniform(gl, p, "projection"), 1, GL_FALSE, projection.constData());
    gl.glUniform4f(uniform(gl, p, "clipPlane"), frame.clipPlane.x, frame.clipPlane.y, frame.clipPlane.z,
                   frame.clipPlane.w);
    // Switches the shared program to contact colours; the flag would otherwise carry over into
    // later model draws, so it is reset after the loop.
    gl.glUniform1i(uniform(gl, p, "contactMap"), 1);
    for (const ScanSceneModel& model : frame.models) {
        if (!model.mesh || !model.occlusionDistances || !model.visible)
            continue;
        // Null covers both a model that can't be drawn and a map with no triangle near enough.
        GpuContact* contact = contactFor(model, frame.occlusionThreshold);
        if (!contact)
            continue;
        const QMatrix4x4 modelView = frame.view * toQt(model.transform);
        gl.glUniformMatrix4fv(uniform(gl, p, "modelView"), 1, GL_FALSE, modelView.constData());
        gl.glUniform1f(uniform(gl, p, "opacity"), std::clamp(model.opacity, 0.0f, 1.0f));
        gl.glBindVertexArray(contact->vao);
        gl.glDrawElements(GL_TRIANGLES, contact->indexCount, GL_UNSIGNED_INT, nullptr);
    }
    gl.glUniform1i(uniform(gl, p, "contactMap"), 0);
}

ScanSceneRenderer::GpuText* ScanSceneRenderer::textFor(const ScanSceneOverlay& overlay)
{
    // The prefix keeps the two weights of one text apart: "12" is stored as "b:12" when bold and
    // as "s:12" otherwise.
    const std::string key = (overlay.bold ? "b:" : "s:") + overlay.text;
    if (auto it = m_texts.find(key); it != m_texts.end()) {
        it->second->used = true;
        return it->second.get();
    }
    const QString text = QString::fromStdString(overlay.text);
    const TextPicture picture = textPicture(text, overlay.bold);
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read for upload.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(labelFont(overlay.bold));
        painter.setPen(Qt::white);
        painter.drawText(picture.baseline, text);
    }
    auto gpu = std::make_unique<GpuText>();
    gpu->texture = uploadTexture(*m_gl, image, GL_LINEAR_MIPMAP_LINEAR);
    gpu->used = true;
    GpuText* raw = gpu.get();
    m_texts[key] = std::move(gpu);
    return raw;
}

void ScanSceneRenderer::drawOverlays(const ScanSceneFrame& frame, const QMatrix4x4& projection, bool depthTested)
{
    std::vector<const ScanSceneOverlay*> chosen;
    // Collects pointers into the frame, which must stay unchanged until the drawing below is done;
    // this avoids copying the texts.
    for (const ScanSceneOverlay& overlay : frame.overlays)
        if (overlay.depthTested == depthTested)
            chosen.push_back(&overlay);
    if (chosen.empty())
        return;
    // Markers with the same order keep their sequence in the frame, so which one lies on top
    // doesn't flicker between frames.
    std::ranges::stable_sort(chosen, {}, &ScanSceneOverlay::renderingOrder);
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    gl.glUseProgram(m_overlayProgram);
    gl.glUniformMatrix4fv(uniform(gl, m_overlayProgram, "projection"), 1, GL_FALSE, projection.constData());
    gl.glUniform1i(uniform(gl, m_overlayProgram, "backdrop"), 0);
    for (const ScanSceneOverlay* overlay : chosen)
        drawOverlay(*overlay, frame.view, projection);
}

void ScanSceneRenderer::drawOverlay(const ScanSceneOverlay& overlay, const QMatrix4x4& view, const QMatrix4x4&)
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    const unsigned int p = m_overlayProgram;
    QMatrix4x4 modelView;
    const GpuShape* shape = nullptr;
    int mode = 0;
    switch (overlay.shape) {
    case ScanOverlayShape::sphere:
        modelView = view;
        // Matrix calls apply to the vertices in reverse: the unit sphere is scaled first and moved
        // second, so size is its radius in scene units.
        modelView.translate(toQt(overlay.a));
        modelView.scale(overlay.size);
        shape = m_sphere.get();
        break;
    case ScanOverlayShape::segment: {
        const QVector3D a = toQt(overlay.a), b = toQt(overlay.b);
        const float length = (b - a).length();
        // Coinciding ends have no direction, and the division below would fail. The negated test
        // also catches a length that is NaN.
        if (!(length > 0.0f))
            return;
        modelView = view;
        // The cylinder reaches from -0.5 to 0.5 along y, so it is centred between the ends, turned
        // from +y to their direction and stretched by the length. From (0, 0, 0) to (0, 0, 10) the
        // centre is (0, 0, 5) and the stretch 10, with size as the radius.
        modelView.translate((a + b) * 0.5f);
        modelView.rotate(QQuaternion::rotationTo(QVector3D(0, 1, 0), (b - a) / length));
        modelView.scale(overlay.size, length, overlay.size);
        shape = m_cylinder.get();
        break;
    }
    case ScanOverlayShape::label: {
        if (overlay.text.empty())
            return;
        const GpuText* text = textFor(overlay);
        const ScanLabelLayout layout = scanLabelLayout(overlay);
        // Facing the viewer: laid out in camera space from the anchor's camera position.
        modelView.translate(view.map(toQt(overlay.a)));
        // Puts the left end of the text's baseline on the anchor, not the corner of the picture
        // with its border. The unit quad is then stretched to the layout's size in millimetres.
        modelView.translate(-layout.baselineX, -layout.baselineY);
        modelView.scale(layout.width, layout.height, 1.0f);
        gl.glBindTextureUnit(0, text->texture);
        shape = m_quad.get();
        mode = 1;
        break;
    }
    }
    gl.glUniformMatrix4fv(uniform(gl, p, "modelView"), 1, GL_FALSE, modelView.constData());
    gl.glUniform1i(uniform(gl, p, "mode"), mode);
    gl.glUniform4f(uniform(gl, p, "color"), overlay.color.x, overlay.color.y, overlay.color.z, overlay.color.w);
    // Text is blended over what lies behind it also among the depth-tested markers.
    const bool blendHere = mode == 1 && overlay.depthTested;
    if (blendHere)
        gl.glEnable(GL_BLEND);
    gl.glBindVertexArray(shape->vao);
    gl.glDrawElements(GL_TRIANGLES, shape->indexCount, GL_UNSIGNED_INT, nullptr);
    // Turned off only if it was turned on here: in the last marker pass render has blending on for
    // all markers, and the next one still needs it.
    if (blendHere)
        gl.glDisable(GL_BLEND);
}

// Frees what no pass marked in this frame: models that left the frame or lost their mesh, maps
// that no longer fit, and texts not drawn. Hidden models survive because keepHidden marked them.
void ScanSceneRenderer::dropUnused()
{
    QOpenGLFunctions_4_5_Core& gl = *m_gl;
    std::erase_if(m_contacts, [&gl](auto& entry) {
        if (entry.second->used)
            return false;
        gl.glDeleteBuffers(1, &entry.second->colors);
        gl.glDeleteBuffers(1, &entry.second->indices);
        gl.glDeleteVertexArrays(1, &entry.second->vao);
        return true;
    });
    std::erase_if(m_models, [&gl](auto& entry) {
        if (entry.second->used)
            return false;
        gl.glDeleteBuffers(5, entry.second->buffers);
        gl.glDeleteVertexArrays(1, &entry.second->vao);
        gl.glDeleteTextures(1, &entry.second->texture);
        return true;
    });
    // A label whose text changes gets a new key each time; without this step the old pictures
    // would pile up in the cache.
    std::erase_if(m_texts, [&gl](auto& entry) {
        if (entry.second->used)
            return false;
        gl.glDeleteTextures(1, &entry.second->texture);
        return true;
    });
}

} // namespace quor::render
