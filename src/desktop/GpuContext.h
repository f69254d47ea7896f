// SPDX-License-Identifier: LicenseRef-Quor
// The one GPU context of the program: an OpenGL 4.5 core context on a dedicated
// thread that runs submitted jobs in order, sharing objects with on-screen panes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_4_5_Core;
class QThread;

namespace quor::desktop {

/// Every GPU feature draws through this context. It is created once, on first use,
/// and lives for the whole run; when no OpenGL 4.5 core context can be made (no
/// display, an old driver, QUOR_DISABLE_GPU=1) it does not exist at all, the line
/// "Quor: Metal initialization failed; GPU views will use their safe fallback" is
/// logged once and every renderer falls back to its CPU path.
///
/// Jobs run on the GPU thread with the offscreen context current, one after the
/// other in submission order (the command queue). On-screen panes are
/// QOpenGLWidgets in the same share group (Qt's global share context, which this
/// context makes when the program did not set Qt::AA_ShareOpenGLContexts), so
/// textures made here are visible to them.
class GpuContext {
public:
    using Job = std::function<void(QOpenGLFunctions_4_5_Core& gl)>;

    /// The context, or nullptr for the rest of the run when creation failed. Creation
    /// happens on the GUI thread (the program makes it just after its first paint); asked
    /// first from another thread, it never waits for the GUI thread: that caller gets
    /// nullptr and the GUI thread makes the context as soon as it is free.
    static GpuContext* shared();
    /// The GL_RENDERER name of the shared context ("llvmpipe (LLVM 15.0.7, 256 bits)", a
    /// GPU's name), or empty before it was made or without one. Never makes the context.
    static std::string rendererName();

    /// Runs `job` on the GPU thread and waits for it. Called from a job, it runs
    /// the nested job at once. False when the job did not run (the context is
    /// stopping or has no GL functions).
    bool run(const Job& job);
    /// Queues `job` without waiting; false when it was refused because the context
    /// is stopping.
    bool submit(Job job);
    /// Finishes the queued jobs and stops the GPU thread; later jobs are refused.
    /// The program does this at exit.
    void stop();

    /// A 1x1x1 unsigned-integer (R8UI) 3-D texture holding 0: the stand-in for a
    /// missing tooth-label mask. Call from a job; 0 when it cannot be made.
    static unsigned int makeEmptyMaskTexture(QOpenGLFunctions_4_5_Core& gl);
    /// The same with a normalised (R8) format: the stand-in for a missing air mask.
    static unsigned int makeEmptyAirTexture(QOpenGLFunctions_4_5_Core& gl);

    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

private:
    GpuContext() = default;
    static std::unique_ptr<GpuContext> create();
    void workerLoop();
    bool isGpuThread() const;

    std::unique_ptr<QOffscreenSurface> m_surface;
    QOpenGLContext* m_context = nullptr; // owned; deleted on the GPU thread
    QOpenGLFunctions_4_5_Core* m_functions = nullptr;
    /// Read by any thread that asks whether it is the GPU thread; none once stopped.
    std::atomic<QThread*> m_thread{nullptr};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    bool m_busy = false; ///< a job is taken off the queue and not yet done (guarded by m_mutex)
};

} // namespace quor::desktop
