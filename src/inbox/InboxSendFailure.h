// SPDX-License-Identifier: LicenseRef-Quor
// Why a shipment to a colleague failed, with its sentence and whether retrying makes sense.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quor::inbox {

/// The failures of sending a study. `keyChanged` is ours: the recipient's key
/// differs from the one shown to the user or pinned for that code, so nothing is
/// sealed for it until the user accepts the new key.
enum class InboxSendFailure { notFound, inboxFull, storageOff, tooBig, denied, offline, unreadable, notSignedIn, keyChanged };

/// The Russian sentence shown on the shipment.
std::string inboxSendFailureMessage(InboxSendFailure failure);

/// Whether retrying the shipment can help.
bool inboxSendFailureCanRetry(InboxSendFailure failure);

/// The failure a service status names: "not_found", "inbox_full", "storage_off",
/// "denied", "incomplete", "bad_parts"; no status or another one is offline.
InboxSendFailure inboxSendFailureFromStatus(const std::optional<std::string>& status);

} // namespace quor::inbox
