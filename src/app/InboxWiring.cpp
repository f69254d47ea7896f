// SPDX-License-Identifier: LicenseRef-Quor
#include "app/InboxWiring.h"

#include "inbox/InboxServices.h"
#include "inboxui/ForegroundBanner.h"
#include "inboxui/InboxNotices.h"
#include "shell/ModeScreens.h"

namespace quor::app {

void installInbox(shell::ModeScreens& screens, std::function<inbox::InboxServices&()> inbox)
{
    screens.storeReady = [inbox](library::LibraryStore& store) {
        inbox::InboxServices& services = inbox();
        inboxui::notifyThrough(inboxui::ForegroundBanner::shared(), services.receiver(), services.sender());
        services.receiver().start(store);
    };
    screens.quit.hasRunningUploads = [inbox] { return inbox().sender().hasSendingShipment(); };
    screens.quit.cancelUploads = [inbox] {
        inbox::InboxSender& sender = inbox().sender();
        for (const core::Uuid& id : sender.jobs())
            sender.cancelShipment(id);
    };
}

} // namespace quor::app
