// SPDX-License-Identifier: LicenseRef-Quor
// The glass pill in the corner that names the mode on display and lists the modes.
#pragma once

#include "shell/ViewerModes.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"

#include <vector>

namespace quor::shell {

/// The small "Beta" capsule shown after the title of a mode under test.
class ModeBetaBadge : public QWidget {
public:
    explicit ModeBetaBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// A 30-point glass capsule: the title of the mode on display, its "Beta" mark and
/// a chevron; a press opens the kit's popover list of the available modes with a
/// check at the current one (rows of modes under test carry the mark). The outline
/// turns accent while the list is open. Help text "Режим просмотра".
class ModeMenuButton : public ui::QuorMenuHost {
    Q_OBJECT
public:
    explicit ModeMenuButton(QWidget* parent = nullptr);

    void setModes(std::vector<ViewerMode> modes, ViewerMode current);
    ViewerMode currentMode() const { return m_current; }
    const std::vector<ViewerMode>& modes() const { return m_modes; }

    QSize sizeHint() const override;

signals:
    /// A row other than the current mode was chosen.
    void modeChosen(quor::shell::ViewerMode mode);

protected:
    void paintHostFace(QPainter& painter, bool open) override;

private:
    void fill(ui::QuorMenuList& list);

    std::vector<ViewerMode> m_modes;
    ViewerMode m_current = ViewerMode::dental;
};

} // namespace quor::shell
