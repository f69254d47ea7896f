// SPDX-License-Identifier: LicenseRef-Quor
#include "guide/GuideGestureDrawing.h"

#include "ui/Accessibility.h"
#include "ui/Palette.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <numbers>

namespace quor::guide {

namespace {
// Draws a small mouse whose motion is computed from the clock rather than counted in frames. The
// timer only asks for repaints; painting turns the elapsed time into a phase and the phase into
// positions. Showing the widget and changes of the accessibility settings both lead to the one
// method that starts or stops the timer, and a stopped timer also selects the still picture.
constexpr int kLoopMs = 1600;
}

GuideGestureDrawing::GuideGestureDrawing(GuideGesture gesture, QWidget* parent)
    : QWidget(parent), m_gesture(gesture), m_timer(new QTimer(this))
{
    setFixedSize(sizeHint());
    // About 30 repaints a second; a late tick costs smoothness, not speed.
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&ui::Accessibility::instance(), &ui::Accessibility::changed, this, &GuideGestureDrawing::follow);
}

bool GuideGestureDrawing::isAnimating() const
{
    return m_timer->isActive();
}

// Runs only while shown and motion is welcome, so a hidden guide costs nothing.
void GuideGestureDrawing::follow()
{
    if (isVisible() && !ui::Accessibility::instance().reduceMotion()) {
        // The start time is set only for a new run, so a settings change during the animation does
        // not make it jump.
        if (!m_timer->isActive())
            m_startMs = QDateTime::currentMSecsSinceEpoch();
        m_timer->start();
    } else {
        m_timer->stop();
    }
    // After a stop no tick follows, so this repaint is what brings up the still picture.
    update();
}

void GuideGestureDrawing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void GuideGestureDrawing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

double GuideGestureDrawing::phase() const
{
    // At 0.5 the swing is 1, so the still picture shows the motion at its far end.
    if (!m_timer->isActive())
        return 0.5;
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
    // After 2000 ms the remainder is 400, giving phase 0.25.
    return static_cast<double>(elapsed % kLoopMs) / kLoopMs;
}

void GuideGestureDrawing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = phase();
    // Back and forth: 0 -> 1 -> 0 over one loop.
    const double swing = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * t);
    // A drag moves the body from 12 pixels left of centre to 12 right; for the wheel the body
    // stands still.
    const double travel = m_gesture == GuideGesture::wheel ? 0.0 : (swing - 0.5) * 24.0;
    const QRectF body(width() / 2.0 - 9 + travel, 4, 18, 28);
    const QColor ink = ui::Palette::quorTextSecondary();
    const QColor accent = ui::Palette::quorAccent();
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 9, 9);
    painter.drawLine(QPointF(body.center().x(), body.top()), QPointF(body.center().x(), body.top() + 11));
    if (m_gesture == GuideGesture::rightDrag) {
        QPainterPath button;
        // Covers the top right part, as deep as the dividing line.
        button.addRoundedRect(QRectF(body.center().x(), body.top(), 9, 11), 3, 3);
        painter.fillPath(button, accent);
    }
    if (m_gesture == GuideGesture::wheel) {
        // The mark slides 5 pixels, and at its lowest its end meets the dividing line's, 11 below
        // the top.
        const double y = body.top() + 3 + swing * 5;
        painter.setPen(QPen(accent, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(body.center().x(), y), QPointF(body.center().x(), y + 3));
    } else {
        painter.setPen(QPen(accent, 1.5, Qt::DashLine, Qt::RoundCap));
        painter.drawLine(QPointF(6, height() - 2.0), QPointF(width() - 6.0, height() - 2.0));
    }
}

} // namespace quor::guide
