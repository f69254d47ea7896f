// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MiniscrewPanelRules.h"

#include <algorithm>

namespace quor::workspace::MiniscrewPanelRules {

// Turns the miniscrew list, the selected id, the size for new screws and a pending entry into the
// panel's titles, sizes and context. The titles, the size and the context all resolve the
// selection here, so an id that is not in the list behaves like no selection. Nothing is cached,
// and an index holds just for the state it was computed from.
std::optional<std::size_t> selectedIndex(const State& state)
{
    if (!state.selectedID)
        return std::nullopt;
    const auto found =
        std::ranges::find_if(state.screws, [&state](const auto& screw) { return screw.id == *state.selectedID; });
    if (found == state.screws.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - state.screws.begin());
}

QString screwTitle(std::size_t index)
{
    return QStringLiteral("Минивинт %1").arg(index + 1);
}

QString menuTitle(const State& state)
{
    const auto index = selectedIndex(state);
    return index ? screwTitle(*index) : QStringLiteral("Минивинт");
}

planning::OrthodonticMiniscrew::Size shownSize(const State& state)
{
    const auto index = selectedIndex(state);
    return index ? state.screws[*index].size : state.sizeForNew;
}

QString number(double value, const QLocale& locale)
{
    // Works on a copy and adds the flag to the locale's own options, so the caller's locale and
    // its other number options stay as they were.
    QLocale plain = locale;
    plain.setNumberOptions(plain.numberOptions() | QLocale::OmitGroupSeparator);
    // The shortest form has just enough digits to read back as the same double.
    return plain.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString sizeText(const planning::OrthodonticMiniscrew::Size& size, const QLocale& locale)
{
    return number(size.diameter, locale) + QStringLiteral(" × ") + number(size.length, locale) + QStringLiteral(" мм");
}

Context context(const State& state)
{
    // Tested before the selection, so a pending entry shows the placement row even while a screw
    // is selected.
    if (state.entryMM)
        return Context::placementPending;
    if (selectedIndex(state))
        return Context::screwSelected;
    return Context::idle;
}

} // namespace quor::workspace::MiniscrewPanelRules
