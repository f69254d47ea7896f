// SPDX-License-Identifier: LicenseRef-Quor
// The glass pill in the corner that names the mode on display and lists the modes.
#pragma once

#include "shell/ViewerModes.h"

#include <QtWidgets/QAbstractButton>

#include <vector>

class QMenu;

namespace quor::shell {

/// A 30-point glass capsule: the title of the mode on display, its "Beta" mark,
/// and a chevron; a click opens the list of available modes with a check at the
/// current one. The outline turns accent while the list is open. Help text
/// "Режим просмотра".
class ModeMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ModeMenuButton(QWidget* parent = nullptr);

    void setModes(std::vector<ViewerMode> modes, ViewerMode current);
    ViewerMode currentMode() const { return m_current; }
    const std::vector<ViewerMode>& modes() const { return m_modes; }
    bool isMenuOpen() const { return m_menuOpen; }
    /// The list as it would open now (built on each opening).
    QMenu* buildMenu();

    QSize sizeHint() const override;

signals:
    void modeChosen(ViewerMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openMenu();

    std::vector<ViewerMode> m_modes;
    ViewerMode m_current = ViewerMode::dental;
    bool m_menuOpen = false;
};

} // namespace quor::shell
