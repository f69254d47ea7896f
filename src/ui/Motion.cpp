// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/Motion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quor::ui {

namespace {

// The curve's end points are fixed at 0 and 1, so the first Bernstein term drops out. With t =
// 0.5, p1 = 0 and p2 = 0.58 the result is 0.2175 + 0.125 = 0.3425.
double bezierComponent(double t, double p1, double p2)
{
    const double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

/// y of a CSS-style cubic bezier at x, solved by bisection on the monotone x(t).
double solveBezier(double x, double x1, double y1, double x2, double y2)
{
    // Forty halvings narrow t to about 1e-12. The search relies on x(t) rising, which holds for x1
    // and x2 within 0...1.
    double lo = 0, hi = 1;
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (bezierComponent(mid, x1, x2) < x)
            lo = mid;
        else
            hi = mid;
    }
    return bezierComponent((lo + hi) / 2, y1, y2);
}

double springPosition(double seconds, double response, double damping)
{
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    // From 1 upwards the square root below would be zero or undefined, so the critically damped
    // formula serves all such values.
    if (damping >= 1) {
        const double decay = std::exp(-omega * seconds);
        return 1 - decay * (1 + omega * seconds);
    }
    const double damped = omega * std::sqrt(1 - damping * damping);
    const double envelope = std::exp(-damping * omega * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
}

} // namespace

Curve Curve::easeOut(double seconds)
{
    return bezier(seconds, 0, 0, 0.58, 1);
}

Curve Curve::easeInOut(double seconds)
{
    return bezier(seconds, 0.42, 0, 0.58, 1);
}

Curve Curve::bezier(double seconds, double x1, double y1, double x2, double y2)
{
    Curve curve;
    curve.kind = Kind::bezier;
    curve.durationS = seconds;
    curve.x1 = x1;
    curve.y1 = y1;
    curve.x2 = x2;
    curve.y2 = y2;
    return curve;
}

Curve Curve::spring(double response, double damping)
{
    Curve curve;
    curve.kind = Kind::spring;
    curve.response = response;
    curve.damping = damping;
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    // Time for the envelope exp(-damping * omega * t) to fall to 1/1000: response 0.22 with
    // damping 0.55 gives 6.908 / 15.71, about 0.44 s.
    curve.durationS = std::log(1000.0) / (std::min(damping, 1.0) * omega);
    return curve;
}

double Curve::progress(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    // A spring is still slightly off at its cut-off time, so the end is set to exactly 1.
    if (t >= 1)
        return 1;
    switch (kind) {
    case Kind::spring:
        return springPosition(t * durationS, response, damping);
    case Kind::easeOut:
    case Kind::easeInOut:
    case Kind::bezier:
        return solveBezier(t, x1, y1, x2, y2);
    }
    return t;
}

Tween::Tween(double initial, QObject* parent)
    : QObject(parent), m_value(initial), m_target(initial)
{
    // The animation supplies only a linear fraction of time; the curve shapes it in the handler
    // below.
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& fraction) {
        const double p = m_curve.progress(fraction.toDouble());
        m_value = m_from + (m_target - m_from) * p;
        emit changed();
    });
}

void Tween::animateTo(double target, const Curve& curve)
{
    // A repeated request for the same target lets the running animation go on instead of
    // restarting it.
    if (target == m_target && m_animation.state() == QAbstractAnimation::Running)
        return;
    m_animation.stop();
    m_target = target;
    if (curve.durationS <= 0 || target == m_value) {
        set(target);
        return;
    }
    // Starting from the value on screen avoids a jump when the target changes midway.
    m_from = m_value;
    m_curve = curve;
    m_animation.setDuration(static_cast<int>(std::lround(curve.durationS * 1000)));
    m_animation.start();
}

// The target moves along with the value, so a later `animateTo` compares against the right one.
void Tween::set(double value)
{
    m_animation.stop();
    const bool differs = value != m_value;
    m_value = value;
    m_target = value;
    if (differs)
        emit changed();
}

} // namespace quor::ui
