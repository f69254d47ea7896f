// SPDX-License-Identifier: LicenseRef-Quor
// The base of the kit's self-drawn controls: hover, press feedback, clicks, help text.
#pragma once

#include "ui/Motion.h"

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace quor::ui {

/// A control that draws its own face. It tracks the pointer (`hovered()`, animated as
/// `hoverProgress()` with the 0.12 s ease-out), shows the press feedback of
/// `PressScale` unless `setPressScales(false)`, emits `clicked` once per completed
/// press inside it (or Space/Return while focused), and shows its help text through
/// the kit's hover tooltip, also as its accessible description. A disabled control
/// neither hovers nor clicks. Main thread.
class QuorControl : public QWidget {
    Q_OBJECT
public:
    explicit QuorControl(QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    bool pressed() const { return m_pressed; }
    const QString& help() const { return m_help; }
    void setHelp(const QString& help);
    bool preferAbove() const { return m_preferAbove; }
    void setPreferAbove(bool above);
    void setPressScales(bool on) { m_pressScales = on; }

    /// Shows the control as hovered or pressed without a pointer: for the gallery
    /// and for tests that grab an image.
    void setForcedHover(bool on);
    void setForcedPressed(bool on);

signals:
    void clicked();

protected:
    /// Draws the face in widget coordinates; the base applies the press feedback
    /// and the opacity from `faceOpacity()`.
    virtual void paintFace(QPainter& painter) = 0;
    /// The opacity of the whole face (disabled looks).
    virtual double faceOpacity() const { return 1.0; }
    /// Enabled and under the pointer, animated from 0 to 1.
    double hoverProgress() const { return m_hover.value(); }
    /// Whether a spinner is shown; the base redraws it while set.
    void setSpinning(bool on);
    /// Phase of the spinner in 0...1.
    static double spinnerPhase();

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool on);
    void setPressedState(bool on);

    QString m_help;
    bool m_preferAbove = false;
    bool m_pressScales = true;
    bool m_hovered = false;
    bool m_pressed = false;
    Tween m_hover;
    Tween m_press;
    QTimer m_spinner;
};

/// Linear mix of two colours (t = 0 gives `a`).
QColor mix(const QColor& a, const QColor& b, double t);

/// Draws the small indeterminate spinner centred in `box` at `scale`.
void paintSpinner(QPainter& painter, const QRectF& box, double scale, const QColor& colour, double phase);

} // namespace quor::ui
