// SPDX-License-Identifier: LicenseRef-Quor
// The tool-bar button with an icon or glyph, an optional label, an AI mark and a busy state.
#pragma once

#include "ui/QuorControl.h"

#include <QtGui/QPainterPath>

#include <functional>
#include <optional>

namespace quor::ui {

struct ToolButtonLook {
    QColor foreground;
    QColor fill;
    QColor border;
    double opacity = 1;
};
ToolButtonLook toolButtonLook(bool active, bool enabled, bool busy, double hover);

/// What a tool button shows in front of its label.
enum class ToolButtonIcon { shape, symbol, aiText, busySpace, none };

/// A tool-bar button. The icon is, the first that applies: the glyph shape (a path
/// in a unit square, filled), the symbol, the text "AI" when `ai`, an empty 16 pt
/// square when busy, nothing. A label follows it (and the AI badge when `ai` and an
/// icon). Busy draws a spinner over the hidden icon without changing the size.
/// Icon-only buttons have no side padding; with a label 10 pt each side.
class QuorToolButton : public QuorControl {
    Q_OBJECT
public:
    struct Options {
        QString icon;
        std::optional<QPainterPath> iconShape; ///< in a unit square, wins over `icon`
        QString label;
        double height = 30;
        double iconSize = 16;
        double minWidth = 30;
        bool ai = false;
    };

    explicit QuorToolButton(Options options, QWidget* parent = nullptr);
    /// New icon, label or sizes (a toggle that names its next action).
    void setOptions(Options options);
    const Options& options() const { return m_options; }
    void setActive(bool active);
    void setBusy(bool busy);
    bool active() const { return m_active; }
    bool busy() const { return m_busy; }
    ToolButtonIcon iconKind() const;
    bool showsBadge() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override;

private:
    double iconWidth() const;
    double contentWidth() const;

    Options m_options;
    bool m_active = false;
    bool m_busy = false;
};

} // namespace quor::ui
