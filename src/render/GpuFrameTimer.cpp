// SPDX-License-Identifier: LicenseRef-Quor
#include "render/GpuFrameTimer.h"

#include "render/GpuFrameClock.h"

#include <QtOpenGL/QOpenGLFunctions_4_5_Core>

namespace quor::render {

// Times frames with two queries used in turn, so one can await its result while the other
// measures. begin opens a query, end closes it and marks its slot pending, and collect passes
// finished results to the clock and frees the slot. If the slot is still pending, begin opens
// nothing and the following end returns early.
void GpuFrameTimer::begin(QOpenGLFunctions_4_5_Core& gl)
{
    if (!m_queries[0])
        gl.glCreateQueries(GL_TIME_ELAPSED, 2, m_queries.data());
    const auto slot = static_cast<std::size_t>(m_next);
    if (!m_queries[slot] || m_pending[slot] || m_current >= 0)
        return; // the previous measurement in this slot has not finished: skip this frame
    gl.glBeginQuery(GL_TIME_ELAPSED, m_queries[slot]);
    m_current = m_next;
    m_next = 1 - m_next;
}

void GpuFrameTimer::end(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_current < 0)
        return;
    gl.glEndQuery(GL_TIME_ELAPSED);
    m_pending[static_cast<std::size_t>(m_current)] = true;
    m_current = -1;
}

void GpuFrameTimer::collect(QOpenGLFunctions_4_5_Core& gl, GpuFrameClock& clock)
{
    for (std::size_t slot = 0; slot < m_queries.size(); ++slot) {
        if (!m_pending[slot])
            continue;
        GLint available = 0;
        // Availability is asked first because fetching an unfinished result would block.
        gl.glGetQueryObjectiv(m_queries[slot], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available)
            continue;
        GLuint64 nanoseconds = 0;
        gl.glGetQueryObjectui64v(m_queries[slot], GL_QUERY_RESULT, &nanoseconds);
        m_pending[slot] = false;
        // Only a duration is known, so the start is 0; 16,000,000 ns is recorded as 16 ms.
        clock.record(0.0, static_cast<double>(nanoseconds) * 1e-9);
    }
}

void GpuFrameTimer::release(QOpenGLFunctions_4_5_Core& gl)
{
    if (m_queries[0])
        gl.glDeleteQueries(2, m_queries.data());
    m_queries = {};
    m_pending = {};
    m_current = -1;
}

} // namespace quor::render
