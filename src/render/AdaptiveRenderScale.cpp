// SPDX-License-Identifier: LicenseRef-Quor
#include "render/AdaptiveRenderScale.h"

#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>

namespace quor::render {

AdaptiveRenderScale::AdaptiveRenderScale() : m_settleTimer(std::make_unique<QTimer>())
{
    // A precise timer runs on the monotonic clock, so wall-clock jumps do not matter.
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setTimerType(Qt::PreciseTimer);
    m_settleTimer->setInterval(settleDelayMS);
    QObject::connect(m_settleTimer.get(), &QTimer::timeout, [this] { settle(); });
}

AdaptiveRenderScale::~AdaptiveRenderScale() = default;

double AdaptiveRenderScale::scaleForBudget(double fullFrameMS, double budgetMS)
{
    if (budgetMS >= fullFrameMS)
        return 1.0;
    double s = std::min(std::floor(std::sqrt(budgetMS / fullFrameMS) * 20.0) / 20.0, 1.0);
    if (!(s >= minimumScale))
        s = minimumScale;
    return s;
}

void AdaptiveRenderScale::noteInteraction(std::function<void()> onSettle, double gpuFrameMS, double budgetMS)
{
    if (gpuFrameMS > 0.0 && std::isfinite(gpuFrameMS)) {
        // A frame's cost is taken as proportional to its pixel count.
        const double fullMS = gpuFrameMS / (m_scale * m_scale);
        m_fullFrameMS = m_fullFrameMS > 0.0 ? 0.7 * m_fullFrameMS + 0.3 * fullMS : fullMS;
    }
    const double s = scaleForBudget(m_fullFrameMS, budgetMS);
    // Small changes within one interaction would resize the drawable every frame.
    if (!m_isMoving || std::abs(s - m_scale) >= 0.1)
        m_scale = s;
    m_isMoving = true;

    m_onSettle = std::move(onSettle);
    m_settleTimer->start(); // restarts: the earlier settle is cancelled
}

void AdaptiveRenderScale::reset()
{
    m_settleTimer->stop();
    m_onSettle = nullptr;
    m_isMoving = false;
    m_scale = 1.0;
}

void AdaptiveRenderScale::settle()
{
    m_scale = 1.0;
    m_isMoving = false;
    auto callback = std::move(m_onSettle);
    m_onSettle = nullptr;
    if (callback)
        callback();
}

} // namespace quor::render
