// SPDX-License-Identifier: LicenseRef-Quor
// The items of the workspace's "more" menu: airway, image exports and reports.
#pragma once

#include "workspace/bars/ToolbarAction.h"
#include "workspace/bars/ToolbarState.h"

#include <QtCore/QString>

#include <vector>

namespace quor::ui {
class QuorMenuList;
}

namespace quor::workspace {

class ToolbarHost;

/// One item of the menu; `dividerBefore` puts a separator above it.
struct MoreMenuItem {
    QString title;
    QString symbol;
    bool aiBadge = false;
    bool enabled = true;
    ToolbarCommand command;
    bool dividerBefore = false;
};

/// The menu's items in order for the current state: the airway entry, the two image
/// exports and each report this program can build.
std::vector<MoreMenuItem> moreMenuItems(const ToolbarState& state);

/// Fills the menu with the items for the host's state; each press asks the host.
void fillMoreMenu(ui::QuorMenuList& list, ToolbarHost& host);

} // namespace quor::workspace
