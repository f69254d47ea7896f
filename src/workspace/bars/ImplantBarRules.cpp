// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/ImplantBarRules.h"

#include "planning/DentalImplant.h"

#include <cmath>

namespace quor::workspace {

namespace {

// Titles and menu items share this formatting, with one decimal for diameters and none for
// lengths, so a size reads the same in both places.
QString figure(double mm, int decimals)
{
    return QString::fromStdString(planning::DentalImplant::sizeFigure(mm, decimals));
}

} // namespace

QString ImplantBarRules::diameterTitle(const ToolbarState& state)
{
    return QStringLiteral("Ø ") + figure(state.implantDiameter, 1);
}

QString ImplantBarRules::lengthTitle(const ToolbarState& state)
{
    return QStringLiteral("L ") + figure(state.implantLength, 0);
}

QString ImplantBarRules::diameterItem(double value)
{
    return figure(value, 1) + QStringLiteral(" мм");
}

QString ImplantBarRules::lengthItem(double value)
{
    return figure(value, 0) + QStringLiteral(" мм");
}

bool ImplantBarRules::presetSelected(double current, double preset)
{
    // The tolerance absorbs floating-point noise: 4.005 marks the 4.0 preset and 4.02 marks none.
    // Neighbouring presets are at least 0.5 apart, so no more than one can match.
    return std::abs(current - preset) < 0.01;
}

QString ImplantBarRules::countText(const ToolbarState& state)
{
    return QStringLiteral("%1 шт.").arg(state.implants.size());
}

} // namespace quor::workspace
