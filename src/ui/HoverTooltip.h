// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide hover tooltip: one frameless panel shown after the hover delay, placed
// above or below its control, closed by clicks, scrolls, deactivation and resizes.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace quor::ui {

/// The hover delay in seconds from the stored "NSInitialToolTipDelay" value
/// (milliseconds): a number gives value / 1000 (0 when negative); anything else 1.5.
double initialTooltipDelay(const QVariant& stored);

/// The wait before a tooltip opens: within 0.5 s after the last tooltip closed the
/// wait is at most 0.5 s (the warm period).
double tooltipWait(double initialDelay, std::optional<double> lastClosedAt, double now);

/// Where a tooltip of `size` goes for a control at `control` (global coordinates,
/// y downward) inside the visible screen area `visible`: 6 pt from the control,
/// 8 pt from the screen's edges.
struct TooltipPlacement {
    QPointF topLeft;
    bool above = false;
};
TooltipPlacement placeTooltip(const QRectF& control, const QSizeF& size, const QRectF& visible, bool preferAbove);

/// The frameless tooltip window (`Qt::ToolTip`): never active, never takes focus,
/// lets clicks through. Shows its text at 12 pt medium, wrapped at 320 pt.
class HoverTooltipPanel : public QWidget {
    Q_OBJECT
public:
    HoverTooltipPanel();
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    /// The panel's size for its text, rounded up.
    QSize fittingSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

/// The one presenter of the run. Controls reach it through `hoverTooltip()`. The
/// clock (system uptime in seconds) can be replaced by tests.
class HoverTooltipPresenter : public QObject {
    Q_OBJECT
public:
    static HoverTooltipPresenter& shared();

    std::optional<double> lastClosedAt() const { return m_lastClosedAt; }
    int dismissals() const { return m_dismissals; }
    std::optional<QUuid> currentId() const;
    HoverTooltipPanel* panel() const { return m_panel; }

    /// Shows `text` for the control `id` at `controlRect` (global coordinates).
    /// `onDismiss` is called when someone else closes it (another control's tooltip,
    /// a click, a scroll...).
    void show(const QUuid& id, const QString& text, bool preferAbove, const QRectF& controlRect, bool animated,
              std::function<void()> onDismiss);
    /// Closes the tooltip only if it belongs to `id`; does not call `onDismiss`.
    void hide(const QUuid& id);
    /// Counts a dismissal event and closes whatever tooltip is shown.
    void dismissCurrent();

    /// Starts watching clicks, scrolls, deactivation and window resizes (once). The
    /// first hover start calls it, so a click before the first tooltip of the run
    /// already counts.
    void installObservers();

    /// Seconds since an arbitrary start; replaceable for tests.
    double now() const;
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HoverTooltipPresenter();
    void fadeOut();

    std::optional<double> m_lastClosedAt;
    int m_dismissals = 0;
    struct Current {
        QUuid id;
        std::function<void()> onDismiss;
    };
    std::optional<Current> m_current;
    QPointer<HoverTooltipPanel> m_panel;
    QTimer m_fade;
    bool m_observersInstalled = false;
    std::function<double()> m_clock;
};

/// A control's tooltip: watches the widget's hover and asks the presenter to show
/// `text` after the delay. Made and updated through `hoverTooltip()`.
class HoverTooltipModifier : public QObject {
    Q_OBJECT
public:
    HoverTooltipModifier(QWidget* control, QString text, bool preferAbove);
    void setText(const QString& text, bool preferAbove);
    const QString& text() const { return m_text; }
    bool preferAbove() const { return m_preferAbove; }
    bool isHovered() const { return m_hovered; }
    bool shown() const { return m_shown; }
    bool pending() const { return m_pending.isActive(); }
    const QUuid& id() const { return m_id; }

    /// The hover start and end, also called by the event filter.
    void scheduleShow();
    void endHover();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNow();

    QWidget* m_control;
    QString m_text;
    bool m_preferAbove;
    QUuid m_id = QUuid::createUuid();
    bool m_hovered = false;
    bool m_shown = false;
    int m_startDismissals = 0;
    QTimer m_pending;
};

/// Attaches (or updates) the kit's hover tooltip on `control` with `text`; an empty
/// text shows none. The text is also the control's accessible description.
HoverTooltipModifier* hoverTooltip(QWidget* control, const QString& text, bool preferAbove = false);

} // namespace quor::ui
