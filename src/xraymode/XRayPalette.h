// SPDX-License-Identifier: LicenseRef-Quor
// The X-ray screens' colours on plain Qt widgets, and their menu rows.
#pragma once

#include "ui/QuorMenuList.h"

#include <optional>

class QWidget;

namespace quor::xraymode {

/// Light text on the dark panel background for `widget` and the plain widgets inside
/// it (labels, scroll areas, date fields), which otherwise take the desktop's colours.
void applyDarkPalette(QWidget* widget);

/// The options of a kit menu row: title, symbol and the selected mark (none: no mark).
ui::QuorMenuItem::Options menuItem(const QString& title, const QString& icon = {},
                                   std::optional<bool> selected = std::nullopt);

} // namespace quor::xraymode
