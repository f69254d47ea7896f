// SPDX-License-Identifier: LicenseRef-Quor
// The notifications of the inbox: a parcel that arrived or was imported, a shipment that ended.
#pragma once

#include "inbox/InboxReceiver.h"
#include "inbox/InboxSender.h"

#include <optional>

namespace quor::inboxui {

class ForegroundBanner;

struct Notice {
    std::string identifier;
    std::string title;
    std::string body;
    bool operator==(const Notice&) const = default;
};

/// "outbox-" and the shipment id; "КТ отправлен" or "КТ не отправлен"; the title,
/// " — коллеге " and the code as "123 459", and for a failure ". " and its
/// sentence. Nothing for a shipment still sending.
std::optional<Notice> shipmentNotice(const inbox::InboxSender::Shipment& shipment);

/// Makes `banner` post the receiver's and the sender's notifications.
void notifyThrough(ForegroundBanner& banner, inbox::InboxReceiver& receiver, inbox::InboxSender& sender);

} // namespace quor::inboxui
