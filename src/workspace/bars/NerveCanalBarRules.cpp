// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/NerveCanalBarRules.h"

namespace quor::workspace {

// Finds the canal of the chosen side and words the nerve bar's texts from it. The first canal with
// that side wins, and a null result means the side has none. The pointer leads into
// state.nerveCanals, so it must not be kept beyond that state or past a change to the vector.
const planning::NerveCanal* NerveCanalBarRules::currentCanal(const ToolbarState& state)
{
    for (const auto& canal : state.nerveCanals) {
        if (canal.side == state.nerveSide)
            return &canal;
    }
    return nullptr;
}

QString NerveCanalBarRules::sideTitle(planning::NerveCanal::Side side)
{
    return QString::fromUtf8(planning::NerveCanal::sideTitle(side));
}

QString NerveCanalBarRules::sideHelp(planning::NerveCanal::Side side)
{
    return QStringLiteral("Сторона канала: ") + sideTitle(side).toLower();
}

QString NerveCanalBarRules::undoPointTooltip(const ToolbarState& state)
{
    return QStringLiteral("Удалить последнюю точку (%1)").arg(sideTitle(state.nerveSide));
}

QString NerveCanalBarRules::deleteTooltip(const ToolbarState& state)
{
    return QStringLiteral("Удалить разметку (%1). Вернуть — Ctrl+Z").arg(sideTitle(state.nerveSide));
}

std::optional<QString> NerveCanalBarRules::pointCountText(const ToolbarState& state)
{
    const auto* canal = currentCanal(state);
    if (!canal)
        return std::nullopt;
    // A canal without points still gives "0 точ."; no text at all means there is no canal.
    return QStringLiteral("%1 точ.").arg(canal->pointsMM.size());
}

QString NerveCanalBarRules::valueText(double value)
{
    // QString::number ignores the locale, so 3 reads "3.0" with a point everywhere, and 2.46 is
    // rounded to "2.5".
    return QString::number(value, 'f', 1);
}

} // namespace quor::workspace
