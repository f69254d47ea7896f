// SPDX-License-Identifier: LicenseRef-Quor
#include "scanscene/ScanSceneView.h"

#include "ortho/OrthodonticMeasurements.h"
#include "scanlibrary/ScanSession.h"
#include "scans/ScanMeasurementEngine.h"
#include "scans/ScanSurfacePath.h"
#include "scanscene/ScanSceneController.h"
#include "scanscene/BackgroundJob.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QOpenGLExtraFunctions>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtCore/QVariantAnimation>
#include <QtOpenGL/QOpenGLFramebufferObject>
#include <QtOpenGL/QOpenGLShaderProgram>

#include <cmath>
#include <ranges>
#include <filesystem>

namespace quor::scanscene {

namespace {

const char* const modelVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aOcclusion;
layout(location = 4) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalToView;
out vec3 vNormal;
out vec4 vColor;
out vec3 vWorld;
out vec4 vOcclusion;
out vec2 vUV;
void main() {
    vUV = aUV;
    vec4 world = uModel * vec4(aPos, 1.0);
    vWorld = world.xyz;
    vNormal = uNormalToView * aNormal;
    vColor = aColor;
    vOcclusion = aOcclusion;
    gl_Position = uViewProj * world;
})";

// The shading follows the angle between the surface and the view direction only (no
// lights): a facing term plus a faint rim; the section plane discards the cut half.
const char* const modelFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec3 vWorld;
in vec4 vOcclusion;
in vec2 vUV;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform vec4 uClip;
uniform vec3 uBase;
uniform bool uVertexColor;
uniform bool uOcclusion;
uniform vec4 uShade; // ambient share, facing share, exponent, rim
uniform float uOpacity;
out vec4 fragColor;
void main() {
    if (dot(vWorld, uClip.xyz) + uClip.w < 0.0)
        discard;
    vec3 c = uTextured ? texture(uTexture, vUV).rgb : (uVertexColor ? vColor.rgb : uBase);
    float facing = abs(normalize(vNormal).z);
    float light = uShade.x + uShade.y * pow(max(facing, 0.001), uShade.z);
    float rim = uShade.w * pow(1.0 - facing, 2.0);
    vec3 lit = min(c * light + vec3(rim), vec3(1.0));
    // The distance map lies over the shaded surface unlit, by its own alpha.
    if (uOcclusion)
        lit = mix(lit, vOcclusion.rgb, vOcclusion.a);
    fragColor = vec4(lit, uOpacity);
})";

const char* const backdropVertex = R"(#version 330 core
out vec2 vUV;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vUV = vec2((p.x + 1.0) * 0.5, 1.0 - (p.y + 1.0) * 0.5);
    gl_Position = vec4(p, 0.0, 1.0);
})";

// The backdrop's formula per pixel (top lighter, darkened corners).
const char* const backdropFragment = R"(#version 330 core
in vec2 vUV;
out vec4 fragColor;
float smoothT(float t) { return t * t * (3.0 - 2.0 * t); }
void main() {
    float c = smoothT(clamp(1.0 - vUV.y, 0.0, 1.0));
    vec3 base = vec3(0.015 + 0.085 * c, 0.018 + 0.112 * c, 0.03 + 0.16 * c);
    vec2 q = vUV - vec2(0.5);
    float v = smoothT(clamp((length(q) - 0.95) / -0.75, 0.0, 1.0));
    fragColor = vec4(clamp(base * v, 0.0, 1.0), 1.0);
})";

QMatrix4x4 toQt(const scans::Float4x4& m)
{
    QMatrix4x4 q;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            q(r, c) = m.at(r, c);
    return q;
}

QMatrix4x4 viewMatrix(const ScanCamera& camera)
{
    QMatrix4x4 view;
    const Float3 axes[3] = {camera.right, camera.up, camera.back};
    for (int r = 0; r < 3; ++r) {
        view(r, 0) = axes[r].x;
        view(r, 1) = axes[r].y;
        view(r, 2) = axes[r].z;
        view(r, 3) = -axes[r].dot(camera.position);
    }
    return view;
}

/// Ambient share, exponent and rim by role and texture (CT surfaces are dimmer at the edges).
QVector4D shadingOf(const scans::LoadedScanModel& model, bool textured)
{
    float ambient = 0.52f, exponent = 1.0f, rim = 0.035f;
    if (textured && model.record.role != scans::ScanModelRole::cbct) {
        ambient = 0.76f;
        rim = 0.0f;
    }
    if (model.record.role == scans::ScanModelRole::cbct) {
        ambient = 0.34f;
        exponent = 0.55f;
        rim = 0.025f;
    }
    return {ambient, 1.0f - ambient, exponent, rim};
}

} // namespace

struct ScanSceneView::GpuMesh {
    unsigned vao = 0;
    unsigned buffers[5] = {0, 0, 0, 0, 0};
    unsigned texture = 0;
    std::optional<std::filesystem::path> textureURL;
    bool hasTexture = false;
    int indexCount = 0;
    const void* source = nullptr;
    std::size_t vertexCount = 0;
    const void* distances = nullptr;
    float threshold = 0.0f;
    bool hasColors = false;
    bool hasDistances = false;
};

ScanSceneView::ScanSceneView(scanlibrary::ScanSession* session, ScanSceneController& controller, QWidget* parent)
    : QOpenGLWidget(parent), m_session(session), m_controller(controller), m_controllerAlive(&controller)
{
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setRenderableType(QSurfaceFormat::OpenGL);
    if (format.majorVersion() < 3 || (format.majorVersion() == 3 && format.minorVersion() < 3))
        format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    setFormat(format);
    setUpdateBehavior(QOpenGLWidget::NoPartialUpdate);
    setMouseTracking(false);
    m_controller.setSceneView(this);
    connect(&m_controller, &ScanSceneController::changed, this, qOverload<>(&QWidget::update));
    if (session) {
        connect(session, &scanlibrary::ScanSession::modelsChanged, this, qOverload<>(&QWidget::update));
        connect(session, &scanlibrary::ScanSession::measurementsChanged, this, qOverload<>(&QWidget::update));
        connect(session, &scanlibrary::ScanSession::orthodonticAnalysisChanged, this, qOverload<>(&QWidget::update));
        connect(session, &scanlibrary::ScanSession::showOcclusionMapChanged, this, qOverload<>(&QWidget::update));
    }
    rebuildScene(true);
}

ScanSceneView::~ScanSceneView()
{
    // A measurement still running is dropped with the view. The window's controller may be
    // gone already when the window itself goes.
    if (m_measurementToken) {
        m_measurementToken->store(true);
        if (m_controllerAlive)
            m_controller.setCalculatingMeasurement(false);
    }
    if (m_glReady && context()) {
        makeCurrent();
        releaseMeshes();
        m_target.reset();
        m_modelProgram.reset();
        m_backdropProgram.reset();
        if (m_backdropVAO)
            context()->extraFunctions()->glDeleteVertexArrays(1, &m_backdropVAO);
        doneCurrent();
    }
}

void ScanSceneView::rebuildScene(bool fitCamera)
{
    if (m_glReady && context()) {
        makeCurrent();
        releaseMeshes();
        doneCurrent();
    }
    if (fitCamera)
        showStandardView(scans::ScanStandardView::anterior, false);
    update();
}

void ScanSceneView::setOcclusionMapsHidden(bool hidden)
{
    m_occlusionHidden = hidden;
    update();
}

double ScanSceneView::aspect() const
{
    return height() > 0 ? static_cast<double>(width()) / height() : 0.0;
}

void ScanSceneView::showStandardView(scans::ScanStandardView view, bool animated)
{
    const bool sized = width() > 0 && height() > 0 && isVisible();
    m_pendingFit = sized ? std::nullopt : std::optional(view);
    if (!m_session)
        return;
    const auto camera = fitStandardView(view, m_session->models(), sized ? aspect() : 0.0);
    if (!camera)
        return;
    // A half turn has no way in between: it is shown at once.
    if (!animated || !sized || camera->back.dot(m_camera.back) < -0.99f) {
        setCamera(*camera);
        return;
    }
    const ScanCamera from = m_camera;
    const ScanCamera to = *camera;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(350);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, from, to](const QVariant& value) {
        const auto t = static_cast<float>(value.toDouble());
        auto mix = [t](Float3 a, Float3 b) { return a + (b - a) * t; };
        ScanCamera step;
        step.target = mix(from.target, to.target);
        step.position = mix(from.position, to.position);
        step.orthoScale = from.orthoScale + (to.orthoScale - from.orthoScale) * t;
        step.back = mix(from.back, to.back).normalized();
        const Float3 right = mix(from.right, to.right);
        step.right = (right - step.back * right.dot(step.back)).normalized();
        step.up = step.back.cross(step.right).normalized();
        setCamera(step);
    });
    if (m_cameraAnimation)
        m_cameraAnimation->stop();
    m_cameraAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScanSceneView::setCamera(const ScanCamera& camera)
{
    m_camera = camera;
    update();
}

void ScanSceneView::setSamples(int samples)
{
    if (samples == m_samples)
        return;
    m_samples = samples;
    m_target.reset(); // remade with the new sample count at the next frame
    update();
}

QImage ScanSceneView::snapshot()
{
    return grabFramebuffer();
}

void ScanSceneView::releaseMeshes()
{
    auto* gl = context() ? context()->extraFunctions() : nullptr;
    if (gl) {
        for (auto& [id, mesh] : m_meshes) {
            gl->glDeleteBuffers(5, mesh->buffers);
            gl->glDeleteVertexArrays(1, &mesh->vao);
            if (mesh->texture)
                gl->glDeleteTextures(1, &mesh->texture);
        }
    }
    m_meshes.clear();
}

void ScanSceneView::initializeGL()
{
    m_modelProgram = std::make_unique<QOpenGLShaderProgram>();
    m_modelProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, modelVertex);
    m_modelProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, modelFragment);
    m_modelProgram->link();
    m_backdropProgram = std::make_unique<QOpenGLShaderProgram>();
    m_backdropProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, backdropVertex);
    m_backdropProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, backdropFragment);
    m_backdropProgram->link();
    context()->extraFunctions()->glGenVertexArrays(1, &m_backdropVAO);
    m_glReady = true;
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseMeshes();
        m_target.reset();
        m_glReady = false;
        doneCurrent();
    });
}

void ScanSceneView::resizeGL(int, int)
{
    m_target.reset();
    if (m_pendingFit)
        showStandardView(*m_pendingFit, false);
}

ScanSceneView::GpuMesh* ScanSceneView::meshFor(const scans::LoadedScanModel& model)
{
    const auto& mesh = model.mesh;
    const void* distances = model.occlusionDistances ? static_cast<const void*>(model.occlusionDistances->data()) : nullptr;
    auto it = m_meshes.find(model.id);
    if (it != m_meshes.end() && it->second->source == mesh.vertices.data()
        && it->second->vertexCount == mesh.vertices.size() && it->second->distances == distances
        && it->second->threshold == m_controller.occlusionThreshold()
        && it->second->textureURL == model.textureURL)
        return it->second.get();
    auto* gl = context()->extraFunctions();
    if (it != m_meshes.end()) {
        gl->glDeleteBuffers(5, it->second->buffers);
        gl->glDeleteVertexArrays(1, &it->second->vao);
        if (it->second->texture)
            gl->glDeleteTextures(1, &it->second->texture);
        m_meshes.erase(it);
    }
    if (mesh.problem() || mesh.indices.empty())
        return nullptr;
    auto gpu = std::make_unique<GpuMesh>();
    gpu->source = mesh.vertices.data();
    gpu->vertexCount = mesh.vertices.size();
    gpu->distances = distances;
    gpu->threshold = m_controller.occlusionThreshold();
    gpu->indexCount = static_cast<int>(mesh.indices.size());
    gl->glGenVertexArrays(1, &gpu->vao);
    gl->glBindVertexArray(gpu->vao);
    gl->glGenBuffers(5, gpu->buffers);
    gpu->textureURL = model.textureURL;
    std::vector<float> interleaved;
    interleaved.reserve(mesh.vertices.size() * 6);
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& p = mesh.vertices[i];
        const auto& n = mesh.normals[i];
        interleaved.insert(interleaved.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
    }
    gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->buffers[0]);
    gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(interleaved.size() * sizeof(float)), interleaved.data(),
                     GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    if (mesh.colors) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->buffers[1]);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.colors->size() * sizeof(scans::Float4)),
                         mesh.colors->data(), GL_STATIC_DRAW);
        gl->glEnableVertexAttribArray(2);
        gl->glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        gpu->hasColors = true;
    } else {
        gl->glDisableVertexAttribArray(2);
        gl->glVertexAttrib4f(2, 1, 1, 1, 1);
    }
    if (model.occlusionDistances && model.occlusionDistances->size() == mesh.vertices.size()) {
        // Colours per vertex, so a triangle shades between its corners' colours and one whose
        // corners all lie beyond the threshold stays clear.
        std::vector<scans::Float4> colours;
        colours.reserve(mesh.vertices.size());
        for (float d : *model.occlusionDistances)
            colours.push_back(occlusionColor(d, gpu->threshold));
        gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->buffers[2]);
        gl->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(colours.size() * sizeof(scans::Float4)),
                         colours.data(), GL_STATIC_DRAW);
        gl->glEnableVertexAttribArray(3);
        gl->glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
        gpu->hasDistances = true;
    } else {
        gl->glDisableVertexAttribArray(3);
        gl->glVertexAttrib4f(3, 0, 0, 0, 0);
    }
    // A texture image that cannot be read leaves the model in its colours.
    QImage image;
    if (mesh.textureCoordinates && model.textureURL)
        image = QImage(QString::fromStdString(model.textureURL->string()));
    if (!image.isNull()) {
        gl->glBindBuffer(GL_ARRAY_BUFFER, gpu->buffers[4]);
        gl->glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(mesh.textureCoordinates->size() * sizeof(scans::Float2)),
                         mesh.textureCoordinates->data(), GL_STATIC_DRAW);
        gl->glEnableVertexAttribArray(4);
        gl->glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        // Texture coordinates count v from the bottom; image rows run from the top.
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888).mirrored();
        gl->glGenTextures(1, &gpu->texture);
        gl->glBindTexture(GL_TEXTURE_2D, gpu->texture);
        gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba.constBits());
        gl->glGenerateMipmap(GL_TEXTURE_2D);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        gpu->hasTexture = true;
    } else {
        gl->glDisableVertexAttribArray(4);
        gl->glVertexAttrib2f(4, 0, 0);
    }
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->buffers[3]);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                     mesh.indices.data(), GL_STATIC_DRAW);
    gl->glBindVertexArray(0);
    GpuMesh* raw = gpu.get();
    m_meshes.emplace(model.id, std::move(gpu));
    return raw;
}

void ScanSceneView::paintGL()
{
    auto* gl = context()->extraFunctions();
    const int pw = static_cast<int>(std::lround(width() * devicePixelRatioF()));
    const int ph = static_cast<int>(std::lround(height() * devicePixelRatioF()));
    if (pw <= 0 || ph <= 0)
        return;
    if (!m_target || m_target->size() != QSize(pw, ph)) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        format.setSamples(m_samples);
        m_target = std::make_unique<QOpenGLFramebufferObject>(QSize(pw, ph), format);
    }
    m_target->bind();
    gl->glViewport(0, 0, pw, ph);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_backdropProgram->bind();
    gl->glBindVertexArray(m_backdropVAO);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    gl->glBindVertexArray(0);
    drawModels();
    m_target->release();
    QOpenGLFramebufferObject::blitFramebuffer(nullptr, QRect(0, 0, pw, ph), m_target.get(), QRect(0, 0, pw, ph),
                                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    paintMarkers();
}

void ScanSceneView::drawModels()
{
    if (!m_session)
        return;
    auto* gl = context()->extraFunctions();
    const double a = aspect() > 0 ? aspect() : 1.0;
    const float halfH = m_camera.orthoScale;
    const float halfW = static_cast<float>(halfH * a);
    const float depth = (m_camera.position - m_camera.target).length();
    QMatrix4x4 projection;
    projection.ortho(-halfW, halfW, -halfH, halfH, 0.01f, std::max(10000.0f, depth * 4.0f));
    const QMatrix4x4 view = viewMatrix(m_camera);
    const QMatrix4x4 viewProj = projection * view;
    QVector4D clip(0, 0, 0, 1);
    if (const auto plane = clipPlaneInWorld(m_controller, m_session->models()))
        clip = QVector4D(plane->second.x, plane->second.y, plane->second.z, -plane->second.dot(plane->first));
    const bool occlusion = m_session->showOcclusionMap() && !m_occlusionHidden;

    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glDisable(GL_CULL_FACE);
    m_modelProgram->bind();
    m_modelProgram->setUniformValue("uViewProj", viewProj);
    m_modelProgram->setUniformValue("uClip", clip);
    // Opaque models first, then the see-through ones without depth writes.
    for (int pass = 0; pass < 2; ++pass) {
        const bool translucentPass = pass == 1;
        if (translucentPass) {
            gl->glEnable(GL_BLEND);
            gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl->glDepthMask(GL_FALSE);
        }
        for (const auto& model : m_session->models()) {
            if (!model.isVisible)
                continue;
            const float opacity = std::clamp(model.opacity, 0.0f, 1.0f);
            if ((opacity < 0.999f) != translucentPass)
                continue;
            GpuMesh* mesh = meshFor(model);
            if (!mesh)
                continue;
            const QMatrix4x4 modelMatrix = toQt(model.transform);
            m_modelProgram->setUniformValue("uModel", modelMatrix);
            m_modelProgram->setUniformValue("uNormalToView", (view * modelMatrix).normalMatrix());
            m_modelProgram->setUniformValue("uBase", QVector3D(model.color.x, model.color.y, model.color.z));
            m_modelProgram->setUniformValue("uVertexColor", mesh->hasColors);
            m_modelProgram->setUniformValue("uOcclusion", occlusion && mesh->hasDistances);
            m_modelProgram->setUniformValue("uShade", shadingOf(model, mesh->hasTexture));
            m_modelProgram->setUniformValue("uTextured", mesh->hasTexture);
            m_modelProgram->setUniformValue("uTexture", 0);
            gl->glActiveTexture(GL_TEXTURE0);
            gl->glBindTexture(GL_TEXTURE_2D, mesh->hasTexture ? mesh->texture : 0);
            m_modelProgram->setUniformValue("uOpacity", opacity);
            gl->glBindVertexArray(mesh->vao);
            gl->glDrawElements(GL_TRIANGLES, mesh->indexCount, GL_UNSIGNED_INT, nullptr);
        }
    }
    gl->glBindVertexArray(0);
    gl->glDepthMask(GL_TRUE);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_DEPTH_TEST);
}

QPointF ScanSceneView::toView(Float3 world) const
{
    const auto [x, y] = projectToView(m_camera, aspect(), world);
    return {(x + 1.0) * 0.5 * width(), (1.0 - y) * 0.5 * height()};
}

void ScanSceneView::paintMarkers()
{
    if (!m_session)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& models = m_session->models();
    auto worldOf = [&models](const core::Uuid& modelID, Float3 local) -> std::optional<Float3> {
        for (const auto& model : models)
            if (model.id == modelID)
                return scans::transformPoint(local, model.transform);
        return std::nullopt;
    };
    auto dot = [&painter](QPointF at, const QColor& colour, double radius) {
        painter.setPen(QPen(QColor(0, 0, 0, 160), 1.0));
        painter.setBrush(colour);
        painter.drawEllipse(at, radius, radius);
    };
    // Measurements: their points joined in order, the value beside the last point; one that no
    // longer evaluates (its model gone) is not drawn.
    painter.setFont(ui::uiFont(12, QFont::Medium));
    for (const auto& measurement : m_session->measurements()) {
        const auto evaluated = scans::ScanMeasurementEngine::evaluate(measurement, models);
        if (!evaluated)
            continue;
        QPolygonF line;
        for (const Float3& w : evaluated->worldPoints)
            line << toView(w);
        painter.setPen(QPen(ui::Palette::quorMeasure(), 1.6));
        painter.drawPolyline(line);
        // A surface path shows its two ends only; its inner points make the line.
        const bool path = measurement.kind == scans::ScanMeasurementKind::surface;
        for (qsizetype i = 0; i < line.size(); ++i)
            if (!path || i == 0 || i == line.size() - 1)
                dot(line[i], ui::Palette::quorMeasure(), 3.5);
        // The value in the measurement's colour, up and right of its last point on screen, so
        // it never covers the point whatever the view.
        painter.setPen(ui::Palette::quorMeasure());
        painter.drawText(line.back() + QPointF(8, -6), QString::fromStdString(evaluated->label));
    }
    for (const auto& point : m_controller.pendingPoints())
        if (auto w = worldOf(point.modelID, point.localPosition))
            dot(toView(*w), ui::Palette::quorMeasure(), 3.5);

    if (m_controller.tool() == ScanTool::orthodontic)
        paintOrthodonticMarkup(painter);
}

namespace {

// The markup colours of the scene (the dynamic system colours in their dark appearance).
const QColor markupBlue(10, 132, 255);
const QColor markupGreen(48, 209, 88);
const QColor markupOrange(255, 159, 10);
const QColor markupTeal(64, 200, 224);
const QColor markupPurple(191, 90, 242);

std::string twoDecimals(const char* prefix, double value)
{
    return prefix + scans::ScanMeasurementEngine::lengthLabel(value);
}

} // namespace

std::optional<Float3> projectOntoLine(Float3 p, Float3 a, Float3 b)
{
    const Float3 d = b - a;
    const float l = d.lengthSquared();
    if (!std::isfinite(l) || !(l > 1e-6f))
        return std::nullopt;
    return a + d * ((p - a).dot(d) / l);
}

void ScanSceneView::paintOrthodonticMarkup(QPainter& painter)
{
    const auto& models = m_session->models();
    const auto& analysis = m_session->orthodonticAnalysis();
    const auto& target = m_controller.orthodonticActiveTarget();
    auto placed = [&models](const scans::OrthodonticLandmark& l) -> std::optional<Float3> {
        const auto model = std::ranges::find(models, l.modelID, &scans::LoadedScanModel::id);
        if (model == models.end())
            return std::nullopt;
        return scans::transformPoint({l.x, l.y, l.z}, model->transform);
    };
    auto sphere = [&](Float3 at, const QColor& colour, double radius) {
        painter.setPen(QPen(QColor(0, 0, 0, 150), 1.0));
        painter.setBrush(colour);
        painter.drawEllipse(toView(at), radius, radius);
    };
    auto segment = [&](Float3 a, Float3 b, const QColor& colour, double width) {
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(toView(a), toView(b));
    };
    auto label = [&](Float3 at, const QColor& colour, const std::string& text) {
        painter.setPen(colour);
        painter.drawText(toView(at), QString::fromStdString(text));
    };
    painter.setFont(ui::uiFont(11, QFont::DemiBold));

    // Each measured tooth: blue while it is the one being marked, green once both points are
    // set, orange before; a point on a model no longer loaded hides the tooth.
    for (const auto& tooth : analysis.teeth) {
        if (tooth.state != scans::OrthodonticToothState::measuring)
            continue;
        std::vector<Float3> points;
        bool all = true;
        for (const auto* l : {&tooth.mesial, &tooth.distal})
            if (*l) {
                const auto w = placed(**l);
                all = all && w.has_value();
                if (w)
                    points.push_back(*w);
            }
        if (!all)
            continue;
        const bool active = target && std::holds_alternative<ortho::ToothTarget>(*target)
            && std::get<ortho::ToothTarget>(*target).fdi == tooth.fdi;
        const QColor colour = active ? markupBlue : (tooth.isComplete() ? markupGreen : markupOrange);
        if (points.size() == 2) {
            segment(points[0], points[1], colour, 1.8);
            if (const auto width = ortho::OrthodonticMeasurements::widthMM(tooth, models))
                label(points[1] + Float3{0.6f, 0.6f, 0.6f}, colour,
                      std::to_string(tooth.fdi) + " · " + scans::ScanMeasurementEngine::lengthLabel(*width));
        }
        for (const Float3& p : points)
            sphere(p, colour, 4.0);
    }

    for (const auto jaw : {scans::OrthodonticJaw::upper, scans::OrthodonticJaw::lower}) {
        const scans::OrthodonticArchMeasurement arch = analysis.arch(jaw);
        // The line of available space, whole or not at all.
        std::vector<Float3> path;
        for (const auto& l : arch.spacePath)
            if (const auto w = placed(l))
                path.push_back(*w);
        if (!arch.spacePath.empty() && path.size() == arch.spacePath.size()) {
            const bool active = target && std::holds_alternative<ortho::SpacePathTarget>(*target)
                && std::get<ortho::SpacePathTarget>(*target).jaw == jaw;
            const QColor colour = active ? markupBlue : markupTeal;
            for (std::size_t i = 1; i < path.size(); ++i)
                segment(path[i - 1], path[i], colour, 1.6);
            for (const Float3& p : path)
                sphere(p, colour, 3.5);
            if (arch.isSpacePathComplete)
                if (const auto available = ortho::OrthodonticMeasurements::spaceAnalysis(analysis, jaw, models).availableMM)
                    label(path.back() + Float3{0.6f, 0.6f, 0.6f}, colour, twoDecimals("Дуга · ", *available));
        }
        // The arch landmarks with the widths and the depth between them.
        if (arch.placedLandmarkCount() < 1)
            continue;
        std::map<scans::OrthodonticArchLandmarkKind, Float3> at;
        for (const auto kind : {scans::OrthodonticArchLandmarkKind::rightCanine, scans::OrthodonticArchLandmarkKind::leftCanine,
                                scans::OrthodonticArchLandmarkKind::rightFirstMolar,
                                scans::OrthodonticArchLandmarkKind::leftFirstMolar,
                                scans::OrthodonticArchLandmarkKind::incisorMidpoint}) {
            const auto& l = arch.landmark(kind);
            if (!l)
                continue;
            const auto w = placed(*l);
            if (!w)
                continue;
            at[kind] = *w;
            const bool active = target && std::holds_alternative<ortho::ArchLandmarkTarget>(*target)
                && std::get<ortho::ArchLandmarkTarget>(*target) == ortho::ArchLandmarkTarget{jaw, kind};
            sphere(*w, active ? markupBlue : markupPurple, active ? 5.0 : 4.0);
        }
        const auto dims = ortho::OrthodonticMeasurements::archDimensions(analysis, jaw, models);
        using K = scans::OrthodonticArchLandmarkKind;
        const Float3 offset{0.45f, 0.45f, 0.45f};
        if (at.contains(K::rightCanine) && at.contains(K::leftCanine)) {
            segment(at[K::rightCanine], at[K::leftCanine], markupPurple, 1.4);
            if (dims.intercanineWidthMM)
                label((at[K::rightCanine] + at[K::leftCanine]) * 0.5f + offset, markupPurple,
                      twoDecimals("Клыки · ", *dims.intercanineWidthMM));
        }
        if (at.contains(K::rightFirstMolar) && at.contains(K::leftFirstMolar)) {
            segment(at[K::rightFirstMolar], at[K::leftFirstMolar], markupPurple, 1.4);
            if (dims.intermolarWidthMM)
                label((at[K::rightFirstMolar] + at[K::leftFirstMolar]) * 0.5f + offset, markupPurple,
                      twoDecimals("Моляры · ", *dims.intermolarWidthMM));
            if (at.contains(K::incisorMidpoint))
                if (const auto foot = projectOntoLine(at[K::incisorMidpoint], at[K::rightFirstMolar], at[K::leftFirstMolar])) {
                    segment(at[K::incisorMidpoint], *foot, markupOrange, 1.4);
                    if (dims.archDepthMM)
                        label((at[K::incisorMidpoint] + *foot) * 0.5f + offset, markupOrange,
                              twoDecimals("Глубина · ", *dims.archDepthMM));
                }
        }
    }
}

std::optional<ScanPick> ScanSceneView::pickAt(QPointF at) const
{
    if (!m_session || width() <= 0 || height() <= 0)
        return std::nullopt;
    const float ndcX = static_cast<float>(at.x() / width() * 2.0 - 1.0);
    const float ndcY = static_cast<float>(1.0 - at.y() / height() * 2.0);
    const auto [origin, direction] = viewRay(m_camera, aspect(), ndcX, ndcY);
    return pickModels(m_session->models(), origin, direction, clipPlaneInWorld(m_controller, m_session->models()));
}

void ScanSceneView::mousePressEvent(QMouseEvent* event)
{
    if (m_cameraAnimation)
        m_cameraAnimation->stop();
    m_pressAt = event->position();
    m_lastMove = event->position();
    m_dragged = false;
    m_button = event->button();
    // Ctrl+click on a measurement deletes it; elsewhere it is an ordinary press.
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && m_session)
        if (const auto id = measurementAt(event->position())) {
            auto all = m_session->measurements();
            std::erase_if(all, [&id](const scans::ScanMeasurement& m) { return m.id == *id; });
            m_session->setMeasurements(std::move(all));
            m_pressAt.reset();
            m_pendingPick.reset();
            event->accept();
            return;
        }
    // A press over a model is kept as the pick; a drag drops it.
    m_pendingPick = event->button() == Qt::LeftButton ? pickAt(event->position()) : std::nullopt;
    event->accept();
}

void ScanSceneView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt)
        return;
    const QPointF delta = event->position() - m_lastMove;
    m_lastMove = event->position();
    const QPointF total = event->position() - *m_pressAt;
    if (std::abs(total.x()) + std::abs(total.y()) > 2.0) {
        m_dragged = true;
        m_pendingPick.reset();
    }
    if (!m_dragged)
        return;
    const bool pan = m_button == Qt::RightButton || m_button == Qt::MiddleButton
        || (event->modifiers() & Qt::ShiftModifier);
    if (pan) {
        const float perPoint = 2.0f * m_camera.orthoScale / static_cast<float>(std::max(1, height()));
        const Float3 move = m_camera.right * static_cast<float>(-delta.x() * perPoint)
            + m_camera.up * static_cast<float>(delta.y() * perPoint);
        ScanCamera next = m_camera;
        next.target += move;
        next.position += move;
        setCamera(next);
    } else if (const ScanTool tool = m_controller.tool();
               tool == ScanTool::navigate || tool == ScanTool::clip || tool == ScanTool::orthodontic) {
        // The measuring and registration tools keep the view still while the pointer moves.
        setCamera(orbit(m_camera, static_cast<float>(-delta.x() * 0.01), static_cast<float>(-delta.y() * 0.01)));
    }
}

void ScanSceneView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressAt && !m_dragged && event->button() == Qt::LeftButton)
        handleClick(event->position());
    m_pressAt.reset();
    m_pendingPick.reset();
}

void ScanSceneView::handleClick(QPointF)
{
    const std::optional<ScanPick> pick = m_pendingPick;
    if (!m_session)
        return;
    const ScanTool tool = m_controller.tool();
    if (tool == ScanTool::orthodontic) {
        if (pick && m_controller.orthodonticPointPicked)
            m_controller.orthodonticPointPicked({pick->modelID, pick->local});
        return;
    }
    if (tool == ScanTool::ruler || tool == ScanTool::angle || tool == ScanTool::surface
        || tool == ScanTool::interSurface) {
        if (!pick)
            return;
        m_controller.setSelectedModelID(pick->modelID);
        m_session->setSelectedModelID(pick->modelID);
        auto points = m_controller.pendingPoints();
        // Points hidden or cut away since they were picked start a fresh set.
        if (const auto plane = clipPlaneInWorld(m_controller, m_session->models()))
            if (pendingPointsCut(points, m_session->models(), *plane))
                points.clear();
        points.push_back({pick->modelID, pick->local});
        const std::size_t needed = tool == ScanTool::angle ? 3 : 2;
        if (points.size() < needed) {
            m_controller.setPendingPoints(std::move(points));
            return;
        }
        m_controller.setPendingPoints({});
        completeMeasurement(tool, std::vector(points.end() - static_cast<std::ptrdiff_t>(needed), points.end()));
        return;
    }
    m_controller.setSelectedModelID(pick ? std::optional(pick->modelID) : std::nullopt);
    m_session->setSelectedModelID(pick ? std::optional(pick->modelID) : std::nullopt);
}

void ScanSceneView::completeMeasurement(ScanTool tool, const std::vector<scans::ScanMeasurementPoint>& points)
{
    if (!m_session || points.empty())
        return;
    const auto& models = m_session->models();
    std::vector<const scans::LoadedScanModel*> owners;
    std::vector<Float3> world;
    for (const auto& p : points) {
        const auto model = std::ranges::find(models, p.modelID, &scans::LoadedScanModel::id);
        if (model == models.end())
            return;
        owners.push_back(&*model);
        world.push_back(scans::transformPoint(p.localPosition, model->transform));
    }
    scans::ScanMeasurement measurement;
    measurement.id = core::Uuid::random();
    measurement.modelID = points.front().modelID;
    switch (tool) {
    case ScanTool::ruler:
        measurement.kind = scans::ScanMeasurementKind::linear;
        measurement.points = points;
        measurement.value = static_cast<double>((world[1] - world[0]).length());
        measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
        appendMeasurement(std::move(measurement));
        return;
    case ScanTool::angle: {
        measurement.kind = scans::ScanMeasurementKind::angle;
        measurement.points = points;
        const Float3 u = (world[0] - world[1]).normalized(), v = (world[2] - world[1]).normalized();
        measurement.value = static_cast<double>(std::acos(std::clamp(u.dot(v), -1.0f, 1.0f)) * 180.0f / 3.1415925f);
        measurement.label = scans::ScanMeasurementEngine::angleLabel(measurement.value);
        appendMeasurement(std::move(measurement));
        return;
    }
    case ScanTool::surface: {
        if (points[0].modelID != points[1].modelID)
            return;
        startBackgroundMeasurement([this, model = *owners[0], from = world[0], to = world[1],
                                    measurement](const std::atomic<bool>& cancelled) mutable -> std::function<void()> {
            auto path = scans::surfacePath(model, from, to, cancelled);
            return [this, model = std::move(model), path = std::move(path), measurement]() mutable {
                if (!path) {
                    m_session->setStatusMessage(
                        "Не удалось построить путь: выберите две точки на одном непрерывном участке скана");
                    return;
                }
                const auto inverse = model.transform.inverted();
                if (!inverse)
                    return;
                measurement.kind = scans::ScanMeasurementKind::surface;
                for (const Float3& p : path->points)
                    measurement.points.push_back({model.id, scans::transformPoint(p, *inverse)});
                measurement.value = static_cast<double>(path->length);
                measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
                if (m_session->statusMessage())
                    m_session->setStatusMessage(std::nullopt);
                appendMeasurement(std::move(measurement));
            };
        });
        return;
    }
    case ScanTool::interSurface: {
        if (points[0].modelID == points[1].modelID)
            return;
        startBackgroundMeasurement([this, other = *owners[1], from = world[0], first = points[0],
                                    measurement](const std::atomic<bool>& cancelled) mutable -> std::function<void()> {
            const auto nearest = scans::ScanMeasurementEngine::closestSurfacePoint(other, from, cancelled);
            return [this, id = other.id, transform = other.transform, nearest, first, measurement]() mutable {
                const auto inverse = transform.inverted();
                if (!nearest || !inverse)
                    return;
                measurement.kind = scans::ScanMeasurementKind::interSurface;
                measurement.points = {first, {id, scans::transformPoint(nearest->point, *inverse)}};
                measurement.value = static_cast<double>(nearest->distance);
                measurement.label = scans::ScanMeasurementEngine::lengthLabel(measurement.value);
                appendMeasurement(std::move(measurement));
            };
        });
        return;
    }
    default:
        return;
    }
}

void ScanSceneView::startBackgroundMeasurement(std::function<std::function<void()>(const std::atomic<bool>&)> work)
{
    m_controller.setCalculatingMeasurement(true);
    if (m_measurementToken)
        m_measurementToken->store(true);
    auto token = std::make_shared<std::atomic<bool>>(false);
    m_measurementToken = token;
    const core::Uuid generation = core::Uuid::random();
    m_measurementGeneration = generation;
    QPointer<scanlibrary::ScanSession> session = m_session;
    using Finish = std::function<void()>;
    inBackground<Finish>(
        this, [work = std::move(work), token]() { return work(*token); },
        [this, token, generation, session](Finish finish) {
            // A newer measurement, a cancelled one or another scan: the result is dropped.
            if (token->load() || generation != m_measurementGeneration || !session || session != m_session)
                return;
            m_measurementToken.reset();
            m_controller.setCalculatingMeasurement(false);
            finish();
        });
}

void ScanSceneView::appendMeasurement(scans::ScanMeasurement measurement)
{
    auto all = m_session->measurements();
    all.push_back(std::move(measurement));
    m_session->setMeasurements(std::move(all));
}

std::optional<core::Uuid> ScanSceneView::measurementAt(QPointF at) const
{
    if (!m_session)
        return std::nullopt;
    constexpr double reach = 6.0; // points around a drawn line or point
    for (const auto& measurement : std::views::reverse(m_session->measurements())) {
        const auto evaluated = scans::ScanMeasurementEngine::evaluate(measurement, m_session->models());
        if (!evaluated)
            continue;
        for (std::size_t i = 0; i < evaluated->worldPoints.size(); ++i) {
            const QPointF b = toView(evaluated->worldPoints[i]);
            const QPointF a = i > 0 ? toView(evaluated->worldPoints[i - 1]) : b;
            const QPointF ab = b - a;
            const double length2 = QPointF::dotProduct(ab, ab);
            const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(at - a, ab) / length2, 0.0, 1.0) : 0.0;
            const QPointF off = at - (a + ab * t);
            if (std::hypot(off.x(), off.y()) <= reach)
                return measurement.id;
        }
    }
    return std::nullopt;
}

void ScanSceneView::wheelEvent(QWheelEvent* event)
{
    // Toward the pointer, within a scale of 1 to 10000; at a limit the camera stays.
    const double steps = event->angleDelta().y() / 120.0;
    const float s = m_camera.orthoScale;
    const float next = std::clamp(static_cast<float>(s * std::pow(0.88, steps)), 1.0f, 10000.0f);
    event->accept();
    if (next == s || width() <= 0 || height() <= 0)
        return;
    const double a = aspect();
    const double x = event->position().x() / width() - 0.5;
    const double y = 0.5 - event->position().y() / height();
    const Float3 offset = m_camera.right * static_cast<float>((s - next) * a * x)
        + m_camera.up * static_cast<float>((s - next) * y);
    ScanCamera camera = m_camera;
    camera.orthoScale = next;
    camera.target += offset;
    camera.position += offset;
    setCamera(camera);
}

} // namespace quor::scanscene
