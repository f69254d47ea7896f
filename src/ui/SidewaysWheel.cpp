// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/SidewaysWheel.h"

#include <QtCore/QEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace quor::ui {

namespace {

// Turns wheel events on a scroll area's viewport into moves of its horizontal scroll bar. The
// installing function makes one filter per call and parents it to the area, so the filter goes
// when the area does and its reference stays valid.
class SidewaysWheel final : public QObject {
public:
    SidewaysWheel(QScrollArea& area, double pointsPerNotch)
        : QObject(&area), m_area(area), m_pointsPerNotch(pointsPerNotch)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        QScrollBar* bar = m_area.horizontalScrollBar();
        if (bar->maximum() <= bar->minimum())
            return QObject::eventFilter(watched, event); // nothing to scroll: the parent may want it
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint pixels = wheel->pixelDelta();
        const QPoint angle = wheel->angleDelta();
        // Pixels win over angle, and sideways over vertical. An angle of -120 at 40 points per
        // notch gives -40, and subtracting it moves the bar 40 to the right.
        const double delta = !pixels.isNull() ? (pixels.x() != 0 ? pixels.x() : pixels.y())
                                              : (angle.x() != 0 ? angle.x() : angle.y()) / 120.0 * m_pointsPerNotch;
        m_rest += delta;
        // The cast drops the fraction, which waits for the next event: 2.5 moves 2, and another
        // 2.5 then moves 3.
        const int whole = static_cast<int>(m_rest);
        m_rest -= whole;
        bar->setValue(bar->value() - whole);
        return true;
    }

private:
    QScrollArea& m_area;
    double m_pointsPerNotch;
    double m_rest = 0.0;
};

} // namespace

void scrollSidewaysByWheel(QScrollArea& area, double pointsPerNotch)
{
    area.viewport()->installEventFilter(new SidewaysWheel(area, pointsPerNotch));
}

} // namespace quor::ui
