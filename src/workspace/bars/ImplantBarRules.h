// SPDX-License-Identifier: LicenseRef-Quor
// Titles, presets and enabled rules of the implant option bar.
#pragma once

#include "planning/DentalImplant.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <array>

namespace quor::workspace {

/// The implant bar's rules: the two size menus with their presets, the flip,
/// delete-all and export buttons and the implant count.
class ImplantBarRules {
public:
    static constexpr std::array<double, 3> kDiameterPresets{3.5, 4.0, 4.5};
    static constexpr std::array<double, 4> kLengthPresets{8, 10, 12, 14};
    // The ranges a stored implant is held to as well.
    static constexpr double kDiameterMin = planning::DentalImplant::minDiameterMM;
    static constexpr double kDiameterMax = planning::DentalImplant::maxDiameterMM;
    static constexpr double kLengthMin = planning::DentalImplant::minLengthMM;
    static constexpr double kLengthMax = planning::DentalImplant::maxLengthMM;

    /// "Ø 4.0".
    static QString diameterTitle(const ToolbarState& state);
    /// "L 10".
    static QString lengthTitle(const ToolbarState& state);
    /// "4.0 мм" / "10 мм".
    static QString diameterItem(double value);
    static QString lengthItem(double value);
    /// A preset is shown as chosen when the stored size is within 0.01 of it.
    static bool presetSelected(double current, double preset);
    /// "<n> шт.".
    static QString countText(const ToolbarState& state);
    static bool flipEnabled(const ToolbarState& state) { return state.selectedImplantID.has_value(); }
    static bool deleteAllEnabled(const ToolbarState& state) { return !state.implants.empty(); }
    static bool exportEnabled(const ToolbarState& state) { return !state.implants.empty(); }
};

} // namespace quor::workspace
