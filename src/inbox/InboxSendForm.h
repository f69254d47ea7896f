// SPDX-License-Identifier: LicenseRef-Quor
// The colleague's receive code in the send sheet, checked while it is typed.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/InboxAPI.h"

#include <QtCore/QObject>

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace quor::inbox {

class InboxKeyPins;

/// Tells at once whether the typed text can be a receive code, looks a valid code
/// up on the service, and keeps the accepted code, the receiver's size limit and
/// the fingerprint of the receiver's key (shown so that the two people can compare
/// it; `keyChanged` when it differs from the key pinned for that code). Answers
/// that arrive after the text changed again are dropped. Main thread.
class InboxSendForm : public QObject {
    Q_OBJECT
public:
    enum class Check { empty, incomplete, invalid, old, checking, accepted, notFound, storageOff, offline };
    static constexpr std::int64_t defaultMaxBytes = 3221225472;

    using LookupDone = std::function<void(std::expected<InboxRecipientReply, InboxOffline>)>;
    std::function<void(const std::string& code, LookupDone)> lookup;

    explicit InboxSendForm(const InboxKeyPins* pins = nullptr, QObject* parent = nullptr);

    Check check() const { return m_check; }
    const std::optional<std::string>& code() const { return m_code; }
    std::int64_t maxBytes() const { return m_maxBytes; }
    /// The accepted receiver's key (Base64) and its fingerprint.
    const std::optional<std::string>& publicKey() const { return m_publicKey; }
    const std::optional<std::string>& fingerprint() const { return m_fingerprint; }
    /// The accepted key differs from the one pinned for the code.
    bool keyChanged() const { return m_keyChanged; }

    void checkText(const std::string& text);
    static Check rejectionCheck(const std::string& text);

signals:
    void checkChanged();
    void codeChanged();
    void maxBytesChanged();
    void recipientKeyChanged();

private:
    void setCheck(Check check);
    void setCode(std::optional<std::string> code);
    void setKey(std::optional<std::string> key);

    const InboxKeyPins* m_pins;
    Check m_check = Check::empty;
    std::optional<std::string> m_code;
    std::int64_t m_maxBytes = defaultMaxBytes;
    std::optional<std::string> m_publicKey;
    std::optional<std::string> m_fingerprint;
    bool m_keyChanged = false;
    std::int64_t m_asked = 0;
    std::string m_lastText;
    AliveToken m_alive;
};

} // namespace quor::inbox
