// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorPopTransition.h"

#include "ui/Accessibility.h"
#include "ui/Motion.h"

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace quor::ui {

QuorPopPhase QuorPopPhase::at(bool shown, bool reduceMotion)
{
    if (shown)
        return {1, 1};
    return {reduceMotion ? 1.0 : 0.96, 0};
}

void popIn(QWidget* widget, QPointF anchor)
{
    const bool reduce = Accessibility::instance().reduceMotion();
    const QuorPopPhase from = QuorPopPhase::at(false, reduce);
    const QRect target = widget->geometry();
    auto* tween = new Tween(0, widget);
    const QPointer<QWidget> guarded = widget;
    // Weak: the effect is deleted when it is taken off at the end, and the tween may
    // still report its last value after that.
    QPointer<QGraphicsOpacityEffect> effect;
    if (!widget->isWindow() && !widget->graphicsEffect()) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    auto apply = [guarded, tween, effect, target, anchor, from] {
        if (!guarded)
            return;
        const double p = tween->value();
        const double opacity = std::clamp(from.opacity + (1 - from.opacity) * p, 0.0, 1.0);
        if (guarded->isWindow()) {
            guarded->setWindowOpacity(opacity);
        } else {
            if (effect)
                effect->setOpacity(opacity);
            const double scale = from.scale + (1 - from.scale) * p;
            const double w = target.width() * scale, h = target.height() * scale;
            const double x = target.x() + (target.width() - w) * anchor.x();
            const double y = target.y() + (target.height() - h) * anchor.y();
            guarded->setGeometry(QRectF(x, y, w, h).toRect());
        }
        if (tween->value() >= 1 && tween->target() >= 1 && effect) {
            guarded->setGraphicsEffect(nullptr);
        }
    };
    QObject::connect(tween, &Tween::changed, tween, apply);
    apply();
    widget->show();
    tween->animateTo(1, curves::pop());
}

} // namespace quor::ui
