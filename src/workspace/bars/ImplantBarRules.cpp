// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantBarRules.h"

#include <cmath>

namespace quor::workspace {

QString ImplantBarRules::diameterTitle(const ToolbarState& state)
{
    return QStringLiteral("Ø ") + QString::number(state.implantDiameter, 'f', 1);
}

QString ImplantBarRules::lengthTitle(const ToolbarState& state)
{
    return QStringLiteral("L ") + QString::number(state.implantLength, 'f', 0);
}

QString ImplantBarRules::diameterItem(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" мм");
}

QString ImplantBarRules::lengthItem(double value)
{
    return QString::number(value, 'f', 0) + QStringLiteral(" мм");
}

bool ImplantBarRules::presetSelected(double current, double preset)
{
    return std::abs(current - preset) < 0.01;
}

QString ImplantBarRules::countText(const ToolbarState& state)
{
    return QStringLiteral("%1 шт.").arg(state.implants.size());
}

} // namespace quor::workspace
