// SPDX-License-Identifier: LicenseRef-Quor
// The floating toolbar of the comparison screen.
#pragma once

#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace quor::ui {
class QuorIconButton;
}

namespace quor::comparisonview {

class ComparisonView;

/// One item of the toolbar as the screen's state makes it. Dividers have no symbol.
struct ComparisonToolbarItem {
    std::string key;
    std::string symbol;
    std::string letter;
    std::string tooltip;
    bool active = false;
    bool danger = false;
    bool enabled = true;
    bool operator==(const ComparisonToolbarItem&) const = default;
};

/// The items in order for the screen's present state; `hold` is the temporary navigation
/// of a held Shift (the navigation button shows active, the tool stays).
std::vector<ComparisonToolbarItem> comparisonToolbarItems(const ComparisonView& view, bool hold);

/// The tooltip of the link button for the link state and the superimposition transform.
std::string linkButtonTooltip(bool linked, bool transformIsZero);

/// The row of toolbar buttons; it keeps no state and follows the screen on `refresh`.
class ComparisonToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonToolbar(ComparisonView& view, QWidget* parent = nullptr);
    void refresh();
    /// Presses the item (tests): does what a click does when the item is enabled.
    void press(const std::string& key);
    ui::QuorIconButton* button(const std::string& key) const;

private:
    void perform(const std::string& key);

    ComparisonView& m_view;
    std::vector<ComparisonToolbarItem> m_items;
    std::map<std::string, ui::QuorIconButton*> m_buttons;
    std::vector<QWidget*> m_widgets;
};

} // namespace quor::comparisonview
