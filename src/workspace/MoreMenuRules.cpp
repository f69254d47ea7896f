// SPDX-License-Identifier: LicenseRef-Quor
#include "workspace/MoreMenuRules.h"

#include "workspace/AirwayPanelRules.h"

namespace quor::workspace {

// Builds the menu's entries from the toolbar state: the airway toggle and two image exports come
// first and are present in every state, and two report entries follow when reports are available.
std::vector<MoreMenuItem> moreMenuItems(const ToolbarState& state)
{
    const QString share = QStringLiteral("square.and.arrow.up");
    const QString document = QStringLiteral("doc.text");
    std::vector<MoreMenuItem> items{
        {AirwayPanelRules::menuTitle(state), QStringLiteral("lungs"), true, true, ToolbarCommand::toggleAirway, false},
        {QStringLiteral("Окна MPR — PNG…"), share, false, true, ToolbarCommand::exportMPRImage, true},
        {QStringLiteral("Панорама — PNG…"), share, false, true, ToolbarCommand::exportPanoramaImage, false},
    };
    if (!state.reportsAvailable)
        return items;
    // While a report is being prepared its entry stays in the list with the fourth field false, so
    // the menu keeps its length; the tooth report's entry does not depend on that state.
    items.insert(items.end(), {
        {QStringLiteral("Полный отчёт…"), document, false, !state.reportPreparing, ToolbarCommand::prepareStudyReport,
         true},
        {QStringLiteral("Отчёт по зубу…"), document, false, true, ToolbarCommand::showToothReport, false},
    });
    return items;
}

} // namespace quor::workspace
