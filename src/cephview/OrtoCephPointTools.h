// SPDX-License-Identifier: LicenseRef-Quor
// The bar that heads the ceph screen's landmark list: count, undo, show/hide, clear.
#pragma once

#include "ui/QuorControl.h"

#include <functional>

class QLabel;

namespace quor::cephview {

/// A compact icon button (26 × 24) with a hover fill, an accent look while `active`,
/// and 38 % opacity while disabled (unless active). Its help is its tooltip and
/// accessible name.
class OrtoCephSmallIconButton : public ui::QuorControl {
    Q_OBJECT
public:
    OrtoCephSmallIconButton(QString icon, QString help, QWidget* parent = nullptr);
    void setIcon(const QString& icon);
    void setActive(bool active);
    bool active() const { return m_active; }
    const QString& icon() const { return m_icon; }
    QSize sizeHint() const override { return {26, 24}; }

protected:
    void paintFace(QPainter& painter) override;
    double faceOpacity() const override;

private:
    QString m_icon;
    bool m_active = false;
};

/// "ТОЧКИ", placed/total and three buttons: undo, show or hide all points, clear the
/// analysis's points. Holds no state of its own: the screen sets it anew after every
/// change and receives the three operations. Main thread.
class OrtoCephPointTools : public QWidget {
    Q_OBJECT
public:
    struct State {
        int placed = 0;
        int total = 0;
        bool canUndo = false;
        bool pointsVisible = true;
        bool canClear = false;
    };
    struct Callbacks {
        std::function<void()> onUndo;
        std::function<void()> onToggleVisible;
        std::function<void()> onClear;
    };

    explicit OrtoCephPointTools(QWidget* parent = nullptr);

    void setState(const State& state);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    QString countText() const;
    OrtoCephSmallIconButton* undoButton() const { return m_undo; }
    OrtoCephSmallIconButton* pointsButton() const { return m_points; }
    OrtoCephSmallIconButton* clearButton() const { return m_clear; }

private:
    State m_state;
    Callbacks m_callbacks;
    QLabel* m_count = nullptr;
    OrtoCephSmallIconButton* m_undo = nullptr;
    OrtoCephSmallIconButton* m_points = nullptr;
    OrtoCephSmallIconButton* m_clear = nullptr;
};

} // namespace quor::cephview
