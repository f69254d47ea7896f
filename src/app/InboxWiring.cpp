// SPDX-License-Identifier: LicenseRef-Quor
#include "app/InboxWiring.h"

#include "inbox/InboxServices.h"
#include "desktop/UserDefaults.h"
#include "inbox/InboxKeyPins.h"
#include "inboxui/ForegroundBanner.h"
#include "home/SidebarView.h"
#include "inboxui/InboxButton.h"
#include "inboxui/InboxLists.h"
#include "inboxui/InboxSendPanel.h"
#include "dicom/DicomStudy.h"
#include "library/LibraryStore.h"
#include "inboxui/InboxNotices.h"
#include "library/InboxSwitch.h"
#include "shell/ModeScreens.h"

namespace quor::app {

// Connects the cloud inbox to the shell and the sidebar through an accessor that each callback
// copies and calls when it runs. The store-ready callback wires the notices and starts the
// receiver, and the quit callbacks query and cancel the sender's shipments. The button defers the
// inbox until its sources are requested, whereas installInboxSidebar asks for it immediately to
// build the arrivals and departures lists. The send panel is made afresh by a factory for each
// study.
void installInbox(shell::ModeScreens& screens, std::function<inbox::InboxServices&()> inbox)
{
    screens.storeReady = [inbox](library::LibraryStore& store) {
        inbox::InboxServices& services = inbox();
        // Wired before the receiver starts, so that what it reports from its first moment can
        // already reach the banner.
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

QWidget* makeInboxButton(std::function<inbox::InboxServices&()> inbox)
{
    // Creating the button only stores this lambda; the inbox is first touched when the lambda is
    // called.
    auto sources = [inbox] {
        inbox::InboxServices& services = inbox();
        inboxui::InboxPanelSources result;
        result.model = &services.model();
        result.receiver = &services.receiver();
        // The key arrives through a callback, so `done` is moved along into it. Without a key
        // `done` still gets an answer, nullopt, and the caller is not left waiting.
        result.fingerprint = [&services](std::function<void(std::optional<std::string>)> done) {
            services.key().publicKey([done = std::move(done)](std::optional<std::string> key) {
                done(key ? inbox::keyFingerprintOfText(*key) : std::nullopt);
            });
        };
        // Reads the setting at every call, so an edited address is picked up without rebuilding
        // the sources; surrounding whitespace is cut off.
        result.serviceURL = [] {
            return desktop::UserDefaults::standard()
                .stringValue(QString::fromLatin1(inbox::InboxServices::serviceURLSetting))
                .trimmed()
                .toStdString();
        };
        return result;
    };
    return new inboxui::InboxButton(std::move(sources), library::InboxSwitch::shared());
}

void installInboxSidebar(home::SidebarView& sidebar, library::LibraryStore& store,
                         std::function<inbox::InboxServices&()> inbox)
{
    sidebar.setInboxButton(makeInboxButton(inbox));
    inbox::InboxServices& services = inbox();
    // The lambda holds `store` by reference, so the store must outlive the arrivals list.
    auto* arrivals = new inboxui::InboxArrivals(
        services.receiver(), [&store](const std::string& seriesID) { store.openSeries(seriesID); },
        library::InboxSwitch::shared());
    auto* departures = new inboxui::InboxDepartures(services.sender(), library::InboxSwitch::shared());
    sidebar.setInboxLists(arrivals, departures);
    sidebar.setSendPanelFactory([inbox](const dicom::DicomStudyPtr& study, const std::string& patientName,
                                        std::function<void()> close) -> QWidget* {
        inbox::InboxServices& shared = inbox();
        inboxui::InboxSendPanelSources sources;
        sources.sender = &shared.sender();
        sources.pins = &shared.pins();
        // `api` may be null; `done` is then called directly with InboxOffline, so a lookup ends in
        // an answer on both branches.
        sources.lookup = [&shared](const std::string& code, inbox::InboxSendForm::LookupDone done) {
            if (inbox::InboxAPI* api = shared.api())
                api->recipient(code, std::move(done));
            else
                done(std::unexpected(inbox::InboxOffline{}));
        };
        // A study without a library folder is passed on as an empty string.
        return new inboxui::InboxSendPanel(std::move(sources), study->libraryFolder().value_or(""),
                                           inbox::InboxMeta::Study::fromStudy(patientName, *study), std::move(close));
    });
}

} // namespace quor::app
