// SPDX-License-Identifier: LicenseRef-Quor
// This workstation's P-256 device key, which opens the parcels sent to it.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/CredentialStore.h"
#include "inbox/InboxCrypto.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quor::inbox {

/// The device key lives in the keychain under "quor.inbox.key.v1" as the Base64
/// of its raw 32-byte scalar, or in the credential store's private file when no
/// keychain answers. `publicKey` creates it when none is stored or the stored text
/// is no key, but never when the keychain answers with an error (locked, refused):
/// a key that cannot be kept is not made, and a working key is never replaced
/// because the keychain was momentarily closed. Calls made while one runs wait for its answer, so two first
/// calls cannot make two keys. Main thread.
class InboxKey {
public:
    static constexpr char storageKey[] = "quor.inbox.key.v1";

    InboxKey(CredentialStore& store, std::function<const InboxCrypto*()> crypto);

    /// The Base64 of the public key's 65-byte X9.63 form; nothing when no key can be had.
    void publicKey(std::function<void(std::optional<std::string>)> done);
    /// The stored private key (raw scalar); never creates one.
    void privateKey(std::function<void(std::optional<Bytes>)> done);

    /// The Base64 public key of a raw private key; nothing when it is no key.
    static std::optional<std::string> publicKeyText(const InboxCrypto& crypto, const Bytes& privateKey);

private:
    void finishPublic(std::optional<std::string> result);

    CredentialStore& m_store;
    std::function<const InboxCrypto*()> m_crypto;
    std::vector<std::function<void(std::optional<std::string>)>> m_waiting;
    AliveToken m_alive;
};

} // namespace quor::inbox
