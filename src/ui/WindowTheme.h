// SPDX-License-Identifier: LicenseRef-Quor
// The main window's look: its background colour and the full-bleed backdrop with glows.
#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace quor::ui {

/// The window's own background colour, sRGB (0.075, 0.085, 0.115).
QColor windowBackgroundColour();

/// Sets `window`'s background (palette Window role, filled) to the window background
/// colour, once; a later change by other code is not undone.
void applyWindowBackground(QWidget* window);

/// One soft glow of the backdrop: an ellipse with horizontal radius `fadeRadius` and
/// vertical radius `fadeRadius * scaleY` that fades from `startOpacity` to nothing.
struct BackdropGlow {
    QColor colour;
    QPointF centre; ///< for the given size
    double circleRadius; ///< the filled circle, before the vertical scale
    double scaleY;
    double startOpacity;
    double fadeRadius;
};
/// The three glows for a backdrop `width` x `height`, in drawing order.
QList<BackdropGlow> backdropGlows(double width, double height);

/// The full-bleed backdrop: a vertical gradient from `quorBackgroundTop` to
/// `quorBackground` with three soft coloured glows.
class MQBackground : public QWidget {
    Q_OBJECT
public:
    explicit MQBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quor::ui
