// SPDX-License-Identifier: LicenseRef-Quor
// The circular brand-mark button that opens the application menu (settings, guide).
#pragma once

#include "ui/QuorMenuHost.h"

#include <QtCore/QList>
#include <QtCore/QTimer>

namespace quor::ui {

/// The entries of the application menu, in order.
enum class QuorAppMenuItem { settings, guide };

struct AppMenuEntry {
    QString rawValue;
    QString title;
    QString icon;
    QString trailing; ///< the shortcut it names; the row binds no key itself
};
AppMenuEntry appMenuEntry(QuorAppMenuItem item);
QList<QuorAppMenuItem> allAppMenuItems();

/// The tooltip of the closed menu: the titles without "…", the first unchanged and
/// the others in lower case, joined with ", ".
QString appMenuSummary(const QList<QuorAppMenuItem>& items);

/// Fills `list` with one row per item (216 pt wide menu); each row calls `onPick`.
void fillAppMenu(QuorMenuList& list, const QList<QuorAppMenuItem>& items,
                 const std::function<void(QuorAppMenuItem)>& onPick);

/// The button's decorations from its state: ring colour, whether the guide hint's
/// beacon and bubble show, and the tooltip text.
struct AppMenuButtonState {
    bool open = false;
    bool hover = false;
    bool hintPending = false;
    bool bubbleReady = false;

    QColor ringColour() const;
    bool showsBeacon() const { return hintPending; }
    bool showsBubble() const { return hintPending && bubbleReady && !open; }
    QString tooltipText() const;
};

/// The circular brand mark, `size` across, hidden from assistive technologies.
void paintQuorMark(QPainter& painter, const QRectF& circle);

/// The application menu button: the brand mark with a ring (accent while open,
/// brighter under the pointer) and a shadow. Pressing it opens the menu below it;
/// picking an entry closes the menu first and then emits `settingsRequested` or
/// `guideRequested`. While the guide hint is pending (`setHintPending`), the owner
/// shows its beacon at once and its bubble from 0.6 s after the button appeared,
/// while the menu is closed: follow `hintViewsChanged`.
class QuorAppMenuButton : public QuorMenuHost {
    Q_OBJECT
public:
    explicit QuorAppMenuButton(double markSize = 38, QWidget* parent = nullptr);
    void setHintPending(bool pending);
    AppMenuButtonState state() const;
    QSize sizeHint() const override;

signals:
    void settingsRequested();
    void guideRequested();
    /// The beacon or the bubble appears or goes; read `state()`.
    void hintViewsChanged();

protected:
    void paintHostFace(QPainter& painter, bool open) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    double m_markSize;
    bool m_hintPending = false;
    bool m_bubbleReady = false;
    QTimer m_bubbleDelay;
};

} // namespace quor::ui
