// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxSendForm.h"

#include "inbox/InboxCode.h"
#include "inbox/InboxKeyPins.h"

namespace quor::inbox {

using LookupResult = std::expected<InboxRecipientReply, InboxOffline>;

// Checks the typed receive code and publishes the result through properties and signals. checkText
// clears the previous recipient, judges the text locally, and asks the service through `lookup`
// only for a well-formed code. The setters emit only on a real change. A counter raised with each
// text ties an answer to the text it was asked for.
InboxSendForm::InboxSendForm(const InboxKeyPins* pins, QObject* parent) : QObject(parent), m_pins(pins) {}

void InboxSendForm::setCheck(Check check)
{
    if (check == m_check)
        return;
    m_check = check;
    emit checkChanged();
}

void InboxSendForm::setCode(std::optional<std::string> code)
{
    if (code == m_code)
        return;
    m_code = std::move(code);
    emit codeChanged();
}

void InboxSendForm::setKey(std::optional<std::string> key)
{
    std::optional<std::string> fingerprint = key ? keyFingerprintOfText(*key) : std::nullopt;
    // Looks up the pin by m_code, so setCode has to run before setKey.
    const std::optional<std::string> pinned = m_pins && m_code ? m_pins->pinOf(*m_code) : std::nullopt;
    // Without a pin or a decodable key there is nothing to compare, and the key does not count as
    // changed.
    const bool changed = fingerprint && pinned && *pinned != *fingerprint;
    if (key == m_publicKey && fingerprint == m_fingerprint && changed == m_keyChanged)
        return;
    m_publicKey = std::move(key);
    m_fingerprint = std::move(fingerprint);
    m_keyChanged = changed;
    emit recipientKeyChanged();
}

InboxSendForm::Check InboxSendForm::rejectionCheck(const std::string& text)
{
    const std::string normalized = normalizedInboxCode(text);
    if (normalized.empty())
        return Check::empty;
    if (inboxCodeHasLetters(normalized))
        return Check::old;
    // Letters were ruled out above, so "123" is incomplete, while a longer rejected run of digits
    // is invalid.
    if (normalized.size() <= 5 &&
        std::all_of(normalized.begin(), normalized.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Check::incomplete;
    return Check::invalid;
}

void InboxSendForm::checkText(const std::string& text)
{
    m_lastText = text;
    const std::int64_t ticket = ++m_asked;
    const std::string normalized = normalizedInboxCode(text);
    setCode(std::nullopt);
    setKey(std::nullopt);
    if (!isValidInboxCode(normalized)) {
        setCheck(rejectionCheck(text));
        return;
    }
    setCheck(Check::checking);
    // The panel may close before the service answers.
    lookup(normalized, m_alive.guard([this, ticket, normalized](LookupResult reply) {
        // Typing twice makes m_asked 2, so the answer with ticket 1 stops here.
        if (ticket != m_asked)
            return;
        if (!reply) {
            setCheck(Check::offline);
            return;
        }
        if (!reply->ok || !reply->publicKey) {
            setCheck(Check::notFound);
            return;
        }
        // An absent "storage" is accepted; only an explicit false refuses.
        if (reply->storage == false) {
            setCheck(Check::storageOff);
            return;
        }
        setCode(normalized);
        setKey(reply->publicKey);
        const std::int64_t limit = reply->maxBytes.value_or(defaultMaxBytes);
        if (limit != m_maxBytes) {
            m_maxBytes = limit;
            emit maxBytesChanged();
        }
        // Set last, so that listeners to this check find the code, key and limit in place.
        setCheck(Check::accepted);
    }));
}

} // namespace quor::inbox
