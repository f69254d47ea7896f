// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/HoverTooltip.h"

#include "desktop/UserDefaults.h"
#include "ui/Accessibility.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Motion.h"
#include "ui/Palette.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtGui/QTextLayout>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace quor::ui {

namespace {

// Shows tooltips for many controls through one shared panel. Each `HoverTooltipModifier` watches
// its control, waits on a timer and hands its text and global rectangle to the single
// `HoverTooltipPresenter`, which places the panel and fades it in and out. The presenter also
// filters application events, so clicks, wheel turns, deactivation and window resizes close the
// tooltip and raise a dismissal count. A modifier compares that count with the value from the
// start of its wait, so such an event also cancels a tooltip still pending. The time of the last
// close feeds into the next wait and can shorten it.
constexpr double kGap = 6;
constexpr double kMargin = 8;
constexpr double kMaxLabelWidth = 320;
constexpr double kPadX = 8;
constexpr double kPadY = 4;
// Seconds, used twice: how long after a close the next hover counts as warm, and the longest wait
// such a hover gets.
constexpr double kWarmPeriod = 0.5;

QRectF textBounds(const QString& text)
{
    const QFontMetricsF metrics(uiFont(12, QFont::Medium));
    // The huge height leaves wrapping as the only limit. Font, wrapping and alignment must match
    // `paintEvent`, or the text would break differently from the measured size.
    return metrics.boundingRect(QRectF(0, 0, kMaxLabelWidth, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text);
}

} // namespace

double initialTooltipDelay(const QVariant& stored)
{
    bool ok = false;
    const double milliseconds = stored.isValid() ? stored.toDouble(&ok) : 0.0;
    // A missing, non-numeric or non-finite setting gives 1.5 s. Otherwise 700 becomes 0.7 s and a
    // negative value becomes 0.
    if (!ok || !std::isfinite(milliseconds))
        return 1.5;
    return std::max(0.0, milliseconds / 1000.0);
}

double tooltipWait(double initialDelay, std::optional<double> lastClosedAt, double now)
{
    // With a 1.5 s delay and a close at 10.0, a hover at 10.3 waits 0.5 s and one at 10.6 the full
    // 1.5 s. A configured delay below 0.5 s stays as it is, and a close time later than `now` is
    // ignored.
    if (lastClosedAt && now >= *lastClosedAt && now - *lastClosedAt < kWarmPeriod)
        return std::min(initialDelay, kWarmPeriod);
    return initialDelay;
}

TooltipPlacement placeTooltip(const QRectF& control, const QSizeF& size, const QRectF& visible, bool preferAbove)
{
    const double w = size.width(), h = size.height();
    const double belowY = control.bottom() + kGap;
    const bool fitsBelow = belowY + h <= visible.bottom() - kMargin;
    const double aboveY = control.top() - kGap - h;
    const bool fitsAbove = aboveY >= visible.top() + kMargin;
    // The preferred side gives way only when the other one fits and it doesn't; if neither fits,
    // the preference stands. Example: with the visible bottom at 1000, a control from 960 to 980
    // and a height of 24, below would end at 1010, past 992, so the label goes above at 930.
    const bool above = preferAbove ? (fitsAbove || !fitsBelow) : (!fitsBelow && fitsAbove);
    double x = control.center().x() - w / 2;
    x = std::min(x, visible.right() - kMargin - w);
    // Applied after the right limit, so a label wider than the screen keeps its left edge, where
    // the text starts, in view.
    x = std::max(x, visible.left() + kMargin);
    return {QPointF(x, above ? aboveY : belowY), above};
}

HoverTooltipPanel::HoverTooltipPanel()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without this, a panel under the pointer could take the hover from the control and end its
    // own tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    resize(40, 24);
}

void HoverTooltipPanel::setText(const QString& text)
{
    m_text = text;
    update();
}

QSize HoverTooltipPanel::fittingSize() const
{
    // Rounded up so the label never gets less room than its text was measured for.
    const QRectF bounds = textBounds(m_text);
    return {static_cast<int>(std::ceil(bounds.width() + 2 * kPadX)),
            static_cast<int>(std::ceil(bounds.height() + 2 * kPadY))};
}

void HoverTooltipPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The dark backing stands in for the blurred material behind the label.
    painter.fillPath(roundedRect(box, 9), Palette::withOpacity(Palette::quorGlassBase(), 0.55));
    painter.fillPath(roundedRect(box, 9), Palette::withOpacity(Palette::quorGlassBase(), 0.66));
    const QColor border = Accessibility::instance().increasedContrast() ? Palette::white(0.42) : Palette::quorStroke();
    painter.setPen(QPen(border, 1));
    painter.drawPath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8.5));
    painter.setPen(Palette::quorText());
    painter.setFont(uiFont(12, QFont::Medium));
    painter.drawText(box.adjusted(kPadX, kPadY, -kPadX, -kPadY), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     m_text);
}

HoverTooltipPresenter& HoverTooltipPresenter::shared()
{
    // Kept on the heap and not deleted here, so no static destructor runs on its timer or panel
    // after the application object has gone.
    static auto* presenter = new HoverTooltipPresenter;
    return *presenter;
}

HoverTooltipPresenter::HoverTooltipPresenter()
{
    m_fade.setSingleShot(true);
    // Slightly longer than the 0.12 s fade, so the panel is hidden after the fade ends, and only
    // if no new tooltip has become current.
    m_fade.setInterval(140);
    connect(&m_fade, &QTimer::timeout, this, [this] {
        if (!m_current && m_panel)
            m_panel->hide();
    });
}

double HoverTooltipPresenter::now() const
{
    if (m_clock)
        return m_clock();
    // Counts from the first call; only differences between these times matter.
    static QElapsedTimer uptime;
    if (!uptime.isValid())
        uptime.start();
    return static_cast<double>(uptime.nsecsElapsed()) / 1e9;
}

std::optional<QUuid> HoverTooltipPresenter::currentId() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->id;
}

void HoverTooltipPresenter::show(const QUuid& id, const QString& text, bool preferAbove, const QRectF& controlRect,
                                 bool animated, std::function<void()> onDismiss)
{
    if (text.isEmpty())
        return;
    installObservers();
    // Another control's tooltip is being replaced, so its owner is told and can clear its shown
    // state. Showing the same id again drops the old callback without calling it.
    if (m_current && m_current->id != id && m_current->onDismiss) {
        auto replaced = std::move(m_current->onDismiss);
        replaced();
    }
    m_current = Current{id, std::move(onDismiss)};
    m_fade.stop();
    if (!m_panel)
        m_panel = new HoverTooltipPanel;
    m_panel->setText(text);
    const QSize size = m_panel->fittingSize();

    // Stands in when there is no screen at all: 4000 units around the control leave the placement
    // practically unconstrained.
    QRectF visible = controlRect.adjusted(-4000, -4000, 4000, 4000);
    if (QScreen* screen = QGuiApplication::screenAt(controlRect.center().toPoint()))
        visible = screen->availableGeometry();
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        visible = primary->availableGeometry();
    const TooltipPlacement place = placeTooltip(controlRect, size, visible, preferAbove);
    const QPoint target = place.topLeft.toPoint();
    const bool slide = animated && !Accessibility::instance().reduceMotion();
    // The panel starts 4 units farther from the control and moves towards it. With reduced motion
    // the offset is 0 and only the opacity changes.
    const int startOffset = slide ? (place.above ? -4 : 4) : 0;
    m_panel->setGeometry(QRect(target + QPoint(0, startOffset), size));
    m_panel->setWindowOpacity(animated ? 0.0 : 1.0);
    m_panel->show();
    m_panel->raise();
    if (!animated)
        return;
    auto* tween = new Tween(0, m_panel);
    const QPointer<HoverTooltipPanel> panel = m_panel;
    connect(tween, &Tween::changed, tween, [panel, tween, target, startOffset, size] {
        if (!panel)
            return;
        const double p = tween->value();
        // Progress p drives both values: at p = 0.25 with a start offset of 4, the opacity is 0.25
        // and 3 units remain. The clamp keeps the opacity valid should the curve leave 0 to 1.
        panel->setWindowOpacity(std::clamp(p, 0.0, 1.0));
        panel->setGeometry(QRect(target + QPoint(0, static_cast<int>(std::lround(startOffset * (1 - p)))), size));
        // Deferred, because this runs inside the tween's own signal.
        if (p >= 1)
            tween->deleteLater();
    });
    tween->animateTo(1, Curve::bezier(0.15, 0.16, 1.0, 0.3, 1.0));
}

void HoverTooltipPresenter::hide(const QUuid& id)
{
    // The id check keeps a late leave from one control from closing the tooltip another has since
    // opened. `onDismiss` isn't called, since the owner itself asked.
    if (!m_current || m_current->id != id)
        return;
    m_current.reset();
    m_lastClosedAt = now();
    fadeOut();
}

void HoverTooltipPresenter::dismissCurrent()
{
    // Counted even when nothing is shown: that is how a click during the wait cancels the pending
    // tooltip.
    ++m_dismissals;
    if (!m_current)
        return;
    // Taken out and the state cleared before the call, so a callback that comes back to the
    // presenter finds no current tooltip.
    auto onDismiss = std::move(m_current->onDismiss);
    m_current.reset();
    m_lastClosedAt = now();
    if (onDismiss)
        onDismiss();
    fadeOut();
}

void HoverTooltipPresenter::fadeOut()
{
    // Nothing to fade before the first tooltip or once the panel is hidden.
    if (!m_panel || !m_panel->isVisible())
        return;
    auto* tween = new Tween(1, m_panel);
    const QPointer<HoverTooltipPanel> panel = m_panel;
    connect(tween, &Tween::changed, tween, [panel, tween] {
        if (panel && !panel->isHidden())
            panel->setWindowOpacity(std::clamp(tween->value(), 0.0, 1.0));
        if (tween->value() <= 0)
            tween->deleteLater();
    });
    tween->animateTo(0, Curve::easeInOut(0.12));
    m_fade.start();
}

void HoverTooltipPresenter::installObservers()
{
    // Without an application object the flag stays unset, so a later call tries again.
    if (m_observersInstalled || !qApp)
        return;
    m_observersInstalled = true;
    qApp->installEventFilter(this);
}

bool HoverTooltipPresenter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // Every receiver counts: a control that takes the press keeps it from its window, so a
        // click on a button left that button's tooltip on screen. Counting one press again
        // (its window, then the widget) finds nothing shown.
        dismissCurrent();
        break;
    case QEvent::ApplicationDeactivate:
        dismissCurrent();
        break;
    case QEvent::Resize:
        // Only top-level windows count, as child widgets resize during ordinary layout. The panel
        // is exempt because showing it changes its own geometry, which would dismiss the tooltip
        // at once.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            !qobject_cast<HoverTooltipPanel*>(watched))
            dismissCurrent();
        break;
    default:
        break;
    }
    // The filter only observes; every event goes on to its receiver.
    return false;
}

// The control is the QObject parent, so the modifier is destroyed with it and `m_control` needs no
// null check.
HoverTooltipModifier::HoverTooltipModifier(QWidget* control, QString text, bool preferAbove)
    : QObject(control), m_control(control), m_text(std::move(text)), m_preferAbove(preferAbove)
{
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, &HoverTooltipModifier::showNow);
    control->installEventFilter(this);
    control->setAttribute(Qt::WA_Hover);
}

void HoverTooltipModifier::setText(const QString& text, bool preferAbove)
{
    // Takes effect at the next show; a label already on screen keeps its text.
    m_text = text;
    m_preferAbove = preferAbove;
    m_control->setAccessibleDescription(text);
}

void HoverTooltipModifier::scheduleShow()
{
    if (m_text.isEmpty())
        return;
    auto& presenter = HoverTooltipPresenter::shared();
    presenter.installObservers();
    // The setting is read on each hover, so a changed delay applies from the next one.
    const double delay = tooltipWait(
        initialTooltipDelay(desktop::UserDefaults::standard().value(QStringLiteral("NSInitialToolTipDelay"))),
        presenter.lastClosedAt(), presenter.now());
    // Snapshot that `showNow` compares with the count when the wait ends.
    m_startDismissals = presenter.dismissals();
    m_pending.start(static_cast<int>(std::lround(delay * 1000)));
}

void HoverTooltipModifier::showNow()
{
    auto& presenter = HoverTooltipPresenter::shared();
    // The state may have changed during the wait: the pointer left, something was dismissed or the
    // text was emptied.
    if (!m_hovered || presenter.dismissals() != m_startDismissals || m_text.isEmpty())
        return;
    m_shown = true;
    const QRectF controlRect(m_control->mapToGlobal(QPoint(0, 0)), QSizeF(m_control->size()));
    // The presenter keeps the callback and may outlive this modifier, hence a guarded pointer
    // instead of `this`.
    const QPointer<HoverTooltipModifier> self = this;
    presenter.show(m_id, m_text, m_preferAbove, controlRect, true, [self] {
        if (self)
            self->m_shown = false;
    });
}

void HoverTooltipModifier::endHover()
{
    m_pending.stop();
    // False if the tooltip never opened or was dismissed or replaced, and then there is nothing to
    // close.
    if (m_shown) {
        m_shown = false;
        HoverTooltipPresenter::shared().hide(m_id);
    }
}

bool HoverTooltipModifier::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_hovered = true;
        scheduleShow();
        break;
    case QEvent::Leave:
    // A control hidden under the pointer ends its hover the same way as a leave.
    case QEvent::Hide:
        m_hovered = false;
        endHover();
        break;
    default:
        break;
    }
    return false;
}

HoverTooltipModifier* hoverTooltip(QWidget* control, const QString& text, bool preferAbove)
{
    // Searches direct children only, so a modifier on a nested control isn't mistaken for this
    // one's. Reusing it means repeated calls add no second timer or filter.
    auto* modifier = control->findChild<HoverTooltipModifier*>(QString(), Qt::FindDirectChildrenOnly);
    if (!modifier)
        modifier = new HoverTooltipModifier(control, text, preferAbove);
    // Needed for a new modifier too: the constructor doesn't set the accessible description.
    modifier->setText(text, preferAbove);
    return modifier;
}

} // namespace quor::ui
