// SPDX-License-Identifier: LicenseRef-Quor
// A per-frame callback at the display's rate for the panes that animate.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace quor::ui {

/// Calls a closure once per display frame with the frame time in seconds: the nominal
/// frame duration on the first frame after a start, then the measured interval, at most
/// 0.05 s (a frame after a stall counts as 50 ms). The running tickers of one window share
/// one frame clock, a precise timer at the refresh rate of the window's screen (the primary
/// screen without a host window, the first screen without a primary one), so its panes step
/// together; with no screen at all a start only stores the closure. The ticker runs until
/// `stop`: owners stop it when their view goes away or nothing moves, and a window whose
/// tickers are all stopped has no timer, so an idle pane costs no wake-ups. Timers also
/// fire in the nested loops of drags and open menus. Main thread only.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    using FrameCallback = std::function<void(float frameSeconds)>;
    /// The display's refresh rate in Hz, or none when there is no screen.
    using DisplayRate = std::function<std::optional<double>()>;
    /// A monotonic clock in seconds.
    using Clock = std::function<double()>;

    static constexpr float maxFrameSeconds = 0.05f;

    /// A ticker for the panes of `host`'s window (or the primary screen when none).
    explicit FrameTicker(QWidget* host = nullptr, QObject* parent = nullptr);
    /// A ticker over a given display and clock (tests).
    FrameTicker(DisplayRate displayRate, Clock clock, QObject* parent = nullptr);
    ~FrameTicker() override;

    /// Stores `onFrame` (replacing any earlier closure) and makes sure frames come. A ticker
    /// that already runs goes on with its timing untouched.
    void start(FrameCallback onFrame);
    /// Ends the frames and drops the closure.
    void stop();

    bool isRunning() const { return frameClock_ != nullptr; }

    /// The frame time passed for a frame at `now` after one at `last` (0 before the first).
    static float frameStep(double last, double now, double nominalSeconds);

private:
    void tick();
    std::optional<double> hostDisplayRate() const;

    QPointer<QWidget> host_;
    DisplayRate displayRate_;
    Clock clock_;
    QPointer<QObject> frameClock_; // the shared clock of the window, while running
    double last_ = 0.0;
    double nominalSeconds_ = 1.0 / 60.0;
    FrameCallback onFrame_;
};

} // namespace quor::ui
