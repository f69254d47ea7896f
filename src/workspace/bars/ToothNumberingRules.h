// SPDX-License-Identifier: LicenseRef-Quor
// The tooth numbering group of the toolbar and the 32-cell FDI navigator, without a window.
#pragma once

#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <set>

namespace quor::workspace {

/// The navigator's two rows of permanent teeth, as seen from the front of the patient:
/// upper jaw 18...11 21...28, lower jaw 48...41 31...38.
inline constexpr std::array<std::array<int, 16>, 2> toothNavigatorRows{{
    {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28},
    {48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38},
}};

/// The warning before a renumbering replaces `count` numbers the user set by hand;
/// nothing below 1.
std::optional<QString> numberingRenumberWarning(int count);

/// One navigator cell for an FDI number.
struct ToothCellFace {
    bool found = false;    ///< the study has the number: enabled, full opacity
    bool selected = false; ///< the current tooth: accent fill and outline
    double opacity = 1.0;
    QString accessibleName;
};

/// The rules of the numbering group and the navigator.
class ToothNumberingRules {
public:
    /// Labels whose number the user set or corrected by hand.
    static int userEditCount(const ToolbarState& state);
    /// "Пронумеровать зубы" without labels, "Пронумеровать заново" otherwise.
    static QString numberButtonTitle(const ToolbarState& state);
    /// The set of numbers present among the labels.
    static std::set<int> foundNumbers(const ToolbarState& state);
    /// "Размечено N из 32", counting every number found, also those without a cell.
    static QString countText(const std::set<int>& found);
    static ToothCellFace cell(int fdi, const std::set<int>& found, std::optional<int> selected);

    /// The badges, navigator and list buttons exist only while the study has labels.
    static bool labelButtonsShown(const ToolbarState& state) { return !state.toothLabels.empty(); }
    static bool badgesShown(const ToolbarState& state) { return state.showToothNumbers || state.notesMode; }
    /// The action of a pick: in notes mode with a label of that number the panes centre
    /// on the tooth, otherwise the tooth is selected and the axes align to it.
    static bool pickGoesToTooth(const ToolbarState& state, int fdi);
};

} // namespace quor::workspace
