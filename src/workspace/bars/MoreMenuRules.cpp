// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/bars/MoreMenuRules.h"

#include "ui/QuorAIBadge.h"
#include "ui/QuorMenuList.h"
#include "workspace/bars/AirwayPanelRules.h"
#include "workspace/bars/ToolbarHost.h"

namespace quor::workspace {

// Builds the "more" menu in two steps: moreMenuItems lists the entries as plain data for a state,
// and fillMoreMenu turns that list into menu entries whose press sends a command to the host.
// Airway and the two exports are present in every state, while the reports depend on their flags.
// The entries are a snapshot, so a later state change shows only after the menu is filled again.
std::vector<MoreMenuItem> moreMenuItems(const ToolbarState& state)
{
    const QString share = QStringLiteral("square.and.arrow.up");
    const QString document = QStringLiteral("doc.text");
    std::vector<MoreMenuItem> items{
        {AirwayPanelRules::menuTitle(state), QStringLiteral("lungs"), true, true, ToolbarCommand::toggleAirway, false},
        {QStringLiteral("Окна MPR — PNG…"), share, false, true, ToolbarCommand::exportMPRImage, true},
        {QStringLiteral("Панорама — PNG…"), share, false, true, ToolbarCommand::exportPanoramaImage, false},
    };
    // While a report is being prepared the item stays in place but is disabled.
    if (state.reportsAvailable)
        items.push_back({QStringLiteral("Полный отчёт…"), document, false, !state.reportPreparing,
                         ToolbarCommand::prepareStudyReport, true});
    // The divider belongs above the first report. With both reports the full one carries it; with
    // the tooth report alone, this item does.
    if (state.toothReportAvailable)
        items.push_back({QStringLiteral("Отчёт по зубу…"), document, false, true, ToolbarCommand::showToothReport,
                         !state.reportsAvailable});
    return items;
}

void fillMoreMenu(ui::QuorMenuList& list, ToolbarHost& host)
{
    ToolbarHost* target = &host;
    for (const auto& item : moreMenuItems(host.state())) {
        if (item.dividerBefore)
            list.addDivider();
        ui::QuorMenuItem::Options options;
        options.title = item.title;
        options.icon = item.symbol;
        if (item.aiBadge)
            options.trailingWidget = new ui::QuorAIBadge;
        // The command is copied because item dies with the temporary list when the loop ends. The
        // host is held by pointer and must outlive the entries.
        auto* entry = list.addItem(options, [target, command = item.command] { target->perform(command); });
        entry->setEnabled(item.enabled);
    }
}

} // namespace quor::workspace
