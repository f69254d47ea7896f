// SPDX-License-Identifier: LicenseRef-Quor
// Our own click counting for the pane input views (the window system's double-click event is not used).
#pragma once

#include <QtCore/QPointF>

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

} // namespace quor::workspace
