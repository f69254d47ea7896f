// SPDX-License-Identifier: LicenseRef-Quor
// Texts of the nerve canal option bar for the current side.
#pragma once

#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <optional>

namespace quor::workspace {

/// The nerve canal bar's rules. The current side's canal is the first canal of that
/// side in list order.
class NerveCanalBarRules {
public:
    static const planning::NerveCanal* currentCanal(const ToolbarState& state);
    static QString sideTitle(planning::NerveCanal::Side side);
    /// "Сторона канала: левый" / "...: правый".
    static QString sideHelp(planning::NerveCanal::Side side);
    /// "Удалить последнюю точку (Правый)".
    static QString undoPointTooltip(const ToolbarState& state);
    /// "Удалить разметку (Правый). Вернуть — Ctrl+Z".
    static QString deleteTooltip(const ToolbarState& state);
    /// "<n> точ." of the current side's canal; nothing without one.
    static std::optional<QString> pointCountText(const ToolbarState& state);
    /// The slider value of the tube group: twice the stored radius.
    static double tubeDiameter(const ToolbarState& state) { return 2.0 * state.nerveTubeRadius; }
    /// "%.1f" of a slider value.
    static QString valueText(double value);
};

} // namespace quor::workspace
