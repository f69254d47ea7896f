// SPDX-License-Identifier: LicenseRef-Quor
// How long the GPU worked on the last frame of a pane.
#pragma once

#include <mutex>

namespace quor::render {

/// The GPU time of the last completed frame, written from wherever the frame's
/// completion is noticed and read on the main thread before the pane feeds its
/// `AdaptiveRenderScale`. Thread-safe: the one value lives behind a mutex.
class GpuFrameClock {
public:
    /// Records a finished frame from its GPU start and end times in seconds. A
    /// duration that is not positive (or not finite) changes nothing.
    void record(double gpuStartSeconds, double gpuEndSeconds);

    /// The GPU time of the last recorded frame in milliseconds; 0 before the first.
    double lastMS() const;

private:
    mutable std::mutex m_mutex;
    double m_lastMS = 0.0;
};

} // namespace quor::render
