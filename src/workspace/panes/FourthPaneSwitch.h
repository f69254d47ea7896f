// SPDX-License-Identifier: LicenseRef-Quor
// The glass chip over the fourth pane that switches between the 3-D view and the panorama.
#pragma once

#include "workspace/model/FourthPaneChoice.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace quor::workspace {

/// Cream dot, caption and (while 3-D is allowed) the cycle symbol on a small glass
/// plate; a press stores the toggled choice through `onToggle`. Sized to its content.
class FourthPaneSwitch final : public QWidget {
    Q_OBJECT
public:
    explicit FourthPaneSwitch(QWidget* parent = nullptr);

    void setChoice(FourthPaneChoice choice);
    const FourthPaneChoice& choice() const { return m_choice; }
    /// Called with the choice to store; not called while 3-D is switched off.
    std::function<void(FourthPane)> onToggle;
    /// Runs the switch's action (a click).
    void trigger();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FourthPaneChoice m_choice;
};

} // namespace quor::workspace
