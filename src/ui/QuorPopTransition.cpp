// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/QuorPopTransition.h"

#include "ui/Accessibility.h"
#include "ui/Motion.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace quor::ui {

namespace {

/// Tells its owner when something other than the pop moved or resized the widget.
class LayoutFollower final : public QObject {
public:
    LayoutFollower(QObject* owner, QWidget* widget, std::function<void()> moved)
        : QObject(owner), m_widget(widget), m_moved(std::move(moved))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            m_moved();
        return false;
    }

private:
    QWidget* m_widget;
    std::function<void()> m_moved;
};

} // namespace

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
    // The frame the pop grows towards is the one the parent's layout gives the widget. The
    // layout may give it another while the pop runs (a row above it grows in the same
    // turn): the pop follows, or its last step put the widget back on the old frame, over
    // the row that grew, until something laid the parent out again.
    // A widget held at a fixed or bounded size takes another frame than the pop asks for:
    // what it took is still the pop's own step, not a move by the layout, or each step
    // would start from the last and walk the widget off its frame.
    struct Frames {
        QRect target;
        QRect placed; // what the pop itself set last, as the widget took it
        bool placing = false;
    };
    auto frames = std::make_shared<Frames>(Frames{widget->geometry(), {}});
    auto* tween = new Tween(0, widget);
    QPointer<LayoutFollower> follower;
    if (!widget->isWindow()) {
        follower = new LayoutFollower(tween, widget, [frames, widget] {
            if (!frames->placing && widget->geometry() != frames->placed)
                frames->target = widget->geometry();
        });
        widget->installEventFilter(follower);
    }
    const QPointer<QWidget> guarded = widget;
    // Weak: the effect is deleted when it is taken off at the end, and the tween may
    // still report its last value after that.
    QPointer<QGraphicsOpacityEffect> effect;
    if (!widget->isWindow() && !widget->graphicsEffect()) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    auto apply = [guarded, tween, effect, follower, frames, anchor, from] {
        if (!guarded)
            return;
        const double p = tween->value();
        const double opacity = std::clamp(from.opacity + (1 - from.opacity) * p, 0.0, 1.0);
        if (guarded->isWindow()) {
            guarded->setWindowOpacity(opacity);
        } else {
            if (effect)
                effect->setOpacity(opacity);
            const QRect target = frames->target;
            const double scale = from.scale + (1 - from.scale) * p;
            const QSize limited = QSize(int(std::lround(target.width() * scale)), int(std::lround(target.height() * scale)))
                                      .expandedTo(guarded->minimumSize())
                                      .boundedTo(guarded->maximumSize());
            const double x = target.x() + (target.width() - limited.width()) * anchor.x();
            const double y = target.y() + (target.height() - limited.height()) * anchor.y();
            frames->placing = true;
            guarded->setGeometry(QRect(QPoint(int(std::lround(x)), int(std::lround(y))), limited));
            frames->placing = false;
            frames->placed = guarded->geometry();
        }
        if (tween->value() >= 1 && tween->target() >= 1) {
            if (effect)
                guarded->setGraphicsEffect(nullptr);
            // Done: the layout alone places the widget from here on.
            if (follower)
                follower->deleteLater();
        }
    };
    QObject::connect(tween, &Tween::changed, tween, apply);
    apply();
    widget->show();
    tween->animateTo(1, curves::pop());
}

} // namespace quor::ui
