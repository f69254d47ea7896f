// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ToothNumberingRules.h"

#include <algorithm>

namespace quor::workspace {

// Derives the texts and cell states of the tooth numbering interface from the toolbar state alone,
// keeping nothing between calls. foundNumbers reduces the labels to a set of numbers, which
// countText and cell then take, so a caller can build it once for all the cells.
std::optional<QString> numberingRenumberWarning(int count)
{
    if (count < 1)
        return std::nullopt;
    return QStringLiteral("Повторная нумерация заменит ваши правки номеров (%1) номерами AI.").arg(count);
}

int ToothNumberingRules::userEditCount(const ToolbarState& state)
{
    return static_cast<int>(std::ranges::count_if(
        state.toothLabels, [](const auto& label) { return label.source == teeth::FindingSource::user; }));
}

QString ToothNumberingRules::numberButtonTitle(const ToolbarState& state)
{
    return state.toothLabels.empty() ? QStringLiteral("Пронумеровать зубы") : QStringLiteral("Пронумеровать заново");
}

std::set<int> ToothNumberingRules::foundNumbers(const ToolbarState& state)
{
    // Two labels with the same number leave one entry, so labels 11, 11 and 21 make countText show
    // 2.
    std::set<int> found;
    for (const auto& label : state.toothLabels)
        found.insert(static_cast<int>(label.fdi));
    return found;
}

QString ToothNumberingRules::countText(const std::set<int>& found)
{
    return QStringLiteral("Размечено %1 из 32").arg(found.size());
}

ToothCellFace ToothNumberingRules::cell(int fdi, const std::set<int>& found, std::optional<int> selected)
{
    ToothCellFace face;
    face.found = found.contains(fdi);
    // An empty selection equals no number, so without a selected tooth this is false.
    face.selected = selected == fdi;
    face.opacity = face.found ? 1.0 : 0.38;
    face.accessibleName = QStringLiteral("Зуб %1").arg(fdi);
    if (!face.found)
        face.accessibleName += QStringLiteral(", не размечен");
    return face;
}

// Outside notes mode the labels are not searched at all.
bool ToothNumberingRules::pickGoesToTooth(const ToolbarState& state, int fdi)
{
    return state.notesMode &&
           std::ranges::any_of(state.toothLabels, [fdi](const auto& label) { return label.fdi == fdi; });
}

} // namespace quor::workspace
