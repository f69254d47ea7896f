// SPDX-License-Identifier: LicenseRef-Quor
// The standard capsule button of dialogs, sheets, empty states and the tour.
#pragma once

#include "ui/QuorControl.h"

#include <QtGui/QColor>

namespace quor::ui {

enum class QuorButtonKind { primary, ghost, danger };

/// The colours and opacity of a `QuorButton` in one state.
struct QuorButtonLook {
    QColor foreground;
    QColor fill;
    QColor border;
    double opacity = 1;
    double lift = 0; ///< points moved up (hover lift)
};
QuorButtonLook quorButtonLook(QuorButtonKind kind, bool enabled, bool busy, double hover);

/// A capsule button with a title, an optional leading symbol and a busy spinner;
/// 36 pt tall (30 compact) with 20 pt (14) side padding. `fill` stretches it to the
/// offered width. Busy changes only the look: presses still click; disable the button
/// to refuse them (a disabled busy button stays opaque).
class QuorButton : public QuorControl {
    Q_OBJECT
public:
    explicit QuorButton(QString title, QuorButtonKind kind = QuorButtonKind::ghost, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setIcon(const QString& symbol);
    void setKind(QuorButtonKind kind);
    void setCompact(bool compact);
    void setFill(bool fill);
    void setBusy(bool busy);
    const QString& title() const { return m_title; }
    bool busy() const { return m_busy; }
    bool compact() const { return m_compact; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override;

private:
    void relayout();

    QString m_title;
    QString m_icon;
    QuorButtonKind m_kind;
    bool m_compact = false;
    bool m_fill = false;
    bool m_busy = false;
};

} // namespace quor::ui
