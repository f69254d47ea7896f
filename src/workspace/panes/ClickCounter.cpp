// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/ClickCounter.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QInputEvent>

#include <cmath>

namespace quor::workspace {

// Extends or restarts a run of clicks by comparing each press with the one just before it, not
// with the first of the run, so a long run may drift further than the slop in total.
int ClickCounter::press(double seconds, QPointF point)
{
    const bool continues = m_lastTime && seconds - *m_lastTime <= m_interval &&
                           std::hypot(point.x() - m_lastPoint.x(), point.y() - m_lastPoint.y()) <= m_slop;
    m_count = continues ? m_count + 1 : 1;
    m_lastTime = seconds;
    m_lastPoint = point;
    return m_count;
}

double pressSeconds(const QInputEvent& event, const QElapsedTimer& fallback)
{
    // A timestamp of 0 counts as no timestamp; 1500 ms comes out as 1.5 s.
    const auto milliseconds = event.timestamp() != 0 ? event.timestamp() : static_cast<quint64>(fallback.elapsed());
    return static_cast<double>(milliseconds) / 1000.0;
}

} // namespace quor::workspace
