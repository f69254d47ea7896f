// SPDX-License-Identifier: LicenseRef-Quor
#include "desktop/GpuContext.h"

#include "desktop/ShaderLibrary.h"
#include "platform/Log.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtOpenGL/QOpenGLFunctions_4_5_Core>
#include <QtOpenGL/QOpenGLVersionFunctionsFactory>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>

// Qt's setter of the global share context (exported by QtGui, not in its public headers).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace quor::desktop {

namespace {

std::once_flag g_createOnce;
std::atomic<bool> g_created{false};
GpuContext* g_shared = nullptr; // lives for the run; stopped when the application object goes away
std::mutex g_rendererMutex;
std::string g_renderer; // the shared context's GL_RENDERER, set once when it is made

bool gpuDisabledByEnvironment()
{
    const char* value = std::getenv("QUOR_DISABLE_GPU");
    return value && std::strcmp(value, "1") == 0;
}

QSurfaceFormat requestedFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 5);
    format.setProfile(QSurfaceFormat::CoreProfile);
    return format;
}

bool isAtLeast45Core(const QSurfaceFormat& format)
{
    const auto version = format.version();
    const bool recentEnough = version.first > 4 || (version.first == 4 && version.second >= 5);
    return recentEnough && format.profile() == QSurfaceFormat::CoreProfile;
}

// The worker owns no event loop: it drains the job queue until told to stop.
class GpuThread final : public QThread {
public:
    explicit GpuThread(std::function<void()> body) : m_body(std::move(body)) {}

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

QOpenGLContext* g_shareGroup = nullptr; // made here when the program did not ask Qt for one

void stopSharedContext()
{
    // Stopped, not freed: work on a pool thread (a volume texture's upload) may still hold
    // the context as the program ends; its jobs are then refused (`run` gives false) rather
    // than run on freed memory. The stopped object stays reachable here.
    if (g_shared)
        g_shared->stop();
    if (g_shareGroup) {
        qt_gl_set_global_share_context(nullptr);
        delete g_shareGroup;
        g_shareGroup = nullptr;
    }
}

/// Qt's global share context: on-screen panes share with it through their windows. A
/// program that did not set Qt::AA_ShareOpenGLContexts (loading the GL driver before its
/// first window) gets it here, before the first pane asks for this context.
QOpenGLContext* globalShareContext()
{
    if (QOpenGLContext* global = QOpenGLContext::globalShareContext())
        return global;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return nullptr;
    }
    qt_gl_set_global_share_context(context);
    g_shareGroup = context;
    return context;
}

} // namespace

GpuContext* GpuContext::shared()
{
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Surfaces and contexts must be created on the GUI thread. Waiting for it here
        // could deadlock a GUI thread that waits for this one, so an early caller is
        // told "no context" (its CPU path) and the GUI thread makes it soon after.
        if (!g_created.load())
            QMetaObject::invokeMethod(app, [] { GpuContext::shared(); }, Qt::QueuedConnection);
        return g_created.load() ? g_shared : nullptr;
    }
    std::call_once(g_createOnce, [] {
        g_shared = create().release();
        if (!g_shared)
            platform::Log::volume().error(
                "Quor: GPU initialization failed; GPU views will use their safe fallback");
        if (g_shared || g_shareGroup)
            qAddPostRoutine(stopSharedContext); // stop the GPU thread while Qt is still alive
        g_created.store(true);
    });
    return g_shared;
}

std::string GpuContext::rendererName()
{
    std::lock_guard lock(g_rendererMutex);
    return g_renderer;
}

std::unique_ptr<GpuContext> GpuContext::create()
{
    if (gpuDisabledByEnvironment() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (!ShaderLibrary::isAvailable())
        return nullptr;

    std::unique_ptr<GpuContext> context(new GpuContext);
    context->m_surface = std::make_unique<QOffscreenSurface>();
    context->m_surface->setFormat(requestedFormat());
    context->m_surface->create();
    if (!context->m_surface->isValid())
        return nullptr;

    auto glContext = std::make_unique<QOpenGLContext>();
    glContext->setFormat(requestedFormat());
    if (auto* global = globalShareContext())
        glContext->setShareContext(global);
    if (!glContext->create() || !isAtLeast45Core(glContext->format()))
        return nullptr;

    GpuContext* self = context.get();
    auto* thread = new GpuThread([self] { self->workerLoop(); });
    context->m_thread.store(thread);
    glContext->moveToThread(thread);
    context->m_context = glContext.release();
    thread->start();

    // Make the context current once on its thread and fetch the 4.5 functions.
    bool usable = false;
    std::string renderer;
    context->run([&usable, &renderer](QOpenGLFunctions_4_5_Core& gl) {
        usable = true;
        if (const GLubyte* name = gl.glGetString(GL_RENDERER))
            renderer = reinterpret_cast<const char*>(name);
    });
    if (!usable || !context->m_functions)
        return nullptr; // the destructor stops the thread
    std::lock_guard lock(g_rendererMutex);
    g_renderer = std::move(renderer);
    return context;
}

void GpuContext::workerLoop()
{
    const bool current = m_context->makeCurrent(m_surface.get());
    if (current) {
        auto* functions = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_5_Core>(m_context);
        if (functions && !functions->initializeOpenGLFunctions())
            functions = nullptr;
        std::lock_guard lock(m_mutex);
        m_functions = functions;
    }
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty() && m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        if (m_functions)
            job(*m_functions);
        job = nullptr;
        const std::lock_guard lock(m_mutex);
        m_busy = false;
    }
    if (current)
        m_context->doneCurrent();
    delete m_context;
    m_context = nullptr;
}

bool GpuContext::isGpuThread() const
{
    return QThread::currentThread() == m_thread.load();
}

bool GpuContext::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

bool GpuContext::run(const Job& job)
{
    if (isGpuThread()) {
        if (!m_functions)
            return false;
        job(*m_functions);
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back([&job, done](QOpenGLFunctions_4_5_Core& gl) {
            job(gl);
            done->set_value();
        });
    }
    m_wake.notify_one();
    // A job that never runs (no functions, or the thread stopped first) must not leave
    // us waiting forever. One the thread has taken is waited for: it reads the caller's
    // locals, which must outlive it.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        std::lock_guard lock(m_mutex);
        if ((!m_functions || m_stopping) && m_jobs.empty() && !m_busy)
            return finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    return true;
}

void GpuContext::stop()
{
    QThread* thread = m_thread.load();
    if (!thread)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    thread->wait();
    m_thread.store(nullptr);
    delete thread;
}

GpuContext::~GpuContext()
{
    stop();
}

namespace {

unsigned int makeOneTexelTexture(QOpenGLFunctions_4_5_Core& gl, GLenum internalFormat, GLenum format)
{
    GLuint texture = 0;
    gl.glCreateTextures(GL_TEXTURE_3D, 1, &texture);
    if (!texture)
        return 0;
    gl.glTextureStorage3D(texture, 1, internalFormat, 1, 1, 1);
    const std::uint8_t zero = 0;
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTextureSubImage3D(texture, 0, 0, 0, 0, 1, 1, 1, format, GL_UNSIGNED_BYTE, &zero);
    // Integer textures cannot be filtered; nearest sampling keeps both kinds complete.
    gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (gl.glGetError() != GL_NO_ERROR) {
        gl.glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

} // namespace

unsigned int GpuContext::makeEmptyMaskTexture(QOpenGLFunctions_4_5_Core& gl)
{
    return makeOneTexelTexture(gl, GL_R8UI, GL_RED_INTEGER);
}

unsigned int GpuContext::makeEmptyAirTexture(QOpenGLFunctions_4_5_Core& gl)
{
    return makeOneTexelTexture(gl, GL_R8, GL_RED);
}

} // namespace quor::desktop
