// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/FiltersPanelRules.h"

#include <cmath>

namespace quor::workspace {

QString FiltersPanelRules::windowReadout(const ToolbarState::Window& window)
{
    return QStringLiteral("W %1 · L %2").arg(QString::number(window.width, 'f', 0), QString::number(window.center, 'f', 0));
}

// Each entry lists the level before the width, the reverse of windowReadout: the first preset, 400
// and 1500, reads "W 1500 · L 400" there.
std::vector<WindowPreset> FiltersPanelRules::presets(const ToolbarState& state)
{
    return {
        {QStringLiteral("Кость"), 400, 1500},
        {QStringLiteral("Мягкие ткани"), 40, 400},
        {QStringLiteral("Лёгкие"), -600, 1500},
        {fourthChipLabel(state), state.suggestedWindow.center, state.suggestedWindow.width},
    };
}

QString FiltersPanelRules::fourthChipLabel(const ToolbarState& state)
{
    // The first test keeps a missing file window from being dereferenced. The comparison is exact,
    // so a difference of 0.1 already gives "Авто".
    const bool fromFile = state.fileWindow && state.fileWindow->center == state.suggestedWindow.center &&
                          state.fileWindow->width == state.suggestedWindow.width;
    return fromFile ? QStringLiteral("Из файла") : QStringLiteral("Авто");
}

bool FiltersPanelRules::chipSelected(const ToolbarState::Window& window, const WindowPreset& preset)
{
    // A centre of 400.9 still matches a level of 400, while 401 does not. Each chip is judged
    // alone, so two can match when the suggested window lies near a fixed preset.
    return std::abs(window.center - preset.level) < 1 && std::abs(window.width - preset.width) < 1;
}

QString FiltersPanelRules::slabReadout(double slabMM)
{
    // Written as a negation so that not-a-number takes this branch along with zero and negative
    // values.
    if (!(slabMM > 0))
        return QStringLiteral("1.0 мм");
    return QString::number(slabMM, 'f', 1) + QStringLiteral(" мм");
}

QString FiltersPanelRules::strengthReadout(const ToolbarState& state)
{
    // The stored strength is kept out of the readout while the filter is off; otherwise 0.35 reads
    // "35%".
    if (state.filterMode == 0)
        return QStringLiteral("—");
    return QString::number(state.filterStrength * 100, 'f', 0) + QStringLiteral("%");
}

} // namespace quor::workspace
