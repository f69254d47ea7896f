// SPDX-License-Identifier: LicenseRef-Quor
#include "app/InboxWiring.h"

#include "inbox/InboxServices.h"
#include "shell/ModeScreens.h"

namespace quor::app {

void installInbox(shell::ModeScreens& screens, std::function<inbox::InboxServices&()> inbox)
{
    screens.storeReady = [inbox](library::LibraryStore& store) { inbox().receiver().start(store); };
    screens.quit.hasRunningUploads = [inbox] { return inbox().sender().hasSendingShipment(); };
    screens.quit.cancelUploads = [inbox] {
        inbox::InboxSender& sender = inbox().sender();
        for (const core::Uuid& id : sender.jobs())
            sender.cancelShipment(id);
    };
}

} // namespace quor::app
