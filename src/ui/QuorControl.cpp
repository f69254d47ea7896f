// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorControl.h"

#include "ui/Accessibility.h"
#include "ui/HoverTooltip.h"
#include "ui/PressScale.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace quor::ui {

// Turns pointer, key and enabled-state events into hover and press animations and a clicked
// signal, and paints the result around a face drawn by the subclass. Handlers change state through
// setHovered and setPressedState, whose tweens request repaints as they run. paintEvent then reads
// the tween values, sets scale and opacity and calls paintFace. The free functions supply colour
// mixing and the spinner, which a timer redraws while its phase comes from one clock shared by the
// controls.
QColor mix(const QColor& a, const QColor& b, double t)
{
    // A spring overshoots its target (t a little past 0 or 1): the channels stay in range,
    // where Qt would refuse them with a warning and leave the colour invalid.
    auto lerp = [t](float x, float y) { return std::clamp(x + (y - x) * static_cast<float>(t), 0.0F, 1.0F); };
    QColor result;
    result.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                   lerp(a.alphaF(), b.alphaF()));
    return result;
}

void paintSpinner(QPainter& painter, const QRectF& box, double scale, const QColor& colour, double phase)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = box.center();
    const double radius = 7.0 * scale;
    // Eight spokes fading behind the leading one, like a small activity indicator.
    for (int i = 0; i < 8; ++i) {
        const double angle = (i / 8.0 + phase) * 2 * M_PI;
        // The leading spoke, i = 0, has age 0 and full alpha; i = 7, just behind it, has age 1/8
        // and 0.9 of the alpha; i = 1 has age 7/8 and 0.3.
        const double age = std::fmod(8 - i, 8) / 8.0;
        QColor spoke = colour;
        spoke.setAlphaF(static_cast<float>(colour.alphaF() * (1.0 - 0.8 * age)));
        painter.setPen(QPen(spoke, 1.6 * scale, Qt::SolidLine, Qt::RoundCap));
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + dir * radius * 0.45, centre + dir * radius);
    }
    painter.restore();
}

QuorControl::QuorControl(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    connect(&m_hover, &Tween::changed, this, qOverload<>(&QWidget::update));
    connect(&m_press, &Tween::changed, this, qOverload<>(&QWidget::update));
    m_spinner.setInterval(1000 / 12);
    connect(&m_spinner, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void QuorControl::setHelp(const QString& help)
{
    m_help = help;
    setAccessibleDescription(help);
    // Registered again with the stored side, as setPreferAbove does with the stored text, so the
    // two setters may be called in either order.
    hoverTooltip(this, help, m_preferAbove);
}

void QuorControl::setPreferAbove(bool above)
{
    m_preferAbove = above;
    hoverTooltip(this, m_help, m_preferAbove);
}

void QuorControl::setForcedHover(bool on)
{
    setHovered(on);
}

void QuorControl::setForcedPressed(bool on)
{
    setPressedState(on);
}

void QuorControl::setSpinning(bool on)
{
    if (on && !m_spinner.isActive())
        m_spinner.start();
    else if (!on)
        m_spinner.stop();
}

double QuorControl::spinnerPhase()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // The phase moves in eighths, one step per 125 ms: at 300 ms, floor(2.4) / 8 gives 0.25, a
    // quarter turn. The redraw interval of 83 ms is shorter than a step.
    return std::floor(static_cast<double>(clock.elapsed() % 1000) / 125.0) / 8.0;
}

void QuorControl::setHovered(bool on)
{
    m_hovered = on;
    m_hover.animateTo(on && isEnabled() ? 1.0 : 0.0, curves::hover());
    update();
}

void QuorControl::setPressedState(bool on)
{
    // leaveEvent clears the press whether or not there was one; the early return keeps that from
    // starting an animation.
    if (m_pressed == on)
        return;
    m_pressed = on;
    const bool reduce = Accessibility::instance().reduceMotion();
    m_press.animateTo(on ? 1.0 : 0.0, PressScale::curve(reduce));
}

void QuorControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const PressScale look = m_pressScales ? PressScale::at(m_press.value(), Accessibility::instance().reduceMotion())
                                          : PressScale{};
    const QPointF centre = QRectF(rect()).center();
    // Scaling between the two translations keeps the centre fixed, so the face scales in place
    // rather than toward the top left corner.
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
    painter.setOpacity(look.opacity * faceOpacity());
    paintFace(painter);
}

void QuorControl::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void QuorControl::leaveEvent(QEvent* event)
{
    setHovered(false);
    setPressedState(false);
    QWidget::leaveEvent(event);
}

void QuorControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setPressedState(true);
    event->accept();
}

void QuorControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setPressedState(false);
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position decides whether this is a click.
    if (rect().contains(event->position().toPoint()) && isEnabled())
        emit clicked();
    event->accept();
}

void QuorControl::keyPressEvent(QKeyEvent* event)
{
    if (isEnabled() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter)) {
        emit clicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuorControl::changeEvent(QEvent* event)
{
    // Runs the animation again from the remembered flag: a control disabled under the pointer
    // fades to 0, and enabling it there brings the hover back without a new enter event.
    if (event->type() == QEvent::EnabledChange)
        setHovered(m_hovered);
    QWidget::changeEvent(event);
}

} // namespace quor::ui
