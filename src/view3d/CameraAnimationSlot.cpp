// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/CameraAnimationSlot.h"

#include "view3d/CameraRotation.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>

namespace quor::view3d {

namespace {

// Seconds since the first call, from a clock started once. Only differences between two readings
// have a meaning.
double steadySeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace

CameraAnimationSlot::CameraAnimationSlot(QObject* parent) : QObject(parent), m_clock(steadySeconds)
{
    m_timer.setInterval(stepMS);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CameraAnimationSlot::tick);
}

void CameraAnimationSlot::start(std::function<void(float)> step, std::function<void()> finish)
{
    // An animation still running is dropped here without its finish being called.
    cancel();
    m_step = std::move(step);
    m_finish = std::move(finish);
    m_start = m_clock();
    m_timer.start();
    // Runs the first step at once instead of one timer interval later.
    tick();
}

void CameraAnimationSlot::cancel()
{
    m_timer.stop();
    m_step = nullptr;
    m_finish = nullptr;
}

void CameraAnimationSlot::finishNow()
{
    if (!m_step)
        return;
    // Taken out first because cancel clears it, and called last, with the slot empty, so that it
    // may start a new animation.
    auto finish = std::move(m_finish);
    cancel();
    if (finish)
        finish();
}

void CameraAnimationSlot::tick()
{
    if (!m_step)
        return;
    // Progress follows elapsed time, not the number of ticks, so late ticks skip ahead and do not
    // prolong the animation.
    const double t = std::max((m_clock() - m_start) / durationSeconds, 0.0);
    // The last tick calls only finish, not the step, so finish has to set the final state.
    if (t >= 1.0) {
        auto finish = std::move(m_finish);
        cancel();
        if (finish)
            finish();
        return;
    }
    // Copy: the step may start another animation in this slot.
    auto step = m_step;
    step(CameraRotation::easeInOut(static_cast<float>(t)));
}

} // namespace quor::view3d
