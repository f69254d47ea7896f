// SPDX-License-Identifier: LicenseRef-Quor
// The kit's popover menu body: rows, dividers and the keyboard that walks them.
#pragma once

#include "ui/QuorControl.h"

#include <QtCore/QList>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace quor::ui {

/// The next row the keyboard highlights: from `current` (none = nothing yet) one
/// step in `direction` (+1 down, -1 up) among the rows marked enabled, wrapping at
/// the ends; none when no row is enabled.
std::optional<int> nextMenuRow(std::optional<int> current, const QList<bool>& enabled, int direction);

/// A menu row: optional check column (20 pt, when `selected` has a value), optional
/// icon column, the title on one line, at least 16 pt of space and a trailing text.
/// 34 pt tall, hover fill white 6 % while enabled, 38 % opacity when disabled.
/// Pressing it closes the menu (unless `keepsOpen`) and then runs the action.
class QuorMenuItem : public QuorControl {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString icon;
        std::optional<bool> selected;
        bool destructive = false;
        bool keepsOpen = false;
        QString trailing; ///< e.g. a shortcut label, drawn at 12 pt in `quorTextSecondary`
        QWidget* trailingWidget = nullptr; ///< other trailing content (a badge); the row owns it
    };
    QuorMenuItem(Options options, std::function<void()> action, QWidget* parent = nullptr);
    const Options& options() const { return m_options; }
    /// The press: dismisses the menu that shows the row (unless it keeps it open),
    /// then runs the action. Does nothing while disabled.
    void trigger();
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override { return isEnabled() ? 1.0 : 0.38; }
    void resizeEvent(QResizeEvent* event) override;

private:
    double trailingWidth() const;

    Options m_options;
    std::function<void()> m_action;
    bool m_highlighted = false;
};

/// A separator row: a 1 pt `quorDivider` line inset 4 pt on every side (9 pt tall).
class QuorMenuDivider : public QWidget {
    Q_OBJECT
public:
    explicit QuorMenuDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// The body of a popover menu: rows 2 pt apart inside 6 pt insets, at least 168 pt
/// wide (or exactly `width`). Up/Down move the highlight over enabled rows, Return
/// presses it, Esc dismisses. The host sets the dismiss action; without one, rows
/// only run their actions.
class QuorMenuList : public QWidget {
    Q_OBJECT
public:
    explicit QuorMenuList(std::optional<double> width = std::nullopt, QWidget* parent = nullptr);
    QuorMenuItem* addItem(QuorMenuItem::Options options, std::function<void()> action);
    void addDivider();
    /// Any other row, such as a caption.
    void addWidget(QWidget* row);
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    void dismiss() const;
    bool hasDismiss() const { return static_cast<bool>(m_dismiss); }
    QList<QuorMenuItem*> items() const;
    std::optional<int> highlightedRow() const { return m_highlighted; }
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(minimumSize()).boundedTo(maximumSize()); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void highlight(std::optional<int> row);

    QVBoxLayout* m_rows;
    std::function<void()> m_dismiss;
    std::optional<int> m_highlighted;
};

} // namespace quor::ui
