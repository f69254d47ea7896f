// SPDX-License-Identifier: LicenseRef-Quor
// Our own click counting for the pane input views (the window system's double-click event is not used).
#pragma once

#include <QtCore/QPointF>

class QElapsedTimer;
class QInputEvent;

#include <optional>

namespace quor::workspace {

/// Counts consecutive presses: a press within `intervalSeconds` of the previous one and
/// within `slopPoints` of it continues the count, any other press starts again at 1.
class ClickCounter {
public:
    ClickCounter(double intervalSeconds, double slopPoints) : m_interval(intervalSeconds), m_slop(slopPoints) {}

    /// The click count of a press at `seconds` (monotonic) and `point`.
    int press(double seconds, QPointF point);

private:
    double m_interval;
    double m_slop;
    std::optional<double> m_lastTime;
    QPointF m_lastPoint;
    int m_count = 0;
};

/// The time of a press in seconds, for `ClickCounter::press`: the window system's own time of
/// the event, so that a busy main thread (a slow render after the first click) cannot stretch
/// a double click into two single clicks; `fallback`'s time for events made without one.
double pressSeconds(const QInputEvent& event, const QElapsedTimer& fallback);

} // namespace quor::workspace
