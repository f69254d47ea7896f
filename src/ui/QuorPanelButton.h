// SPDX-License-Identifier: LicenseRef-Quor
// The 30 pt caption button of side panels and docks, plain or prominent.
#pragma once

#include "ui/QuorControl.h"

namespace quor::ui {

struct PanelButtonLook {
    QColor foreground;
    QColor fill;
    QColor border;
    double opacity = 1;
};
PanelButtonLook panelButtonLook(bool prominent, bool enabled, bool busy);

/// A 30 pt rounded button: leading icon (a spinner while busy), or "AI" when `ai`
/// and no icon, then the title at 12 pt medium, then the AI badge when `ai` and an
/// icon. Prominent buttons are filled with the accent. No hover look.
class QuorPanelButton : public QuorControl {
    Q_OBJECT
public:
    QuorPanelButton(QString title, QString icon = {}, QWidget* parent = nullptr);
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);
    bool prominent() const { return m_prominent; }
    void setAI(bool ai);
    void setBusy(bool busy);
    void setProminent(bool prominent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override;

private:
    bool hasLeading() const { return !m_icon.isEmpty() || m_ai || m_busy; }
    double contentWidth() const;

    QString m_title;
    QString m_icon;
    bool m_ai = false;
    bool m_busy = false;
    bool m_prominent = false;
};

} // namespace quor::ui
