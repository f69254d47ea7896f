// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxRowContent.h"

#include "inbox/InboxByteSize.h"
#include "inbox/InboxCode.h"
#include "inbox/InboxKeyPins.h"

#include <type_traits>

namespace quor::inboxui {

using Action = InboxRowContent::Action;

// Maps one delivery or shipment to the strings, progress and buttons of its row, without touching
// the objects it reads. Both row builders fill the fixed texts first, then visit the phase
// variant, which decides status, progress and actions. The order in which actions are pushed is
// the order a reader of the row gets them. Button captions are looked up separately from the
// action value, so the rows carry no caption text.
InboxRowContent arrivalRow(const inbox::InboxReceiver::Delivery& delivery, bool discarding)
{
    using R = inbox::InboxReceiver;
    InboxRowContent row;
    row.title = delivery.meta ? delivery.meta->title() : "Снимок";
    // The sealed description counts the study's own files; the service's count (the sealed
    // parts) stands in only when the description has none, so both ends show one size.
    const std::string size = inbox::formatByteSize(
        delivery.meta && delivery.meta->bytes ? *delivery.meta->bytes : delivery.item.bytes);
    row.subtitle = delivery.meta ? delivery.meta->kindLabel() + " · " + size : size;
    if (const auto name = delivery.senderName())
        row.party = "от " + *name;
    if (const auto note = delivery.note())
        row.note = "«" + *note + "»";
    std::visit(
        [&](const auto& phase) {
            using P = std::decay_t<decltype(phase)>;
            // A waiting delivery leaves the status empty, since its two buttons already say what
            // is expected.
            if constexpr (std::is_same_v<P, R::Waiting>) {
                row.actions = {Action::accept, Action::decline};
            } else if constexpr (std::is_same_v<P, R::Queued>) {
                row.status = "В очереди";
            } else if constexpr (std::is_same_v<P, R::Receiving>) {
                row.status = "Приём…";
                row.progress = phase.fraction;
            } else if constexpr (std::is_same_v<P, R::Importing>) {
                row.status = "Добавляем в библиотеку…";
            } else if constexpr (std::is_same_v<P, R::Received>) {
                row.status = "Получен";
                // Opening needs an imported series to go to, so without a seriesID the row can
                // only be dismissed.
                if (phase.seriesID)
                    row.actions.push_back(Action::open);
                row.actions.push_back(Action::dismiss);
            } else {
                // This branch serves every phase not named above and reads message and canRetry,
                // so a new phase lacking those members would fail to compile here.
                row.status = phase.message;
                if (phase.canRetry)
                    row.actions.push_back(Action::retry);
                row.actions.push_back(Action::decline);
            }
        },
        delivery.phase);
    // Runs after the visit so that it overrides the phase: the status is replaced and the buttons
    // go, which keeps a second choice from being made while the decline is under way.
    if (discarding) {
        row.status = "Отклоняем…";
        row.actions.clear();
    }
    return row;
}

InboxRowContent departureRow(const inbox::InboxSender::Shipment& shipment)
{
    using S = inbox::InboxSender;
    InboxRowContent row;
    row.title = shipment.title;
    row.subtitle = shipment.details;
    row.party = "коллеге " + inbox::inboxCodeDisplay(shipment.code);
    std::visit(
        [&](const auto& phase) {
            using P = std::decay_t<decltype(phase)>;
            if constexpr (std::is_same_v<P, S::Sending>) {
                row.status = "Отправка…";
                row.progress = phase.progress;
                row.actions = {Action::cancel};
            } else if constexpr (std::is_same_v<P, S::Failed>) {
                row.status = phase.message;
                // The fingerprint is empty when no key was offered or when the offered text yields
                // none.
                const std::optional<std::string> offered =
                    phase.offeredKey ? inbox::keyFingerprintOfText(*phase.offeredKey) : std::nullopt;
                // Accepting a new key is offered only when there is a fingerprint to compare. A
                // keyChanged failure without one falls through to the plain retry, if the phase
                // allows it.
                if (phase.failure == inbox::InboxSendFailure::keyChanged && offered) {
                    row.status += "\nОтпечаток нового ключа коллеги:\n" + *offered;
                    row.actions.push_back(Action::acceptKey);
                } else if (phase.canRetry) {
                    row.actions.push_back(Action::retry);
                }
                row.actions.push_back(Action::remove);
            } else {
                row.status = "Отправлено";
                row.actions = {Action::remove};
            }
        },
        shipment.phase);
    return row;
}

const char* rowActionTitle(InboxRowContent::Action action)
{
    switch (action) {
    case Action::accept:
        return "Принять";
    case Action::decline:
        return "Отклонить";
    case Action::open:
        return "Открыть";
    case Action::dismiss:
    case Action::remove:
        return "Убрать";
    case Action::retry:
        return "Повторить";
    case Action::cancel:
        return "Отменить";
    case Action::acceptKey:
        return "Ключ сверен, отправить";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new action lacks a title.
    return "";
}

} // namespace quor::inboxui
