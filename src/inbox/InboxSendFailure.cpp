// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxSendFailure.h"

namespace quor::inbox {

// Maps the ways a shipment can fail to a sentence for the user, to a retry decision, and from the
// status strings of the service. InboxSender passes a refused reply through
// inboxSendFailureFromStatus, then stores the sentence and the retry flag in the shipment's Failed
// phase. The functions keep no state.
std::string inboxSendFailureMessage(InboxSendFailure failure)
{
    switch (failure) {
    case InboxSendFailure::notFound:
        return "Код коллеги больше не работает. Попросите новый код и отправьте снова.";
    case InboxSendFailure::inboxFull:
        return "У коллеги много непринятых снимков. Попросите коллегу открыть Quor, затем повторите.";
    case InboxSendFailure::storageOff:
        return "Приём снимков на сервере временно недоступен. Повторите позже.";
    case InboxSendFailure::tooBig:
        return "Снимок больше 3 ГБ — сервер такой не примет.";
    case InboxSendFailure::denied:
        return "Отправка прервалась на сервере. Повторите.";
    case InboxSendFailure::offline:
        return "Нет связи с сервером. Проверьте интернет и повторите.";
    case InboxSendFailure::unreadable:
        return "Не удалось прочитать файлы снимка в библиотеке.";
    case InboxSendFailure::notSignedIn:
        return "Для отправки нужен вход в учётную запись Quor. Проверьте вход и повторите.";
    case InboxSendFailure::keyChanged:
        return "Ключ получателя изменился. Сверьте отпечаток ключа с коллегой и подтвердите его, затем повторите.";
    }
    // Reached only by a value outside the enumerators; it gets the offline sentence.
    return "Нет связи с сервером. Проверьте интернет и повторите.";
}

bool inboxSendFailureCanRetry(InboxSendFailure failure)
{
    switch (failure) {
    case InboxSendFailure::notFound:
    case InboxSendFailure::tooBig:
    case InboxSendFailure::unreadable:
        return false;
    // An enumerator not listed above counts as retryable. That includes keyChanged, although its
    // retry succeeds only once the new key has been accepted or the old one is back.
    default:
        return true;
    }
}

InboxSendFailure inboxSendFailureFromStatus(const std::optional<std::string>& status)
{
    if (!status)
        return InboxSendFailure::offline;
    if (*status == "not_found")
        return InboxSendFailure::notFound;
    if (*status == "inbox_full")
        return InboxSendFailure::inboxFull;
    if (*status == "storage_off")
        return InboxSendFailure::storageOff;
    if (*status == "denied" || *status == "incomplete" || *status == "bad_parts")
        return InboxSendFailure::denied;
    // InboxSender asks again for a part when it gets offline, so an unknown status leads to
    // repeated attempts, not to an immediate end.
    return InboxSendFailure::offline;
}

} // namespace quor::inbox
