// SPDX-License-Identifier: LicenseRef-Quor
// The option bar of the implant tool.
#pragma once

#include <QtWidgets/QWidget>

class QLabel;

namespace quor::ui {
class QuorIconButton;
class QuorMenuButton;
class QuorMenuList;
} // namespace quor::ui

namespace quor::workspace {

class ToolbarHost;
struct ToolbarState;

/// Diameter and length menus (presets and a typed size), flip, the implant count,
/// delete all (after a confirmation the toolbar shows) and the PNG export. Sizes
/// apply to the selected implant and to new ones. Updated in place from the state.
class ImplantBar : public QWidget {
    Q_OBJECT
public:
    explicit ImplantBar(ToolbarHost& host, QWidget* parent = nullptr);
    void refresh(const ToolbarState& state);

    ui::QuorMenuButton* diameterMenu() const { return m_diameterMenu; }
    ui::QuorMenuButton* lengthMenu() const { return m_lengthMenu; }
    ui::QuorIconButton* flipButton() const { return m_flip; }
    ui::QuorIconButton* deleteAllButton() const { return m_deleteAll; }
    ui::QuorIconButton* exportButton() const { return m_export; }
    QLabel* countLabel() const { return m_count; }

    /// Fills a menu of the diameter or length presets with its typed-size field.
    void fillSizeMenu(ui::QuorMenuList& list, bool diameter) const;

private:
    ToolbarHost& m_host;
    ui::QuorMenuButton* m_diameterMenu;
    ui::QuorMenuButton* m_lengthMenu;
    ui::QuorIconButton* m_flip;
    QLabel* m_count;
    ui::QuorIconButton* m_deleteAll;
    ui::QuorIconButton* m_export;
};

} // namespace quor::workspace
