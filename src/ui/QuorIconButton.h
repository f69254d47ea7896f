// SPDX-License-Identifier: LicenseRef-Quor
// The 40 x 30 icon-only button of tool bars, and its floating form on glass.
#pragma once

#include "ui/QuorControl.h"

#include <functional>

namespace quor::ui {

/// Colours and opacity of an icon button (also the face of `QuorIconMenu`, with the
/// menu's open flag as `active`).
struct IconButtonLook {
    QColor foreground;
    QColor fill;
    QColor border;
    double opacity = 1;
};
IconButtonLook iconButtonLook(bool active, bool danger, bool amber, bool enabled, double hover);

/// An icon in a 40 x 30 pt frame with the tool-bar looks: active (accent), danger (red
/// icon), amber (warning, wins over the others). Draws a symbol, or the caller's icon
/// painter. No tooltip of its own: callers add one with `setHelp`.
class QuorIconButton : public QuorControl {
    Q_OBJECT
public:
    using IconPainter = std::function<void(QPainter&, const QRectF& box, const QColor& colour)>;

    explicit QuorIconButton(QString symbol = {}, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setIconPainter(IconPainter painter);
    void setActive(bool active);
    void setDanger(bool danger);
    void setAmber(bool amber);
    bool active() const { return m_active; }
    QSize sizeHint() const override { return {40, 30}; }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override;

private:
    QString m_symbol;
    IconPainter m_iconPainter;
    bool m_active = false;
    Tween m_activeProgress; ///< changes of `active` glide with the 0.12 s ease-out
    bool m_danger = false;
    bool m_amber = false;
};

/// Paints an icon-button face (fill, border, icon) in `box` for a look.
void paintIconButtonFace(QPainter& painter, const QRectF& box, const IconButtonLook& look, const QString& symbol,
                         const QuorIconButton::IconPainter& iconPainter = {});

/// An icon button on its own medium glass plate (48 x 38 pt, radius 14), for buttons
/// that float over a viewer. Its help is its tooltip (above when `alwaysAbove`) and its
/// accessible name.
class QuorFloatingIconButton : public QWidget {
    Q_OBJECT
public:
    QuorFloatingIconButton(const QString& symbol, const QString& help, bool alwaysAbove = false,
                           QWidget* parent = nullptr);
    QuorIconButton* button() const { return m_button; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QuorIconButton* m_button;
};

} // namespace quor::ui
