// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxModel.h"

namespace quor::inbox {

// Drives one request for the receive code through two asynchronous steps, first the device's
// public key and then the service call, and publishes the outcome as state, note and busy flag. A
// code already on display survives a missing key, a lost connection or an answer without a code;
// the message then becomes its note.
InboxModel::InboxModel(QObject* parent) : QObject(parent) {}

void InboxModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void InboxModel::setNote(std::optional<std::string> note)
{
    if (note == m_note)
        return;
    m_note = std::move(note);
    emit noteChanged();
}

void InboxModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

bool InboxModel::showsCode() const
{
    return std::holds_alternative<Ready>(m_state) || std::holds_alternative<OtherMac>(m_state);
}

// A code on display stays and the message becomes its note; otherwise the state fails.
void InboxModel::fail(const std::string& message)
{
    if (showsCode())
        setNote(message);
    else
        setState(Failed{message});
}

void InboxModel::requestCode(bool rotate, bool takeOver)
{
    // m_busy rises only once the key has arrived, so m_askingKey covers the wait before that;
    // without it a second call could start a parallel request.
    if (m_busy || m_askingKey)
        return;
    const std::optional<InboxMac> mac = account ? account() : std::nullopt;
    if (!mac) {
        setState(Unavailable{});
        return;
    }
    m_askingKey = true;
    publicKey(m_alive.guard([this, rotate, takeOver](std::optional<std::string> key) {
        m_askingKey = false;
        if (!key) {
            fail(keyNotStored);
            return;
        }
        // The account is read again: it may have changed while the keychain answered.
        const std::optional<InboxMac> current = account ? account() : std::nullopt;
        if (!current) {
            setState(Unavailable{});
            return;
        }
        setBusy(true);
        setNote(std::nullopt);
        // A displayed code stays visible while the new answer is fetched.
        if (!showsCode())
            setState(Loading{});
        const InboxCodeRequest request{current->email, current->deviceID, current->token, *key, rotate, takeOver};
        fetch(request, m_alive.guard([this](std::expected<InboxCodeResponse, ServiceAPIError> reply) {
            if (!reply) {
                fail(offline);
            } else if (reply->ok && reply->code) {
                if (reply->holder == "other")
                    setState(OtherMac{*reply->code, reply->holderName.value_or("")});
                else
                    setState(Ready{*reply->code});
            } else if (reply->status == "denied") {
                // Unlike fail(), a denial removes a code on display as well.
                setState(Failed{denied});
            } else {
                fail(noCode);
            }
            // Comes last, so that listeners to busyChanged already see the final state.
            setBusy(false);
        }));
    }));
}

} // namespace quor::inbox
