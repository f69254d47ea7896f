// SPDX-License-Identifier: LicenseRef-Quor
// Measures the GPU time of a pane's frames without waiting for the GPU.
#pragma once

#include <array>

class QOpenGLFunctions_4_5_Core;

namespace quor::render {

class GpuFrameClock;

/// Brackets a frame's GL commands with a time-elapsed query and hands finished
/// results to a `GpuFrameClock` on a later frame, so reading never stalls. Belongs
/// to one context; every call needs that context current.
class GpuFrameTimer {
public:
    void begin(QOpenGLFunctions_4_5_Core& gl);
    void end(QOpenGLFunctions_4_5_Core& gl);
    /// Records every finished measurement into `clock`.
    void collect(QOpenGLFunctions_4_5_Core& gl, GpuFrameClock& clock);
    void release(QOpenGLFunctions_4_5_Core& gl);

private:
    std::array<unsigned int, 2> m_queries{};
    std::array<bool, 2> m_pending{};
    int m_current = -1; // the query between begin and end, or -1
    int m_next = 0;
};

} // namespace quor::render
