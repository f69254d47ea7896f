// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxNotices.h"

#include "inbox/InboxCode.h"
#include "inboxui/ForegroundBanner.h"

namespace quor::inboxui {

// Words the end of a shipment as a notification and connects the receiver and the sender to the
// banner. The phase decides: Sending gives nothing, Failed adds its message, and what remains
// counts as sent.
std::optional<Notice> shipmentNotice(const inbox::InboxSender::Shipment& shipment)
{
    using Sender = inbox::InboxSender;
    if (std::holds_alternative<Sender::Sending>(shipment.phase))
        return std::nullopt;
    const auto* failed = std::get_if<Sender::Failed>(&shipment.phase);
    std::string body = shipment.title + " — коллеге " + inbox::inboxCodeDisplay(shipment.code);
    if (failed)
        body += ". " + failed->message;
    return Notice{"outbox-" + shipment.id.toString(), failed ? "КТ не отправлен" : "КТ отправлен", body};
}

// Sets the single notify callback of each, replacing an earlier one. Both callbacks keep a
// reference to `banner`, so it must outlive their use.
void notifyThrough(ForegroundBanner& banner, inbox::InboxReceiver& receiver, inbox::InboxSender& sender)
{
    receiver.notify = [&banner](const inbox::InboxReceiver::Delivery& delivery) {
        if (const auto notice = inbox::InboxReceiver::noticeOf(delivery))
            banner.post(notice->identifier, notice->title, notice->body);
    };
    sender.notify = [&banner](const inbox::InboxSender::Shipment& shipment) {
        if (const auto notice = shipmentNotice(shipment))
            banner.post(notice->identifier, notice->title, notice->body);
    };
}

} // namespace quor::inboxui
