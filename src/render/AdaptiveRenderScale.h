// SPDX-License-Identifier: LicenseRef-Quor
// Lower render resolution while the user moves a GPU pane, full resolution after a pause.
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace quor::render {

/// Turns measured GPU frame times into a render scale (0.4 ... 1 in steps of
/// 0.05) that keeps one frame within a time budget, and brings the scale back to
/// 1 220 ms after the last interaction. Main thread only: the settle timer runs
/// on the main thread's event loop, and a settle that was cancelled (by a newer
/// interaction, `reset` or the destruction of the scaler) never calls back.
class AdaptiveRenderScale {
public:
    static constexpr double minimumScale = 0.4;
    static constexpr int settleDelayMS = 220;

    AdaptiveRenderScale();
    ~AdaptiveRenderScale();
    AdaptiveRenderScale(const AdaptiveRenderScale&) = delete;
    AdaptiveRenderScale& operator=(const AdaptiveRenderScale&) = delete;

    double scale() const { return m_scale; }
    bool isMoving() const { return m_isMoving; }
    /// Smoothed GPU time of a full-resolution frame in ms; 0 = no estimate yet.
    double fullFrameMS() const { return m_fullFrameMS; }

    /// Called once per interactive change with the last GPU frame time and the
    /// budget (both ms). `onSettle` runs on the main thread after the settle delay,
    /// once the scale is back at 1, and should ask the view to redraw.
    void noteInteraction(std::function<void()> onSettle, double gpuFrameMS, double budgetMS);

    /// Cancels a pending settle, ends the interaction and sets the scale to 1;
    /// the full-frame estimate is kept.
    void reset();

    /// The scale that fits `budgetMS` for a full frame of `fullFrameMS`:
    /// 1 when it fits, else floor(sqrt(budget / full) x 20) / 20, at least 0.4.
    static double scaleForBudget(double fullFrameMS, double budgetMS);

private:
    void settle();

    double m_scale = 1.0;
    bool m_isMoving = false;
    double m_fullFrameMS = 0.0;
    std::function<void()> m_onSettle;
    std::unique_ptr<QTimer> m_settleTimer;
};

} // namespace quor::render
