// SPDX-License-Identifier: LicenseRef-Quor
#include "render/GpuFrameClock.h"

#include <cmath>

namespace quor::render {

// Keeps the latest valid frame duration in milliseconds, with record and lastMS sharing one mutex.
void GpuFrameClock::record(double gpuStartSeconds, double gpuEndSeconds)
{
    const double ms = (gpuEndSeconds - gpuStartSeconds) * 1000.0;
    // The negated comparison rejects NaN as well as zero and negatives.
    if (!(ms > 0.0) || !std::isfinite(ms))
        return;
    std::lock_guard lock(m_mutex);
    m_lastMS = ms;
}

double GpuFrameClock::lastMS() const
{
    std::lock_guard lock(m_mutex);
    return m_lastMS;
}

} // namespace quor::render
