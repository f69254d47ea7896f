// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/panes/ClickCounter.h"

#include <cmath>

namespace quor::workspace {

int ClickCounter::press(double seconds, QPointF point)
{
    const bool continues = m_lastTime && seconds - *m_lastTime <= m_interval &&
                           std::hypot(point.x() - m_lastPoint.x(), point.y() - m_lastPoint.y()) <= m_slop;
    m_count = continues ? m_count + 1 : 1;
    m_lastTime = seconds;
    m_lastPoint = point;
    return m_count;
}

} // namespace quor::workspace
