// SPDX-License-Identifier: LicenseRef-Quor
// The 32 permanent-tooth positions in FDI notation, to jump to a tooth.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <set>

namespace quor::ui {
class QuorControl;
}

namespace quor::workspace {

/// An optional title, two rows of 16 cells (upper jaw over lower jaw, as seen from the
/// front) with a gap between the quadrants, and an optional count line. Numbers the
/// study lacks are dimmed and cannot be picked; the selected number is drawn in the
/// accent colour. A pick closes the hosting menu (when there is one) and then reports
/// the number.
class ToothNavigatorGrid : public QWidget {
    Q_OBJECT
public:
    ToothNavigatorGrid(std::optional<QString> title, std::set<int> found, std::optional<int> selected, bool showsCount,
                       std::function<void(int)> onPick, QWidget* parent = nullptr);
    void setDismissMenu(std::function<void()> dismiss) { m_dismissMenu = std::move(dismiss); }
    /// The cell of an FDI number; null when the grid has none.
    ui::QuorControl* cell(int fdi) const;
    /// What a cell's press does.
    void pick(int fdi);

private:
    std::set<int> m_found;
    std::function<void(int)> m_onPick;
    std::function<void()> m_dismissMenu;
    std::map<int, ui::QuorControl*> m_cells;
};

} // namespace quor::workspace
