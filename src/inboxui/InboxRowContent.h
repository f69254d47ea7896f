// SPDX-License-Identifier: LicenseRef-Quor
// The texts and buttons of one arrival or departure row, derived without a window.
#pragma once

#include "inbox/InboxReceiver.h"
#include "inbox/InboxSender.h"

#include <optional>
#include <string>
#include <vector>

namespace quor::inboxui {

struct InboxRowContent {
    enum class Action { accept, decline, open, dismiss, retry, remove, cancel, acceptKey };

    std::string title;
    /// Kind and size, or the shipment's details.
    std::string subtitle;
    /// "от <sender>" for arrivals from Quor; "коллеге 123 459" for departures.
    std::string party;
    /// The sender's note, quoted; empty when none.
    std::string note;
    /// The phase's sentence ("В очереди", a failure...); empty when the buttons say it all.
    std::string status;
    /// 0..1 while receiving or sending; nothing otherwise.
    std::optional<double> progress;
    std::vector<Action> actions;
};

/// An arrival: waiting ones offer «Принять» and «Отклонить», received ones «Открыть»
/// (with a series) and «Убрать», failed ones their sentence with «Повторить» when it
/// may help and «Отклонить». `discarding` marks a decline on its way.
InboxRowContent arrivalRow(const inbox::InboxReceiver::Delivery& delivery, bool discarding);

/// A departure: sending shows progress and «Отменить», a failure its sentence with
/// «Повторить» when it may help and «Убрать», a sent one "Отправлено" and «Убрать».
/// A changed recipient key shows the new key's fingerprint under its sentence and
/// offers to accept that key.
InboxRowContent departureRow(const inbox::InboxSender::Shipment& shipment);

/// The button title of an action.
const char* rowActionTitle(InboxRowContent::Action action);

} // namespace quor::inboxui
