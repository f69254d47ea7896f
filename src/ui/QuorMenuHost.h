// SPDX-License-Identifier: LicenseRef-Quor
// A trigger that opens a popover menu, and the two kit buttons built on it.
#pragma once

#include "ui/QuorControl.h"
#include "ui/QuorPopover.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>

#include <functional>
#include <optional>

namespace quor::ui {

class QuorMenuList;

/// Owns the open flag of a popover menu: a press on the trigger toggles it; a row,
/// Esc or a click outside close it. The content builder fills a fresh list each time
/// the menu opens. The tooltip shows `help` while closed and nothing while open.
/// Subclasses draw the trigger's face for the open flag.
class QuorMenuHost : public QuorControl {
    Q_OBJECT
public:
    using Content = std::function<void(QuorMenuList&)>;
    QuorMenuHost(ArrowEdge arrowEdge, const QString& help, std::optional<double> width, Content content,
                 QWidget* parent = nullptr);
    /// Closes the menu still open: its rows call into the trigger.
    ~QuorMenuHost() override;
    bool isOpen() const { return m_open; }
    bool previewOpen() const { return m_previewOpen; }
    void setOpen(bool open);
    /// Replaces the tooltip that the closed trigger shows.
    void setMenuHelp(const QString& help);
    /// Fills the open menu again from the content builder (after its rows changed);
    /// nothing while closed.
    void reloadOpenMenu();
    /// The list on screen while open, for tests and keyboard focus.
    QuorMenuList* openList() const { return m_list; }
    /// Draws the face as open without opening the popover (the gallery).
    void setPreviewOpen(bool open)
    {
        m_previewOpen = open;
        update();
    }

signals:
    void openChanged(bool open);

protected:
    virtual void paintHostFace(QPainter& painter, bool open) = 0;
    void paintFace(QPainter& painter) override { paintHostFace(painter, m_open || m_previewOpen); }

private:
    ArrowEdge m_edge;
    QString m_help;
    std::optional<double> m_width;
    Content m_content;
    bool m_open = false;
    bool m_previewOpen = false;
    QPointer<QuorPopover> m_popover;
    QPointer<QuorMenuList> m_list;
    QElapsedTimer m_closedAt;
};

/// A text button with a down chevron: 13 pt medium title, 12 pt side padding, exactly
/// `height` tall; brighter with an accent border while its menu is open.
class QuorMenuButton : public QuorMenuHost {
    Q_OBJECT
public:
    QuorMenuButton(const QString& title, double height, const QString& help, ArrowEdge arrowEdge, Content menu,
                   QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QSize sizeHint() const override;

protected:
    void paintHostFace(QPainter& painter, bool open) override;
    double faceOpacity() const override { return isEnabled() ? 1.0 : 0.45; }

private:
    QString m_title;
    double m_height;
};

/// A 40 x 30 icon button that opens a menu; looks like an active icon button while
/// the menu is open.
class QuorIconMenu : public QuorMenuHost {
    Q_OBJECT
public:
    QuorIconMenu(const QString& symbol, const QString& help, ArrowEdge arrowEdge, Content menu,
                 QWidget* parent = nullptr);

protected:
    void paintHostFace(QPainter& painter, bool open) override;
    double faceOpacity() const override { return isEnabled() || isOpen() || previewOpen() ? 1.0 : 0.38; }

private:
    QString m_symbol;
};

} // namespace quor::ui
