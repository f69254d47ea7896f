// SPDX-License-Identifier: LicenseRef-Quor
// Animation curves of the kit (ease-out, ease-in-out, cubic bezier, damped spring)
// and `Tween`, one animated value that views read while they paint.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantAnimation>

#include <memory>

namespace quor::ui {

/// A timing curve with its duration. Springs follow a damped harmonic oscillator
/// with the given response (period, seconds) and damping fraction and last until
/// they settle within 0.1 % of the target.
struct Curve {
    enum class Kind { easeOut, easeInOut, bezier, spring };
    Kind kind = Kind::easeOut;
    double durationS = 0.12;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 1; ///< control points of `bezier`
    double response = 0, damping = 1;      ///< spring parameters

    static Curve easeOut(double seconds);
    static Curve easeInOut(double seconds);
    static Curve bezier(double seconds, double x1, double y1, double x2, double y2);
    static Curve spring(double response, double damping);

    /// Progress (0 at the start, 1 at the end; a spring may overshoot) at time
    /// fraction `t` in 0...1 of `durationS`.
    double progress(double t) const;
};

/// The kit's shared curves.
namespace curves {
/// Hover changes of every branded control.
inline Curve hover() { return Curve::easeOut(0.12); }
/// The press spring, and its reduced-motion replacement.
inline Curve press() { return Curve::spring(0.22, 0.55); }
inline Curve pressReduced() { return Curve::easeOut(0.16); }
/// The pop-in spring of popovers and small panels.
inline Curve pop() { return Curve::spring(0.26, 0.86); }
/// Focus border and ring of the text inputs.
inline Curve focus() { return Curve::spring(0.15, 0.85); }
} // namespace curves

/// One animated number. `animateTo` runs from the current value to the target along
/// a curve; `value()` is read while painting. Emits `changed` on every step, so a
/// widget connects it to `update()`.
class Tween : public QObject {
    Q_OBJECT
public:
    explicit Tween(double initial = 0, QObject* parent = nullptr);

    double value() const { return m_value; }
    double target() const { return m_target; }
    /// Animates to `target`; without animation when `curve` has no duration.
    void animateTo(double target, const Curve& curve);
    /// Jumps to `value` at once, stopping a running animation.
    void set(double value);

signals:
    void changed();

private:
    double m_value;
    double m_target;
    double m_from = 0;
    Curve m_curve;
    QVariantAnimation m_animation;
};

} // namespace quor::ui
