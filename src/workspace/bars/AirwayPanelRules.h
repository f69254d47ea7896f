// SPDX-License-Identifier: LicenseRef-Quor
// The airway panel's reading for the workspace's airway state.
#pragma once

#include "ui/QuorStatus.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <optional>

namespace quor::workspace {

/// What stands left of the airway panel's close button.
struct AirwayReading {
    bool lungsIcon = false;                 ///< a plain reading with the lungs icon
    ui::QuorStatus status = ui::QuorStatus::unknown; ///< for the status readings
    QString text;
    QString tooltip;                        ///< empty: none
};

/// The airway panel's rules: a run in progress wins over any outcome still held, a
/// measured profile shows the legend, every other outcome a status reading with its
/// explanation. Without an outcome there is no reading.
class AirwayPanelRules {
public:
    static std::optional<AirwayReading> reading(const ToolbarState& state);
    /// The tooltip of a measured profile; the middle sentence only when the airway
    /// runs off the lower edge of the scan.
    static QString measuredTooltip(bool bottomAtFieldEdge);
    /// The menu entry: "Скрыть дыхательные пути" while shown, "Дыхательные пути" otherwise.
    static QString menuTitle(const ToolbarState& state);
};

} // namespace quor::workspace
