// SPDX-License-Identifier: LicenseRef-Quor
// One cancellable camera animation of the 3-D pane: eased steps every 16 ms for 0.35 s.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <functional>

namespace quor::view3d {

/// A slot that runs at most one animation: starting a new one cancels the old. Each step
/// gets the eased position e (0...1) of the time since the start; after 0.35 s `finish`
/// runs once instead of a step. A cancelled animation writes nothing more. Steps are timed
/// by a 16 ms timer on the main thread's event loop, not by the display.
class CameraAnimationSlot : public QObject {
    Q_OBJECT
public:
    static constexpr double durationSeconds = 0.35;
    static constexpr int stepMS = 16;

    using Clock = std::function<double()>; ///< monotonic seconds

    explicit CameraAnimationSlot(QObject* parent = nullptr);

    /// Cancels a running animation, then runs the first step at once.
    void start(std::function<void(float eased)> step, std::function<void()> finish);
    void cancel();
    /// Ends a running animation at once with its final state.
    void finishNow();
    bool isRunning() const { return static_cast<bool>(m_step); }

    /// Replaces the clock (tests); `tick` runs one timer step by hand.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void tick();

private:
    QTimer m_timer;
    Clock m_clock;
    double m_start = 0.0;
    std::function<void(float)> m_step;
    std::function<void()> m_finish;
};

} // namespace quor::view3d
